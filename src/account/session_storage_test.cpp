/*
 * Checks the memory store, the merging and decoding of pending logouts, and the Secret Service
 * item against a real keyring daemon. The logout tests put encoded lists straight into a
 * MemorySecretStore, load them through KeychainSessionLogoutStorage and then look at what the
 * store holds. The keyring test runs this same binary a second time inside a private D-Bus
 * session, and an environment variable tells the two runs apart.
 */
#include "account/session_storage.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/json_coding.hpp"
#include "platform/error.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

// One fixed time for the whole process: entries are dated from it and the storages under test get
// it as their clock, so expiry does not depend on how long a test runs.
const SessionTime now = SessionClock::now();

// Negative hours give an entry that has already expired.
PendingSessionLogout entry(std::string token, std::chrono::hours fromNow) {
  return {std::move(token), now + fromNow, "https://api.example/auth/logout"};
}

// Comparing tokens checks which entries remain and in what order, but not their times or
// addresses.
std::vector<std::string> tokens(const std::vector<PendingSessionLogout>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.token);
  return out;
}

TEST(SessionStorageTest, AMemoryItemReadsWritesAndDeletes) {
  MemorySecretStore store;
  auto item = store.item("a");
  EXPECT_EQ(item->read(), std::nullopt);
  item->write("one");
  item->write("two");
  EXPECT_EQ(item->read(), "two");
  // A second item of the same account sees the bytes, because they live in the store and not in
  // the item.
  EXPECT_EQ(store.item("a")->read(), "two");
  item->write(std::nullopt);
  // The second deletion finds no item and must still succeed.
  item->write(std::nullopt);
  EXPECT_EQ(item->read(), std::nullopt);
  // The failure is set for "a" alone, so reading "b" below still works.
  store.setFailures("a", {.read = true});
  EXPECT_THROW(item->read(), SecureStorageError);
  EXPECT_NO_THROW(store.item("b")->read());
}

TEST(SessionStorageTest, TheLegacyListIsMergedOnceAndDeleted) {
  MemorySecretStore store;
  store.setContents("current", encodePendingLogouts({entry("A", std::chrono::hours(1))}));
  // A is already in the current list and is skipped by its token, B expired an hour ago, and C is
  // new and valid; the result is A, then C.
  store.setContents("legacy", encodePendingLogouts({entry("A", std::chrono::hours(-5)),
                                                    entry("B", std::chrono::hours(-1)),
                                                    entry("C", std::chrono::hours(2))}));
  KeychainSessionLogoutStorage storage(store.item("current"), store.item("legacy"),
                                       [] { return now; });
  const auto loaded = storage.load();
  EXPECT_EQ(tokens(loaded), (std::vector<std::string>{"A", "C"}));
  // The merged list must also have been written back, not just returned.
  EXPECT_EQ(tokens(decodePendingLogouts(*store.contents("current"))), tokens(loaded));
  EXPECT_FALSE(store.contents("legacy"));
  // The first load let go of the legacy item, so the second must not add to this count.
  const int legacyReads = store.reads("legacy");
  storage.load();
  EXPECT_EQ(store.reads("legacy"), legacyReads);

  storage.save({});
  EXPECT_FALSE(store.contents("current"));
  EXPECT_TRUE(storage.load().empty());
}

TEST(SessionStorageTest, AFailedMergeKeepsTheLegacyItemForTheNextLoad) {
  MemorySecretStore store;
  store.setContents("legacy", encodePendingLogouts({entry("C", std::chrono::hours(2))}));
  KeychainSessionLogoutStorage storage(store.item("current"), store.item("legacy"),
                                       [] { return now; });
  // Only the deletion fails: the legacy list is read and C is saved to the current item before
  // load throws.
  store.setFailures("legacy", {.remove = true});
  EXPECT_THROW(storage.load(), SecureStorageError);
  EXPECT_TRUE(store.contents("legacy"));
  store.setFailures("legacy", {});
  // Merged again; the entry already in the current list is not added twice.
  EXPECT_EQ(tokens(storage.load()), (std::vector<std::string>{"C"}));
  EXPECT_FALSE(store.contents("legacy"));
}

