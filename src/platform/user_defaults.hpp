// User defaults: a small JSON object of settings in the XDG config folder, written atomically on
// every change. Safe to use from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

class UserDefaults {
 public:
  // The file of the user's defaults: configFolder()/"defaults.json". The program makes its one
  // UserDefaults over it at the composition root and hands it down.
  static std::filesystem::path standardFile();

  // Defaults kept in `file` (the standard file, or one of their own in tests and tools). The file is read on first use; a file
  // that is not a JSON object within the budgets (4 MiB, 64 levels of nesting) counts as empty
  // defaults, is moved aside to "<file>.refused" and is reported once through the log.
  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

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
  // Always an object; behind a pointer so that this header needs only the JSON declarations.
  std::unique_ptr<nlohmann::json> values_;
};

}  // namespace Tessaria
