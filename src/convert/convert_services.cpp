#include "convert/convert_services.hpp"

#include <QCoreApplication>
#include <QMetaObject>

namespace tessaria::convert {

void NavigationStack::push(QWidget* page) {
  addWidget(page);
  setCurrentWidget(page);
}

void NavigationStack::pop() {
  if (count() <= 1) return;
  QWidget* page = widget(count() - 1);
  removeWidget(page);
  setCurrentIndex(count() - 1);
  page->deleteLater();
}

void NavigationStack::popToRoot() {
  while (count() > 1) pop();
}

NavigationStack* navigationOf(QWidget* page) {
  for (QWidget* widget = page; widget != nullptr; widget = widget->parentWidget()) {
    if (auto* stack = dynamic_cast<NavigationStack*>(widget)) return stack;
  }
  return nullptr;
}

DetachedExecutor uiExecutor() {
  return [](std::function<void()> work) {
    // The application object lives as long as every view: the call is delivered on its thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
  };
}

}  // namespace tessaria::convert