TEST(SessionStorageTest, HostileStoredListsFailWithoutChangingTheItem) {
  const std::string good = encodePendingLogouts({entry("A", std::chrono::hours(1))});
  // Each case stops at a different check. The nested one has 20,000 bytes, well under the size
  // limit, so it reaches the depth limit; the oversized one has 2 MiB of spaces between its
  // brackets and is refused before parsing. The date 1e20 is a valid number but no representable
  // time.
  const std::pair<const char*, std::string> cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"deeply nested", std::string(10'000, '[') + std::string(10'000, ']')},
      {"oversized", "[" + std::string(2u << 20, ' ') + "]"},
      {"entry without url", R"([{"token":"A","expiresAt":1}])"},
      {"date as text", R"([{"token":"A","expiresAt":"soon","url":"https://x"}])"},
      {"date of no year", R"([{"token":"A","expiresAt":1e20,"url":"https://x"}])"},
      {"object instead of list", R"({"token":"A"})"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    MemorySecretStore store;
    store.setContents("current", bytes);
    // Without a legacy item, load does nothing but read and decode the current one.
    KeychainSessionLogoutStorage storage(store.item("current"), nullptr, [] { return now; });
    // The cases throw different types, LimitError for size and depth and JSONDecodingError for a
    // wrong shape, so any exception is accepted.
    EXPECT_ANY_THROW(storage.load());
    EXPECT_EQ(store.contents("current"), bytes);
  }
}

// The Secret Service item, in a D-Bus session of its own with a keyring daemon that made and
// unlocked a login keyring for a throwaway password (an empty one makes none).
TEST(SessionStorageTest, SecretServiceItemsKeepTheirBytesInAKeyring) {
  // The outer run: it writes a script that starts the daemon, waits up to about 60 s (600 tries,
  // 0.1 s apart) for its name and then runs only this test again with the variable set.
  if (std::getenv("TESSARIA_IN_KEYRING_SESSION") == nullptr) {
    TestingSupport::ScratchFolder home("tessaria-keyring");
    // Resolved here because inside the script /proc/self/exe would name another program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The daemon takes its name on the bus only after it has returned: a request before that
    // starts a second daemon through D-Bus activation, one without the login keyring (seen on a
    // busy machine), so the test waits for the name first.
    std::ofstream(home.path() / "session.sh")
        << "export HOME='" << home.path().string() << "' XDG_DATA_HOME='"
        << home.path().string() << "/data' TESSARIA_IN_KEYRING_SESSION=1\n"
        << "mkdir -p \"$XDG_DATA_HOME\"\n"
        << "echo -n 'test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 "
           "|| exit 77\n"
        << "i=0\n"
        << "until dbus-send --session --print-reply --dest=org.freedesktop.DBus "
           "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
           "string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do\n"
        << "  i=$((i + 1)); [ \"$i\" -lt 600 ] || { echo 'the daemon never took its name'; "
           "exit 1; }; sleep 0.1\n"
        << "done\n"
        << "exec '" << self
        << "' --gtest_filter=SessionStorageTest.SecretServiceItemsKeepTheirBytesInAKeyring\n";
    // Exit status 77 stands for a missing tool here and for a daemon that did not start in the
    // script; both become a skip below.
    const std::string command =
        "command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null "
        "&& command -v dbus-send >/dev/null || exit 77; dbus-run-session -- sh '" +
        (home.path() / "session.sh").string() + "' >'" + (home.path() / "log").string() +
        "' 2>&1";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      GTEST_SKIP() << "no D-Bus session or keyring daemon";
    }
    std::ifstream log(home.path() / "log");
    const std::string output((std::istreambuf_iterator<char>(log)), {});
    // A skipped test leaves the inner run with exit status 0, so the skip can only be told from a
    // pass by its text in the log.
    if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << "keyring unavailable";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    return;
  }
  // From here on this is the inner run, with the private bus and keyring.
  auto item = secretServiceItem("Tessaria-test", "active-session-v1");
  std::optional<std::string> first;
  try {
    // Deleting first also shows whether the service answers at all; if it does not, the test is
    // skipped rather than failed.
    item->write(std::nullopt);
    first = item->read();
  } catch (const SecureStorageError& error) {
    GTEST_SKIP() << error.what();
  }
  EXPECT_EQ(first, std::nullopt);
  // The daemon makes its login keyring while it starts: on a busy machine the first write can
  // come before the keyring is there.
  bool written = false;
  // At most 100 tries with 100 ms after each failed one, so about 10 s of waiting besides the
  // calls themselves.
  for (int attempt = 0; attempt < 100 && !written; ++attempt) {
    try {
      item->write(R"({"sessionToken":"abc"})");
      written = true;
    } catch (const SecureStorageError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ASSERT_TRUE(written) << "the login keyring never appeared";
  // Read through a new item object, so the bytes must come from the keyring.
  EXPECT_EQ(secretServiceItem("Tessaria-test", "active-session-v1")->read(),
            R"({"sessionToken":"abc"})");
  // The same service with another account must not match the stored item.
  EXPECT_EQ(secretServiceItem("Tessaria-test", "other")->read(), std::nullopt);
  // Writing again replaces the secret: the read must give the new bytes, not the first ones.
  item->write("second");
  EXPECT_EQ(item->read(), "second");
  item->write(std::nullopt);
  EXPECT_EQ(item->read(), std::nullopt);
  EXPECT_NO_THROW(item->write(std::nullopt));
}

}  // namespace
}  // namespace Tessaria
