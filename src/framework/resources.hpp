// The resource table: objects that live until they are closed or until the application ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace ostravine::fw {

using ResourceId = std::uint32_t;

// An entry of the resource table. Its slots:
//  1. destruction: the destructor, run when the last reference to the entry is released;
//  2. type identity: type(), the entry's dynamic type by default;
//  3. name(): a display name, the demangled dynamic type name by default;
//  4. close(): called when the entry is closed through ResourceTable::close, just before the
//     table releases its reference. The default does nothing more, so closing releases the
//     table's reference and, when that was the last one, destruction follows.
class ResourceEntry {
 public:
  virtual ~ResourceEntry() = default;
  virtual std::type_index type() const { return typeid(*this); }
  virtual std::string name() const;
  virtual void close() {}
};

// Thread-safe table of resource entries, keyed by increasing identifiers starting at 1 (never
// reused within one table). The framework clears it during its clean-up before exit and before a
// restart. Entries are released outside the table's lock, so a destructor may use the table.
class ResourceTable {
 public:
  ResourceTable() = default;
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;
  ~ResourceTable();

  ResourceId add(std::shared_ptr<ResourceEntry> entry);

  // The entry, or null when the identifier is unknown.
  std::shared_ptr<ResourceEntry> get(ResourceId id) const;

  // The entry when it exists and its type() is T, else null.
  template <class T>
  std::shared_ptr<T> get_as(ResourceId id) const {
    auto entry = get(id);
    if (!entry || entry->type() != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(entry);
  }

  // Removes the entry, calls its close() and releases the table's reference. False when the
  // identifier is unknown.
  bool close(ResourceId id);

  // Removes every entry and releases the table's references in ascending identifier order
  // (oldest first). close() is not called. The table stays usable afterwards.
  void clear();

  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  ResourceId next_id_ = 1;
  std::map<ResourceId, std::shared_ptr<ResourceEntry>> entries_;
};

}  // namespace ostravine::fw
