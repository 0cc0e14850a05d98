// An in-memory credential store for tests of the broker's own rules: entries keyed by service
// and user, injectable failures, and a count of the entries opened.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "credentials/store.hpp"

namespace ostravine::credentials::testing {

struct StoreFaults {
  bool open = false;
  bool read = false;
  bool store = false;
  bool remove = false;
};

class MemoryCredentialStore final : public CredentialStore {
 public:
  using Key = std::pair<std::string, std::string>;  // service, user

  std::unique_ptr<CredentialEntry> open_entry(std::string_view service,
                                              std::string_view user) override;

  // Replaces every entry and the faults; resets the count of opened entries.
  void reset(std::map<Key, std::string> entries = {}, StoreFaults faults = {});
  void put(const std::string& service, const std::string& user, std::string secret);
  std::map<Key, std::string> entries() const;
  int opened() const;

 private:
  friend class MemoryCredentialEntry;
  mutable std::mutex mutex_;
  std::map<Key, std::string> entries_;
  StoreFaults faults_;
  int opened_ = 0;
};

}  // namespace ostravine::credentials::testing
