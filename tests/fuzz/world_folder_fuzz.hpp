// What the targets of world folder scans share: the folders an input describes, and the promise
// of a scan that settles what the program's killed runs left. A scan removes only leftovers of
// ours by their exact names, each reached from the folder it was made in (a world's own folder,
// or the folder beside the worlds) without a symbolic link below it; it writes nothing else, inside
// the chosen folder or outside it, and a second scan changes nothing.
//
// The input is sections (fuzz_sections.hpp): "file NAME" with the file's bytes, "folder NAME",
// "link NAME TARGET" (TARGET relative without ".." and without a space, or "@/PATH" for PATH in
// the folder outside the chosen one), "outside NAME" with the bytes of a file in the folder outside, and "journal ID
// NAME", an entry ID of the journal of unfinished copies that names the folder NAME of the
// chosen folder; NAME a relative path of at most six plain components.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"

namespace Tessaria::Fuzz {

// An upper-case UUID in its canonical text.
inline bool isUpperUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = text[i];
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Whether `name` is the temporary file of an atomic write of `target`: "." + target + ".tmp-"
// and 16 lower-case hexadecimal digits.
inline bool isAtomicTemporaryOf(std::string_view name, std::string_view target) {
  constexpr std::string_view suffix = ".tmp-";
  const std::size_t head = 1 + target.size() + suffix.size();
  if (name.size() != head + 16 || !name.starts_with('.') || name.substr(1, target.size()) != target ||
      name.substr(1 + target.size(), suffix.size()) != suffix) {
    return false;
  }
  for (const char c : name.substr(head)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

class WorldFolderRun {
 public:
  // The scratch folder of the target, its journal made the one the program uses.
  explicit WorldFolderRun(std::string_view target) : scratch_(scratchFolder(target)) {
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    real_ = std::filesystem::canonical(scratch_);
  }

  std::filesystem::path chosen() const { return scratch_ / "chosen"; }
  std::filesystem::path outside() const { return scratch_ / "outside"; }
  std::filesystem::path journal() const { return scratch_ / "data" / "tessaria" / "Unfinished World Copies"; }

  // Empties the folders and makes what `input` describes.
  void plant(std::string_view input) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const fs::path& folder : {chosen(), outside(), journal()}) {
      fs::remove_all(folder, ignored);
      fs::create_directories(folder);
    }
    journalNames_.clear();
    allowed_.clear();
    for (const Section& section : sections(input, 40)) {
      const std::string_view header = section.header;
      const std::size_t space = header.find(' ');
      if (space == std::string_view::npos) continue;
      const std::string_view kind = header.substr(0, space);
      std::string_view name = header.substr(space + 1);
      std::string_view second;
      if (kind == "link" || kind == "journal") {
        // A journal entry's id has no space, nor a link's target; names may have them.
        const std::size_t split = kind == "link" ? name.rfind(' ') : name.find(' ');
        if (split == std::string_view::npos) continue;
        second = name.substr(split + 1);
        name = name.substr(0, split);
      }
      if (kind == "journal") {
        if (name.empty() || name.size() > 40 || name.find('/') != std::string_view::npos ||
            name.find('\0') != std::string_view::npos || name == "." || name == ".." ||
            !isPlainRelativePath(second, 6)) {
          continue;
        }
        const fs::path named = (chosen() / std::string(second)).lexically_normal();
        writeFile(journal() / std::string(name), named.string());
        journalNames_.emplace_back(std::string(name), named);
        continue;
      }
      if (!isPlainRelativePath(name, 6)) continue;
      const fs::path path = (kind == "outside" ? outside() : chosen()) / std::string(name);
      fs::create_directories(path.parent_path(), ignored);
      if (kind == "file" || kind == "outside") {
        writeFile(path, section.content);
      } else if (kind == "folder") {
        fs::create_directories(path, ignored);
      } else if (kind == "link") {
        if (second.starts_with("@/") && isPlainRelativePath(second.substr(2), 6)) {
          fs::create_symlink(outside() / std::string(second.substr(2)), path, ignored);
        } else if (isPlainRelativePath(second, 6)) {
          fs::create_symlink(std::string(second), path, ignored);
        }
      }
    }
  }

  // The journal's entries as planted: each id with the folder it names.
  const std::vector<std::pair<std::string, std::filesystem::path>>& journalNames() const { return journalNames_; }

  // Allows the scan to remove what stands at `names` below `base`, reached as the program reaches
  // it: `base` followed as the user set it up (but no link itself when it is a world), no link
  // on the way below it. Called before the scan.
  void allow(const std::filesystem::path& base, const std::vector<std::string>& names, bool world) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (world && fs::is_symlink(fs::symlink_status(base, error))) return;
    fs::path at = fs::canonical(base, error);
    if (error) return;
    for (const std::string& name : names) {
      at /= name;
      if (fs::is_symlink(fs::symlink_status(at, error))) return;
    }
    allowed_.push_back(at.lexically_relative(real_).string());
  }

