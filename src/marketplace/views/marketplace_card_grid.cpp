#include "marketplace/views/marketplace_card_grid.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "library/saved_model_record.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/ui_colors.hpp"

namespace tessaria {

namespace {

namespace cards = ui::ModelCards;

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
  return height;
}

}  // namespace

MarketplaceCardGrid::MarketplaceCardGrid(MarketplaceCoverImages& covers, Open open, QWidget* parent)
    : QWidget(parent), images_(covers), open_(std::move(open)) {
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

MarketplaceCardGrid::~MarketplaceCardGrid() {
  lifetime_.end();
  for (const auto& [id, held] : covers_) {
    if (!held.arrived) images_.cancel(held.key, held.ticket);
  }
}

void MarketplaceCardGrid::setModels(std::vector<MarketplaceModel> models, std::string languageCode,
                                    std::optional<std::string> token) {
  models_ = std::move(models);
  languageCode_ = std::move(languageCode);
  token_ = std::move(token);
  pressed_ = -1;
  if (current_ >= static_cast<std::ptrdiff_t>(models_.size())) current_ = -1;
  setAccessibleName(ui::localized("home.title", languageCode_));
  fitHeight();
  update();
}

void MarketplaceCardGrid::fitHeight() {
  // A scroll area's page learns of the grid's height only through its minimum: the rows below
  // (the load-more row) then stand where they will be seen.
  const int needed = heightForWidth(width());
  if (minimumHeight() != needed) setMinimumHeight(needed);
  updateGeometry();
}

void MarketplaceCardGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (heightForWidth(width()) != minimumHeight()) fitHeight();
}

std::size_t MarketplaceCardGrid::shownCovers() const {
  return static_cast<std::size_t>(std::count_if(covers_.begin(), covers_.end(), [](const auto& held) {
    return !held.second.image.isNull();
  }));
}

int MarketplaceCardGrid::columnCount() const { return cards::gridMetrics(width()).columns; }

int MarketplaceCardGrid::heightForWidth(int width) const { return cards::gridHeight(models_.size(), width); }

QSize MarketplaceCardGrid::sizeHint() const {
  const int w = std::max(width(), 600);
  return {w, heightForWidth(w)};
}

QRect MarketplaceCardGrid::cardRect(std::size_t index) const { return cards::cardRect(index, width()); }

std::ptrdiff_t MarketplaceCardGrid::cardAt(const QPoint& point) const {
  return cards::cardAt(point, models_.size(), width());
}

