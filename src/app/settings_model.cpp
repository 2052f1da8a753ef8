#include "app/settings_model.hpp"

#include <utility>

#include "localization/localizer.hpp"

namespace Tessaria {

SettingsModel::SettingsModel(AppRouter& router, UserSessionStore& session,
                             std::function<void()> closeAction)
    : router_(router), session_(session), closeAction_(std::move(closeAction)), profile_(router) {}

void SettingsModel::closePanel() {
  if (closeAction_) {
    closeAction_();
  } else {
    router_.setShowSettings(false);
  }
}

void SettingsModel::openOwnPublisherProfile(std::string_view languageCode) {
  const std::optional<AppSessionUser>& user = session_.currentUser();
  if (!user || user->isGuest) {
    router_.showBanner(
        localizedString("settings.publisherProfile.signInRequired", {}, languageCode),
        AppRouter::BannerKind::warning, 5);
    return;
  }
  // The page is placed at once (the profile completes itself from the server), so a second
  // request finds it open and changes nothing.
  profile_.setItem(user->userID);
}

void SettingsModel::closePublisherProfile() { profile_.dismiss(); }

void SettingsModel::openModelFromProfile(std::string modelID) {
  closePublisherProfile();
  closePanel();
  router_.openMarketplaceModel(std::move(modelID));
}

void SettingsModel::confirmLogOut() {
  logOutConfirmationShown_ = false;
  session_.signOut();
  router_.resetForUserChange();
  closePanel();
}

}  // namespace Tessaria
