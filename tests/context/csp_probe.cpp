// Opens the fixture build's page from the framework's asset protocol in a real window and prints
// what its module script saw: "inline=ran" when the page's inline script ran, "inline=blocked"
// when the policy refused it. Argument: "good" (the table as built) or "tampered" (the page's
// inline script changed after its hash was taken).
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app_context.hpp"
#include "framework/app.hpp"
#include "framework/extensions.hpp"
#include "framework/window.hpp"

namespace ostravine::generated {
extern const fw::AssetTableData fixture_assets;
extern const fw::AssetTableData tampered_assets;
}  // namespace ostravine::generated

int main(int argc, char** argv) {
  using namespace ostravine;
  if (argc != 2 || (std::strcmp(argv[1], "good") != 0 && std::strcmp(argv[1], "tampered") != 0)) {
    std::fprintf(stderr, "usage: csp_probe good|tampered\n");
    return 2;
  }
  const bool tampered = std::strcmp(argv[1], "tampered") == 0;
  fw::Context ctx = build_app_context(std::make_shared<const fw::AssetSource>(
      tampered ? &generated::tampered_assets : &generated::fixture_assets));
  auto result = std::make_shared<std::string>();
  ctx.extensions.push_back([result](fw::Extensions& ext) {
    fw::App app = ext.app();
    (void)ext.script_message_handler(
        "probe", [result, app](const fw::ScriptMessage& m, fw::ScriptReply reply) {
          const auto body = nlohmann::json::parse(m.body, nullptr, false);
          *result = "inline=" +
                    (body.is_object() ? body.value("inline", std::string("?")) : std::string("?")) +
                    " main_frame=" + (m.main_frame ? "1" : "0") + " page=" + m.page_uri;
          reply.resolve_json("null");
          app.exit(0);
        });
  });

  fw::Builder builder;
  builder.setup([](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("main", "ostravine://app.localhost/index.html")
                 .title("CSP probe")
                 .build(app);
    if (!w) return w.error();
    // Give up after 30 s.
    std::thread([app] {
      std::this_thread::sleep_for(std::chrono::seconds(30));
      app.exit(3);
    }).detach();
    return {};
  });
  fw::Result<int> code = builder.run(std::move(ctx));
  if (!code) {
    std::fprintf(stderr, "probe failed: %s\n", code.error().message.c_str());
    return 2;
  }
  std::printf("%s\n", result->c_str());
  return *code;
}
