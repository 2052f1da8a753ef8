// A save or deletion killed at any moment leaves the old library or the new one: the index
// always decodes, every listed record has its files, every archive the next start finds is placed
// in the list, and the list is what the index and its edits table hold. The child process is this
// test program itself, started with a filter that runs only its loop of saves, deletions and
// renames; it reports every finished step, and the parent kills it with SIGKILL a random number of
// steps in and a random pause later, so that the kills land inside operations however fast or
// slow the machine runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "library/library_index.hpp"
#include "library/library_test_support.hpp"
#include "platform/files.hpp"
#include "support/scratch_folder.hpp"

extern char** environ;

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::sampleContent;
using TestingSupport::syncOptions;

constexpr const char* rootVariable = "TESSARIA_LIBRARY_CRASH_ROOT";

// The child's loop; skipped unless the parent started this process.
TEST(LibraryCrashChild, SavesDeletesAndRenamesUntilKilled) {
  const char* root = std::getenv(rootVariable);
  if (root == nullptr) GTEST_SKIP() << "runs only as the crash test's child";
  SavedModelLibrary library("crash", syncOptions(root));
  // One byte to the parent as the loop begins and after every step.
  const auto report = [] {
    const char step = 's';
    if (::write(3, &step, 1) != 1) std::_Exit(3);
  };
  report();
  // Each child starts at another step, so that kills land in every kind of operation.
  const char* first = std::getenv("TESSARIA_LIBRARY_CRASH_STEP");
  for (int step = first != nullptr ? std::atoi(first) : 0;; ++step) {
    TestingSupport::saveNow(library, sampleContent("model_" + std::to_string(step) + ".stl"));
    if (step % 3 == 2 && !library.downloads().empty()) {
      library.deletion().deleteRecordNow(library.downloads().back().id);
    }
    if (step % 5 == 4) library.renameRecord(library.downloads().front().id, "renamed");
    report();
  }
}

pid_t startChild(const fs::path& root, int readyPipe, int firstStep) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, readyPipe, 3);
  const std::string filter = "--gtest_filter=LibraryCrashChild.*";
  std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(std::string(rootVariable) + "=" + root.string());
  env.push_back("TESSARIA_LIBRARY_CRASH_STEP=" + std::to_string(firstStep));
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(result, 0);
  return pid;
}

void checkLibrary(const fs::path& root, int round) {
  SCOPED_TRACE("round " + std::to_string(round));
  const LibraryLocation where = LibraryFolders::locationOf(syncOptions(root).roots, "user-crash");
  // The index on disk is whole, before anything repairs it.
  if (fs::exists(where.indexFile)) {
    EXPECT_NO_THROW(decodeIndex(readFileBytes(where.indexFile, maxIndexBytes)));
  }
  SavedModelLibrary library("crash", syncOptions(root));
  ASSERT_FALSE(library.indexReadError());
  EXPECT_FALSE(library.setAsideIndex());
  std::set<std::string> listed;
  for (const auto& record : library.downloads()) {
    EXPECT_TRUE(fs::exists(record.archivePath())) << record.archivePath();
    EXPECT_TRUE(fs::exists(record.previewImagePath)) << record.previewImagePath;
    listed.insert(fs::path(record.archivePath()).filename().string());
  }
  for (const auto& entry : fs::directory_iterator(where.downloadsFolder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << "left over: " << name;
    if (name.ends_with(".blockarchive")) {
      EXPECT_TRUE(listed.contains(name)) << name;
    }
  }
  // The index with the edits table laid over it (a rename lives in the table until the next
  // rewrite of the index) is what the library lists.
  if (fs::exists(where.indexFile)) {
    EXPECT_EQ(LibraryIndex::readAccountRecords(where.indexFile), library.downloads());
  } else {
    EXPECT_TRUE(library.downloads().empty());
  }
}

TEST(LibraryCrash, KilledSavesAndDeletionsLeaveAWholeLibrary) {
  TestingSupport::ScratchFolder scratch("library-crash");
  std::mt19937 random(20261219);
  // Steps to let finish (the first report is the start), then a pause of up to about one step.
  std::uniform_int_distribution<int> steps(1, 6);
  std::uniform_int_distribution<int> pause(0, 4000);
  for (int round = 0; round < 30; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = startChild(scratch.path(), pipeEnds[1], round);
    ::close(pipeEnds[1]);
    const int wanted = steps(random);
    int reported = 0;
    char step = 0;
    while (reported < wanted && ::read(pipeEnds[0], &step, 1) == 1) ++reported;
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    ::kill(child, SIGKILL);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(reported, wanted) << "the child stopped reporting";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own, status " << status;
    checkLibrary(scratch.path(), round);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace Tessaria
