// The sidebar of the desktop shell: the product's logo (its mark alone when compact), a link to
// the configured web site, and one entry per tab the user may open, the administrators' tools in
// amber and only for administrators; the compact sidebar shows the entries' symbols only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_router.hpp"

namespace Tessaria {

class SidebarEntryButton;
class SidebarLogo;

class SidebarView : public QWidget {
 public:
  // The logo opens the web site at `webBase`.
  SidebarView(std::function<void(AppTab)> select, std::string webBase, QWidget* parent = nullptr);

  // Titles in the language, the selected entry, the administrators' group and the compact form.
  void refresh(AppTab selected, std::string_view languageCode, bool administrator, bool compact);
  // The entries on screen, in their order.
  std::vector<const SidebarEntryButton*> visibleEntries() const;
  bool isCompact() const { return compact_; }
  // The address the logo opens.
  const std::string& logoAddress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SidebarLogo* logo_;
  std::vector<SidebarEntryButton*> entries_;
  bool compact_ = false;
};

}  // namespace Tessaria
