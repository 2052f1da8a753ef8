// What the sheet tests of one executable share: the one offscreen application, a queue onto its
// thread, waiting on its event loop, and snapshots for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/run_detached.hpp"
#include "core/task_runner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"

namespace tessaria::testing_support {

class SheetApplication : public ::testing::Environment {
 public:
  // Made by the first test suite that asks, deleted after the last test, with a task runner of
  // its own whose threads are joined then: no pool thread lives on into the exit's leak check.
  static void ensure() {
    if (application != nullptr) return;
    application = makeOffscreenApplication("tessaria_library_views_sheets_tests");
    runner = new TaskRunner(2);
    scope = new TaskRunnerScope(*runner);
    ::testing::AddGlobalTestEnvironment(new SheetApplication);
  }
  void TearDown() override {
    delete scope;
    delete runner;
    delete application;
    scope = nullptr;
    runner = nullptr;
    application = nullptr;
  }
  static inline QApplication* application = nullptr;
  static inline TaskRunner* runner = nullptr;
  static inline TaskRunnerScope* scope = nullptr;
};


}  // namespace tessaria::testing_support
