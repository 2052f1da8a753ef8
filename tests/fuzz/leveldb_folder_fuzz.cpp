// A whole LevelDB folder as the Bedrock store reads one: CURRENT, the MANIFEST it names, the
// write-ahead logs and the tables together. Every fault is a LevelDBError, and the read creates,
// changes and removes nothing in the folder.
//
// The input is sections (fuzz_sections.hpp): "file NAME" with the file's bytes, NAME a plain file
// name; a section "unchecked" turns the checksums off, so that mutations reach the parsers behind
// them (keys in the wrong order are then no fault of the reader's). The seeds are databases
// written by Debian's libleveldb (plain and Snappy tables, a log not yet compacted, deletions),
// each file of the folder one section.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "worlds/leveldb/leveldb_error.hpp"
#include "worlds/leveldb/leveldb_reader.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const fs::path scratch = Fuzz::scratchFolder("leveldb-folder");
  const fs::path folder = scratch / "db";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  bool unchecked = false;
  for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 16)) {
    unchecked = unchecked || section.header == "unchecked";
    if (!section.header.starts_with("file ")) continue;
    const std::string_view name = section.header.substr(5);
    if (Fuzz::isPlainRelativePath(name, 1)) {
      Fuzz::writeFile(folder / std::string(name), section.content);
    }
  }
  const std::map<std::string, std::string> before = Fuzz::itemsBelow(folder);
  try {
    // Small caches, so that inputs reach the eviction paths as well.
    LevelDBReader::Options options;
    options.maxOpenFiles = 2;
    options.blockCacheBytes = 4096;
    options.verifyChecksums = !unchecked;
    const auto reader = LevelDBReader::open(folder, options);
    auto it = reader->newIterator();
    std::string last;
    int steps = 0;
    for (it.seekToFirst(); it.valid() && steps < 20000; it.next(), ++steps) {
      last.assign(it.key());
      (void)it.value();
      if (steps % 64 == 0) (void)reader->get(last);
    }
    it.seek(last);
    (void)reader->get("missing");
  } catch (const LevelDBError&) {
  }
  Fuzz::require(Fuzz::itemsBelow(folder) == before, "a read leaves the folder as it was");
  return 0;
}
