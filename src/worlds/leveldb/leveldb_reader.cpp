/*
 * Opening a folder replays its manifest into a version, matches the table numbers named there with
 * file names on disk, and replays the logs into a memtable. A point lookup asks the memtable, then
 * the level 0 files, then at most one file per deeper level, and ends at the first value or
 * deletion it meets. Iteration puts the same sources under one merging iterator. Both paths get
 * tables from one shared cache that opens them on demand, so a damaged table shows on the first
 * read that needs it.
 */
#include "worlds/leveldb/leveldb_reader.hpp"

#include <algorithm>
#include <list>
#include <map>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "worlds/leveldb/database_files.hpp"
#include "worlds/leveldb/format.hpp"
#include "worlds/leveldb/leveldb_error.hpp"
#include "worlds/leveldb/log_reader.hpp"
#include "worlds/leveldb/memtable.hpp"
#include "worlds/leveldb/merged_iterator.hpp"
#include "worlds/leveldb/table.hpp"
#include "worlds/leveldb/version_edit.hpp"

namespace Tessaria {

using namespace LDB;

// The open tables, least recently used closed first.
class TableCache {
 public:
  // The capacity is at least 1: with 0 the eviction loop in table() would take the back of an
  // empty list.
  TableCache(std::filesystem::path folder, std::map<std::uint64_t, std::string> names,
             std::size_t capacity, BlockCache* blocks, bool verify)
      : folder_(std::move(folder)),
        names_(std::move(names)),
        capacity_(std::max<std::size_t>(capacity, 1)),
        blocks_(blocks),
        verify_(verify) {}

  std::shared_ptr<const Table> table(std::uint64_t number) {
    if (const auto it = slots_.find(number); it != slots_.end()) {
      // Splicing moves the node itself, so the iterator kept in the slot stays valid and the back
      // remains the least recently used number.
      ages_.splice(ages_.begin(), ages_, it->second.age);
      return it->second.table;
    }
    const auto name = names_.find(number);
    if (name == names_.end()) {
      throw LevelDBError::corruption("missing table file " + std::to_string(number));
    }
    // Opened before an old table is evicted, so a throw here leaves slots_ and ages_ as they were.
    std::shared_ptr<const Table> table = Table::openFile(folder_ / name->second, number, blocks_,
                                                         verify_);
    while (slots_.size() >= capacity_) {
      // The slot goes first, since its number is read from the back of ages_. A caller still
      // holding the shared_ptr keeps the table alive.
      slots_.erase(ages_.back());
      ages_.pop_back();
    }
    ages_.push_front(number);
    slots_.emplace(number, Slot{table, ages_.begin()});
    return table;
  }

 private:
  struct Slot {
    std::shared_ptr<const Table> table;
    std::list<std::uint64_t>::iterator age;
  };
  std::filesystem::path folder_;
  std::map<std::uint64_t, std::string> names_;  // live table number to file name
  std::size_t capacity_;
  BlockCache* blocks_;
  bool verify_;
  std::list<std::uint64_t> ages_;
  std::unordered_map<std::uint64_t, Slot> slots_;
};

// blocks must stay declared before tables: the cache is given its address, and members are
// destroyed in reverse order.
struct LevelDBReader::State {
  DatabaseVersion version;
  MemTable memtable;
  BlockCache blocks;
  TableCache tables;

  // Turns the open-file limit into a table limit: 64 gives 54, while 10 or less gives 1, where the
  // unsigned subtraction would yield 0 or wrap.
  State(DatabaseVersion v, MemTable m, const std::filesystem::path& folder,
        std::map<std::uint64_t, std::string> names, const Options& options)
      : version(std::move(v)),
        memtable(std::move(m)),
        blocks(options.blockCacheBytes),
        tables(folder, std::move(names),
               options.maxOpenFiles > 10 ? options.maxOpenFiles - 10 : 1, &blocks,
               options.verifyChecksums) {}
};

namespace {

// The tables of one level below level 0: sorted and disjoint, so a seek opens one file.
class LevelIterator final : public InternalIterator {
 public:
  LevelIterator(const std::vector<TableFileInfo>& files, TableCache& tables)
      : files_(files), tables_(tables) {}

