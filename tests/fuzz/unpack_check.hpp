// What the unpacking targets share: the input written as an archive into a private folder,
// unpacked into a fresh folder beside it, and the promises of every unpacking level checked.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "importers/mesh/bounded_import_zip.hpp"

namespace Tessaria::Fuzz {

// Unpacks the bytes with `unpack` (archive, destination, budget): every file written lies below
// the destination and is a plain file, the budget is never overdrawn, and nothing appears beside
// the destination; refusals with an Error are fine.
template <class Unpack>
void checkUnpacking(const std::uint8_t* data, std::size_t size, const char* archiveName,
                    Unpack&& unpack) {
  namespace fs = std::filesystem;
  static const fs::path scratch = [] {
    std::string pattern = (fs::temp_directory_path() / "unpack-fuzz-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  const fs::path archive = scratch / archiveName;
  const fs::path destination = scratch / "out";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::remove_all(destination);
  fs::create_directory(destination);
  ImportArchiveBudget budget{1 << 20, 4 << 20, 64};
  try {
    for (const fs::path& file : unpack(archive, destination, budget)) {
      const fs::path inside = file.lexically_relative(destination);
      require(!inside.empty() && *inside.begin() != "..", "a file lies below the folder");
      require(fs::is_regular_file(fs::symlink_status(file)), "a file is a plain file");
    }
  } catch (const Error&) {
  }
  require(budget.remainingBytes >= 0 && budget.remainingEntries >= 0,
          "the budget is never overdrawn");
  std::size_t beside = 0;
  for (auto it = fs::directory_iterator(scratch); it != fs::directory_iterator(); ++it) ++beside;
  require(beside == 2, "nothing is written beside the folder");
}

}  // namespace Tessaria::Fuzz
