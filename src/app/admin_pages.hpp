// The administrators' pages of the shell: each admin tab's page is made here from the services
// the window hands over. The sidebar shows these tabs only to administrators; the server refuses
// their calls to everyone else.
#pragma once

#include <functional>
#include <string>

#include "app/profile_host.hpp"
#include "core/run_detached.hpp"

class QWidget;

namespace Tessaria {

class MarketplaceStore;
struct MarketplaceModel;
class TabHost;
class UserDefaults;
class UserSessionStore;

struct AdminPageServices {
  MarketplaceStore& store;
  UserSessionStore& session;
  // The run's settings (the outside model site's address among them).
  const UserDefaults& defaults;
  DetachedExecutor uiThread;
  // The language of the moment, for texts made after a page was built.
  std::function<std::string()> languageCode;
  // A short message in the window's banner.
  std::function<void(const std::string& message, bool success)> showBanner;
  // Opens a marketplace model's detail on the home tab.
  std::function<void(const std::string& modelID)> openMarketplaceModel;
  std::function<void(const std::string& url)> openURL;
  // Shows a member's publisher profile over the window.
  std::function<void(const std::string& userID)> openPublisherProfile = {};
  // Shows a publisher's profile over the window, with the opener's callbacks.
  std::function<void(const MarketplaceUserProfile&, PublisherProfileHost::Callbacks)> showPublisherProfile = {};
  // A model's detail embedded in an upload review, handing the decided model back.
  std::function<QWidget*(const MarketplaceModel&, std::function<void(const MarketplaceModel&)> decided)>
      makeUploadReviewDetail = {};
  // Where a detail over a tab's screen leads: `close` takes it away (also after the model's
  // deletion), `openOther` shows another model (one chosen on the publisher's profile) in its
  // place on the same tab.
  struct DetailExits {
    std::function<void()> close;
    std::function<void(const MarketplaceModel&)> openOther;
  };
  // A model's detail inside the administrators' workspace (the moderator's view of it), in the
  // notice review when asked. None opens models on the home tab instead.
  std::function<QWidget*(const MarketplaceModel&, bool reviewingNotice, DetailExits exits)> makeAdminModelDetail = {};
  // A model's detail over a tab's screen as anyone sees it (the statistics and the user list).
  // None opens models on the home tab.
  std::function<QWidget*(const MarketplaceModel&, DetailExits exits)> makeModelDetail = {};
};

// Sets the page factory of every administrators' tab whose screen is built. Every tab opens a
// model's detail over its own screen, also one chosen on a profile opened from there: the support
// desk, the moderation history and the reports as the moderator sees it, the statistics and the
// user list as anyone does.
void registerAdminPages(TabHost& host, const AdminPageServices& services);

}  // namespace Tessaria
