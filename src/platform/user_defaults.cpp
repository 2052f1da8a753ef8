#include "platform/user_defaults.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/json_depth.hpp"
#include "platform/log.hpp"

namespace Tessaria {
namespace {
// A settings file is small; anything larger is not ours and is refused.
constexpr std::size_t maxDefaultsBytes = 4 * 1024 * 1024;
// Settings are flat: a few levels of records at most. The bound keeps copying and printing the
// parsed tree (both recursive) far from the end of the stack.
constexpr int maxDefaultsDepth = 64;

// Moves a refused settings file to "<name>.refused" beside it (replacing an older one), so that
// the next write does not destroy what the user may want to look at.
void setAside(const std::filesystem::path& file, std::string_view reason) {
  std::filesystem::path aside = file;
  aside += ".refused";
  std::error_code error;
  std::filesystem::rename(file, aside, error);
  std::string message = "the settings file " + file.string() + " was refused (";
  message.append(reason).append(")");
  message += error ? "; it could not be set aside: " + error.message()
                   : " and set aside as " + aside.string();
  logOnce(LogLevel::warning, "userDefaults.refused:" + file.string(), message);
}

}  // namespace

std::filesystem::path UserDefaults::standardFile() { return configFolder() / "defaults.json"; }

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file)), values_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

UserDefaults::~UserDefaults() = default;

void UserDefaults::loadIfNeeded() const {
  if (loaded_) return;
  loaded_ = true;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file_, error)) return;
  // Every refusal leaves the defaults empty.
  std::string bytes;
  try {
    bytes = readFileBytes(file_, maxDefaultsBytes);
  } catch (const LimitError&) {
    setAside(file_, "larger than 4 MiB");
    return;
  } catch (const Error&) {
    logOnce(LogLevel::warning, "userDefaults.unreadable:" + file_.string(),
            "the settings file " + file_.string() + " could not be read");
    return;
  }
  try {
    nlohmann::json parsed = parseJSONWithinDepth(bytes, maxDefaultsDepth);
    if (!parsed.is_object()) {
      setAside(file_, "not a JSON object");
      return;
    }
    *values_ = std::move(parsed);
  } catch (const JSONTooDeep&) {
    setAside(file_, "nested deeper than " + std::to_string(maxDefaultsDepth) + " levels");
  } catch (const nlohmann::json::exception&) {
    setAside(file_, "not valid JSON");
  }
}

void UserDefaults::save() const {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  writeFileAtomically(file_, values_->dump(2) + "\n");
}

std::optional<nlohmann::json> UserDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  const auto it = values_->find(key);
  if (it == values_->end()) return std::nullopt;
  return *it;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  const auto it = values_->find(key);
  if (it == values_->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void UserDefaults::set(std::string_view key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  (*values_)[std::string(key)] = std::move(value);
  save();
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  if (values_->erase(std::string(key)) > 0) save();
}

}  // namespace Tessaria
