#include "framework/resources.hpp"

#include "framework/state.hpp"

namespace ostravine::fw {

std::string ResourceEntry::name() const { return type_display_name(typeid(*this)); }

ResourceTable::~ResourceTable() { clear(); }

ResourceId ResourceTable::add(std::shared_ptr<ResourceEntry> entry) {
  std::lock_guard lock(mutex_);
  ResourceId id = next_id_++;
  entries_.emplace(id, std::move(entry));
  return id;
}

std::shared_ptr<ResourceEntry> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

bool ResourceTable::close(ResourceId id) {
  std::shared_ptr<ResourceEntry> entry;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    entry = std::move(it->second);
    entries_.erase(it);
  }
  entry->close();
  return true;  // the table's reference goes with `entry`
}

void ResourceTable::clear() {
  std::map<ResourceId, std::shared_ptr<ResourceEntry>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(entries_);
  }
  // Release oldest first; std::map's own destruction order is unspecified.
  for (auto& [id, entry] : taken) entry.reset();
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace ostravine::fw
