// The publisher profile that covers the window: whoever opens one (the model detail's publisher,
// the user list's cards, the settings panel's own profile through the router) gets the profile
// screen in the window's profile page, with the opener's callbacks. The page follows the router:
// closing it there, or a change of user that clears the router's pages, takes the screen away;
// a new session token reloads it for the new viewer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/theme_store.hpp"
#include "core/run_detached.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

class QWidget;

namespace Tessaria {

class AppRouter;
class MarketplaceCoverImages;
class MarketplaceStore;
class OverlayPage;
class PublisherProfileModel;
class PublisherProfileView;
class UserSessionStore;

class PublisherProfileHost {
 public:
  struct Callbacks {
    // Every profile the server returns for the first load or a change made on the profile.
    std::function<void(const MarketplaceUserProfile&)> onProfileUpdated;
    // After the profile has closed itself, with the chosen model.
    std::function<void(const MarketplaceModel&)> onModelSelected;
    // The profile left the window (closed, or taken away with the session); not when another
    // profile takes its place.
    std::function<void()> onClosed;
  };
  struct Services {
    MarketplaceStore& store;
    UserSessionStore& session;
    AppRouter& router;
    OverlayPage& page;
    std::function<std::string()> languageCode;
    // The scheme the window's colours are in: a profile built in another is built again.
    std::function<ColorScheme()> colorScheme;
    // Where a model chosen on a profile goes when the opener said nothing.
    std::function<void(const MarketplaceModel&)> openModel;
    // Where a model chosen on a profile that the router alone opened goes (the settings panel's
    // own profile); none: `openModel`.
    std::function<void(const MarketplaceModel&)> openModelFromRouter;
    // Where the model cards' covers arrive; they load on threads of their own.
    DetachedExecutor uiThread = {};
  };
  explicit PublisherProfileHost(Services services);
  ~PublisherProfileHost();
  PublisherProfileHost(const PublisherProfileHost&) = delete;
  PublisherProfileHost& operator=(const PublisherProfileHost&) = delete;

  // Shows the profile over the window, in place of any other.
  void open(MarketplaceUserProfile profile, Callbacks callbacks);
  // After a change of the router, the session, the language or the scheme.
  void follow();
  // The screen shown, none while no profile covers the window.
  PublisherProfileView* view() const { return view_; }
  PublisherProfileModel* model() const { return model_; }

 private:
  ColorScheme schemeOfMoment() const;
  // `afterLoad` runs on the screen once, when the profile has first loaded.
  void build(MarketplaceUserProfile profile, Callbacks callbacks, std::function<void(QWidget&)> afterLoad = {});
  void drop();

  Services services_;
  // The cards' covers, through the store's cover loader; made with the first profile.
  std::shared_ptr<MarketplaceCoverImages> covers_;
  PublisherProfileView* view_ = nullptr;
  // Owned by the view: it goes when the view goes.
  PublisherProfileModel* model_ = nullptr;
  std::string id_;
  std::string language_;
  ColorScheme scheme_ = ColorScheme::light;
  std::optional<std::string> token_;
  Callbacks callbacks_;
};

}  // namespace Tessaria
