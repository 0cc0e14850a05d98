// The broker's protocol over real loopback TCP: one table of requests and the replies (or
// silent closes) they must get, against an in-memory store.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "credentials/broker.hpp"
#include "memory_store.hpp"

namespace ostravine::credentials {
namespace {

using testing::MemoryCredentialStore;
using testing::StoreFaults;

// The token the broker is started with; req() substitutes it wherever a request says "T".
constexpr std::string_view kToken = "3f2b8c1e-7d4a-4e9b-a6c5-0d1e2f3a4b5c";
constexpr std::string_view kService = "dev.ostravine.desktop";

// One broker for the whole test binary, on a detached thread as in the application.
struct Broker {
  // One store shared by the broker thread and every test; each case resets its entries and faults.
  MemoryCredentialStore store;
  // Stays 0 when the listener cannot be bound; the tests assert it is non-zero before sending.
  std::uint16_t port = 0;
};

// The function-local static runs its initialiser once, so every test talks to the same broker
// thread.
Broker& broker() {
  static Broker* instance = [] {
    // Heap-allocated and never deleted, so the store the detached thread references stays valid
    // until the process exits.
    auto* b = new Broker;  // lives as long as the detached broker thread
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is left at 0, so bind picks a free port; getsockname then reads that port back.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 16) != 0) {
      ADD_FAILURE() << "cannot bind the broker listener";
      return b;
    }
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    b->port = ntohs(addr.sin_port);
    // The loop receives the listener, its own copy of the token, and a reference to the shared
    // store.
    std::thread([b, listener] {
      credential_broker_loop(listener, std::string(kToken), b->store);
    }).detach();
    return b;
  }();
  return *instance;
}

