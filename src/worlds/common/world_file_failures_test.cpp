#include "worlds/common/world_file_failures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "support/killed_edits.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

// What a failure becomes on its way out of the world code: the message key with its first
// argument, or "passed: " and the key of an error let through unchanged.
std::string reported(const std::function<void()>& failure) {
  try {
    reportingFileFailures("/saves", failure);
  } catch (const MinecraftWorldError& error) {
    const auto& message = std::get<LocalizedArgument>(error.arguments().front());
    std::string text = message.key;
    if (!message.arguments.empty()) {
      if (const auto* folder = std::get_if<std::string>(&message.arguments.front())) text += " " + *folder;
      if (const auto* number = std::get_if<std::int64_t>(&message.arguments.front()))
        text += " " + std::to_string(*number);
    }
    return text;
  } catch (const Error& error) {
    return std::string("passed: ") + error.key();
  }
  return "returned";
}

std::function<void()> fileSystemError(int code) {
  return [code] {
    throw fs::filesystem_error("cannot create directory", "/saves/Tessaria Backups",
                               std::error_code(code, std::generic_category()));
  };
}

TEST(WorldFileFailuresTest, SayWhyInTheWorldsTerms) {
  const struct {
    const char* label;
    std::function<void()> failure;
    std::string expected;
  } cases[] = {
      {"full disk", fileSystemError(ENOSPC), "worldSafety.space"},
      {"quota", [] { throw std::system_error(EDQUOT, std::generic_category()); }, "worldSafety.space"},
      {"file size limit", [] { throw PosixError(EFBIG); }, "worldSafety.space"},
      {"read-only volume", fileSystemError(EROFS), "worldSafety.readOnly /saves"},
      {"no permission", [] { throw PosixError(EACCES); }, "worldSafety.readOnly /saves"},
      {"other system error", fileSystemError(EIO), "worldSafety.files 5"},
      {"other program error", [] { throw PosixError(ENOENT); }, "passed: error.posix"},
      {"cancellation", [] { throw CancellationError(); }, "passed: error.cancelled"},
      {"world error", [] { throw MinecraftWorldError::worldWriteFailed("worldSafety.changed"); },
       "worldSafety.changed"},
      {"success", [] {}, "returned"},
  };
  for (const auto& c : cases) EXPECT_EQ(reported(c.failure), c.expected) << c.label;
}

TEST(WorldFileFailuresTest, ExistenceIsNeverAFailedLook) {
  TestingSupport::ScratchFolder folder("file-failures");
  const fs::path file = folder.write("file", "x");
  EXPECT_TRUE(existsAt(file));
  EXPECT_FALSE(existsAt(folder.path() / "missing"));
  // A path through a file holds nothing; a name too long to look up is a failure, not absence.
  EXPECT_FALSE(existsAt(file / "inside"));
  EXPECT_THROW(existsAt(folder.path() / std::string(300, 'n')), MinecraftWorldError);
}

TEST(FirstUseMarkerTest, NamedOnlyOnceTheJobStands) {
  TestingSupport::ScratchFolder folder("first-use");
  const fs::path marker = folder.path() / "first-job";
  {
    PendingFirstUseMarker pending(marker);
    EXPECT_FALSE(fs::exists(marker));
  }
  // A job that never stood leaves no marker and no draft.
  EXPECT_TRUE(fs::is_empty(folder.path()));
  {
    PendingFirstUseMarker pending(marker);
    EXPECT_TRUE(pending.commit());
  }
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(fs::file_size(marker), 0U);
  // Its write fails before any job is queued.
  EXPECT_ANY_THROW(PendingFirstUseMarker(folder.path() / "missing" / "first-job"));
}

// A draft whose job still runs, in this process or another, stays when the drafts are settled;
// one that a killed run left goes, and so does nothing else beside the marker.
TEST(FirstUseMarkerTest, OnlyDraftsOfKilledRunsAreSettled) {
  TestingSupport::ScratchFolder folder("first-use-drafts");
  const fs::path marker = folder.path() / "first-job";
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder.path())) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  folder.write(".first-job-notes", "mine");
  folder.write(".first-job", "mine");
  folder.write("first-job-0F0E0D0C-0000-4000-8000-0000000000AA", "mine");
  folder.write("..first-job-notes.tmp-0123456789abcdef", "mine");
  folder.write("..first-job-0F0E0D0C-0000-4000-8000-0000000000AA.tmp-notes", "mine");
  const std::vector<std::string> users = names();
  // A draft's own write killed on the way leaves its temporary file.
  folder.write("..first-job-0F0E0D0C-0000-4000-8000-0000000000BB.tmp-0123456789abcdef", "");
  EXPECT_EQ(TestingSupport::runKilledAtEditStep("firstUse.draft", [&] { PendingFirstUseMarker pending(marker); }),
            "killed");
  ASSERT_EQ(names().size(), users.size() + 2);
  {
    PendingFirstUseMarker running(marker);
    settleFirstUseDrafts(marker);
    EXPECT_EQ(names().size(), users.size() + 3);
  }
  settleFirstUseDrafts(marker);
  EXPECT_EQ(names(), users);
}

}  // namespace
}  // namespace Tessaria
