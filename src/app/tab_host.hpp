// The content of the selected tab: each tab's page comes from the factory set for it, and a tab
// without one appears as a plain page with the tab's title, its subtitle and its symbol. The Convert and My Models pages exist only while
// their tab is selected (so their filters and roads start afresh on every return), and the
// Convert page starts over whenever the router's reset token changes.
#pragma once

#include <QStackedWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/app_router.hpp"

namespace Tessaria {

class TabHost : public QStackedWidget {
 public:
  // Makes a tab's page in the language given.
  using PageFactory = std::function<QWidget*(std::string_view languageCode)>;

  explicit TabHost(QWidget* parent = nullptr);

  // Pages other than Convert's and My Models' stay while other tabs show.
  void setPageFactory(AppTab tab, PageFactory factory) { factories_[tab] = std::move(factory); }
  // Deletes every page now (the window does so before the stores its pages use go).
  void releasePages();
  // Gives up every page for another account: each goes from the screen now, with the sheets it
  // opened, and is deleted once control is back in the event loop; the next refresh builds the
  // selected tab's page afresh.
  void startAfresh();
  // The pages built so far, by tab.
  const std::map<AppTab, QWidget*>& pages() const { return pages_; }

  // Pages are built again for a new language or colour scheme (their texts and the colours of
  // their style sheets are fixed when they are built).
  void refresh(AppTab selected, std::uint64_t convertFlowResetToken,
               std::string_view languageCode, bool dark);

 private:
  QWidget* page(AppTab tab, std::string_view languageCode);

  // Takes `page` out of the stack (`successor` shows in its place if it was on screen) and
  // deletes it once control is back in the event loop.
  void giveUp(QWidget* page, QWidget* successor);

  std::map<AppTab, PageFactory> factories_;
  std::map<AppTab, QWidget*> pages_;
  std::uint64_t convertFlowResetToken_ = 0;
  std::string languageCode_;
  bool dark_ = false;
};

}  // namespace Tessaria
