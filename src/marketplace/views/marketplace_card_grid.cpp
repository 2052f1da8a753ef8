/*
 * Paints the marketplace cards and keeps a cover for each card in the range the base view asks
 * for. setModels replaces the items together with the language and token that painting and loading
 * read later. holdCovers compares the wanted range with covers_, the map by model id that all
 * parts share, cancels what is no longer wanted and asks images_ for the rest. An arriving image
 * is stored in that map and paintCard draws from it, with a placeholder until then.
 */
#include "marketplace/views/marketplace_card_grid.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "library/saved_model_record.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

namespace cards = UI::ModelCards;

QFont sizedFont(const QFont& base, double points, QFont::Weight weight) {
  QFont font = base;
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

// A capsule of a symbol and a text whose top-right corner stands at `topRight`; its height.
double paintBadge(QPainter& painter, const QPointF& topRight, const QString& label,
                  std::string_view symbol, const QColor& background, const QColor& foreground,
                  const QFont& font, double horizontal, double vertical) {
  const double width = cards::capsuleWidth(font, label, horizontal, symbol);
  const double height = QFontMetricsF(font).height() + 2 * vertical;
  cards::paintCapsule(painter, QRectF(topRight.x() - width, topRight.y(), width, height), font,
                      label, symbol, background, foreground, horizontal);
  // The caller needs the height to place the next badge below this one.
  return height;
}

}  // namespace

// The handlers go to the base class before model_ and covers_ are constructed, so they may run
// only after this constructor is done. They capture this, and the grid keeps only a reference to
// the cover source, which therefore has to outlive it.
MarketplaceCardGrid::MarketplaceCardGrid(MarketplaceCoverImages& covers, Open open, QWidget* parent)
    : UI::ModelCardView(
          {.open = [this, open = std::move(open)](std::size_t index) {
             // The handler may replace the models: it gets a copy.
             const MarketplaceModel model = models()[index];
             // The handler is optional; without one, opening a card does nothing.
             if (open) open(model);
           },
           .remove = {},
           .removeButton = {},
           .holdCovers = [this](std::size_t first, std::size_t last) { holdCovers(first, last); },
           .openOnSpace = true},
          parent),
      images_(covers) {
  // The lambda reads languageCode_ when a role is asked for, not when it is created, so
  // descriptions follow a later change of language.
  model_ = new UI::CardListModel<MarketplaceModel>(
      [this](const MarketplaceModel& model, int role) -> QVariant {
        switch (role) {
          case Qt::DisplayRole:
          case Qt::AccessibleTextRole: return QString::fromStdString(model.title);
          // A model that is not public says so.
          case Qt::AccessibleDescriptionRole:
            if (const auto badge = MarketplaceViews::moderationBadge(model, languageCode_)) {
              return QString::fromStdString(badge->text);
            }
            // A public model has no badge and so gets no description.
            return {};
          default: return {};
        }
      },
      this);
  setModel(model_);
}

MarketplaceCardGrid::~MarketplaceCardGrid() {
  // Ending the lifetime comes first, so an image that still arrives finds the token ended and
  // leaves the dying grid alone. Then the loads still under way are given up; a cover that has
  // arrived has no waiter left to cancel.
  lifetime_.end();
  for (const auto& [id, held] : covers_) {
    if (!held.arrived) images_.cancel(held.key, held.ticket);
  }
}

void MarketplaceCardGrid::setModels(std::vector<MarketplaceModel> models, std::string languageCode,
                                    std::optional<std::string> token) {
  // Language and token are set before the items change, because anything that reads the new items
  // may already ask for their texts or covers.
  languageCode_ = std::move(languageCode);
  token_ = std::move(token);
  // The next page adds to the listing: the current card stays.
  const std::optional<std::size_t> current = currentCard();
  // The current card has to be read before this call replaces the list it refers to. It is a
  // position, not an id, so it means the same model only while the new list starts with the old
  // one, as it does when a page is added.
  model_->setItems(std::move(models));
  setAccessibleName(UI::localized("home.title", languageCode_));
  itemsReplaced(current);
}

// Counts images, not answers: a cover whose load failed has arrived with a null image and is left
// out. With ten held, seven arrived and one of these failed, the result is six.
std::size_t MarketplaceCardGrid::shownCovers() const {
  return static_cast<std::size_t>(std::count_if(covers_.begin(), covers_.end(), [](const auto& held) {
    return !held.second.image.isNull();
  }));
}

