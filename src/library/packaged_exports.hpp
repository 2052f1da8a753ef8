// The packaged exports of listed records: each built in a fresh folder of the share root (a folder
// private to the user) off the UI thread, and removed again once it was handed on.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>

#include "core/lifetime.hpp"
#include "library/saved_model_record.hpp"
#include "library/share_exports.hpp"

namespace Tessaria {

class RecordListing;
class SavedModelLibrary;

class PackagedExports {
 public:
  // The library and its listing outlive the exports.
  PackagedExports(const SavedModelLibrary& library, const RecordListing& listing,
                  std::filesystem::path shareRoot)
      : library_(library), listing_(listing), shareRoot_(std::move(shareRoot)) {}

  // Builds the package of a listed record (kind "java", "bedrock", "mcpack" or "server") and
  // hands back the file; a record that is no longer listed, or listed with another cover, and an
  // owner switch meanwhile end with CancellationError.
  void exportFile(const SavedModelRecord& record, const std::string& kind,
                  ShareExports::PackageBuilder builder, std::stop_token stop,
                  std::function<void(std::variant<std::filesystem::path, std::exception_ptr>)> done) const;
  // Removes an export's folder; anything that is not an export of the share root is left alone.
  void removeShareExport(const std::filesystem::path& file) const;

 private:
  const SavedModelLibrary& library_;
  const RecordListing& listing_;
  std::filesystem::path shareRoot_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