  bool valid() const override { return inner_ && inner_->valid(); }
  void seekToFirst() override {
    open(0);
    if (inner_) inner_->seekToFirst();
    skipEmptyFiles();
  }
  // The search uses the manifest's key bounds and reads no table. With files ending at c, m and t,
  // a target of f opens the second; one past t gives the file count as index, which is the end
  // position.
  void seek(std::string_view target) override {
    // The first file whose largest key is not before the target.
    const auto it = std::lower_bound(files_.begin(), files_.end(), target,
                                     [](const TableFileInfo& file, std::string_view key) {
                                       return compareInternalKeys(file.largest, key) < 0;
                                     });
    open(static_cast<std::size_t>(it - files_.begin()));
    if (inner_) inner_->seek(target);
    skipEmptyFiles();
  }
  // Requires valid(): inner_ is used unchecked here, as in key() and value().
  void next() override {
    inner_->next();
    skipEmptyFiles();
  }
  std::string_view key() const override { return inner_->key(); }
  std::string_view value() const override { return inner_->value(); }

 private:
  // The old inner iterator is dropped before the next table is opened, so if opening throws,
  // valid() is false rather than still at the old file.
  void open(std::size_t index) {
    at_ = index;
    inner_.reset();
    if (index < files_.size()) inner_ = tables_.table(files_[index].number)->newIterator();
  }
  // Leaves the iterator on an entry or at the end, going on to the next file's first entry when
  // the current file has run out.
  void skipEmptyFiles() {
    while (inner_ && !inner_->valid()) {
      open(at_ + 1);
      if (inner_) inner_->seekToFirst();
    }
  }

  const std::vector<TableFileInfo>& files_;
  TableCache& tables_;
  std::size_t at_ = 0;
  std::unique_ptr<InternalIterator> inner_;
};

bool mayHold(const TableFileInfo& file, std::string_view userKey) {
  return userKeyOf(file.smallest) <= userKey && userKey <= userKeyOf(file.largest);
}

}  // namespace

std::unique_ptr<LevelDBReader> LevelDBReader::open(const std::filesystem::path& folder) {
  return open(folder, Options{});
}

std::unique_ptr<LevelDBReader> LevelDBReader::open(const std::filesystem::path& folder,
                                                   const Options& options) {
  const std::string manifestName = currentManifestName(folder);
  DatabaseVersion version =
      replayManifest(readDatabaseFile(folder / manifestName, maxManifestBytes), manifestName);

  // The folder's logs and tables by number.
  std::map<std::uint64_t, std::string> logs;
  std::map<std::uint64_t, std::string> tables;
  // With the error_code overloads a failed listing ends the loop instead of throwing a
  // filesystem_error, and becomes a LevelDBError below.
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    const DatabaseFileName parsed = parseDatabaseFileName(name);
    if (parsed.kind == DatabaseFileKind::log) logs.emplace(parsed.number, name);
    // A .ldb and an .sst of one number: the newer name wins, as LevelDB tries .ldb first.
    if (parsed.kind == DatabaseFileKind::table &&
        (!tables.contains(parsed.number) || name.ends_with(".ldb"))) {
      // The listing order is unspecified, so both orders must agree: 000005.ldb replaces an
      // earlier 000005.sst, and a later 000005.sst is passed over.
      tables.insert_or_assign(parsed.number, name);
    }
  }
  if (error) throw LevelDBError::ioError(folder.string() + ": " + error.message());

  // Tables in the folder that the version does not name are ignored. One that it names but the
  // folder lacks fails here, before the first read.
  std::map<std::uint64_t, std::string> live;
  for (const auto& files : version.levels) {
    for (const TableFileInfo& file : files) {
      const auto name = tables.find(file.number);
      if (name == tables.end()) {
        throw LevelDBError::corruption("missing table file " + std::to_string(file.number) +
                                       " named by " + manifestName);
      }
      live.emplace(file.number, name->second);
    }
  }

