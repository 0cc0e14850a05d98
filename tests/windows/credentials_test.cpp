// The credential broker with the Windows credential store, run under Wine: the broker program is
// started as the shell starts its children, and spoken to over loopback TCP; what it stores is read
// back with the credential API itself.
#include <winsock2.h>
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "credentials/encoding.hpp"
#include "process.h"
#include "supervisor.h"

namespace ostravine {
namespace {

constexpr const char* kToken = "3f2b8c1e-7d4a-4e9b-a6c5-0d1e2f3a4b5c";
const std::string kFailure = R"({"ok":false})";
const std::string kEmpty = R"({"key":null,"ok":true})";
std::string found(const std::string& key) { return R"({"key":")" + key + R"(","ok":true})"; }

// One broker program for the whole test binary, with its address read from its first line.
struct BrokerProgram {
  std::optional<ChildProcess> child;
  std::uint16_t port = 0;
};

BrokerProgram& broker() {
  static BrokerProgram* instance = [] {
    auto* b = new BrokerProgram;
    std::optional<PipeEnds> pipe = make_pipe();
    if (!pipe) {
      ADD_FAILURE() << "no pipe";
      return b;
    }
    b->child = spawn_process(OSTRAVINE_CREDENTIAL_BROKER, {},
                             {{"OSTRAVINE_CREDENTIAL_TOKEN", std::string(kToken)}},
                             SpawnStreams{pipe->write, NO_FILE});
    close_file(pipe->write);
    if (!b->child) {
      ADD_FAILURE() << "the broker program did not start";
      return b;
    }
    std::optional<std::string> line = read_first_line(pipe->read);
    std::string prefix = "127.0.0.1:";
    if (!line || !line->starts_with(prefix)) {
      ADD_FAILURE() << "no address line from the broker";
      return b;
    }
    b->port = static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    return b;
  }();
  return *instance;
}

std::string exchange(const std::string& request) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(broker().port);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ADD_FAILURE() << "cannot connect to the broker";
    closesocket(s);
    return "";
  }
  send(s, request.data(), static_cast<int>(request.size()), 0);
  shutdown(s, SD_SEND);
  std::string reply;
  char buf[1024];
  for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  closesocket(s);
  return reply;
}

std::string request(const std::string& token, const std::string& account, const std::string& action,
                    const std::string& key_json = "") {
  std::string r = R"({"token":")" + token + R"(","account":")" + account + R"(","action":")" + action + "\"";
  if (!key_json.empty()) r += R"(,"key":)" + key_json;
  return r + "}";
}
std::string ask(const std::string& account, const std::string& action, const std::string& key_json = "") {
  return exchange(request(kToken, account, action, key_json));
}

std::wstring target(const char* account) {
  return std::wstring(account, account + std::strlen(account)) + L".dev.ostravine.desktop";
}

void remove_entries() {
  for (const char* account : {"openrouter", "quorvex"}) CredDeleteW(target(account).c_str(), CRED_TYPE_GENERIC, 0);
}

void store_raw_blob(const char* account, const std::vector<unsigned char>& blob) {
  std::wstring name = target(account);
  std::wstring user(account, account + std::strlen(account));
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = name.data();
  c.UserName = user.data();
  c.CredentialBlobSize = static_cast<DWORD>(blob.size());
  c.CredentialBlob = const_cast<LPBYTE>(blob.data());
  c.Persist = CRED_PERSIST_ENTERPRISE;
  ASSERT_TRUE(CredWriteW(&c, 0));
}

// The broker program ends with the tests, so nothing of the run stays behind.
class EndBroker : public ::testing::Environment {
 public:
  void TearDown() override {
    if (broker().child) {
      broker().child->terminate();
      broker().child->wait();
    }
  }
};
const auto* const end_broker = ::testing::AddGlobalTestEnvironment(new EndBroker);

class WindowsBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(broker().port, 0);
    remove_entries();
  }
  void TearDown() override { remove_entries(); }
};

