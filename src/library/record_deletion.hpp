// The deletion of a listed record: its files (those no other record shares) are moved into a
// staging folder while the index without it is written, then removed; a failure puts every file
// back. The index is encoded off the UI thread.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <stop_token>
#include <string>

#include "core/lifetime.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria {

class RecordListing;
class SavedModelLibrary;

class RecordDeletion {
 public:
  using Completion = std::function<void(std::exception_ptr)>;

  // The library and its listing outlive the deletion.
  RecordDeletion(SavedModelLibrary& library, RecordListing& listing)
      : library_(library), listing_(listing) {}

  // Encodes the remaining index off the UI thread, then deletes. An unknown id does nothing.
  void deleteRecord(const RecordID& id, std::stop_token stop, Completion done);
  void deleteRecordNow(const RecordID& id);

 private:
  void commit(std::size_t position, const std::string& indexText);

  SavedModelLibrary& library_;
  RecordListing& listing_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
