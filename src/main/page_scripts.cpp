#include "page_scripts.h"

#include <nlohmann/json.hpp>

namespace ostravine {

std::string token_script(const std::string& server_token) {
  return "window.__OSTRAVINE_TOKEN__ = " + nlohmann::json(server_token).dump() + ";";
}

}  // namespace ostravine