void MarketplaceCardGrid::holdCovers(std::size_t first, std::size_t last) {
  std::map<std::string, HeldCover> kept;
  std::vector<std::size_t> fresh;
  for (std::size_t i = first; i <= last && i < models_.size(); ++i) {
    const MarketplaceModel& model = models_[i];
    const MarketplaceCoverImages::Key key = MarketplaceCoverImages::keyOf(model, token_);
    const auto found = covers_.find(model.id);
    if (found != covers_.end() && found->second.key == key) {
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
  covers_ = std::move(kept);
  for (const std::size_t index : fresh) {
    const MarketplaceModel& model = models_[index];
    const MarketplaceCoverImages::Key key = covers_.at(model.id).key;
    LifetimeToken alive = lifetime_.token();
    const std::uint64_t ticket =
        images_.load(model, token_, [this, alive, id = model.id, key](const QImage& image) {
          if (alive.ended()) return;
          const auto target = covers_.find(id);
          if (target == covers_.end() || !(target->second.key == key)) return;
          target->second.arrived = true;
          target->second.image = image;
          target->second.square = QPixmap();
          if (!painting_) update();
        });
    if (const auto held = covers_.find(model.id); held != covers_.end() && !held->second.arrived) {
      held->second.ticket = ticket;
    }
  }
}

void MarketplaceCardGrid::paintEvent(QPaintEvent*) {
  if (models_.empty()) return;
  const QRect visible = visibleRegion().boundingRect();
  if (visible.isEmpty()) {
    // Nothing in sight holds no cover.
    holdCovers(1, 0);
    return;
  }
  const cards::VisibleBand band = cards::visibleBand(visible, models_.size(), width());
  painting_ = true;
  holdCovers(band.heldFirst, band.heldLast);
  painting_ = false;

  band.paintCards(*this, models_.size(), [this](QPainter& painter, std::size_t index) { paintCard(painter, index); });
}

void MarketplaceCardGrid::paintCard(QPainter& painter, std::size_t index) {
  const MarketplaceModel& model = models_[index];
  const bool dark = ui::isDarkPalette(palette());
  const ui::UiColors& colors = ui::uiColors(dark);
  const QRectF card = cardRect(index);
  cards::paintPanel(painter, card, colors, hasFocus() && current_ == static_cast<std::ptrdiff_t>(index));

  const QRectF square = cards::coverRect(card);
  const qreal ratio = devicePixelRatioF();
  const auto held = covers_.find(model.id);
  if (held != covers_.end() && !held->second.image.isNull()) {
    const QImage& image = held->second.image;
    cards::drawCover(painter, square, held->second.square, [&] {
      return cards::coverSquare(square.size(), &image, ratio, cards::CoverFit::fill);
    });
  } else {
    cards::drawCover(painter, square, placeholder_, [&] {
      return cards::coverSquare(square.size(), nullptr, ratio, cards::CoverFit::fill,
                                Qt::transparent, 14, dark);
    });
  }

  // The corner: the likes, then the moderation state of a model that is not public.
  QPointF corner(square.right() - 8, square.top() + 8);
  const QFont likesFont = sizedFont(font(), 8.5, QFont::Bold);
  const QString likes = QString::number(model.likeCount);
  painter.save();
  painter.translate(0, 1);
  paintBadge(painter, corner, likes, model.viewerHasLiked ? "heart.fill" : "heart",
             Qt::transparent, QColor::fromRgbF(0, 0, 0, 0.28f), likesFont, 8, 8);
  painter.restore();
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
  figures.trailingText(ui::localized(sourceLabelKey(model.sourceKind), languageCode_));
}

void MarketplaceCardGrid::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? cardAt(event->position().toPoint()) : -1;
  QWidget::mousePressEvent(event);
}

void MarketplaceCardGrid::mouseReleaseEvent(QMouseEvent* event) {
  const std::ptrdiff_t released = cardAt(event->position().toPoint());
  const std::ptrdiff_t pressed = pressed_;
  pressed_ = -1;
  if (event->button() == Qt::LeftButton && released >= 0 && released == pressed && open_) {
    // The handler may replace the models.
    const MarketplaceModel model = models_[static_cast<std::size_t>(released)];
    open_(model);
  }
}

void MarketplaceCardGrid::keyPressEvent(QKeyEvent* event) {
  if (models_.empty()) return QWidget::keyPressEvent(event);
  const auto count = static_cast<std::ptrdiff_t>(models_.size());
  const std::ptrdiff_t columns = columnCount();
  const std::ptrdiff_t at = std::max<std::ptrdiff_t>(current_, 0);
  std::ptrdiff_t next = at;
  switch (event->key()) {
    case Qt::Key_Left: next = at - 1; break;
    case Qt::Key_Right: next = at + 1; break;
    case Qt::Key_Up: next = at - columns; break;
    case Qt::Key_Down: next = at + columns; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (current_ >= 0 && open_) {
        const MarketplaceModel model = models_[static_cast<std::size_t>(current_)];
        open_(model);
      }
      return;
    default: return QWidget::keyPressEvent(event);
  }
  current_ = current_ < 0 ? 0 : std::clamp<std::ptrdiff_t>(next, 0, count - 1);
  setAccessibleDescription(QString::fromStdString(models_[static_cast<std::size_t>(current_)].title));
  update();
}

void MarketplaceCardGrid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) update();
}

}  // namespace tessaria
