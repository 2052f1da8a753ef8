// The session items against a real Secret Service when it misbehaves (a locked keyring, no
// service): a private session bus with its own gnome-keyring-daemon per test process, so the
// desktop's keyring is never touched. The plain round trip is in session_storage_test.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "account/account_test_harness.hpp"
#include "account/session_storage.hpp"
#include "support/private_bus.hpp"

namespace Tessaria {
namespace {

using TestingSupport::firstLineOf;

class SecretServiceItemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A bus of our own; the keyring daemon leaves with it.
    bus = TestingSupport::PrivateBus::start();
    if (bus.pid <= 0) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    // A login keyring of the test's own, in folders of this process alone (test processes run
    // side by side), created and unlocked without asking.
    char folder[] = "/tmp/tessaria-keyring-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    keyringFolder = folder;
    const std::string start = "mkdir -p '" + keyringFolder + "/data' '" + keyringFolder +
                              "/runtime' && chmod 700 '" + keyringFolder +
                              "/runtime' && printf 'tessaria-test' | XDG_DATA_HOME='" +
                              keyringFolder + "/data' XDG_RUNTIME_DIR='" + keyringFolder +
                              "/runtime' gnome-keyring-daemon --unlock --components=secrets "
                              ">/dev/null 2>&1";
    keyringStarted = std::system(start.c_str()) == 0;
    // The daemon forks before it takes its name on the bus: wait for the name (5 s at most).
    for (int i = 0; keyringStarted && i < 50; ++i) {
      if (firstLineOf("gdbus call --session --dest org.freedesktop.DBus --object-path "
                    "/org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner "
                    "org.freedesktop.secrets 2>/dev/null")
              .find("true") != std::string::npos) {
        return;
      }
      ::usleep(100'000);
    }
  }
  static void TearDownTestSuite() {
    bus.stop();
    if (!keyringFolder.empty()) std::system(("rm -rf '" + keyringFolder + "'").c_str());
  }

  void SetUp() override {
    if (!keyringStarted) GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon to test with";
  }

  // Locks the login keyring, as a screen lock or a keyring applet does.
  static void lockKeyring() {
    ASSERT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets "
                          "--object-path /org/freedesktop/secrets "
                          "--method org.freedesktop.Secret.Service.Lock "
                          "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null"),
              0);
  }

  static inline TestingSupport::PrivateBus bus;
  static inline std::string keyringFolder;
  static inline bool keyringStarted = false;
};

// A locked keyring that cannot be unlocked (no one answers its prompt here) is a failure of the
// store, never a missing item; the session store over it leaves the user signed out for now, with
// the keyring's text and a retry, and keeps both the flag and the stored session. (One test: the
// keyring stays locked for the rest of the process.)
TEST_F(SecretServiceItemTest, ALockedKeyringFailsTheReadAndTheKeptSessionStays) {
  const std::string service = "Tessaria Test Store";
  AppSessionUser user;
  user.userID = "u1";
  user.email = "ada@example.org";
  user.sessionToken = "kept-token";
  user.expiresAt = SessionClock::now() + std::chrono::hours(24);
  auto item = secretServiceItem(service, "active-session-v1");
  item->write(encodeStoredSessionUser(user));
  TestingSupport::AccountHarness bench;
  bench.defaults.set("tessaria.hasKeychainSession", true);
  lockKeyring();

  try {
    const std::optional<std::string> read = item->read();
    FAIL() << "a locked item read as " << (read ? *read : std::string("missing"));
  } catch (const SecureStorageError& error) {
    EXPECT_EQ(error.status(), -25308);
  }

  AccountSessionStore::Services services = bench.services(bench.configuration());
  services.items = secretServiceItems(service);
  AccountSessionStore store(std::move(services));
  EXPECT_FALSE(store.currentUser());
  EXPECT_TRUE(store.retriesCredentialRestore());
  EXPECT_EQ(store.errorMessage(),
            SessionError(SessionError::Kind::secureStorage).description("en"));
  EXPECT_EQ(bench.defaults.value("tessaria.hasKeychainSession"), nlohmann::json(true));
  // The item is still there, locked: the search lists it among the locked ones.
  EXPECT_NE(firstLineOf("gdbus call --session --dest org.freedesktop.secrets "
                      "--object-path /org/freedesktop/secrets "
                      "--method org.freedesktop.Secret.Service.SearchItems "
                      "\"{'service': '" + service + "', 'account': 'active-session-v1'}\"")
                .find("objectpath"),
            std::string::npos);
}

TEST(SecretServiceItemWithoutService, NoServiceOnTheBusFailsEveryAccess) {
  // A bus address nobody listens at.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessaria-test-bus", 1);
  usleep(300000);
  auto item = secretServiceItem("Tessaria Test", "item-nobus");
  EXPECT_THROW(item->read(), SecureStorageError);
  EXPECT_THROW(item->write(std::string("x")), SecureStorageError);
}

}  // namespace
}  // namespace Tessaria