  // Logs from the manifest's log number on (and the one before it, still being compacted when
  // the manifest was written) hold what the tables do not have yet.
  MemTable memtable;
  std::size_t replayed = 0;
  for (const auto& [number, name] : logs) {
    // With logNumber 12 and prevLogNumber 9, logs 9, 12 and 13 are replayed and 10 is skipped. The
    // map yields them by rising number, so older logs come first.
    if (number < version.logNumber && number != version.prevLogNumber) continue;
    const std::string bytes = readDatabaseFile(folder / name, maxLogFileBytes);
    replayed += bytes.size();
    if (replayed > maxReplayedLogBytes) {
      throw LevelDBError::limit("logs larger than " + std::to_string(maxReplayedLogBytes) +
                                " bytes together");
    }
    readLogRecords(bytes, name, [&](std::string_view record) {
      decodeWriteBatch(record, name,
                       [&](std::uint64_t sequence, ValueType type, std::string_view key,
                           std::string_view value) { memtable.add(sequence, type, key, value); });
    });
  }
  memtable.finish();

  return std::unique_ptr<LevelDBReader>(new LevelDBReader(std::make_unique<State>(
      std::move(version), std::move(memtable), folder, std::move(live), options)));
}

LevelDBReader::LevelDBReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares. Iterator's members below need the complete UserIterator in the same way.
LevelDBReader::~LevelDBReader() = default;

// The sources are asked from newest to oldest and the first answer ends the search. A deletion
// ends it too: going on would bring back an older value that it hides.
std::optional<std::string> LevelDBReader::get(std::string_view key) {
  std::string value;
  switch (state_->memtable.get(key, &value)) {
    case MemTable::Lookup::found:
      return value;
    case MemTable::Lookup::deleted:
      return std::nullopt;
    case MemTable::Lookup::notFound:
      break;
  }
  const std::string lookup = lookupKey(key);
  const auto search = [&](const TableFileInfo& file) {
    return state_->tables.table(file.number)->get(key, lookup, &value);
  };
  // Level 0 newest first, since its files overlap; then one file per deeper level.
  for (const TableFileInfo& file : state_->version.levels[0]) {
    if (!mayHold(file, key)) continue;
    const Table::Lookup found = search(file);
    if (found == Table::Lookup::found) return value;
    if (found == Table::Lookup::deleted) return std::nullopt;
  }
  for (int level = 1; level < levelCount; ++level) {
    const auto& files = state_->version.levels[static_cast<std::size_t>(level)];
    // Finds the first file whose largest user key is not before the key. With files b to f and m
    // to t, key h lands on the second, and mayHold rejects it without opening the table.
    const auto it = std::lower_bound(files.begin(), files.end(), key,
                                     [](const TableFileInfo& file, std::string_view user) {
                                       return userKeyOf(file.largest) < user;
                                     });
    if (it == files.end() || !mayHold(*it, key)) continue;
    const Table::Lookup found = search(*it);
    if (found == Table::Lookup::found) return value;
    if (found == Table::Lookup::deleted) return std::nullopt;
  }
  return std::nullopt;
}

// Level 0 files overlap, so each needs its own child and its table is fetched right away. A deeper
// level needs one child, which opens its files one at a time as it moves.
LevelDBReader::Iterator LevelDBReader::newIterator() {
  std::vector<std::unique_ptr<InternalIterator>> children;
  children.push_back(state_->memtable.newIterator());
  for (const TableFileInfo& file : state_->version.levels[0]) {
    children.push_back(state_->tables.table(file.number)->newIterator());
  }
  for (int level = 1; level < levelCount; ++level) {
    const auto& files = state_->version.levels[static_cast<std::size_t>(level)];
    if (!files.empty()) children.push_back(std::make_unique<LevelIterator>(files, state_->tables));
  }
  return Iterator(std::make_unique<UserIterator>(newMergingIterator(std::move(children))));
}

LevelDBReader::Iterator::Iterator(std::unique_ptr<UserIterator> inner) : inner_(std::move(inner)) {}
LevelDBReader::Iterator::~Iterator() = default;
LevelDBReader::Iterator::Iterator(Iterator&&) noexcept = default;
LevelDBReader::Iterator& LevelDBReader::Iterator::operator=(Iterator&&) noexcept = default;
bool LevelDBReader::Iterator::valid() const noexcept { return inner_->valid(); }
void LevelDBReader::Iterator::seekToFirst() { inner_->seekToFirst(); }
void LevelDBReader::Iterator::seek(std::string_view key) { inner_->seek(key); }
void LevelDBReader::Iterator::next() { inner_->next(); }
std::string_view LevelDBReader::Iterator::key() const noexcept { return inner_->key(); }
std::string_view LevelDBReader::Iterator::value() const { return inner_->value(); }

}  // namespace Tessaria
