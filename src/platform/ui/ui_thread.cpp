#include "platform/ui/ui_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace tessaria::ui {

std::function<void(std::function<void()>)> uiThreadExecutor() {
  return [](std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
  };
}

}  // namespace tessaria::ui
