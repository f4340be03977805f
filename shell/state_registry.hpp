#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace rurored::shell {

// Shared state registered once per type and looked up by type for the life of the process.
// Registering a type twice or looking one up before it is registered is a programming error:
// the process stops.
class StateRegistry {
 public:
  template <class T>
  T& manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.emplace(std::type_index(typeid(T)), value);
    if (!inserted) fatal("registered twice");
    return *value;
  }

  template <class T>
  [[nodiscard]] T& get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) fatal("looked up before it was registered");
    return *static_cast<T*>(it->second.get());
  }

  template <class T>
  [[nodiscard]] bool has() const {
    std::lock_guard lock(mutex_);
    return values_.contains(std::type_index(typeid(T)));
  }

 private:
  [[noreturn]] static void fatal(const char* what) {
    std::fprintf(stderr, "shared state %s\n", what);
    std::abort();
  }

  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace rurored::shell
