// The private working folder of one import (unpacked archives, staged model bundles): made fresh
// with mkdtemp (mode 0700, a random name, so no other user can place or replace anything in it),
// held with an advisory lock while its import runs, and removed with everything in it when the
// value goes away. Folders that earlier runs left behind are removed when a new one is made.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "importers/mesh/import_files.hpp"

namespace Tessaria {

class ImportWorkFolder {
 public:
  // A folder with a stale one's age must be unlocked for longer than this before it is removed,
  // so that one just made by another import, whose lock is not yet taken, is never touched.
  static constexpr std::chrono::seconds staleAge{60};

  // Removes the stale folders of `prefix` in `base`, then makes base/<prefix>-XXXXXX and locks it.
  // Throws Error ("error.file.write") when the folder cannot be made.
  static ImportWorkFolder create(const std::filesystem::path& base, std::string_view prefix);

  // Removes every folder base/<prefix>-XXXXXX that this user owns, that is a real folder (not a
  // link), that no running import holds locked and that was last changed `minimumAge` or longer
  // ago. Errors are ignored: cleaning up never stops an import.
  static void removeStale(const std::filesystem::path& base, std::string_view prefix,
                          std::chrono::seconds minimumAge = staleAge);

  ImportWorkFolder(ImportWorkFolder&& other) noexcept;
  ImportWorkFolder& operator=(ImportWorkFolder&& other) noexcept;
  ImportWorkFolder(const ImportWorkFolder&) = delete;
  ImportWorkFolder& operator=(const ImportWorkFolder&) = delete;
  ~ImportWorkFolder() { remove(); }

  // Empty once removed.
  const std::filesystem::path& path() const noexcept { return path_; }

  // Removes the folder and everything in it now (errors ignored).
  void remove() noexcept;

 private:
  ImportWorkFolder(std::filesystem::path path, FileHandle lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}

  std::filesystem::path path_;
  // The folder's own descriptor, holding the lock.
  FileHandle lock_;
};

}  // namespace Tessaria
