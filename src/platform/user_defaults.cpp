#include "platform/user_defaults.hpp"

#include <system_error>

#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace tessaria {
namespace {
// A settings file is small; anything larger is not ours and is ignored.
constexpr std::size_t maxDefaultsBytes = 4 * 1024 * 1024;
}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults(configFolder() / "defaults.json");
  return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

void UserDefaults::loadIfNeeded() const {
  if (loaded_) return;
  loaded_ = true;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file_, error)) return;
  try {
    auto parsed = nlohmann::json::parse(readFileBytes(file_, maxDefaultsBytes));
    if (parsed.is_object()) values_ = std::move(parsed);
  } catch (const std::exception&) {
    // An unreadable file counts as empty defaults; the next write replaces it.
  }
}

void UserDefaults::save() const {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  writeFileAtomically(file_, values_.dump(2) + "\n");
}

std::optional<nlohmann::json> UserDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto found = value(key);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

void UserDefaults::set(std::string_view key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  values_[std::string(key)] = std::move(value);
  save();
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  if (values_.erase(std::string(key)) > 0) save();
}

}  // namespace tessaria
