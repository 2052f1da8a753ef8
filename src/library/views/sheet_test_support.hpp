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

namespace Tessaria::TestingSupport {

class SheetApplication : public OffscreenTestEnvironment<SheetApplication> {
 public:
  static void ensure() { OffscreenTestEnvironment::ensure("tessaria_library_views_sheets_tests", 2); }
};


}  // namespace Tessaria::TestingSupport