int connect_to_broker() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(broker().port);
  // A failed connect is only recorded; the descriptor is still returned and later sends simply
  // fail.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ADD_FAILURE() << "cannot connect to the broker";
  }
  return fd;
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL stops a write to a connection the broker already closed from raising SIGPIPE
    // and ending the test binary.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // the broker may close an oversized request early
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the broker sends until it closes; fails the test when it neither closes nor
// answers within `patience_ms`.
std::string read_until_closed(int fd, int patience_ms = 6000) {
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Anything but 1 means poll hit its time-out or errored. A close counts as readable, with recv
    // then returning 0.
    if (poll(&p, 1, patience_ms) != 1) {
      ADD_FAILURE() << "the broker kept the connection open";
      return out;
    }
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;  // end of stream, or a reset after an unread oversized request
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// shutdown(SHUT_WR) sends end-of-stream so the broker knows the request is complete. Keeping that
// side open instead exercises the broker's time-out.
std::string send_request(std::string_view request, bool close_sending_side = true) {
  const int fd = connect_to_broker();
  send_all(fd, request);
  if (close_sending_side) shutdown(fd, SHUT_WR);
  std::string reply = read_until_closed(fd);
  close(fd);
  return reply;
}

// Requests are written with `T` standing for the right token.
std::string req(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the three-character sequence "T", quotes included, is replaced; i += 2 plus the loop
    // step skips past it. For example {"token":"T"} becomes {"token":"<kToken>"}, while a bare T
    // elsewhere is copied as is.
    if (text.compare(i, 3, "\"T\"") == 0) {
      out += '"';
      out += kToken;
      out += '"';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A read request padded with an ignored member to exactly `size` bytes.
std::string padded_read(std::size_t size) {
  const std::string head = req(R"({"token":"T","action":"read","pad":")");
  const std::string tail = "\"}";
  // The pad length is size minus head and tail, so the request is exactly size bytes;
  // padded_read(2048) straddles the 2048-byte limit with padded_read(2049).
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// key_json goes in raw, not quoted, so cases can send numbers, null or pre-escaped strings as the
// key.
std::string save(std::string_view account, std::string_view key_json) {
  return req(R"({"token":"T","account":")" + std::string(account) +
             R"(","action":"save","key":)" + std::string(key_json) + "}");
}
std::string read(std::string_view account) {
  return req(R"({"token":"T","account":")" + std::string(account) + R"(","action":"read"})");
}
std::string forget(std::string_view account) {
  return req(R"({"token":"T","account":")" + std::string(account) + R"(","action":"forget"})");
}
// Adds quotes only and escapes nothing; it is used just for the plain runs of k.
std::string jstr(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Replies are compared byte for byte, so these strings fix member order as key before ok; a
// success without a key carries "key":null.
const std::string kFailure = R"({"ok":false})";
const std::string kEmpty = R"({"key":null,"ok":true})";
const std::string kSilent;  // closed without a reply
std::string found(std::string_view key_json) {
  return R"({"key":)" + std::string(key_json) + R"(,"ok":true})";
}

using Entries = std::map<MemoryCredentialStore::Key, std::string>;
// Files every secret under kService, the service the broker's entries use.
Entries entries(std::initializer_list<std::pair<const char*, std::string>> by_account) {
  Entries out;
  for (const auto& [account, secret] : by_account) out[{std::string(kService), account}] = secret;
  return out;
}

// Each step is one connection. reply must match exactly, and before runs on the store just before
// the request is sent.
struct Step {
  std::string request;
  std::string reply;  // kSilent: closed without a reply
  bool keep_sending_side_open = false;
  std::function<void(MemoryCredentialStore&)> before = nullptr;
};

// store_untouched requires opened() to be 0 after all steps. after, when set, must equal the whole
// store. faults make the chosen store operations fail.
struct Case {
  const char* name;
  Entries stored;
  std::vector<Step> steps;
  bool store_untouched = false;  // no entry may be opened
  std::optional<Entries> after = std::nullopt;
  StoreFaults faults = {};
};

// 512 characters is the longest key accepted; 513 is refused both on save and when found stored.
const std::string k512(512, 'k');
const std::string k513(513, 'k');

// Cases are aggregate-initialised by position in Case's member order and run in sequence against
// the one broker. The "numeric account" case shows a non-string account reads and forgets
// openrouter.
std::vector<Case> protocol_cases() {
  return {
      {"request of exactly 2048 bytes is served", {}, {{padded_read(2048), kEmpty}}},
      {"request of 2049 bytes is closed without reply", {}, {{padded_read(2049), kSilent}}, true},
      {"much longer request is closed without reply", {}, {{padded_read(6000), kSilent}}, true},
      {"peer keeping its sending side open is closed after the time-out",
       {},
       {{req(R"({"token":"T","action":"read"})"), kSilent, true}},
       true},
      {"peer sending nothing is closed", {}, {{"", kSilent}}, true},
      {"right token alone answers the failure reply", {}, {{req(R"({"token":"T"})"), kFailure}},
       true},
      {"read alone reads openrouter, empty when nothing is stored",
       entries({{"quorvex", "q-key"}}),
       {{req(R"({"token":"T","action":"read"})"), kEmpty}}},
      {"read alone returns the openrouter key",
       entries({{"openrouter", "sk-or-1"}, {"quorvex", "q-key"}}),
       {{req(R"({"token":"T","action":"read"})"), found(R"("sk-or-1")")}}},
      {"numeric account counts as absent",
       entries({{"openrouter", "sk-or-1"}, {"quorvex", "q-key"}}),
       {{req(R"({"token":"T","account":7,"action":"read"})"), found(R"("sk-or-1")")},
        {req(R"({"token":"T","account":null,"action":"forget"})"), kEmpty}},
       false,
       entries({{"quorvex", "q-key"}})},
      {"accounts differing in letter case or by a space are refused without touching the store",
       entries({{"openrouter", "sk-or-1"}}),
       {{read("OpenRouter"), kFailure},
        {read("QUORVEX"), kFailure},
        {read("openrouter "), kFailure},
        {read(" quorvex"), kFailure},
        {save("Quorvex", R"("abc")"), kFailure},
        {forget("openrouter "), kFailure}},
       true,
       entries({{"openrouter", "sk-or-1"}})},
      {"unknown or non-string actions are refused without touching the store",
       {},
       {{req(R"({"token":"T","action":"READ"})"), kFailure},
        {req(R"({"token":"T","action":"delete"})"), kFailure},
        {req(R"({"token":"T","action":"read "})"), kFailure},
        {req(R"({"token":"T","action":1})"), kFailure}},
       true},
      {"key of 512 printable characters is saved and read back",
       {},
       {{save("quorvex", jstr(k512)), kEmpty}, {read("quorvex"), found(jstr(k512))}},
       false,
       entries({{"quorvex", k512}})},
      {"keys outside the key rule are refused and nothing is written",
       {},
       {{save("openrouter", jstr(k513)), kFailure},
        {save("openrouter", R"("")"), kFailure},
        {save("openrouter", R"("sk or")"), kFailure},
        {save("openrouter", R"("sk\tor")"), kFailure},
        {save("openrouter", "\"sk\xC3\xA9or\""), kFailure},
        {save("openrouter", R"("sk\u0000or")"), kFailure},
        {save("openrouter", "123"), kFailure},
        {save("openrouter", "null"), kFailure},
        {req(R"({"token":"T","account":"openrouter","action":"save"})"), kFailure}},
       true,
       Entries{}},
      {"save twice replaces the first key",
       entries({{"openrouter", "sk-or-1"}}),
       {{save("quorvex", R"("first")"), kEmpty},
        {save("quorvex", R"("second")"), kEmpty},
        {read("quorvex"), found(R"("second")")}},
       false,
       entries({{"openrouter", "sk-or-1"}, {"quorvex", "second"}})},
      {"forget twice succeeds both times",
       entries({{"openrouter", "sk-or-1"}, {"quorvex", "q-key"}}),
       {{forget("openrouter"), kEmpty}, {forget("openrouter"), kEmpty}, {read("openrouter"), kEmpty}},
       false,
       entries({{"quorvex", "q-key"}})},
      {"a key with a double quote and a backslash comes back escaped",
       {},
       {{save("openrouter", R"("a\"b\\c")"), kEmpty}, {read("openrouter"), found(R"("a\"b\\c")")}},
       false,
       entries({{"openrouter", "a\"b\\c"}})},
      {"stored values outside the key rule are never returned",
       entries({{"openrouter", ""}, {"quorvex", k513}}),
       {{read("openrouter"), kFailure},
        {read("quorvex"), kFailure},
        {read("openrouter"), kFailure,
         false, [](MemoryCredentialStore& s) { s.put(std::string(kService), "openrouter", "has space"); }},
        {read("openrouter"), kFailure,
         false, [](MemoryCredentialStore& s) { s.put(std::string(kService), "openrouter", "tab\there"); }},
        {read("openrouter"), kFailure,
         false, [](MemoryCredentialStore& s) { s.put(std::string(kService), "openrouter", "cl\xC3\xA9"); }}}},
      {"each request sees the store as it is now",
       entries({{"openrouter", "old"}}),
       {{read("openrouter"), found(R"("old")")},
        {read("openrouter"), found(R"("new")"),
         false, [](MemoryCredentialStore& s) { s.put(std::string(kService), "openrouter", "new"); }}}},
      {"wrong, missing or non-string tokens are closed without reply",
       entries({{"openrouter", "sk-or-1"}}),
       {{R"({"token":"Xf2b8c1e-7d4a-4e9b-a6c5-0d1e2f3a4b5c","action":"read"})", kSilent},
        {R"({"token":"3f2b8c1e-7d4a-4e9b-a6c5-0d1e2f3a4b5X","action":"read"})", kSilent},
        {R"({"token":"3f2b8c1e-7d4a-4e9b-a6c5-0d1e2f3a4b5","action":"read"})", kSilent},
        {R"({"token":"3f2b8c1e-7d4a-4e9b-a6c5-0d1e2f3a4b5c0","action":"read"})", kSilent},
        {R"({"token":"3F2B8C1E-7D4A-4E9B-A6C5-0D1E2F3A4B5C","action":"read"})", kSilent},
        {R"({"token":"","action":"read"})", kSilent},
        {R"({"token":3,"action":"read"})", kSilent},
        {R"({"token":null,"action":"read"})", kSilent},
        {req(R"({"token":["T"],"action":"read"})"), kSilent},
        {req(R"({"token":{"t":"T"},"action":"read"})"), kSilent},
        {R"({"action":"read"})", kSilent},
        {req(R"(["T"])"), kSilent},
        {req(R"("T")"), kSilent}},
       true},
      {"whitespace around the value is accepted",
       {},
       {{req(" \t\r\n{\"token\":\"T\",\"action\":\"read\"} \t\r\n"), kEmpty}}},
      {"anything but one JSON value is closed without reply",
       {},
       {{req(R"({"token":"T","action":"read"}{"token":"T","action":"read"})"), kSilent},
        {req(R"({"token":"T","action":"read"} x)"), kSilent},
        {req(R"({"token":"T","action":"read"},)"), kSilent},
        {req(R"({"token":"T","action":"read"})") + "\f", kSilent},
        {req(R"({"token":"T","action":"read"})") + std::string(1, '\0'), kSilent},
        {req(R"({"token":"T","action":"read"})") + std::string(1, '\0') + "}", kSilent},
        {req(R"({"token":"T","action":"read",})"), kSilent},
        {req(R"({"token":"T","action":"read" /* c */})"), kSilent},
        {"\xEF\xBB\xBF" + req(R"({"token":"T","action":"read"})"), kSilent},
        {req(R"({"token":"T","action":"read")"), kSilent}},
       true},
      {"bytes that are not UTF-8 are closed without reply",
       {},
       {{req("{\"token\":\"T\",\"action\":\"read\",\"x\":\"\xC3\"}"), kSilent},
        {req("{\"token\":\"T\",\"action\":\"read\",\"x\":\"\xED\xA0\x80\"}"), kSilent},
        {req("{\"token\":\"T\",\"action\":\"read\",\"x\":\"\xC0\xAF\"}"), kSilent}},
       true},
      {"store that cannot open the entry gives the failure reply",
       entries({{"openrouter", "sk-or-1"}}),
       {{read("openrouter"), kFailure}, {save("openrouter", R"("k")"), kFailure}, {forget("openrouter"), kFailure}},
       false,
       entries({{"openrouter", "sk-or-1"}}),
       {.open = true}},
      {"store read, write and delete failures give the failure reply",
       entries({{"openrouter", "sk-or-1"}}),
       {{read("openrouter"), kFailure}, {save("openrouter", R"("k")"), kFailure}, {forget("openrouter"), kFailure}},
       false,
       entries({{"openrouter", "sk-or-1"}}),
       {.read = true, .store = true, .remove = true}},
  };
}

TEST(CredentialBroker, ProtocolTable) {
  Broker& b = broker();
  ASSERT_NE(b.port, 0);
  // Each case resets the store to its stored entries and faults, so no case sees another's writes.
  for (const Case& c : protocol_cases()) {
    SCOPED_TRACE(c.name);
    b.store.reset(c.stored, c.faults);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      // before changes the store between steps while the broker keeps running, testing that each
      // request reads the current store.
      if (step.before) step.before(b.store);
      // keep_sending_side_open is inverted here because send_request takes whether to shut down
      // the sending side.
      EXPECT_EQ(send_request(step.request, !step.keep_sending_side_open), step.reply);
    }
    if (c.store_untouched) {
      EXPECT_EQ(b.store.opened(), 0);
    }
    if (c.after) {
      EXPECT_EQ(b.store.entries(), *c.after);
    }
  }
}

// Connections are served one at a time in accept order: a request that arrives while a
// silent peer holds the broker is answered only after that peer has been closed.
TEST(CredentialBroker, ServesOneConnectionAtATime) {
  Broker& b = broker();
  ASSERT_NE(b.port, 0);
  b.store.reset(entries({{"openrouter", "sk-or-1"}}));

  // silent connects first and never sends, so the broker accepts and holds it until its time-out.
  const int silent = connect_to_broker();
  const int waiting = connect_to_broker();
  send_all(waiting, read("openrouter"));
  shutdown(waiting, SHUT_WR);

  // This blocks until the broker reaches waiting, which happens only after silent has been dealt
  // with.
  EXPECT_EQ(read_until_closed(waiting), found(R"("sk-or-1")"));
  pollfd p{silent, POLLIN, 0};
  // A zero time-out poll: silent must already be readable, meaning closed, by the time waiting was
  // answered.
  ASSERT_EQ(poll(&p, 1, 0), 1) << "the silent peer was still held when the next was answered";
  char byte;
  // recv returning 0 is an orderly close by the broker with no reply bytes.
  EXPECT_EQ(recv(silent, &byte, 1, 0), 0);
  close(silent);
  close(waiting);
}

}  // namespace
}  // namespace ostravine::credentials
