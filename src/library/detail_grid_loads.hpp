// The detail grids of the listed records and their statistics: a record's archive read, signed,
// decoded and expanded off the UI thread for its detail, the grid a save just wrote kept for that
// first detail, and the placement statistics written into the record when they changed. Every
// result is tied to the account, the archive's revision and the record being listed.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

#include "core/lifetime.hpp"
#include "library/detail_grids.hpp"
#include "library/library_naming.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

class RecordListing;
class SavedModelLibrary;

class DetailGridLoads {
 public:
  using RecordOutcome = std::variant<SavedModelRecord, std::exception_ptr>;

  // Both outlive the loads.
  DetailGridLoads(SavedModelLibrary& library, const RecordListing& listing)
      : library_(library), listing_(listing) {}

  // The record's detail grid; a change of the account, the archive's revision or the listing
  // meanwhile ends with CancellationError.
  void load(const SavedModelRecord& record, std::stop_token stop,
            std::function<void(std::variant<DetailGrid, std::exception_ptr>)> done);
  // Keeps the grid a save just wrote into the record's archive (the archive's signature and the
  // preview's mesh with it) for the record's first detail grid, which then reads no archive. One
  // grid at a time: the next save, an owner switch or that load lets it go.
  void keepSavedGrid(DetailGrid grid);
  // The account changed: the kept grid goes.
  void forget() { savedGrid_.reset(); }
  // Writes the statistics of the grid's placement commands and the archive's signature into the
  // listed record (one edit row) when they changed, and hands back the record as it is now
  // listed. A listed record that already carries the grid's signature is returned as it is; a
  // stale grid, or one of another record, ends with CancellationError.
  void refreshStats(const SavedModelRecord& record, const DetailGrid& grid, std::stop_token stop,
                    std::function<void(RecordOutcome)> done);

 private:
  void validate(const DetailGrid& grid, const std::stop_token& stop) const;
  SavedModelRecord applyDerivedStats(const SavedModelRecord& record,
                                     const LibraryNaming::DerivedStats& stats,
                                     const std::string& signature);

  SavedModelLibrary& library_;
  const RecordListing& listing_;
  // The grid of the last save until its record's detail takes it.
  std::optional<DetailGrid> savedGrid_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