  // Everything of the scratch folder that a scan may not write: all but the journal.
  std::map<std::string, std::string> items() const {
    std::map<std::string, std::string> all = itemsBelow(scratch_);
    for (auto it = all.begin(); it != all.end();) {
      it = it->first == "data" || it->first.starts_with("data/") ? all.erase(it) : std::next(it);
    }
    return all;
  }

  // The promise: what went was allowed, nothing else changed, nothing was added.
  void requireOnlyAllowedRemovals(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after) const {
    for (const auto& [path, content] : after) {
      const auto earlier = before.find(path);
      require(earlier != before.end(), "a scan adds nothing");
      require(earlier->second == content, "a scan changes no file and no link");
    }
    for (const auto& [path, content] : before) {
      if (after.contains(path)) continue;
      bool allowed = false;
      for (const std::string& root : allowed_) {
        allowed = allowed || path == root || path.starts_with(root + "/");
      }
      require(allowed, "a scan removes only our own leftovers, by a way without links");
    }
  }

  // allow() for the temporary copy folder an entry of the journal names by its own id, as the
  // settling of the journal reaches it.
  void allowJournaled() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& [id, folder] : journalNames_) {
      const std::string name = folder.filename().string();
      const fs::path parent = folder.parent_path();
      const auto named = [&](std::string_view prefix) { return name == std::string(prefix) + id; };
      if (named(".tessaria-undo-")) {
        const bool world = fs::is_symlink(fs::symlink_status(parent, error)) ||
                           fs::exists(fs::symlink_status(parent / "level.dat", error)) ||
                           fs::exists(fs::symlink_status(parent / "session.lock", error));
        allow(parent, {name}, world);
      } else if (named(".tessaria-play-") || named(".tessaria-checkpoint-")) {
        allow(parent, {name}, false);
      } else if (named(".stage-") && parent.filename() == "Tessaria Backups") {
        allow(parent.parent_path(), {"Tessaria Backups", name}, false);
      } else if (named(".tessaria-") && parent.filename() == "behavior_packs") {
        allow(parent.parent_path(), {"behavior_packs", name}, true);
      }
    }
  }

  // allow() for the drafts of first-use markers of killed first jobs in the backups beside the
  // worlds of `worldsFolder`, and the temporary files of their writes.
  void allowBackupDrafts(const std::filesystem::path& worldsFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path backups = worldsFolder / "Tessaria Backups";
    for (fs::directory_iterator it(backups, error), end; !error && it != end; it.increment(error)) {
      std::error_code inner;
      for (fs::directory_iterator draft(it->path(), inner), last; !inner && draft != last; draft.increment(inner)) {
        const std::string name = draft->path().filename().string();
        const auto isDraft = [](std::string_view text) {
          return text.starts_with(".first-job-") && isUpperUUID(text.substr(11));
        };
        const std::size_t tail = std::string_view(".tmp-0123456789abcdef").size();
        const bool temporary = name.size() > tail + 1 && isDraft(std::string_view(name).substr(1, name.size() - tail - 1)) &&
                               isAtomicTemporaryOf(name, std::string_view(name).substr(1, name.size() - tail - 1));
        if (isDraft(name) || temporary) {
          allow(worldsFolder, {"Tessaria Backups", it->path().filename().string(), name}, false);
        }
      }
    }
  }

 private:
  std::filesystem::path scratch_;
  std::filesystem::path real_;
  std::vector<std::pair<std::string, std::filesystem::path>> journalNames_;
  std::vector<std::string> allowed_;
};

}  // namespace Tessaria::Fuzz
