/*
 * Operations write their fields first and notify the observers afterwards, so a view that reads
 * the router from its callback finds a finished state. Tab changes go through the silent
 * assignTab, which lets an operation combine a tab with an id and still report one change.
 * Clearing overlays or a banner that are not there reports nothing. A banner also hands the
 * scheduler a delayed action, which compares texts before it clears.
 */
#include "app/app_router.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "account/session_user.hpp"
#include "conversion/grid_cache.hpp"

namespace Tessaria {

AppRouter::AppRouter(Scheduler scheduler, ModelExportService::GridCache& gridCache)
    : scheduler_(std::move(scheduler)), gridCache_(gridCache) {}

// Does not notify; the caller does. With convert selected, a request for aiTessaria sets that slot
// briefly, then calls again with convert: the old tab is now aiTessaria, so the two differ and the
// settings close although convert stays. The fallback is never aiTessaria itself, so the recursion
// ends after one step.
void AppRouter::assignTab(AppTab tab) {
  const AppTab old = selectedTab_;
  selectedTab_ = tab;
  if (selectedTab_ == AppTab::aiTessaria) {
    // Assigning the fallback runs the rule again, with the generator's slot as the old tab.
    assignTab(old == AppTab::aiTessaria ? AppTab::home : old);
    return;
  }
  if (selectedTab_ == old) return;
  showSettings_ = false;
}

void AppRouter::setSelectedTab(AppTab tab) {
  assignTab(tab);
  changes_.notify();
}

void AppRouter::resetConvertFlow() {
  ++convertFlowResetToken_;
  changes_.notify();
}

void AppRouter::setShowSettings(bool show) {
  showSettings_ = show;
  changes_.notify();
}

void AppRouter::dismissMarketplaceUpload() {
  showMarketplaceUpload_ = false;
  marketplaceUploadModelID_.reset();
  changes_.notify();
}

void AppRouter::dismissUploadSuspensionNotice() {
  showUploadSuspensionNotice_ = false;
  changes_.notify();
}

void AppRouter::uploadRefusedAsSuspended() {
  showMarketplaceUpload_ = false;
  marketplaceUploadModelID_.reset();
  showUploadSuspensionNotice_ = true;
  changes_.notify();
}

void AppRouter::setPublisherProfileOverlay(std::optional<std::string> profileID) {
  publisherProfileOverlay_ = std::move(profileID);
  changes_.notify();
}

void AppRouter::setWorldPlacementOverlay(std::optional<std::string> savedModelID) {
  worldPlacementOverlay_ = std::move(savedModelID);
  changes_.notify();
}

void AppRouter::clearOverlays() {
  if (!publisherProfileOverlay_ && !worldPlacementOverlay_) return;
  publisherProfileOverlay_.reset();
  worldPlacementOverlay_.reset();
  changes_.notify();
}

void AppRouter::clearMyModelsDetail() {
  myModelsDetailModelID_.reset();
  changes_.notify();
}

void AppRouter::clearMarketplaceDetail() {
  marketplaceDetailModelID_.reset();
  changes_.notify();
}

void AppRouter::openMarketplaceModel(std::string modelID) {
  assignTab(AppTab::home);
  marketplaceDetailModelID_ = std::move(modelID);
  changes_.notify();
}

void AppRouter::openMyModelsDetail(std::string savedModelID) {
  myModelsDetailModelID_ = std::move(savedModelID);
  assignTab(AppTab::MyModels);
  changes_.notify();
}

void AppRouter::requestMarketplaceUpload(
    std::optional<std::string> savedModelID,
    std::optional<std::chrono::system_clock::time_point> suspendedUntil,
    std::chrono::system_clock::time_point now) {
  if (uploadsSuspendedAt(suspendedUntil, now)) {
    showUploadSuspensionNotice_ = true;
  } else {
    marketplaceUploadModelID_ = std::move(savedModelID);
    showMarketplaceUpload_ = true;
  }
  changes_.notify();
}

void AppRouter::resetForUserChange() {
  showUploadSuspensionNotice_ = false;
  showMarketplaceUpload_ = false;
  marketplaceUploadModelID_.reset();
  // Needed besides assignTab below, which leaves the panel open when home is already selected.
  showSettings_ = false;
  bannerMessage_.reset();
  bannerKind_ = BannerKind::warning;
  aiTessariaSeedModelID_.reset();
  aiTessariaSeedModelTitle_.reset();
  marketplaceDetailModelID_.reset();
  myModelsDetailModelID_.reset();
  assignTab(AppTab::home);
  // A grid converted for the previous user must not be saved into the next user's library.
  gridCache_.clear();
  ++convertFlowResetToken_;
  changes_.notify();
}

void AppRouter::showBanner(std::string message, BannerKind kind, double seconds) {
  // Copied, because the text is moved into the delayed action at the end.
  bannerMessage_ = message;
  bannerKind_ = kind;
  changes_.notify();
  // Truncated to whole nanoseconds; durations past the counter's range wait as long as it goes.
  constexpr double maxNanoseconds =
      static_cast<double>(std::numeric_limits<std::chrono::nanoseconds::rep>::max());
  // NaN compares false with everything, so it needs its own test; otherwise it would reach the
  // integer cast below.
  const double nanoseconds = std::isnan(seconds) || seconds < 0 ? 0 : seconds * 1e9;
  // The limit is tested before the cast, since converting a double outside the integer's range is
  // undefined. 1.9 nanoseconds become 1; 1e300 seconds overflow to infinity and take the maximum.
  const std::chrono::nanoseconds delay(
      nanoseconds >= maxNanoseconds ? std::numeric_limits<std::chrono::nanoseconds::rep>::max()
                                    : static_cast<std::chrono::nanoseconds::rep>(nanoseconds));
  scheduler_(delay, [this, message = std::move(message)] { clearBannerIfStill(message); });
}

void AppRouter::clearBanner() {
  // The delayed action and a caller may both clear the banner; the later one causes no
  // notification.
  if (!bannerMessage_) return;
  bannerMessage_.reset();
  bannerKind_ = BannerKind::warning;
  changes_.notify();
}

void AppRouter::clearBannerIfStill(const std::string& message) {
  // Only the text is compared: a newer banner with another text stays for its own time.
  if (bannerMessage_ && *bannerMessage_ == message) clearBanner();
}

}  // namespace Tessaria