TEST_F(WindowsBroker, ProtocolOverLoopback) {
  struct Step {
    std::string request;
    std::string reply;
  };
  const std::string k512(512, 'k');
  for (const Step& step : std::vector<Step>{
           {request(kToken, "openrouter", "read"), kEmpty},
           {request(kToken, "openrouter", "save", R"("sk-or-v1-abc")"), kEmpty},
           {request(kToken, "openrouter", "read"), found("sk-or-v1-abc")},
           {request(kToken, "quorvex", "read"), kEmpty},
           {request(kToken, "quorvex", "save", "\"" + k512 + "\""), kEmpty},
           {request(kToken, "quorvex", "read"), found(k512)},
           {request(kToken, "openrouter", "save", R"("second")"), kEmpty},
           {request(kToken, "openrouter", "read"), found("second")},
           {request(kToken, "openrouter", "save", R"("has space")"), kFailure},
           {request(kToken, "openrouter", "save", "\"" + k512 + "k\""), kFailure},
           {request(kToken, "OpenRouter", "read"), kFailure},
           {request(kToken, "openrouter", "delete"), kFailure},
           // A wrong token gets no reply at all.
           {request("00000000-0000-4000-8000-000000000000", "openrouter", "read"), ""},
           {request(kToken, "openrouter", "forget"), kEmpty},
           {request(kToken, "openrouter", "forget"), kEmpty},
           {request(kToken, "openrouter", "read"), kEmpty},
           {request(kToken, "quorvex", "read"), found(k512)},
       }) {
    EXPECT_EQ(exchange(step.request), step.reply) << step.request;
  }
}

TEST_F(WindowsBroker, StoredFormIsAGenericEnterpriseCredentialWithTheKeyInUtf16) {
  ASSERT_EQ(ask("openrouter", "save", R"("sk-or-v1-xyz")"), kEmpty);
  PCREDENTIALW c = nullptr;
  ASSERT_TRUE(CredReadW(target("openrouter").c_str(), CRED_TYPE_GENERIC, 0, &c));
  EXPECT_EQ(c->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(c->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(std::wstring(c->TargetName), L"openrouter.dev.ostravine.desktop");
  EXPECT_EQ(std::wstring(c->UserName), L"openrouter");
  std::string key = "sk-or-v1-xyz";
  ASSERT_EQ(c->CredentialBlobSize, key.size() * 2);  // no terminator
  for (std::size_t i = 0; i < key.size(); ++i) {
    EXPECT_EQ(c->CredentialBlob[2 * i], static_cast<unsigned char>(key[i]));
    EXPECT_EQ(c->CredentialBlob[2 * i + 1], 0);
  }
  CredFree(c);
}

TEST_F(WindowsBroker, StoredBlobsThatAreNotUtf16TextAnswerTheFailureReply) {
  // Odd length.
  store_raw_blob("openrouter", {'s', 0, 'k'});
  EXPECT_EQ(ask("openrouter", "read"), kFailure);
  // A lone high surrogate, then a low surrogate without its high one.
  store_raw_blob("openrouter", {'s', 0, 0x00, 0xD8, 'k', 0});
  EXPECT_EQ(ask("openrouter", "read"), kFailure);
  store_raw_blob("quorvex", {0x00, 0xDC, 'k', 0});
  EXPECT_EQ(ask("quorvex", "read"), kFailure);
  // A well-formed pair is text, but not a key the rule allows.
  store_raw_blob("quorvex", {0x3D, 0xD8, 0x00, 0xDE});
  EXPECT_EQ(ask("quorvex", "read"), kFailure);
  // Written by another tool in the same form, a valid key is read.
  store_raw_blob("quorvex", {'q', 0, '-', 0, '1', 0});
  EXPECT_EQ(ask("quorvex", "read"), found("q-1"));
}

}  // namespace
}  // namespace ostravine
