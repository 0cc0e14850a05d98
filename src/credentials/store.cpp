#include "credentials/store.hpp"

namespace ostravine::credentials {

std::string credential_target_name(std::string_view service, std::string_view user) {
  std::string name(user);
  name += '.';
  name += service;
  return name;
}

}  // namespace ostravine::credentials
