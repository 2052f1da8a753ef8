// The sidebar of the desktop shell: the product's logo and one entry per tab the user may open
// (administrators' tools only for administrators), the selected one highlighted.
#pragma once

#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "app/app_router.hpp"

namespace tessaria {

class SidebarEntryButton;

class SidebarView : public QWidget {
 public:
  explicit SidebarView(std::function<void(AppTab)> select, QWidget* parent = nullptr);

  // Titles in the language, the selected entry and the administrators' group.
  void refresh(AppTab selected, std::string_view languageCode, bool administrator);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<SidebarEntryButton*> entries_;
};

}  // namespace tessaria
