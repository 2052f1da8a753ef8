// What widget tests share once their offscreen application runs: a queue onto its thread, waiting
// on its event loop, and snapshots of a widget for a person to look at.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/run_detached.hpp"
#include "core/task_runner.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace Tessaria::TestingSupport {

// The offscreen application of a widget test binary with a task runner of its own, made by the
// first test suite that asks (`ensure`) and deleted after the last test, when the runner's threads
// are joined: no pool thread lives on into the exit's leak check. One per `Tag`.
template <class Tag>
class OffscreenTestEnvironment : public ::testing::Environment {
 public:
  static void ensure(const char* programName, std::size_t threads) {
    if (application != nullptr) return;
    application = makeOffscreenApplication(programName);
    runner = new TaskRunner(threads);
    ::testing::AddGlobalTestEnvironment(new OffscreenTestEnvironment);
  }
  void TearDown() override {
    delete runner;
    delete application;
    runner = nullptr;
    application = nullptr;
  }
  static inline QApplication* application = nullptr;
  static inline TaskRunner* runner = nullptr;
};

inline DetachedExecutor qtExecutor() {
  return [](std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
  };
}

// Runs the event loop until the condition holds; false after the limit.
inline bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the event loop for a while.
inline void spin(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  waitFor([&] { return std::chrono::steady_clock::now() > deadline; });
}

// The first visible widget of that type below `window`, once the widgets due to go are gone
// (views without a meta-object of their own are found by their C++ type, not by findChild).
template <typename View>
View* shownView(QWidget& window) {
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<View*>(widget); found && found->isVisible()) return found;
  }
  return nullptr;
}

// Writes the widget as drawn now, when pictures are asked for.
inline void writeSnapshot(QWidget& widget, const std::string& name) {
  QApplication::processEvents();
  const QImage image = widget.grab().toImage();
  if (const auto file = snapshotFile(name)) image.save(QString::fromStdString(file->string()));
}

}  // namespace Tessaria::TestingSupport
