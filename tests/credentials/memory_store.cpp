#include "memory_store.hpp"

namespace ostravine::credentials::testing {

class MemoryCredentialEntry final : public CredentialEntry {
 public:
  MemoryCredentialEntry(MemoryCredentialStore& store, MemoryCredentialStore::Key key)
      : store_(store), key_(std::move(key)) {}

  SecretRead read_secret() override {
    std::lock_guard lock(store_.mutex_);
    if (store_.faults_.read) return {ReadStatus::Failure, {}};
    const auto it = store_.entries_.find(key_);
    if (it == store_.entries_.end()) return {ReadStatus::NoEntry, {}};
    return {ReadStatus::Found, it->second};
  }

  bool store_secret(std::string_view secret) override {
    std::lock_guard lock(store_.mutex_);
    if (store_.faults_.store) return false;
    store_.entries_[key_] = std::string(secret);
    return true;
  }

  DeleteStatus delete_entry() override {
    std::lock_guard lock(store_.mutex_);
    if (store_.faults_.remove) return DeleteStatus::Failure;
    return store_.entries_.erase(key_) ? DeleteStatus::Deleted : DeleteStatus::NoEntry;
  }

 private:
  MemoryCredentialStore& store_;
  MemoryCredentialStore::Key key_;
};

std::unique_ptr<CredentialEntry> MemoryCredentialStore::open_entry(std::string_view service,
                                                                   std::string_view user) {
  std::lock_guard lock(mutex_);
  ++opened_;
  if (faults_.open) return nullptr;
  return std::make_unique<MemoryCredentialEntry>(*this, Key{std::string(service), std::string(user)});
}

void MemoryCredentialStore::reset(std::map<Key, std::string> entries, StoreFaults faults) {
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
  faults_ = faults;
  opened_ = 0;
}

void MemoryCredentialStore::put(const std::string& service, const std::string& user,
                                std::string secret) {
  std::lock_guard lock(mutex_);
  entries_[{service, user}] = std::move(secret);
}

std::map<MemoryCredentialStore::Key, std::string> MemoryCredentialStore::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

int MemoryCredentialStore::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace ostravine::credentials::testing
