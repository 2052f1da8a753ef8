// The journal of the temporary folders of world edits: the safety copies built beside a world
// (".tessaria-play-<id>", ".tessaria-checkpoint-<id>", "Tessaria Backups/.stage-<id>"), a Bedrock
// job's pack staged in the world ("behavior_packs/.tessaria-<id>"), a Java job's pack staged in
// the world and an undo snapshot being recorded in the undo store (".tessaria-undo-<id>") and the
// private copies of a Bedrock database in the temporary folder ("<temporary folder>/<id>"). Each
// folder is entered in the journal before it is made and leaves it when its operation ends, the
// entry locked all the while; so a folder of a run that was killed is known as ours at the next
// scan or edit and removed then, and nothing else ever is: not a folder of another name, not one
// the journal does not list, not one whose operation still runs (in this process or another).
// An entry stays until its folder has been seen gone: a drive that is away keeps its entries.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/confined_files.hpp"

namespace Tessaria {

// The journal folder of this user: the application support folder's "Unfinished World Copies".
std::filesystem::path unfinishedCopiesJournal();

// Whether `folder` is named as one of the temporary copy folders: a hidden ".tessaria-play-",
// ".tessaria-checkpoint-", ".tessaria-undo-", (inside a folder named "Tessaria Backups")
// ".stage-" or (inside one named "behavior_packs") ".tessaria-" folder, then an upper-case UUID, or a folder named by an
// upper-case UUID alone directly inside the temporary folder; the UUID is returned, else an
// empty text.
std::string temporaryCopyID(const std::filesystem::path& folder);

// A temporary copy folder: entered in the journal, then made (an existing folder is an error and
// is never touched) with the permissions `mode` (before the umask); removed with its entry when
// the object goes, unless `release()` said that it was moved into place (then only the entry
// goes). A journal that cannot be made or written is refused as throwFileFailure words it, naming
// the journal folder ("worldSafety.readOnly" for one that cannot be written); the copy folder's
// failures are the file system's errors.
class JournaledCopyFolder {
 public:
  JournaledCopyFolder(std::filesystem::path folder, std::filesystem::path journal,
                      mode_t mode = 0777);
  ~JournaledCopyFolder();
  JournaledCopyFolder(const JournaledCopyFolder&) = delete;
  JournaledCopyFolder& operator=(const JournaledCopyFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return folder_; }
  // The folder has been moved to its final name.
  void release() noexcept { released_ = true; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path entry_;
  FileHandle lock_;
  bool made_ = false;
  bool released_ = false;
};

// Removes `folder` (one of the program's own, such as an installed job pack) so that a run killed
// at any moment leaves it whole where it was or moved aside whole: it is first renamed, in one
// step, to the journaled temporary copy folder `aside` (a ".tessaria-undo-<UUID>" beside it, made
// empty for it), then removed there; what a kill left there goes at the next settling. Nothing at
// `folder` removes nothing. Throws as JournaledCopyFolder does and the rename's error (the folder
// then stays where it was).
void removeFolderThroughJournal(const std::filesystem::path& folder, const std::filesystem::path& aside,
                                const std::filesystem::path& journal);

// Removes the temporary copy folders of the journal whose operations ended without removing
// them, and their entries; entries still locked by a running operation stay, and so do those
// whose folder's parent cannot be seen now (a database copy is found wherever its temporary
// folder was). Each folder is removed as inLeftoverFolder reaches it: one inside a world (a pack
// staged or moved aside there) only under the world's lock taken without waiting, none through a
// link on the way from the world's folder or the folder it was made in; an entry whose folder
// cannot be reached so stays. Quiet: a journal that cannot be read settles nothing, and nothing
// here fails the caller.
void settleUnfinishedCopies(const std::filesystem::path& journal) noexcept;

}  // namespace Tessaria
