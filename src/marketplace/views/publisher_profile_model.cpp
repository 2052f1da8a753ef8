#include "marketplace/views/publisher_profile_model.hpp"

#include <algorithm>
#include <variant>

#include "localization/localizer.hpp"

namespace tessaria {
namespace {

bool isPublisherBlocked(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const MarketplaceHTTPClient::ClientError& error) {
    return error.kind() == MarketplaceHTTPClient::ClientError::Kind::publisherBlocked;
  } catch (...) {
    return false;
  }
}

}  // namespace

PublisherProfileModel::PublisherProfileModel(Services services, MarketplaceUserProfile profile)
    : services_(std::move(services)), input_(profile), resolved_(std::move(profile)) {}

std::string PublisherProfileModel::text(const char* key) const {
  return localizedString(key, {}, services_.languageCode ? services_.languageCode() : "en");
}

void PublisherProfileModel::notify() const {
  if (services_.changed) services_.changed();
}

std::optional<std::string> PublisherProfileModel::token() const {
  const auto viewer = services_.viewer();
  if (!viewer) return std::nullopt;
  return viewer->sessionToken;
}

bool PublisherProfileModel::sameViewer(const std::optional<std::string>& asked) const {
  const auto viewer = services_.viewer();
  return viewer && asked && viewer->sessionToken == *asked;
}

bool PublisherProfileModel::isOwnProfile() const {
  const auto viewer = services_.viewer();
  return viewer && resolved_.id == viewer->userID;
}

bool PublisherProfileModel::isAdministratorViewing() const {
  const auto viewer = services_.viewer();
  return viewer && viewer->role == AppUserRole::admin;
}

void PublisherProfileModel::reload() {
  // A new generation drops whatever the previous viewer's load still brings.
  ++loadGeneration_;
  didLoadInitial_ = false;
  models_.clear();
  resolved_.viewerHasBlockedPublisher.reset();
  blocked_.clear();
  blockCursor_.reset();
  loadedBlocks_ = false;
  blocksExpanded_ = false;
  blockError_.reset();
  loadModels();
}

void PublisherProfileModel::loadModels() {
  isLoading_ = true;
  errorMessage_.reset();
  notify();
  const std::uint64_t generation = loadGeneration_;
  std::weak_ptr<int> alive = alive_;
  services_.store.userModels(
      input_.id, 0, pageSize, token(),
      [this, alive, generation](std::variant<MarketplaceHTTPClient::UserModelsPayload, std::exception_ptr> result) {
        if (alive.expired()) return;
        if (auto* payload = std::get_if<MarketplaceHTTPClient::UserModelsPayload>(&result)) {
          if (generation != loadGeneration_) return;
          resolved_ = payload->profile;
          if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
          models_ = std::move(payload->page.items);
          nextOffset_ = static_cast<std::int64_t>(models_.size());
          hasMorePages_ = nextOffset_ < payload->page.total;
          didLoadInitial_ = true;
          isLoading_ = false;
        } else {
          // A superseded load leaves the newer one's state alone.
          if (generation != loadGeneration_) return;
          isLoading_ = false;
          if (isPublisherBlocked(std::get<std::exception_ptr>(result))) {
            // The server keeps a blocked publisher's models from the viewer: the profile says
            // so, and the toggle offers the unblock.
            resolved_.viewerHasBlockedPublisher = true;
            didLoadInitial_ = true;
          } else {
            errorMessage_ = text("market.user.loadError");
          }
        }
        notify();
      });
}

PublisherProfileModel::ModelsSection PublisherProfileModel::modelsSection() const {
  if (resolved_.viewerHasBlockedPublisher == true) return ModelsSection::hidden;
  if (isLoading_ && models_.empty()) return ModelsSection::loading;
  if (errorMessage_ && models_.empty()) return ModelsSection::error;
  if (!models_.empty()) return ModelsSection::grid;
  return ModelsSection::empty;
}

std::optional<PublisherProfileModel::BlockToggle> PublisherProfileModel::blockToggle() const {
  const auto viewer = services_.viewer();
  if (!viewer || viewer->isGuest || !didLoadInitial_ || isOwnProfile()) return std::nullopt;
  if (!resolved_.viewerHasBlockedPublisher) return std::nullopt;
  const bool blocked = *resolved_.viewerHasBlockedPublisher;
  return BlockToggle{blocked ? "market.user.unblock" : "market.user.block",
                     blocked ? "person.crop.circle.badge.checkmark" : "nosign",
                     !updatingBlock_ && !isLoading_};
}

bool PublisherProfileModel::showsBlockedList() const {
  const auto viewer = services_.viewer();
  return viewer && !viewer->isGuest && didLoadInitial_ && isOwnProfile();
}

void PublisherProfileModel::toggleBlock() {
  const auto toggle = blockToggle();
  if (!toggle || !toggle->enabled) return;
  updateBlock(!*resolved_.viewerHasBlockedPublisher, resolved_.id);
}

void PublisherProfileModel::unblock(const std::string& publisherID) { updateBlock(false, publisherID); }

void PublisherProfileModel::updateBlock(bool blocked, std::string publisherID) {
  const auto asked = token();
  if (!asked || updatingBlock_) return;
  updatingBlock_ = true;
  blockError_.reset();
  notify();
  std::weak_ptr<int> alive = alive_;
  services_.store.setPublisherBlocked(
      blocked, publisherID, *asked,
      [this, alive, asked, publisherID](std::variant<bool, std::exception_ptr> result) {
        if (alive.expired()) return;
        updatingBlock_ = false;
        if (!sameViewer(asked)) {
          notify();
          return;
        }
        if (const bool* now = std::get_if<bool>(&result)) {
          if (publisherID == resolved_.id) {
            resolved_.viewerHasBlockedPublisher = *now;
            if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
            models_.clear();
            hasMorePages_ = false;
            if (!*now) {
              loadModels();
              return;
            }
          } else if (!*now) {
            std::erase_if(blocked_, [&](const auto& p) { return p.id == publisherID; });
          }
        } else {
          blockError_ = text("market.user.blockError");
        }
        notify();
      });
}

void PublisherProfileModel::setBlocksExpanded(bool expanded) {
  if (expanded == blocksExpanded_) return;
  blocksExpanded_ = expanded;
  notify();
  if (expanded && !loadedBlocks_) loadBlockedPublishers();
}

void PublisherProfileModel::loadBlockedPublishers() {
  const auto asked = token();
  if (!asked || loadingBlocks_ || (loadedBlocks_ && !blockCursor_)) return;
  loadingBlocks_ = true;
  blockError_.reset();
  notify();
  std::weak_ptr<int> alive = alive_;
  services_.store.blockedPublishers(
      blockCursor_, *asked, [this, alive, asked](std::variant<BlockedPublisherPage, std::exception_ptr> result) {
        if (alive.expired()) return;
        loadingBlocks_ = false;
        if (sameViewer(asked)) {
          if (auto* page = std::get_if<BlockedPublisherPage>(&result)) {
            for (auto& p : page->items)
              if (std::none_of(blocked_.begin(), blocked_.end(), [&](const auto& q) { return q.id == p.id; }))
                blocked_.push_back(std::move(p));
            blockCursor_ = std::move(page->nextCursor);
            loadedBlocks_ = true;
          } else {
            blockError_ = text("market.user.blockError");
          }
        }
        notify();
      });
}

std::string likesAccessibilityLabel(std::int64_t likeCount) {
  return likeCount == 1 ? std::string("1 Like") : std::to_string(likeCount) + " Likes";
}

std::string likeCountText(std::int64_t likeCount) { return std::to_string(likeCount); }

}  // namespace tessaria
