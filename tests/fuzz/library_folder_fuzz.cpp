// The read of an account's library folder: whatever the index, the edit rows and the Downloads
// folder hold (links and pipes among them), the read ends with the program's own error or a list
// in which every record is unique and its archive lies inside the Downloads folder; it deletes no
// visible file there, changes nothing outside the account, and a second read lists the same.
//
// The input is sections (fuzz_sections.hpp): "index" (the index text), "edit" (one row of the
// edits table), "file NAME", "folder NAME", "fifo NAME", "link NAME TARGET", NAME relative to the
// account folder; $DOWNLOADS and $OUTSIDE in texts and link targets stand for the Downloads
// folder and a folder beside the account holding a canary file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "library/library_folders.hpp"
#include "library/active_staging.hpp"
#include "library/library_index.hpp"
#include "library/record_edits.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/sqlite_database.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view canaryText = "the user's own file";

// The regular files of the Downloads folder that a read must keep: not hidden, not links.
std::set<std::string> visibleFiles(const fs::path& downloads) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(downloads, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with('.') && fs::is_regular_file(entry.symlink_status(error))) {
      names.insert(name);
    }
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const fs::path scratch = [] {
    setLogSink([](LogLevel, std::string_view) {});
    return Fuzz::scratchFolder("library-folder");
  }();
  std::error_code ignored;
  const fs::path run = scratch / "run";
  fs::remove_all(run, ignored);
  const fs::path outside = run / "outside";
  fs::create_directories(outside);
  Fuzz::writeFile(outside / "canary.txt", canaryText);
  LibraryRoots roots{run / "support", run / "documents"};
  const LibraryLocation location = LibraryFolders::locationOf(roots, "signed-out");
  fs::create_directories(location.downloadsFolder);
  const auto expand = [&](std::string_view text) {
    return Fuzz::replaced(Fuzz::replaced(text, "$DOWNLOADS", location.downloadsFolder.string()),
                          "$OUTSIDE", outside.string());
  };

  std::vector<std::string> rows;
  for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 24)) {
    const std::string_view header = section.header;
    const std::size_t space = header.find(' ');
    const std::string_view kind = header.substr(0, space);
    std::string_view name = space == std::string_view::npos ? "" : header.substr(space + 1);
    std::string_view target;
    if (kind == "link") {
      const std::size_t split = name.find(' ');
      if (split == std::string_view::npos) continue;
      target = name.substr(split + 1);
      name = name.substr(0, split);
    }
    if (kind == "index") {
      Fuzz::writeFile(location.indexFile, expand(section.content));
      continue;
    }
    if (kind == "edit") {
      rows.push_back(expand(section.content));
      continue;
    }
    if (!Fuzz::isPlainRelativePath(name, 4)) continue;
    const fs::path path = location.accountFolder / name;
    fs::create_directories(path.parent_path(), ignored);
    if (kind == "file") {
      Fuzz::writeFile(path, section.content);
    } else if (kind == "folder") {
      fs::create_directories(path, ignored);
    } else if (kind == "fifo") {
      ::mkfifo(path.c_str(), 0600);
    } else if (kind == "link") {
      fs::create_symlink(expand(target), path, ignored);
    }
  }
  if (!rows.empty()) {
    try {
      const auto database = RecordEdits::openWritable(location.editsStore());
      SQLiteStatement insert =
          database->prepare("INSERT OR REPLACE INTO edits(id, record) VALUES (?, ?)");
      for (std::size_t i = 0; i < rows.size(); ++i) {
        insert.bindText(1, std::to_string(i));
        insert.bindBlob(2, rows[i]);
        insert.step();
        insert.reset();
      }
    } catch (const Error&) {
      // An edits store in the way of the table (a folder, a link): the read meets it as it is.
    }
  }

  const std::map<std::string, std::string> outsideBefore = Fuzz::itemsBelow(outside);
  const std::set<std::string> keptBefore = visibleFiles(location.downloadsFolder);
  const ActiveStaging staging;
  std::vector<SavedModelRecord> first;
  try {
    first = LibraryIndex::readIndex(location, "en", staging).records;
  } catch (const Error&) {
    Fuzz::require(Fuzz::itemsBelow(outside) == outsideBefore,
                  "a failed read changes nothing outside");
    return 0;
  }
  Fuzz::require(Fuzz::itemsBelow(outside) == outsideBefore, "a read changes nothing outside");
  const std::set<std::string> keptAfter = visibleFiles(location.downloadsFolder);
  for (const std::string& name : keptBefore) {
    Fuzz::require(keptAfter.contains(name), "a read deletes no visible file of Downloads");
  }
  std::set<RecordID> ids;
  for (const SavedModelRecord& record : first) {
    Fuzz::require(ids.insert(record.id).second, "every listed record is unique");
    Fuzz::require(
        LibraryFolders::confinedPath(record.archivePath(), location.downloadsFolder).has_value(),
        "every listed archive lies inside the Downloads folder");
  }
  try {
    Fuzz::require(LibraryIndex::readIndex(location, "en", staging).records == first,
                  "a second read lists the same records");
  } catch (const Error&) {
    Fuzz::require(false, "a second read succeeds as the first did");
  }
  return 0;
}
