/*
 * Reads a model file whole under a byte limit and turns each expected failure into one error type
 * carrying the format, the case and the path.
 */
#include "core/model_file.hpp"

#include <system_error>
#include <utility>

#include "platform/files.hpp"

namespace Tessaria {

ModelFileError::ModelFileError(std::string format, Case fileCase, std::string key,
                               const std::filesystem::path& path)
    : Error(std::move(key), {path.string()}), format_(std::move(format)), case_(fileCase) {}

std::string readModelFile(const std::filesystem::path& path, const ModelFileRead& read) {
  const auto failure = [&](ModelFileError::Case fileCase) {
    return ModelFileError(std::string(read.format), fileCase,
                          fileCase == ModelFileError::Case::tooLarge
                              ? std::string(read.tooLargeKey)
                              : std::string("error.file.read"),
                          path);
  };
  // A folder opens as a stream whose end lies past any limit: it is no file to read.
  std::error_code error;
  // The error_code form reports a failed query as false instead of throwing, so a missing file
  // takes this branch too.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw failure(ModelFileError::Case::unreadable);
  }
  try {
    return readFileBytes(path, read.maxBytes);
  } catch (const LimitError&) {
    throw failure(ModelFileError::Case::tooLarge);
  } catch (const Error&) {
    throw failure(ModelFileError::Case::unreadable);
  }
}

}  // namespace Tessaria
