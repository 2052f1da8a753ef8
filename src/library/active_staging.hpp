// The folders of the saves and deletions a library has under way, which its index reads must
// leave alone: the library owns one set and hands it to every read and every writer of its
// folders. Safe to use from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Tessaria {

class ActiveStaging {
 public:
  // Keeps a folder registered for its own lifetime.
  class Hold {
   public:
    Hold(std::shared_ptr<ActiveStaging> staging, std::filesystem::path folder)
        : staging_(std::move(staging)), folder_(std::move(folder)) {
      staging_->add(folder_);
    }
    ~Hold() { staging_->remove(folder_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

   private:
    std::shared_ptr<ActiveStaging> staging_;
    std::filesystem::path folder_;
  };

  bool contains(const std::filesystem::path& folder) const {
    const std::lock_guard lock(mutex_);
    return folders_.contains(folder.string());
  }
  bool empty() const {
    const std::lock_guard lock(mutex_);
    return folders_.empty();
  }
  void add(const std::filesystem::path& folder) {
    const std::lock_guard lock(mutex_);
    folders_.insert(folder.string());
  }
  void remove(const std::filesystem::path& folder) {
    const std::lock_guard lock(mutex_);
    folders_.erase(folder.string());
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> folders_;
};

}  // namespace Tessaria
