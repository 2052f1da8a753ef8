// The state beneath a publisher's profile screen, without Qt: the profile as the server last
// returned it, the first page of the publisher's models and what the models section shows, and
// the viewer's personal block of the publisher (a toggle on another publisher's profile, the list
// of blocked publishers on the viewer's own). Requests go through the marketplace store; every
// answer is applied only while the viewer who asked is still signed in and no newer load has
// started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace tessaria {

class PublisherProfileModel {
 public:
  struct Services {
    MarketplaceStore& store;
    // The signed-in user, none when nobody is.
    std::function<std::optional<AppSessionUser>()> viewer;
    std::function<std::string()> languageCode;
    // The profile that came back from a load or a block change, for the list behind the screen.
    std::function<void(const MarketplaceUserProfile&)> onProfileUpdated;
    // After every change of the state below.
    std::function<void()> changed;
  };
  static constexpr std::int64_t pageSize = 20;

  PublisherProfileModel(Services services, MarketplaceUserProfile profile);
  // The screen that draws this state listens here (in place of the services' own `changed`).
  void setChanged(std::function<void()> changed) { services_.changed = std::move(changed); }

  // The screen was shown or the viewer's session changed: the viewer's state starts over and the
  // profile with its first page loads again.
  void reload();
  void loadModels();

  enum class ModelsSection { hidden, loading, error, grid, empty };
  // Hidden while the viewer has blocked the publisher, whatever is loading.
  ModelsSection modelsSection() const;

  bool isOwnProfile() const;
  bool isAdministratorViewing() const;

  // The toggle on another publisher's profile; none when the section is not shown.
  struct BlockToggle {
    std::string titleKey;
    std::string symbol;
    bool enabled = false;
  };
  std::optional<BlockToggle> blockToggle() const;
  // Whether the own profile's list of blocked publishers is shown.
  bool showsBlockedList() const;
  void toggleBlock();
  void setBlocksExpanded(bool expanded);
  void loadBlockedPublishers();
  void unblock(const std::string& publisherID);

  const MarketplaceUserProfile& profile() const { return resolved_; }
  const std::vector<MarketplaceModel>& models() const { return models_; }
  bool isLoading() const { return isLoading_; }
  bool hasMorePages() const { return hasMorePages_; }
  std::int64_t nextOffset() const { return nextOffset_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& blockError() const { return blockError_; }
  bool isUpdatingBlock() const { return updatingBlock_; }
  bool blocksExpanded() const { return blocksExpanded_; }
  bool loadedBlocks() const { return loadedBlocks_; }
  bool loadingBlocks() const { return loadingBlocks_; }
  const std::optional<std::string>& blockCursor() const { return blockCursor_; }
  const std::vector<BlockedPublisherPage::Publisher>& blockedPublishers() const { return blocked_; }

 private:
  std::optional<std::string> token() const;
  bool sameViewer(const std::optional<std::string>& token) const;
  void updateBlock(bool blocked, std::string publisherID);
  void notify() const;
  std::string text(const char* key) const;

  Services services_;
  MarketplaceUserProfile input_;
  MarketplaceUserProfile resolved_;
  std::vector<MarketplaceModel> models_;
  std::vector<BlockedPublisherPage::Publisher> blocked_;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> blockError_;
  std::optional<std::string> blockCursor_;
  std::uint64_t loadGeneration_ = 0;
  std::int64_t nextOffset_ = 0;
  bool isLoading_ = true;
  bool didLoadInitial_ = false;
  bool hasMorePages_ = false;
  bool updatingBlock_ = false;
  bool blocksExpanded_ = false;
  bool loadedBlocks_ = false;
  bool loadingBlocks_ = false;
  // Answers that arrive after the screen went away find this expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The like badge's spoken label: "1 Like", otherwise the count and " Likes".
std::string likesAccessibilityLabel(std::int64_t likeCount);
// The badge's figure: a plain integer without grouping.
std::string likeCountText(std::int64_t likeCount);

}  // namespace tessaria
