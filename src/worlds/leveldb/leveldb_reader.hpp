// A read-only view of a LevelDB database folder: the tables named by CURRENT and its MANIFEST,
// with the write-ahead logs replayed over them (the logs are newer and win). Opening creates,
// locks and writes nothing. Reads check every block's and record's CRC-32C and stay within the
// byte budgets of format.hpp; every failure is a LevelDBError. Table files are mapped read-only:
// the folder must be one nothing writes while it is read (the store opens private copies only).
//
// Not thread-safe: a reader and its iterators belong to one thread at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

namespace LDB {
class UserIterator;
}

class LevelDBReader {
 public:
  struct Options {
    // Tables kept open at once (a table's file and its index block): the database's open-file
    // limit less ten for the logs and the manifest, as LevelDB counts it.
    std::size_t maxOpenFiles = 64;
    // Decompressed blocks kept for later reads.
    std::size_t blockCacheBytes = 8u << 20;
    bool verifyChecksums = true;
  };

  // Opens the database in `folder`. Throws LevelDBError: ioError when the folder or its CURRENT
  // file cannot be read (nothing is created there), corruption or limit for damaged or oversized
  // files, notSupported for a comparator other than the bytewise one.
  static std::unique_ptr<LevelDBReader> open(const std::filesystem::path& folder);
  static std::unique_ptr<LevelDBReader> open(const std::filesystem::path& folder,
                                             const Options& options);
  ~LevelDBReader();
  LevelDBReader(const LevelDBReader&) = delete;
  LevelDBReader& operator=(const LevelDBReader&) = delete;

  // The newest value of `key`, or nothing when it has none or was deleted. Throws LevelDBError.
  std::optional<std::string> get(std::string_view key);

  // Forward iteration over the merged view in key order. Must not outlive its reader. Moves
  // throw LevelDBError; keys and values stay valid until the next move.
  class Iterator {
   public:
    ~Iterator();
    Iterator(Iterator&&) noexcept;
    Iterator& operator=(Iterator&&) noexcept;

    bool valid() const noexcept;
    void seekToFirst();
    // Moves to the first key not before `key`.
    void seek(std::string_view key);
    void next();
    std::string_view key() const noexcept;
    std::string_view value() const;

   private:
    friend class LevelDBReader;
    explicit Iterator(std::unique_ptr<LDB::UserIterator> inner);
    std::unique_ptr<LDB::UserIterator> inner_;
  };

  // A new iterator, not yet positioned.
  Iterator newIterator();

  struct State;

 private:
  explicit LevelDBReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace Tessaria
