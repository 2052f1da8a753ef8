// The grid of marketplace model cards of the home screen: the shared card view over the models,
// its cards painted, not built as widgets, so that a long listing costs only the rows in sight. A card shows its cover with the likes badge (and a
// moderation badge for a model that is not public), its title on one line and a row of figures.
// Covers are asked for only for the cards in sight and one row around them, and let go of once
// a card has left that band; they arrive decoded from MarketplaceCoverImages, so painting never
// decodes.
#pragma once

#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/lifetime.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "platform/ui/model_card_view.hpp"

namespace Tessaria {

class MarketplaceCardGrid : public UI::ModelCardView {
 public:
  using Open = std::function<void(const MarketplaceModel&)>;

  MarketplaceCardGrid(MarketplaceCoverImages& covers, Open open, QWidget* parent = nullptr);
  ~MarketplaceCardGrid() override;

  // The models in their order, the language of the figures and the token covers are asked with.
  void setModels(std::vector<MarketplaceModel> models, std::string languageCode,
                 std::optional<std::string> token);
  const std::vector<MarketplaceModel>& models() const { return model_->items(); }

  // Covers held now (shown or on their way) and those shown.
  std::size_t heldCovers() const { return covers_.size(); }
  // The cover the card of a model holds; null while it holds none.
  QImage heldCover(const std::string& modelID) const {
    const auto found = covers_.find(modelID);
    return found == covers_.end() ? QImage() : found->second.image;
  }
  std::size_t shownCovers() const;
  // Covers decoded while painting: none, since they arrive decoded.
  std::size_t decodedWhilePainting() const { return decodedWhilePainting_; }

 private:
  struct HeldCover {
    MarketplaceCoverImages::Key key;
    std::uint64_t ticket = 0;
    bool arrived = false;
    QImage image;
    QPixmap square;
  };
  void holdCovers(std::size_t first, std::size_t last);
  void paintCard(QPainter& painter, std::size_t index, bool current) override;

  MarketplaceCoverImages& images_;
  UI::CardListModel<MarketplaceModel>* model_ = nullptr;
  std::string languageCode_ = "en";
  std::optional<std::string> token_;
  std::map<std::string, HeldCover> covers_;
  std::size_t decodedWhilePainting_ = 0;
  QPixmap placeholder_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
