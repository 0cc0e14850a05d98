// Managed state: one value per type, shared by the application and every handle to it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace ostravine::fw {

// Demangled name of a type, for messages ("ostravine::ServerChild").
std::string type_display_name(const std::type_info& type);

// Holds at most one value of each type. Registering a second value of a type that is already held
// is a fatal error (see fatal() in result.hpp): the message names the type. Thread-safe.
class StateRegistry {
 public:
  template <class T>
  void manage(T value) {
    insert(typeid(T), std::make_shared<T>(std::move(value)));
  }

  // The value of type T, or null when none was registered. The pointer keeps the value alive.
  template <class T>
  std::shared_ptr<T> get() const {
    std::shared_ptr<void> p = find(typeid(T));
    return std::static_pointer_cast<T>(p);
  }

  template <class T>
  bool has() const {
    return find(typeid(T)) != nullptr;
  }

 private:
  void insert(const std::type_info& type, std::shared_ptr<void> value);
  std::shared_ptr<void> find(const std::type_info& type) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace ostravine::fw
