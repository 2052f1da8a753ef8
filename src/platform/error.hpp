// The one error base of the program: every failure carries a localisation key and its arguments,
// so that any layer can show it in the user's language.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Tessaria {

struct LocalizedArgument;

// One argument of a localised text: "%@" takes a text, "%d"/"%lld" an integer, "%.0f" a double;
// a LocalizedArgument is a text of its own, worded in the language of the text it goes into.
using FormatArgument = std::variant<std::string, std::int64_t, double, LocalizedArgument>;

// A localised text as the argument of another (a reason inside a message), kept as key and
// arguments so that it is worded where the error is shown, never when it is thrown.
struct LocalizedArgument {
  std::string key;
  std::vector<FormatArgument> arguments;

  bool operator==(const LocalizedArgument& other) const;
};

inline bool LocalizedArgument::operator==(const LocalizedArgument& other) const {
  return key == other.key && arguments == other.arguments;
}

class Error : public std::exception {
 public:
  explicit Error(std::string key, std::vector<FormatArgument> arguments = {})
      : key_(std::move(key)), arguments_(std::move(arguments)) {}

  const std::string& key() const noexcept { return key_; }
  const std::vector<FormatArgument>& arguments() const noexcept { return arguments_; }
  // The key, for logs and test output; users see the localised text.
  const char* what() const noexcept override { return key_.c_str(); }

 private:
  std::string key_;
  std::vector<FormatArgument> arguments_;
};

// Thrown by readers of outside data when a byte, count or depth budget is exceeded.
class LimitError : public Error {
 public:
  using Error::Error;
};

}  // namespace Tessaria
