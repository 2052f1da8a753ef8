// What the screen tests over the stand-in share: the offscreen application for the whole test
// binary, a store over the stand-in whose replies arrive on the Qt thread, and the backdrop check
// of a screen that stands on the window's surface.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <string>

#include "account_server.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace_test_support.hpp"
#include "platform/http.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

// Made before the first test, deleted after the last.
class StandInScreenApplication : public ::testing::Environment {
 public:
  explicit StandInScreenApplication(const char* programName) : programName_(programName) {}
  void SetUp() override { application_ = makeOffscreenApplication(programName_); }
  void TearDown() override {
    delete application_;
    application_ = nullptr;
  }

 private:
  const char* programName_;
  QApplication* application_ = nullptr;
};

// A store that speaks to the stand-in at `apiBaseURL`, in English.
inline std::unique_ptr<MarketplaceStore> makeStandInScreenStore(const std::string& apiBaseURL) {
  MarketplaceStore::Services services;
  services.configuration = MarketplaceAPIConfiguration{};
  services.configuration->baseURL = apiBaseURL;
  services.transport =
      std::make_shared<CurlTransport>(CurlTransport::Options{.extraCAFile = StandIn::standInAuthority()});
  services.executor = qtExecutor();
  services.runner = &TestingSupport::testTaskRunner();
  services.languageCode = [] { return std::string("en"); };
  return std::make_unique<MarketplaceStore>(services);
}

// A backdrop of a colour no screen draws, behind `view` (given back at the end): where the view
// shows what lies behind it, the grab shows that colour.
inline bool showsTheBackdropAt(QWidget& view, QPoint at) {
  struct Backdrop : QWidget {
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 0, 255)); }
  } backdrop;
  const QSize size = view.size();
  backdrop.resize(size);
  view.setParent(&backdrop);
  view.move(0, 0);
  view.resize(size);
  view.show();
  backdrop.show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QColor seen = backdrop.grab().toImage().pixelColor(at);
  view.setParent(nullptr);
  return seen == QColor(255, 0, 255);
}

}  // namespace Tessaria::TestingSupport
