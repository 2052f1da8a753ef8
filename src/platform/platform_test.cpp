/*
 * Checks the platform helpers against real files, child processes, environment variables and
 * process-wide settings. File tests build their input in a scratch folder, act, then look at the
 * disk again, often through a second object so that the answer does not come from memory. The log
 * sink, the resource override and the environment outlive a single test, so tests that change them
 * put them back at the end. Two tests fork a child that a signal ends while it writes, and the
 * parent judges what is left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/atomic_write_leftovers.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "platform/user_defaults.hpp"
#include "support/fixture_files.hpp"
#include "support/named_pipes.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

using TempFolder = TestingSupport::ScratchFolder;

// The budget is inclusive: a file of 100 bytes reads with a budget of 100 and fails with 99. Going
// over budget has an error type of its own, while a missing file is a plain Error.
TEST(Files, ReadRespectsBudget) {
  TempFolder folder;
  folder.write("a.bin", std::string(100, 'x'));
  EXPECT_EQ(readFileBytes(folder.path() / "a.bin", 100).size(), 100u);
  EXPECT_THROW(readFileBytes(folder.path() / "a.bin", 99), LimitError);
  EXPECT_THROW(readFileBytes(folder.path() / "missing.bin", 99), Error);
}

// Only regular files are read, and nothing at a path can make the read wait: a named pipe, a
// folder or a device fails at once; a link is followed unless the caller refuses links.
TEST(Files, ReadsRegularFilesOnlyAndNeverWaits) {
  TempFolder folder;
  const fs::path plain = folder.write("plain.txt", "text");
  const fs::path pipe = folder.path() / "pipe";
  ASSERT_TRUE(TestingSupport::makeNamedPipe(pipe));
  fs::create_symlink(plain, folder.path() / "link-to-plain");
  fs::create_symlink(pipe, folder.path() / "link-to-pipe");
  fs::create_directory(folder.path() / "folder");
  // One row per path and link rule; `reads` tells whether the content must come back or the read
  // must fail with the key "error.file.read".
  struct Case {
    const char* name;
    FinalLink link;
    bool reads;
  };
  const Case cases[] = {
      {"plain.txt", FinalLink::follow, true},      {"plain.txt", FinalLink::refuse, true},
      {"link-to-plain", FinalLink::follow, true},  {"link-to-plain", FinalLink::refuse, false},
      {"pipe", FinalLink::follow, false},          {"link-to-pipe", FinalLink::follow, false},
      {"folder", FinalLink::follow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    bool failed = false;
    // The read runs inside finishesPromptly because opening a pipe that has no writer can block
    // forever, which would hang the test instead of failing it.
    EXPECT_TRUE(TestingSupport::finishesPromptly(
        [&] {
          try {
            bytes = readFileBytes(folder.path() / c.name, 100, c.link);
          } catch (const Error& error) {
            failed = error.key() == "error.file.read";
          }
        },
        {pipe}));
    // Both directions are checked: a refused path must have failed with the expected key, and a
    // readable one must not have. An Error with another key leaves `failed` false, so a refused
    // row would not pass by accident.
    EXPECT_EQ(failed, !c.reads);
    if (c.reads) {
      EXPECT_EQ(bytes, "text");
    }
  }
  // /dev/zero never ends, so a read that waited for the end of the file would not return.
  EXPECT_THROW(readFileBytes("/dev/zero", 100), Error);
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
  TempFolder folder;
  const fs::path file = folder.path() / "f.json";
  writeFileAtomically(file, "old");
  writeFileAtomically(file, "new");
  EXPECT_EQ(readFileBytes(file, 10), "new");
  // Counts the folder's entries: exactly one means that neither write left its temporary file
  // beside f.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  // The parent folder is missing here, and the write must report that rather than create it.
  EXPECT_THROW(writeFileAtomically(folder.path() / "no" / "such" / "f", "x"), Error);
}

// A writer killed inside its write (the file size limit ends it there, as a kill would) leaves
// its temporary file, known by its name: the leftovers of the accepted files go, files of other
// names stay.
TEST(Files, LeftoversOfKilledAtomicWritesAreKnownByName) {
  TempFolder folder;
  const fs::path file = folder.path() / "f.json";
  const pid_t child = ::fork();
  if (child == 0) {
    // The limit is 16 bytes and the child writes 4096, so the kernel sends SIGXFSZ partway. The
    // default action is restored first because an ignored signal is inherited across fork, and the
    // write would then merely return an error. Reaching _exit(0) means that the child was not
    // killed.
    const rlimit size{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, SIG_DFL);
    writeFileAtomically(file, std::string(4096, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Proves that the child died by a signal; after a normal exit the checks below would say nothing
  // about interrupted writes.
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path().filename().string());
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(atomicWriteTarget(left[0]), "f.json");
  // Near misses of the pattern, a dot, the target name, ".tmp-" and 16 lower-case hexadecimal
  // digits: no leading dot, no suffix, no digits, 15 digits, upper case, 17 digits and an empty
  // target name.
  for (const char* name : {"f.json", ".f.json", ".f.json.tmp-", ".f.json.tmp-0123456789abcde",
                           ".f.json.tmp-0123456789ABCDEF", ".f.json.tmp-0123456789abcdefa", "f.json.tmp-0123456789abcdef",
                           "..tmp-0123456789abcdef"}) {
    EXPECT_EQ(atomicWriteTarget(name), std::nullopt) << name;
  }
  // Just the first dot belongs to the pattern, so a target that itself starts with a dot keeps its
  // own.
  EXPECT_EQ(atomicWriteTarget("..f.json.tmp-0123456789abcdef"), ".f.json");
  const std::vector<std::string> others{".g.json.tmp-0123456789abcdef", ".f.json.tmp-notes"};
  for (const std::string& name : others) folder.write(name, "mine");
  // This name fits the pattern and its target is accepted, but it is a folder, and the removal
  // must leave folders alone.
  fs::create_directory(folder.path() / ".f.json.tmp-0123456789abcdef");
  removeAtomicWriteLeftovers(folder.path(), [](std::string_view target) { return target == "f.json"; });
  left.clear();
  for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // The killed child's file is gone. The three that stay are the folder, the name without a valid
  // suffix, and the leftover of g.json, which the predicate does not accept.
  EXPECT_EQ(left, (std::vector<std::string>{".f.json.tmp-0123456789abcdef", ".f.json.tmp-notes",
                                            ".g.json.tmp-0123456789abcdef"}));
}

TEST(UserDefaults, RoundTripsAndSurvivesReload) {
  TempFolder folder;
  // The "config" folder does not exist yet, so the first set has to create it.
  const fs::path file = folder.path() / "config" / "defaults.json";
  {
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.string("tessaria.language"));
    defaults.set("tessaria.language", "german");
    defaults.set("tessaria.count", 3);
  }
  // A second object on the same path sees just what reached the disk, which shows that set stores
  // its value without a separate save call.
  UserDefaults reread(file);
  EXPECT_EQ(reread.string("tessaria.language"), "german");
  EXPECT_FALSE(reread.string("tessaria.count"));  // not a text
  EXPECT_EQ(reread.value("tessaria.count"), nlohmann::json(3));
  reread.remove("tessaria.language");
  // Asks a fresh object again, because `reread` could forget the key in memory without writing the
  // removal.
  EXPECT_FALSE(UserDefaults(file).string("tessaria.language"));
}

TEST(UserDefaults, CorruptFileCountsAsEmpty) {
  TempFolder folder;
  // The JSON stops inside a string, as a cut-off file would. Reading must neither throw nor return
  // the partial text "ger", and the next set must leave a file that parses.
  const fs::path file = folder.write("defaults.json", "{\"tessaria.language\": \"ger");
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.string("tessaria.language"));
  defaults.set("tessaria.language", "english");
  EXPECT_EQ(UserDefaults(file).string("tessaria.language"), "english");
}

// Hostile settings files: each reads as empty defaults, is moved aside unchanged and is reported
// once; the next write starts a clean file.
TEST(UserDefaults, RefusedFilesAreSetAsideAndCountAsEmpty) {
  std::vector<std::pair<std::string, std::string>> inputs;
  for (auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/user_defaults", "")) {
    inputs.emplace_back(path.filename().string(), std::move(bytes));
  }
  // Keeps the test from passing on too few samples if the fixture folder is moved or emptied.
  ASSERT_GE(inputs.size(), 4u);
  // 100,000 nested arrays (200 KB): well inside the byte budget, far past the stack.
  inputs.emplace_back("generated nesting", "{\"tessaria.language\":" + std::string(100'000, '[') +
                                               std::string(100'000, ']') + "}");
  // 4 << 20 is 4,194,304 letters, and the JSON around them adds 8 bytes, which puts the file just
  // above 4 MiB.
  inputs.emplace_back("too large", "{\"a\":\"" + std::string(4 << 20, 'x') + "\"}");

  std::vector<std::string> logged;
  setLogSink([&](LogLevel, std::string_view message) { logged.emplace_back(message); });
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const fs::path file = folder.write("defaults.json", bytes);
    logged.clear();
    {
      UserDefaults defaults(file);
      EXPECT_FALSE(defaults.string("tessaria.language"));
      EXPECT_FALSE(defaults.value("tessaria.language"));
      EXPECT_FALSE(defaults.string("tessaria.language"));
      // Three lookups have been made by now, yet one message is expected, and it must name the
      // file.
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find(file.string()), std::string::npos) << logged[0];
      defaults.set("tessaria.language", "german");
    }
    // The file set aside must equal the input byte for byte. The read budget of 8 MiB leaves room
    // for the largest input, which is slightly over 4 MiB.
    EXPECT_EQ(readFileBytes(fs::path(file.string() + ".refused"), 8 << 20), bytes);
    EXPECT_EQ(UserDefaults(file).string("tessaria.language"), "german");
  }
  setLogSink({});
}

TEST(UserDefaults, NestingUpToTheDepthBudgetReads) {
  // The outer object counts as one level, so the arrays make up the other levels - 1: nested(64)
  // has 63 arrays inside the object.
  const auto nested = [](int levels) {
    return "{\"tessaria.language\":\"german\",\"tessaria.record\":" +
           std::string(static_cast<std::size_t>(levels - 1), '[') +
           std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
  };
  TempFolder folder;
  // 64 levels is the deepest input accepted and 65 the first refused. The ".refused" file tells
  // the two apart on disk: absent after the first read, present after the second.
  const fs::path file = folder.write("defaults.json", nested(64));
  EXPECT_EQ(UserDefaults(file).string("tessaria.language"), "german");
  EXPECT_FALSE(fs::exists(file.string() + ".refused"));
  folder.write("defaults.json", nested(65));
  EXPECT_FALSE(UserDefaults(file).string("tessaria.language"));
  EXPECT_TRUE(fs::exists(file.string() + ".refused"));
}

// A writer killed at an arbitrary moment leaves the old file or a complete new one.
TEST(UserDefaults, SurvivesCrashMidWrite) {
  TempFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  // A complete file must exist before the first fork, since a child may be killed before it
  // finishes a single write.
  UserDefaults(file).set("tessaria.value", std::string(1 << 20, 'a'));
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UserDefaults writer(file);
      // Writes without end until it is killed. A value is one letter repeated, from 'b' (i % 20 =
      // 0) to 'u' (i % 20 = 19), so bytes of two different writes cannot be mixed unnoticed.
      for (int i = 0;; ++i) writer.set("tessaria.value", std::string(1 << 20, 'b' + i % 20));
    }
    // The kill comes after 20, 35, 50, 65 and 80 ms, to hit different points of the write loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // A half-written file would make parse throw and so fail the test. The length then rules out a
    // shortened value, and the last check rules out a blend of two letters.
    const auto parsed = nlohmann::json::parse(readFileBytes(file, 1 << 24));
    const std::string value = parsed.at("tessaria.value").get<std::string>();
    ASSERT_EQ(value.size(), 1u << 20);
    EXPECT_EQ(value.find_first_not_of(value.front()), std::string::npos);
  }
}

// Every folder is absolute: a relative HOME counts from the working folder, and a relative XDG
// variable is passed over for the folder under HOME.
TEST(Folders, AreAbsoluteUnderARelativeHome) {
  // An absent value means that the variable was not set, which differs from set but empty; the
  // restore loop needs that difference to choose between setenv and unsetenv.
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                           "XDG_DOCUMENTS_DIR"}) {
    // The text is copied at once because getenv returns a pointer into the environment, which the
    // setenv calls below may change.
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  ::setenv("HOME", "relative-home", 1);
  ::setenv("XDG_DATA_HOME", "relative-data", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_DOCUMENTS_DIR");
  const std::filesystem::path home = std::filesystem::current_path() / "relative-home";
  EXPECT_EQ(applicationSupportFolder(), home / ".local/share/tessaria");
  EXPECT_EQ(configFolder(), home / ".config/tessaria");
  EXPECT_EQ(cachesFolder(), home / ".cache/tessaria");
  EXPECT_EQ(documentsFolder(), home / "Documents");
  for (const Saved& variable : saved) {
    if (variable.value) {
      ::setenv(variable.name.c_str(), variable.value->c_str(), 1);
    } else {
      ::unsetenv(variable.name.c_str());
    }
  }
}

TEST(Resources, BlockLookupOrderAndOverride) {
  TempFolder folder;
  folder.write("Core/Blocks/t.json", "1");
  folder.write("Blocks/t.json", "2");
  folder.write("t.json", "3");
  folder.write("u.json", "4");
  // The override takes precedence over the environment variable and the default rule, so the
  // lookups below see just this scratch folder.
  setResourceRootOverride(folder.path());
  const auto found = blockResourceCandidates("t", "json");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], folder.path() / "Core/Blocks/t.json");
  EXPECT_EQ(found[1], folder.path() / "Blocks/t.json");
  EXPECT_EQ(found[2], folder.path() / "t.json");
  // u.json exists at the top level alone, so the search must go on past the two subfolders that
  // lack it.
  EXPECT_EQ(findResource("u", "json", {"Core/Blocks", "Blocks", ""}), folder.path() / "u.json");
  EXPECT_FALSE(findResource("v", "json", {""}));
  // The override is process-wide; left in place, it would point later lookups at a scratch folder
  // of this test.
  setResourceRootOverride({});
}

// Beside the executable, then the install prefix, then the build tree: never an ancestor folder
// that happens to hold a "resources" folder.
TEST(Resources, DefaultRootLooksInThreePlacesOnly) {
  TempFolder folder;
  const fs::path bin = folder.path() / "prefix" / "bin";
  const fs::path build = folder.path() / "build" / "resources";
  fs::create_directories(bin);
  // This folder and the next are decoys: "resources" folders in two ancestors of bin, which the
  // lookup must not pick up.
  fs::create_directories(folder.path() / "resources");
  fs::create_directories(folder.path() / "prefix" / "resources");
  const fs::path installed = folder.path() / "prefix" / "share" / "tessaria";
  // No candidate exists yet, so the install path comes back although there is no such folder; the
  // build path, passed but not yet created, is not chosen.
  EXPECT_EQ(defaultResourceRoot(bin, build), installed);
  EXPECT_EQ(defaultResourceRoot(bin, {}), installed);
  fs::create_directories(build);
  EXPECT_EQ(defaultResourceRoot(bin, build), build);
  // A plain file with the right name beside the executable does not count, so the build tree is
  // still chosen.
  folder.write("prefix/bin/resources", "not a folder");
  EXPECT_EQ(defaultResourceRoot(bin, build), build);
  // An installed program does not read the tree it was built in.
  fs::create_directories(installed);
  EXPECT_EQ(defaultResourceRoot(bin, build), installed);
  // The plain file has to go first, because a folder cannot be created under a name that is taken.
  // Once it is a folder, the place beside the executable wins over the two others, which also
  // exist by now.
  fs::remove(bin / "resources");
  fs::create_directories(bin / "resources");
  EXPECT_EQ(defaultResourceRoot(bin, build), bin / "resources");
}

TEST(Cancellation, ScopeInstallsTokenAndRestores) {
  EXPECT_NO_THROW(checkCancellation());
  std::stop_source source;
  {
    // The stop is requested after the scope has taken the token, so the check must look at the
    // token's current state, not at a state read on entry.
    CancellationScope scope(source.get_token());
    EXPECT_NO_THROW(checkCancellation());
    source.request_stop();
    EXPECT_TRUE(isCancelled());
    EXPECT_THROW(checkCancellation(), CancellationError);
  }
  // The source is still stopped at this point; the answer turns false because the scope has put
  // back the earlier state, in which nothing was cancelled.
  EXPECT_FALSE(isCancelled());
}

}  // namespace
}  // namespace Tessaria
