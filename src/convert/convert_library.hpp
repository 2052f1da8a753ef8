// What the Convert road needs of the saved-model library: saving a finished conversion and
// reading a structure or voxel file straight into a new saved model. Both run their blocking work
// off the UI thread and hand their outcome back on it.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "core/conversion_config.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::Convert {

// The saved model as the road names it.
struct SavedModelSummary {
  std::string id;
  std::string title;

  bool operator==(const SavedModelSummary&) const = default;
};

// A structure import: the new model and what was translated or changed while reading its blocks
// (description to count; may be empty).
struct StructureImport {
  SavedModelSummary record;
  std::map<std::string, std::int64_t> changes;
};

template <class Value>
using LibraryOutcome = std::variant<Value, std::exception_ptr>;

class ConvertLibrary {
 public:
  virtual ~ConvertLibrary() = default;

  // Converts `config` and saves it as a new model. A stop of `stop` ends the work with
  // CancellationError. `done` runs on the UI thread, exactly once.
  virtual void saveConversion(const ConversionConfig& config, std::stop_token stop,
                              std::function<void(LibraryOutcome<SavedModelSummary>)> done) = 0;
  // Reads a .nbt, .mcstructure or .vox file and saves it as a new model; any other file fails.
  // `done` runs on the UI thread, exactly once.
  virtual void saveArchive(const std::filesystem::path& file,
                           std::function<void(LibraryOutcome<StructureImport>)> done) = 0;
};

}  // namespace Tessaria::Convert
