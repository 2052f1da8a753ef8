// What the moderation history, its event detail and their panels are given by their host: the
// store and the session, the language, and where a model or a profile opens.
#pragma once

#include <functional>
#include <string>

#include "core/run_detached.hpp"

class QWidget;

namespace Tessaria {

class MarketplaceStore;
class UserSessionStore;
struct MarketplaceModel;
struct MarketplaceUserProfile;

struct ModerationHistoryServices {
  MarketplaceStore& store;
  UserSessionStore& sessions;
  std::function<std::string()> languageCode;
  // Opens a model's detail, with the record the server gives a moderator.
  std::function<void(const MarketplaceModel&)> openModel;
  // Opens a publisher's profile.
  std::function<void(const MarketplaceUserProfile&)> openProfile;
  // The model detail with its review controls, for a model that waits for review; it hands the
  // decided model back. None shows the review summary in its place.
  std::function<QWidget*(const MarketplaceModel&,
                         std::function<void(const MarketplaceModel&)> decided)>
      makeReviewDetail;
  // Runs a function on the UI thread, later: where the covers arrive. None shows no covers.
  DetachedExecutor uiThread;
};

}  // namespace Tessaria
