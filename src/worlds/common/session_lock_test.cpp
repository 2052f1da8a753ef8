#include "worlds/common/session_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using TestingSupport::LockHeldElsewhere;
using TestingSupport::ScratchFolder;

// The key of the message a lock refusal carries; empty when the lock was taken.
std::string refusal(const std::function<void()>& take) {
  try {
    take();
  } catch (const MinecraftWorldError& error) {
    EXPECT_EQ(error.errorCase(), MinecraftWorldError::Case::worldWriteFailed);
    return error.messageKey();
  }
  return {};
}

// A classic record lock over the whole file, as the game takes one; held until the process ends.
bool takeRecordLock(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR);
  struct flock record {};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  return fd >= 0 && ::fcntl(fd, F_SETLK, &record) == 0;
}

// Whether another process can take the record lock: a child tries without waiting and reports
// back through its exit status.
bool otherProcessCanLock(const std::filesystem::path& file) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(takeRecordLock(file) ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SessionLockTest : public ::testing::Test {
 protected:
  ScratchFolder folder{"session-lock"};
  std::filesystem::path lockFile = folder.write("world/session.lock", "\xE2\x98\x83");
};

TEST_F(SessionLockTest, HoldsTheFileAgainstOtherProcessesUntilReleased) {
  JavaWorldSessionLock lock(lockFile);
  EXPECT_TRUE(lock.isHeld());
  EXPECT_FALSE(otherProcessCanLock(lockFile));
  lock.release();
  lock.release();
  EXPECT_FALSE(lock.isHeld());
  EXPECT_TRUE(otherProcessCanLock(lockFile));
  JavaWorldSessionLock again(lockFile);
  EXPECT_TRUE(again.isHeld());
}

TEST_F(SessionLockTest, RefusesASecondLockOfTheSameFileInThisProcess) {
  JavaWorldSessionLock first(lockFile);
  EXPECT_EQ(refusal([&] { JavaWorldSessionLock second(lockFile); }), "worldError.java.busy");
  // The same file through a linked folder is the same lock.
  std::filesystem::create_directory_symlink(folder.path() / "world", folder.path() / "linked");
  EXPECT_EQ(refusal([&] { JavaWorldSessionLock second(folder.path() / "linked" / "session.lock"); }),
            "worldError.java.busy");
  // The refused attempts left the first lock whole.
  EXPECT_TRUE(first.isHeld());
  EXPECT_FALSE(otherProcessCanLock(lockFile));
}

TEST_F(SessionLockTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
  JavaWorldSessionLock lock(lockFile);
  // With a classic record lock, closing any descriptor of the file would drop the process's lock.
  const int other = ::open(lockFile.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ::close(other);
  EXPECT_FALSE(otherProcessCanLock(lockFile));
}

TEST_F(SessionLockTest, RefusesAWorldAnotherProcessHolds) {
  {
    const LockHeldElsewhere game(lockFile);
    ASSERT_TRUE(game.held());
    try {
      JavaWorldSessionLock lock(lockFile);
      ADD_FAILURE() << "the lock was taken";
    } catch (const MinecraftWorldError& error) {
      EXPECT_EQ(error.messageKey(), "worldError.java.worldOpen");
      EXPECT_EQ(error.errorDescription("en"),
                "Could not change the world: The world is open in Minecraft or another editor.");
    }
  }
  // The refused attempt registered nothing: the world can be locked once the game lets go.
  JavaWorldSessionLock lock(lockFile);
  EXPECT_TRUE(lock.isHeld());
}

TEST_F(SessionLockTest, NeverCreatesOrFollowsTheLockFile) {
  // A world the game has never opened here has no lock file: the refusal says what to do.
  const std::filesystem::path missing = folder.path() / "other" / "session.lock";
  EXPECT_EQ(refusal([&] { JavaWorldSessionLock lock(missing); }), "worldError.java.lockMissing");
  EXPECT_FALSE(std::filesystem::exists(missing));
  for (const char* code : {"en", "de"}) {
    try {
      JavaWorldSessionLock lock(missing);
    } catch (const MinecraftWorldError& error) {
      const std::string text = error.errorDescription(code);
      EXPECT_NE(text.find(std::string_view(code) == "en" ? "Open the world once in Minecraft"
                                                         : "Öffne die Welt einmal in Minecraft"),
                std::string::npos)
          << text;
    }
  }
  const std::filesystem::path link = folder.path() / "world" / "link.lock";
  std::filesystem::create_symlink(lockFile, link);
  EXPECT_EQ(refusal([&] { JavaWorldSessionLock lock(link); }), "worldError.java.lock");
  EXPECT_EQ(refusal([&] { JavaWorldSessionLock lock(folder.path() / "world"); }),
            "worldError.java.lock");
  // Nothing of the failures stays registered.
  JavaWorldSessionLock lock(lockFile);
  EXPECT_TRUE(lock.isHeld());
}

// A world on a read-only disk: the lock, and the check before the safety question, say that the
// world cannot be written. The disk is a tmpfs mounted read-only in a mount namespace of a child
// process of its own; where the system lets the test make none, it is skipped.
TEST_F(SessionLockTest, AWorldOnAReadOnlyDiskCannotBeWritten) {
  const std::filesystem::path disk = folder.path() / "disk";
  std::filesystem::create_directories(disk);
  const std::filesystem::path file = disk / "session.lock";
  const auto key = [](const std::function<void()>& take) -> std::string {
    try {
      take();
    } catch (const MinecraftWorldError& error) {
      return error.messageKey();
    }
    return {};
  };
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, nullptr) != 0) {
      ::_exit(2);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::close(fd) != 0 ||
        ::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      ::_exit(2);
    }
    const bool lock = key([&] { JavaWorldSessionLock held(file); }) == "worldError.java.readOnly";
    const bool check = key([&] { requireLockFile(file); }) == "worldError.java.readOnly";
    ::_exit((lock ? 0 : 1) | (check ? 0 : 4));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace for a read-only disk";
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the lock";
  EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "the check before the question";
}

}  // namespace
}  // namespace Tessaria
