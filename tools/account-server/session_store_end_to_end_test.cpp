// The program's session store against the stand-in over real HTTPS on loopback: registration
// behind the bot-check page with the mailed code, sign-in, a restart that stays signed in, a
// name change, sign-out with the server logout, and the deletion of the account on the web page.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "account/account_session_store.hpp"
#include "account_server.hpp"
#include "platform/user_defaults.hpp"
#include "scripted_browser.hpp"
#include "stand_in_test_support.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using StandIn::AccountServer;
using StandIn::ScriptedBrowser;

const std::string& authority = StandIn::standInAuthority();

class SessionStoreEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = StandIn::startTestServer();
    defaults.set("tessaria.language", "english");
  }
  void TearDown() override {
    for (std::thread& visit : visits) visit.join();
    server->stop();
  }

  std::unique_ptr<AccountSessionStore> makeStore() {
    AccountSessionStore::Services services;
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = server->apiBaseURL();
    configuration.webBaseURL = server->rootURL();
    services.configuration = configuration;
    services.transport =
        std::make_shared<CurlTransport>(CurlTransport::Options{.extraCAFile = authority});
    services.defaults = &defaults;
    services.items = secrets.factory();
    services.executor = ui.post();
    services.runner = &TestingSupport::testTaskRunner();
    // The bot check: the page's one form passed, and the browser follows the redirect to the
    // store's loopback listener.
    services.openBrowser = StandIn::passingBotCheck(visits);
    return std::make_unique<AccountSessionStore>(std::move(services));
  }

  template <class Start>
  void run(Start start) {
    bool finished = false;
    start([&finished] { finished = true; });
    ASSERT_TRUE(ui.runUntil([&] { return finished; }, std::chrono::seconds(60)));
  }

  httplib::Client client() const { return StandIn::standInClient(*server); }
  std::string lastCode(const std::string& to) const {
    return StandIn::lastMailedCode(*server, to);
  }
  int accountStatus(const std::string& token) const {
    return client().Get("/api/auth/me", {{"X-Session-Token", token}})->status;
  }

  TestingSupport::ScratchFolder folder{"tessaria-end-to-end"};
  UserDefaults defaults{folder.path() / "defaults.json"};
  MemorySecretStore secrets;
  TestingSupport::PostQueue ui;
  std::unique_ptr<AccountServer> server;
  std::vector<std::thread> visits;
};

TEST_F(SessionStoreEndToEndTest, RegistersSignsInStaysSignedInRenamesSignsOutAndIsDeleted) {
  auto store = makeStore();
  run([&](auto done) {
    store->registerWithEmail("Eve@Example.org", "long enough", true,
                             std::string(currentTermsVersion), done);
  });
  ASSERT_TRUE(store->pendingEmailRegistration()) << store->errorMessage().value_or("");
  run([&](auto done) { store->verifyEmailRegistration(lastCode("eve@example.org"), done); });
  ASSERT_TRUE(store->currentUser()) << store->errorMessage().value_or("");
  const std::string registered = store->currentUser()->sessionToken;

  store->signOut();
  ASSERT_TRUE(ui.runUntil([&] { return accountStatus(registered) == 401; }));
  run([&](auto done) { store->signInWithEmail(" EVE@example.org", "long enough", done); });
  ASSERT_TRUE(store->currentUser()) << store->errorMessage().value_or("");
  EXPECT_EQ(store->currentUser()->email, "eve@example.org");

  // A restart keeps the session from the secure store and reloads the account.
  store.reset();
  store = makeStore();
  ASSERT_TRUE(store->currentUser());
  run([&](auto done) { store->resumeSession(done); });
  ASSERT_TRUE(store->currentUser());
  EXPECT_FALSE(store->errorMessage());
  const std::string token = store->currentUser()->sessionToken;

  run([&](auto done) { store->updateDisplayName("Eve Two", done); });
  EXPECT_EQ(store->currentUser()->displayName, "Eve Two") << store->errorMessage().value_or("");
  EXPECT_EQ(nlohmann::json::parse(
                client().Get("/api/auth/me", {{"X-Session-Token", token}})->body)["displayName"],
            "Eve Two");

  store->signOut();
  EXPECT_FALSE(store->currentUser());
  ASSERT_TRUE(ui.runUntil([&] { return accountStatus(token) == 401; }));
  ui.runFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(store->signOutWarning());

  // Deletion happens on the web site; afterwards the address signs in no more.
  ASSERT_TRUE(ScriptedBrowser(authority).submit(server->rootURL() + "/account",
                                                {{"email", "eve@example.org"}}));
  httplib::Params confirm{{"email", "eve@example.org"}, {"code", lastCode("eve@example.org")}};
  EXPECT_EQ(client().Post("/account/delete/confirm", confirm)->status, 200);
  run([&](auto done) { store->signInWithEmail("eve@example.org", "long enough", done); });
  EXPECT_FALSE(store->currentUser());
  EXPECT_TRUE(store->errorMessage());
}

}  // namespace
}  // namespace Tessaria
