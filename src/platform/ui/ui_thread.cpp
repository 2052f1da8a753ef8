/*
 * Posts work as queued events to the application object, which is looked up at each call, not when
 * the executor is made.
 */
#include "platform/ui/ui_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace Tessaria::UI {

std::function<void(std::function<void()>)> uiThreadExecutor() {
  return [](std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
  };
}

}  // namespace Tessaria::UI