// Both ends of the range are included, and the second loop condition guards an empty list or a
// last index beyond its end. Entries still wanted move from covers_ to kept, so whatever stays
// behind in covers_ is no longer needed.
void MarketplaceCardGrid::holdCovers(std::size_t first, std::size_t last) {
  std::map<std::string, HeldCover> kept;
  std::vector<std::size_t> fresh;
  for (std::size_t i = first; i <= last && i < models().size(); ++i) {
    const MarketplaceModel& model = models()[i];
    const MarketplaceCoverImages::Key key = images_.keyOf(model, token_);
    const auto found = covers_.find(model.id);
    if (found != covers_.end() && found->second.key == key) {
      // Moving the entry keeps its ticket, its image and its scaled pixmap, so scrolling by a row
      // neither loads nor scales it again.
      kept.emplace(model.id, std::move(found->second));
      covers_.erase(found);
      continue;
    }
    // Another address or another token is another cover.
    kept[model.id].key = key;
    fresh.push_back(i);
  }
  for (const auto& [id, held] : covers_) {
    if (!held.arrived) images_.cancel(held.key, held.ticket);
  }
  // The new map must be in place before the first load, since load may answer within the call and
  // the callback looks its entry up in covers_.
  covers_ = std::move(kept);
  for (const std::size_t index : fresh) {
    const MarketplaceModel& model = models()[index];
    const MarketplaceCoverImages::Key key = covers_.at(model.id).key;
    LifetimeToken alive = lifetime_.token();
    const std::uint64_t ticket =
        images_.load(model, token_, [this, alive, id = model.id, key](const QImage& image) {
          if (alive.ended()) return;
          const auto target = covers_.find(id);
          // The card may have left the range, or its key may have changed, while the image was on
          // its way; the late image is then dropped.
          if (target == covers_.end() || !(target->second.key == key)) return;
          target->second.arrived = true;
          target->second.image = image;
          // The scaled pixmap belongs to the previous state and is emptied so that painting builds
          // it from the new image.
          target->second.square = QPixmap();
          coverArrived();
        });
    // If load has already answered, the entry is marked as arrived and the ticket has no use.
    // Otherwise it is kept for a later cancel.
    if (const auto held = covers_.find(model.id); held != covers_.end() && !held->second.arrived) {
      held->second.ticket = ticket;
    }
  }
}

void MarketplaceCardGrid::paintCard(QPainter& painter, std::size_t index, bool current) {
  const MarketplaceModel& model = models()[index];
  const bool dark = UI::isDarkPalette(palette());
  const UI::UiColors& colors = UI::uiColors(dark);
  const QRectF card = cardRect(index);
  cards::paintPanel(painter, card, colors, current);

  const QRectF square = cards::coverRect(card);
  const qreal ratio = devicePixelRatioF();
  const auto held = covers_.find(model.id);
  if (held != covers_.end() && !held->second.image.isNull()) {
    const QImage& image = held->second.image;
    cards::drawCover(painter, square, held->second.square, [&] {
      return cards::coverSquare(square.size(), &image, ratio, cards::CoverFit::fill,
                                Qt::transparent, 14, dark);
    });
  } else {
    // All cards without an image share one placeholder pixmap. That includes cards whose cover
    // failed to load.
    cards::drawCover(painter, square, placeholder_, [&] {
      return cards::coverSquare(square.size(), nullptr, ratio, cards::CoverFit::fill,
                                Qt::transparent, 14, dark);
    });
  }

  // The corner: the likes, then the moderation state of a model that is not public.
  QPointF corner(square.right() - 8, square.top() + 8);
  const QFont likesFont = sizedFont(font(), 8.5, QFont::Bold);
  const QString likes = QString::fromStdString(makeNumberFormatter(languageCode_).format(model.likeCount));
  // A first pass in translucent black, one unit lower, is the shadow of the red badge drawn over
  // it. The likes have no capsule colour, so this sets them off from a bright cover. Restoring the
  // painter keeps the shift from moving everything painted afterwards.
  painter.save();
  painter.translate(0, 1);
  paintBadge(painter, corner, likes, model.viewerHasLiked ? "heart.fill" : "heart",
             Qt::transparent, QColor::fromRgbF(0, 0, 0, 0.28f), likesFont, 8, 8);
  painter.restore();
  // Moves the corner down by the height of the likes badge plus a gap of 6. With a font 14 units
  // high that is 14 + 2 * 8 + 6 = 36.
  corner.ry() += paintBadge(painter, corner, likes, model.viewerHasLiked ? "heart.fill" : "heart",
                            Qt::transparent, QColor(255, 59, 48), likesFont, 8, 8) +
                 6;
  if (const auto badge = MarketplaceViews::moderationBadge(model, languageCode_)) {
    paintBadge(painter, corner, QString::fromStdString(badge->text), badge->symbol,
               badge->danger ? QColor::fromRgbF(1, 0.23f, 0.19f, 0.88f)
                             : QColor::fromRgbF(1, 0.58f, 0, 0.88f),
               Qt::white, sizedFont(font(), 8.5, QFont::DemiBold), 8, 5);
  }

  // The title: one line, shrinking to 72 % before it is cut at its end.
  const double y = cards::paintTitle(painter, card, square.bottom() + 8, QString::fromStdString(model.title),
                                     sizedFont(font(), 11, QFont::DemiBold), colors.text,
                                     {.minimumScale = 0.72, .toFit = true});

  const NumberFormatter numbers = makeNumberFormatter(languageCode_);
  cards::FigureRow figures(painter, sizedFont(font(), 9, QFont::Normal), card.left() + cards::padding, y,
                           card.right() - cards::padding, colors.secondaryText);
  figures.figure("cube.box", QString::fromStdString(numbers.format(model.totalBlocks)));
  figures.figure("arrow.up.and.down", QString::fromStdString(numbers.format(model.blockHeight)));
  figures.trailingText(UI::localized(sourceLabelKey(model.sourceKind), languageCode_));
}

}  // namespace Tessaria
