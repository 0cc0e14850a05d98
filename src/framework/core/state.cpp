#include "framework/state.hpp"

#include <cxxabi.h>

#include <cstdlib>

#include "framework/result.hpp"

namespace ostravine::fw {

std::string type_display_name(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  return name;
}

void StateRegistry::insert(const std::type_info& type, std::shared_ptr<void> value) {
  bool inserted;
  {
    std::lock_guard lock(mutex_);
    inserted = values_.emplace(std::type_index(type), std::move(value)).second;
  }
  if (!inserted) {
    fatal("state for type '" + type_display_name(type) + "' is already being managed");
  }
}

std::shared_ptr<void> StateRegistry::find(const std::type_info& type) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(std::type_index(type));
  return it == values_.end() ? nullptr : it->second;
}

}  // namespace ostravine::fw
