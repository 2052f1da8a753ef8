// The front door of the readers that take a model file whole: one bounded read of its bytes, and
// the one error of a file whose bytes cannot be had, which names the format that asked and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace Tessaria {

// The key of a model whose file or resources exceed a reader's limits.
inline constexpr std::string_view modelResourceLimitKey = "convert.modelResourceLimit";

// What a reader reads its file under: the format's name (for the error), the byte limit and the
// key shown for a file above it.
struct ModelFileRead {
  std::string_view format;
  std::size_t maxBytes = 0;
  std::string_view tooLargeKey;
};

// A model file whose bytes could not be had: `unreadable` (missing, not a file, a read error) is
// shown as "error.file.read", `tooLarge` with the reader's key; the path is the argument.
class ModelFileError : public Error {
 public:
  enum class Case : std::uint8_t { unreadable, tooLarge };

  ModelFileError(std::string format, Case fileCase, std::string key,
                 const std::filesystem::path& path);

  const std::string& format() const noexcept { return format_; }
  Case fileCase() const noexcept { return case_; }

 private:
  std::string format_;
  Case case_;
};

// The file's bytes when there are at most `read.maxBytes` of them (a file larger than that is
// refused before any byte is read). Throws ModelFileError.
std::string readModelFile(const std::filesystem::path& path, const ModelFileRead& read);

}  // namespace Tessaria
