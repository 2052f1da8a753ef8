// What the marketplace screens' tests share: the offscreen application, a seeded stand-in with a
// store over it, a local session signed in with the stand-in's tokens, the router's hand-overs
// recorded, and pictures of the screens in both themes for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace_test_support.hpp"
#include "platform/http.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

class MarketplaceViewsTest : public StandIn::MarketplaceStandIn {
 protected:
  static void SetUpTestSuite() {
    if (application_ == nullptr) {
      application_ = makeOffscreenApplication("tessaria_marketplace_views_tests");
    }
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  void SetUp() override {
    MarketplaceStandIn::SetUp();
    QApplication::setPalette(UI::uiPalette(false));
    configuration.baseURL = server_->apiBaseURL();
    configuration.webBaseURL = server_->rootURL();
    store = makeStore();
  }

  // A store over the stand-in; downloads go into `library` when one is given.
  std::unique_ptr<MarketplaceStore> makeStore(SavedModelLibrary* library = nullptr) {
    MarketplaceStore::Services services;
    services.configuration = configuration;
    services.transport = std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = StandIn::standInAuthority()});
    services.executor = qtExecutor();
    services.runner = &TestingSupport::testTaskRunner();
    services.session = &session;
    services.library = library;
    services.languageCode = [] { return std::string("en"); };
    services.firstPageRetryDelays = {std::chrono::milliseconds(1)};
    return std::make_unique<MarketplaceStore>(std::move(services));
  }

  void TearDown() override {
    // Loads still on their way end first (a store gone under a load in flight keeps its frame).
    waitFor([this] { return !store->isLoading() && !store->isLoadingMore(); },
            std::chrono::seconds(20));
    drain(std::chrono::milliseconds(400));
    store.reset();
    drain(std::chrono::milliseconds(400));
  }

  static void drain(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Signs the local session in with a stand-in account of that role.
  void signIn(const std::string& email, AppUserRole role = AppUserRole::standard) {
    AppSessionUser user;
    user.sessionToken = MarketplaceStandIn::session(
        email, role == AppUserRole::admin ? "admin" : role == AppUserRole::guest ? "guest" : "standard");
    user.userID = userID(email);
    user.displayName = email.substr(0, email.find('@'));
    user.email = email;
    user.role = role;
    user.isGuest = role == AppUserRole::guest;
    session.signIn(user);
  }

  MarketplaceHomeServices homeServices(std::string code = "en") {
    MarketplaceHomeServices services;
    services.store = store.get();
    services.session = &session;
    services.uiThread = qtExecutor();
    services.languageCode = std::move(code);
    services.showWarning = [this](const std::string& message, double) { banners.push_back(message); };
    services.setShowSettings = [this](bool shown) { settingsShown = shown; };
    services.requestUpload = [this] { ++uploadRequests; };
    services.requestedModelID = [this] { return requestedID; };
    services.clearRequestedModel = [this] { requestedID.reset(); };
    services.requestChanges = &requests;
    services.makeDetail = makeDetail;
    return services;
  }

  // Writes the widget as drawn in the light and the dark theme, when pictures are asked for.
  static void snapshot(QWidget& widget, const std::string& name) {
    for (const bool dark : {false, true}) {
      const auto file = snapshotFile("marketplace-" + name + (dark ? "-dark" : "-light") + ".png");
      if (!file) return;
      QApplication::setPalette(UI::uiPalette(dark));
      widget.setPalette(UI::uiPalette(dark));
      QApplication::processEvents();
      widget.grab().toImage().save(QString::fromStdString(file->string()));
    }
    QApplication::setPalette(UI::uiPalette(false));
    widget.setPalette(UI::uiPalette(false));
  }

  MarketplaceAPIConfiguration configuration;
  LocalSessionStore session;
  std::unique_ptr<MarketplaceStore> store;
  std::vector<std::string> banners;
  bool settingsShown = false;
  int uploadRequests = 0;
  std::optional<std::string> requestedID;
  ChangeNotifier requests;
  std::function<QWidget*(const MarketplaceModel&, MarketplaceHomeServices::DetailCallbacks)> makeDetail;

 private:
  static inline QApplication* application_ = nullptr;
};

}  // namespace Tessaria::TestingSupport
