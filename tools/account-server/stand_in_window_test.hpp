// The fixture of this folder's window tests: the program's window on a desktop of the test
// program's own (Xvfb, Qt's xcb platform with its default GLX) against the seeded stand-in over
// HTTPS, whose authority the window's transport trusts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "marketplace_test_support.hpp"
#include "support/desktop_application.hpp"
#include "support/scratch_folder.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria::StandIn {

class StandInWindowTest : public MarketplaceStandIn {
 protected:
  // From the suite's SetUpTestSuite; null when Xvfb did not start.
  static QApplication* startDesktop(const char* homeName, const char* programName) {
    ::setenv("TESSARIA_API_CA_FILE", standInAuthority().c_str(), 1);
    application_ = TestingSupport::startDesktopApplication(homeName, programName, home_, display_);
    return application_;
  }
  // The application stays until the process ends (the leak check names its platform plugin's
  // libraries); the X server goes.
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start";
    MarketplaceStandIn::SetUp();
  }

  // The first visible widget of a class below `root` (the views have no meta-object of their own).
  template <typename View>
  static View* findView(const QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
      if (auto* view = dynamic_cast<View*>(widget); view && view->isVisible()) return view;
    }
    return nullptr;
  }

  static inline TestingSupport::ScratchFolder* home_ = nullptr;
  static inline TestingSupport::VirtualDisplay* display_ = nullptr;
  static inline QApplication* application_ = nullptr;
};

}  // namespace Tessaria::StandIn
