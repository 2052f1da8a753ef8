// User defaults: a small JSON object of settings in the XDG config folder, written atomically on
// every change. Safe to use from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessaria {

class UserDefaults {
 public:
  // The process-wide defaults, stored in configFolder()/"defaults.json".
  static UserDefaults& standard();

  // Defaults kept in a file of their own (tests, tools).
  explicit UserDefaults(std::filesystem::path file);

  std::optional<std::string> string(std::string_view key) const;
  std::optional<nlohmann::json> value(std::string_view key) const;
  void set(std::string_view key, nlohmann::json value);
  void remove(std::string_view key);

  const std::filesystem::path& file() const { return file_; }

 private:
  void loadIfNeeded() const;
  void save() const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace tessaria
