// The one-time re-renders of saved covers (models with chests, pale and flat covers, the
// polished-block records and the design renders of debug single-block records) and the flags
// that say, per account and record, which of them are done. A record's flags live in the
// account's "artwork-flags.sqlite", so that they grow with the account's folder rather than with
// the user's settings; an account-wide flag set in the user defaults counts as done for every
// record of the account.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/saved_model_record.hpp"
#include "platform/sqlite_database.hpp"

namespace Tessaria {

class UserDefaults;

// The flag keys of the migrations still due for a record; none where done or not applying.
struct ArtworkMigrationKeys {
  std::optional<std::string> debugBlockKey;
  std::optional<std::string> chestKey;
  std::optional<std::string> polishedBlockKey;
  std::optional<std::string> contrastKey;

  // The present keys, in the order debug, chest, polished block, contrast.
  std::vector<std::string> present() const;
  bool operator==(const ArtworkMigrationKeys&) const = default;
};

namespace ArtworkMigrations {

// Whether the source name is one of the records the polished-block render applies to.
bool isPolishedBlockRecord(std::string_view sourceFilename);

// The done flags of one account.
class Flags {
 public:
  // `file` is the account's flag store (created by the first markDone); `defaults` holds the
  // account-wide flags and is only read (none: the store alone).
  Flags(std::filesystem::path file, const UserDefaults* defaults);
  ~Flags();
  Flags(const Flags&) = delete;
  Flags& operator=(const Flags&) = delete;

  // True when the store or the user defaults hold the key as done.
  bool isDone(const std::string& key);
  // Stores the keys as done, in one transaction. Throws SQLiteError.
  void markDone(const std::vector<std::string>& keys);

 private:
  std::filesystem::path file_;
  const UserDefaults* defaults_;
  std::unique_ptr<SQLiteDatabase> reader_;
  bool opened_ = false;
};

// The migrations due for the record in the account of `ownerKey`.
ArtworkMigrationKeys due(const SavedModelRecord& record, std::string_view ownerKey, Flags& flags);

}  // namespace ArtworkMigrations
}  // namespace Tessaria
