// A program that restarts itself once. It appends to the file named by its first argument:
// "run1 <pid> <args>", then its resource entry's "cleanup" (dropped by the restart's clean-up),
// then, in the new instance, "run2 <pid> <args>", and exits with status 3.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "framework/app.hpp"

namespace fw = ostravine::fw;

namespace {

void append(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << "\n";
}

class Appender : public fw::ResourceEntry {
 public:
  explicit Appender(std::string path) : path_(std::move(path)) {}
  ~Appender() override { append(path_, "cleanup"); }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1];
  std::ifstream in(path);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool second = before.find("run1") != std::string::npos;
  std::string args;
  for (int i = 2; i < argc; ++i) args += std::string(i > 2 ? " " : "") + argv[i];

  fw::Builder builder;
  std::thread worker;
  builder.setup([&](fw::App& app) -> fw::Status {
    append(path, std::string(second ? "run2 " : "run1 ") + std::to_string(getpid()) + " " + args);
    if (second) {
      app.exit(3);
    } else {
      app.resources().add(std::make_shared<Appender>(path));
      worker = std::thread([app] { app.restart(); });
      worker.detach();
    }
    return {};
  });
  fw::Context context;
  context.config.identifier = "dev.ostravine.fwtest";
  auto result = builder.run(std::move(context));
  return result.ok() ? *result : 100;
}
