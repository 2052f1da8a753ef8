#include "app/profile_host.hpp"

#include <QWidget>
#include <utility>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/overlay_page.hpp"
#include "app/page_navigation.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "marketplace/views/publisher_profile_view.hpp"

namespace Tessaria {

namespace {

std::optional<std::string> tokenOf(const UserSessionStore& session) {
  const auto& user = session.currentUser();
  return user ? std::optional(user->sessionToken) : std::nullopt;
}

}  // namespace

PublisherProfileHost::PublisherProfileHost(Services services) : services_(std::move(services)) {}

PublisherProfileHost::~PublisherProfileHost() {
  // The stores the screen works over go after the host: its screen goes now, then the covers'
  // threads.
  QWidget* view = view_;
  drop();
  delete view;
  covers_.reset();
}

ColorScheme PublisherProfileHost::schemeOfMoment() const {
  return services_.colorScheme ? services_.colorScheme() : ColorScheme::light;
}

void PublisherProfileHost::open(MarketplaceUserProfile profile, Callbacks callbacks) {
  // The screen is in place before the router's change asks the window to follow it.
  const std::string id = profile.id;
  build(std::move(profile), std::move(callbacks));
  services_.router.setPublisherProfileOverlay(id);
}

void PublisherProfileHost::follow() {
  const auto& overlay = services_.router.publisherProfileOverlay();
  if (!overlay || !services_.session.currentUser()) {
    const bool shown = view_ != nullptr;
    drop();
    if (auto closed = std::exchange(callbacks_, {}).onClosed; shown && closed) closed();
    return;
  }
  const std::string language = services_.languageCode();
  if (view_ == nullptr || id_ != *overlay) {
    // Opened through the router alone (the settings panel's own profile).
    MarketplaceUserProfile profile;
    profile.id = *overlay;
    const auto& user = services_.session.currentUser();
    if (user->userID == *overlay) profile.displayName = user->displayName;
    Callbacks callbacks;
    callbacks.onModelSelected = services_.openModelFromRouter;
    build(std::move(profile), std::move(callbacks));
  } else if (language != language_ || schemeOfMoment() != scheme_) {
    // What was typed and chosen on the screen comes back on the one built in the new language or
    // scheme, once that has read the profile again (its editable parts follow the profile).
    build(model_->profile(), callbacks_,
          [fields = PageFields::of(*view_)](QWidget& screen) { fields.restore(screen); });
  } else if (tokenOf(services_.session) != token_) {
    token_ = tokenOf(services_.session);
    model_->reload();
  }
}

void PublisherProfileHost::build(MarketplaceUserProfile profile, Callbacks callbacks,
                                 std::function<void(QWidget&)> afterLoad) {
  drop();
  id_ = profile.id;
  language_ = services_.languageCode();
  scheme_ = schemeOfMoment();
  token_ = tokenOf(services_.session);
  callbacks_ = std::move(callbacks);
  auto* model = new PublisherProfileModel(
      PublisherProfileModel::Services{
          .store = services_.store,
          .viewer = [&session = services_.session] { return session.currentUser(); },
          .languageCode = [language = language_] { return language; },
          .onProfileUpdated =
              [updated = callbacks_.onProfileUpdated](const MarketplaceUserProfile& profile) {
                if (updated) updated(profile);
              },
          .changed = {},
      },
      std::move(profile));
  if (!covers_) covers_ = std::make_shared<MarketplaceCoverImages>(services_.store.covers(), services_.uiThread);
  view_ = new PublisherProfileView(
      *model, language_,
      // The covers go with the host, before the stores; a screen still waiting for its deletion
      // then asks for nothing more.
      [covers = std::weak_ptr(covers_), &session = services_.session](
          const MarketplaceModel& shown, std::function<void(const QImage&)> arrived) {
        if (const auto images = covers.lock()) images->load(shown, tokenOf(session), std::move(arrived));
      });
  model_ = model;
  QObject::connect(view_, &QObject::destroyed, [model] { delete model; });
  model->setChanged([view = view_, model, afterLoad = std::move(afterLoad)]() mutable {
    view->refresh();
    if (afterLoad && !model->isLoading()) std::exchange(afterLoad, {})(*view);
  });
  view_->setModelSelection([this] { services_.router.setPublisherProfileOverlay(std::nullopt); },
                           [selected = callbacks_.onModelSelected ? callbacks_.onModelSelected
                                                                  : services_.openModel](const MarketplaceModel& chosen) {
                             if (selected) selected(chosen);
                           });
  services_.page.setBody(view_);
  model->reload();
}

void PublisherProfileHost::drop() {
  if (view_ == nullptr) return;
  // The page deletes the view (and with it its state) once control is back in the event loop:
  // the drop may come from one of its own buttons.
  services_.page.setBody(nullptr);
  view_ = nullptr;
  model_ = nullptr;
  id_.clear();
}

}  // namespace Tessaria
