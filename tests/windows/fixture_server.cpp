// A stand-in for the local server in the Windows supervisor tests, started in place of Node.js
// with the server's command line: `<script> --port <n> [--static <dir>] [--data-dir <dir>]`, where
// FIXTURE_MODE, or else the script's name, says what it does. "--version" alone answers as a
// working runtime.
//   ready        prints the readiness line with its port and stays up
//   record       writes its arguments and environment to FIXTURE_OUT\run.txt, then as ready
//   exits-first  ends at once on its first run (counted in FIXTURE_OUT\runs.txt), then as ready
//   exits        ends at once
//   silent       prints nothing and stays up
//   no-address   prints a first line without an address and stays up
// "--version" prints v24.0.0; with FIXTURE_VERSION_FAILS set, it ends with code 3 instead.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::wstring env(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  return v ? v : L"";
}

std::string narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void stay_up() {
  for (;;) Sleep(1000);
}

void ready(const std::wstring& port) {
  std::fprintf(stderr, "fixture on port %s\n", narrow(port).c_str());
  std::fflush(stderr);
  std::printf("Local server listening on http://127.0.0.1:%s\n", narrow(port).c_str());
  std::fflush(stdout);
  stay_up();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--version") {
    if (!env(L"FIXTURE_VERSION_FAILS").empty()) return 3;
    std::printf("v24.0.0\n");
    return 0;
  }
  if (argc < 4) return 2;
  // The mode is FIXTURE_MODE when set (the shell passes the bundle's path as the script), else
  // the script's name.
  std::wstring mode = env(L"FIXTURE_MODE");
  if (mode.empty()) {
    mode = argv[1];
    std::size_t slash = mode.find_last_of(L"\\/");
    if (slash != std::wstring::npos) mode = mode.substr(slash + 1);
  }
  std::wstring port = argv[3];
  std::wstring out = env(L"FIXTURE_OUT");

  std::ofstream(fs::path(out) / "pids.txt", std::ios::app | std::ios::binary) << GetCurrentProcessId() << "\n";
  if (mode == L"exits") return 1;
  if (mode == L"silent") stay_up();
  if (mode == L"no-address") {
    std::printf("starting, no address yet\n");
    std::fflush(stdout);
    stay_up();
  }
  if (mode == L"exits-first") {
    int runs = 0;
    {
      std::ifstream in(fs::path(out) / "runs.txt");
      in >> runs;
    }
    std::ofstream(fs::path(out) / "runs.txt", std::ios::binary) << runs + 1 << "\n";
    std::ofstream(fs::path(out) / "ports.txt", std::ios::app | std::ios::binary) << narrow(port) << "\n";
    if (runs == 0) return 1;
    ready(port);
  }
  if (mode == L"record") {
    std::ofstream rec(fs::path(out) / "run.txt", std::ios::binary);
    for (int i = 1; i < argc; ++i) rec << "arg=" << narrow(argv[i]) << "\n";
    for (const wchar_t* name : {L"OSTRAVINE_SERVER_TOKEN", L"OSTRAVINE_CREDENTIAL_BROKER",
                                L"OSTRAVINE_CREDENTIAL_TOKEN", L"OSTRAVINE_TEST_INHERITED"}) {
      const wchar_t* v = _wgetenv(name);
      rec << narrow(name) << (v ? "=" + narrow(v) : std::string(" unset")) << "\n";
    }
    rec.close();
    ready(port);
  }
  if (mode == L"ready") ready(port);
  return 2;
}
