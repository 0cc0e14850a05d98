#include "process.h"

#include <cctype>

namespace ostravine {

bool node_version_supported(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (!text.starts_with('v')) return false;
  text.remove_prefix(1);
  // Three dot-separated decimal numbers; a pre-release or build suffix after the third is allowed.
  long parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    std::size_t n = 0;
    while (n < text.size() && n < 9 && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    if (n == 0) return false;
    parts[i] = std::stol(std::string(text.substr(0, n)));
    text.remove_prefix(n);
    if (i < 2) {
      if (!text.starts_with('.')) return false;
      text.remove_prefix(1);
    }
  }
  if (!text.empty() && text.front() != '-' && text.front() != '+') return false;
  return parts[0] > NODE_MIN_MAJOR || (parts[0] == NODE_MIN_MAJOR && parts[1] >= NODE_MIN_MINOR);
}

bool node_works(const std::string& program) {
  std::optional<PipeEnds> pipe = make_pipe();
  if (!pipe) return false;
  std::optional<ChildProcess> child = spawn_process(program, {"--version"}, {}, {pipe->write, NO_FILE});
  close_file(pipe->write);
  // The first line is all that counts; the rest is read and dropped so that the child never blocks.
  std::string output;
  char buffer[256];
  for (long n; child && (n = read_some(pipe->read, buffer, sizeof buffer)) > 0;) {
    if (output.size() < 256) output.append(buffer, static_cast<std::size_t>(n));
  }
  close_file(pipe->read);
  if (!child) return false;
  std::optional<int> status = child->wait();
  return status && exited_with_zero(*status) &&
         node_version_supported(output.substr(0, output.find('\n')));
}

}  // namespace ostravine
