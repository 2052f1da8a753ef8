/*
 * Keeps pages in a stacked widget whose last index is the top, and finds that stack by walking up
 * a page's parents.
 */
#include "convert/convert_services.hpp"

#include "platform/ui/ui_thread.hpp"

namespace Tessaria::Convert {

void NavigationStack::push(QWidget* page) {
  addWidget(page);
  setCurrentWidget(page);
}

void NavigationStack::pop() {
  if (count() <= 1) return;
  QWidget* page = widget(count() - 1);
  removeWidget(page);
  setCurrentIndex(count() - 1);
  // Deleted in a later event loop turn, as the page's own handler may have called pop.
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

DetachedExecutor uiExecutor() { return UI::uiThreadExecutor(); }

}  // namespace Tessaria::Convert
