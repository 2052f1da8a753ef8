// The navigation state of one window: the selected tab with its rule, the sheets and overlays
// that are open, the models a tab is asked to open, and the short status banner. Plain C++ on
// the UI thread; views read it and change it only through these operations.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/change_notifier.hpp"

namespace Tessaria {

namespace ModelExportService {
class GridCache;
}

// The tabs of the shell, in sidebar order. aiTessaria is the building generator's slot, which
// this build does not offer: the tab rule never lets it stay selected.
enum class AppTab {
  home,
  convert,
  aiTessaria,
  MyModels,
  statistics,
  adminReports,
  adminSupport,
  adminUsers,
  adminHistory,
};

class AppRouter {
 public:
  enum class BannerKind { warning, success };

  // Runs `action` once after `delay` on the UI thread (a Qt timer in the window, a fake clock in
  // tests).
  using Scheduler = std::function<void(std::chrono::nanoseconds delay, std::function<void()> action)>;

  // `gridCache` is the application's hand-over from the preview to the save, which the router
  // empties for another user; it outlives the router.
  AppRouter(Scheduler scheduler, ModelExportService::GridCache& gridCache);

  AppTab selectedTab() const { return selectedTab_; }
  // Assigns the tab, then runs the tab rule with the tab before: the generator's slot falls back
  // to the previous tab (home when there is none), and a change to another tab closes the
  // settings panel.
  void setSelectedTab(AppTab tab);

  // Changes whenever the Convert flow is to start over; the tab host rebuilds it then.
  std::uint64_t convertFlowResetToken() const { return convertFlowResetToken_; }
  void resetConvertFlow();

  bool showSettings() const { return showSettings_; }
  void setShowSettings(bool show);

  bool showMarketplaceUpload() const { return showMarketplaceUpload_; }
  bool showUploadSuspensionNotice() const { return showUploadSuspensionNotice_; }
  const std::optional<std::string>& marketplaceUploadModelID() const {
    return marketplaceUploadModelID_;
  }
  // Closes the upload sheet and forgets its preselected model (the sheet's dismissal).
  void dismissMarketplaceUpload();
  void dismissUploadSuspensionNotice();
  // The server refused an upload because the user's uploads are suspended: the sheet closes and
  // the suspension notice shows in its place.
  void uploadRefusedAsSuspended();

  // The pages laid over the whole window while a user is signed in: a publisher profile (named by
  // the profile's user id) and the world placement screen of a saved model (its id). The world
  // placement lies above the profile.
  const std::optional<std::string>& publisherProfileOverlay() const {
    return publisherProfileOverlay_;
  }
  const std::optional<std::string>& worldPlacementOverlay() const {
    return worldPlacementOverlay_;
  }
  void setPublisherProfileOverlay(std::optional<std::string> profileID);
  void setWorldPlacementOverlay(std::optional<std::string> savedModelID);
  // Both overlays gone (a change of user).
  void clearOverlays();
  // The settings command has a target only while no overlay covers the window and no upload is
  // requested; an open settings panel does not change it.
  bool settingsCommandEnabled() const {
    return !publisherProfileOverlay_ && !worldPlacementOverlay_ && !showMarketplaceUpload_;
  }

  const std::optional<std::string>& myModelsDetailModelID() const { return myModelsDetailModelID_; }
  const std::optional<std::string>& marketplaceDetailModelID() const {
    return marketplaceDetailModelID_;
  }
  // The screens that open a detail clear its id once they have shown it.
  void clearMyModelsDetail();
  void clearMarketplaceDetail();

  // The building generator's seed, read by its lab only.
  const std::optional<std::string>& aiTessariaSeedModelID() const { return aiTessariaSeedModelID_; }
  const std::optional<std::string>& aiTessariaSeedModelTitle() const {
    return aiTessariaSeedModelTitle_;
  }

  const std::optional<std::string>& bannerMessage() const { return bannerMessage_; }
  BannerKind bannerKind() const { return bannerKind_; }

  // The home tab, then the marketplace model's id: the home view finds the tab shown first.
  void openMarketplaceModel(std::string modelID);
  // The id first, then the My Models tab, so that the screen finds the id when it appears.
  void openMyModelsDetail(std::string savedModelID);
  // The upload sheet for the model (none: no preselection), or the suspension notice when the
  // user's upload suspension ends strictly after `now`.
  void requestMarketplaceUpload(std::optional<std::string> savedModelID,
                                std::optional<std::chrono::system_clock::time_point> suspendedUntil,
                                std::chrono::system_clock::time_point now);
  // A clean state for another user: sheets, banner, seeds and details cleared, the home tab, an
  // empty grid cache and a fresh Convert flow.
  void resetForUserChange();
  // Shows the banner and clears it after `seconds`, unless another text is shown by then. A
  // negative or not-a-number duration counts as zero.
  void showBanner(std::string message, BannerKind kind, double seconds);
  // Takes the banner away now (its words are of a language no longer shown).
  void clearBanner();

  ChangeNotifier& changes() { return changes_; }

 private:
  void assignTab(AppTab tab);
  void clearBannerIfStill(const std::string& message);

  Scheduler scheduler_;
  ModelExportService::GridCache& gridCache_;
  ChangeNotifier changes_;
  AppTab selectedTab_ = AppTab::home;
  std::uint64_t convertFlowResetToken_ = 0;
  bool showMarketplaceUpload_ = false;
  bool showUploadSuspensionNotice_ = false;
  bool showSettings_ = false;
  std::optional<std::string> marketplaceUploadModelID_;
  std::optional<std::string> myModelsDetailModelID_;
  std::optional<std::string> aiTessariaSeedModelID_;
  std::optional<std::string> aiTessariaSeedModelTitle_;
  std::optional<std::string> marketplaceDetailModelID_;
  std::optional<std::string> bannerMessage_;
  std::optional<std::string> publisherProfileOverlay_;
  std::optional<std::string> worldPlacementOverlay_;
  BannerKind bannerKind_ = BannerKind::warning;
};

}  // namespace Tessaria
