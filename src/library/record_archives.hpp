// The archives of the listed records: where a record's archive lies (inside the account's
// Downloads folder, or not at all) and its block grid read off the UI thread.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <variant>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

class SavedModelLibrary;

class RecordArchives {
 public:
  explicit RecordArchives(const SavedModelLibrary& library) : library_(library) {}

  // The record's archive: blockArchivePath, else a filePath ending in ".blockarchive". Throws
  // Error ("library.archiveMissing") when there is none or it lies outside the account's
  // Downloads folder; whether the file exists is left to the reader.
  std::filesystem::path archivePath(const SavedModelRecord& record) const;
  // The record's grid, read, decoded and expanded off the UI thread.
  void loadGrid(const SavedModelRecord& record, std::stop_token stop,
                std::function<void(std::variant<BlockGrid, std::exception_ptr>)> done) const;

 private:
  const SavedModelLibrary& library_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
