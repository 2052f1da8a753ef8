#include "marketplace/views/marketplace_card_grid.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "library/saved_model_record.hpp"
#include "localization/text_format.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/layout_rules.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria {

namespace {

constexpr double padding = 12;
constexpr double rowSpacing = 12;
constexpr double titleHeight = 20;
constexpr double figuresHeight = 16;
constexpr double minimumCardHeight = 196;

QFont sizedFont(const QFont& base, double points, QFont::Weight weight) {
  QFont font = base;
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

void paintPlaceholder(QPainter& painter, const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, QColor::fromRgbF(0.95f, 0.96f, 0.98f));
  gradient.setColorAt(1, QColor::fromRgbF(0.9f, 0.92f, 0.95f));
  painter.fillRect(rect, gradient);
  const QRectF symbol(rect.center() - QPointF(17, 17), QSizeF(34, 34));
  ui::paintSymbol(painter, symbol, "cube.transparent", QColor::fromRgbF(0, 0, 0, 0.45f));
}

// The cover square: the image filling it (cut to the square), or the placeholder.
QPixmap coverSquare(const QSizeF& size, const QImage* image, qreal ratio) {
  QPixmap picture((size * ratio).toSize());
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square(QPointF(0, 0), size);
  QPainterPath clip;
  clip.addRoundedRect(square, 14, 14);
  painter.setClipPath(clip);
  if (image != nullptr) {
    const QSizeF filled = QSizeF(image->size()).scaled(size, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(square.center() - QPointF(filled.width() / 2, filled.height() / 2),
                             filled),
                      *image);
  } else {
    paintPlaceholder(painter, square);
  }
  return picture;
}

// A capsule of a symbol and a text whose top-right corner stands at `topRight`; its height.
double paintBadge(QPainter& painter, const QPointF& topRight, const QString& label,
                  std::string_view symbol, const QColor& background, const QColor& foreground,
                  const QFont& font, double horizontal, double vertical) {
  const QFontMetricsF metrics(font);
  const double side = metrics.height() * 0.9;
  const double width = metrics.horizontalAdvance(label) + side + 4 + 2 * horizontal;
  const double height = metrics.height() + 2 * vertical;
  const QRectF rect(topRight.x() - width, topRight.y(), width, height);
  if (background.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect, height / 2, height / 2);
  }
  double x = rect.left() + horizontal;
  if (ui::paintSymbol(painter, QRectF(x, rect.center().y() - side / 2, side, side), symbol,
                      foreground)) {
    x += side + 4;
  }
  painter.setFont(font);
  painter.setPen(foreground);
  painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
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
  *alive_ = false;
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

MarketplaceCardGrid::Metrics MarketplaceCardGrid::metrics(int width) const {
  const ui::ModelGridColumns columns = ui::modelGridColumns(width);
  Metrics m;
  m.columns = std::max(columns.count, 1);
  m.cardWidth = std::max((width - ui::ModelGridColumns::spacing * (m.columns - 1)) / m.columns, 0.0);
  const double cover = std::max(m.cardWidth - 2 * padding, 0.0);
  m.cardHeight = std::max(padding + cover + 8 + titleHeight + 8 + figuresHeight + padding,
                          minimumCardHeight);
  return m;
}

int MarketplaceCardGrid::columnCount() const { return metrics(width()).columns; }

int MarketplaceCardGrid::heightForWidth(int width) const {
  if (models_.empty()) return 0;
  const Metrics m = metrics(width);
  const auto columns = static_cast<std::size_t>(m.columns);
  const auto rows = static_cast<double>((models_.size() + columns - 1) / columns);
  return static_cast<int>(std::ceil(rows * m.cardHeight + (rows - 1) * rowSpacing));
}

QSize MarketplaceCardGrid::sizeHint() const {
  const int w = std::max(width(), 600);
  return {w, heightForWidth(w)};
}

QRect MarketplaceCardGrid::cardRect(std::size_t index) const {
  const Metrics m = metrics(width());
  const auto columns = static_cast<std::size_t>(m.columns);
  const double x = static_cast<double>(index % columns) * (m.cardWidth + ui::ModelGridColumns::spacing);
  const double y = static_cast<double>(index / columns) * (m.cardHeight + rowSpacing);
  return QRectF(x, y, m.cardWidth, m.cardHeight).toAlignedRect();
}

std::ptrdiff_t MarketplaceCardGrid::cardAt(const QPoint& point) const {
  for (std::size_t i = 0; i < models_.size(); ++i) {
    if (cardRect(i).contains(point)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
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
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t ticket =
        images_.load(model, token_, [this, alive, id = model.id, key](const QImage& image) {
          const auto living = alive.lock();
          if (!living || !*living) return;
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
  const Metrics m = metrics(width());
  const auto columns = static_cast<std::size_t>(m.columns);
  const double rowHeight = m.cardHeight + rowSpacing;
  const auto rowCount = (models_.size() + columns - 1) / columns;
  if (visible.isEmpty()) {
    // Nothing in sight holds no cover.
    holdCovers(1, 0);
    return;
  }
  const auto firstRow =
      std::min(rowCount - 1, static_cast<std::size_t>(std::max(0.0, std::floor(visible.top() / rowHeight))));
  const auto lastRow = std::min(
      rowCount - 1, static_cast<std::size_t>(std::max(0.0, std::floor(visible.bottom() / rowHeight))));
  const std::size_t heldFirst = (firstRow > 0 ? firstRow - 1 : 0) * columns;
  const std::size_t heldLast = std::min(models_.size(), (lastRow + 2) * columns) - 1;
  painting_ = true;
  holdCovers(heldFirst, heldLast);
  painting_ = false;

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (std::size_t row = firstRow; row <= lastRow; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t index = row * columns + column;
      if (index >= models_.size()) break;
      paintCard(painter, index);
    }
  }
}

void MarketplaceCardGrid::paintCard(QPainter& painter, std::size_t index) {
  const MarketplaceModel& model = models_[index];
  const bool dark = ui::isDarkPalette(palette());
  const ui::UiColors& colors = ui::uiColors(dark);
  const QRectF card = cardRect(index);

  QPainterPath outline;
  outline.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  painter.fillPath(outline, withAlpha(colors.text, 0.055));
  painter.setPen(QPen(withAlpha(colors.text, 0.09), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  if (hasFocus() && current_ == static_cast<std::ptrdiff_t>(index)) {
    QPainterPath ring;
    ring.addRoundedRect(card.adjusted(1.5, 1.5, -1.5, -1.5), 17, 17);
    painter.setPen(QPen(colors.accent, 3));
    painter.drawPath(ring);
  }

  const double side = std::max(card.width() - 2 * padding, 0.0);
  const QRectF square(card.left() + padding, card.top() + padding, side, side);
  const qreal ratio = devicePixelRatioF();
  const auto held = covers_.find(model.id);
  if (held != covers_.end() && !held->second.image.isNull()) {
    QPixmap& picture = held->second.square;
    if (picture.isNull() || picture.deviceIndependentSize().toSize() != square.size().toSize()) {
      picture = coverSquare(square.size(), &held->second.image, ratio);
    }
    painter.drawPixmap(square.topLeft(), picture);
  } else {
    if (placeholder_.isNull() ||
        placeholder_.deviceIndependentSize().toSize() != square.size().toSize()) {
      placeholder_ = coverSquare(square.size(), nullptr, ratio);
    }
    painter.drawPixmap(square.topLeft(), placeholder_);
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

  // The title: one line, shrinking to 72 % before it is cut at its end; outside text, drawn as
  // plain text.
  const double textLeft = card.left() + padding;
  const double textWidth = std::max(card.width() - 2 * padding, 0.0);
  double y = square.bottom() + 8;
  QFont title = sizedFont(font(), 11, QFont::DemiBold);
  const QString titleText = QString::fromStdString(model.title);
  const double natural = QFontMetricsF(title).horizontalAdvance(titleText);
  if (natural > textWidth && natural > 0) {
    title.setPointSizeF(title.pointSizeF() * std::max(0.72, textWidth / natural));
  }
  painter.setFont(title);
  painter.setPen(colors.text);
  painter.drawText(QRectF(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetricsF(title).elidedText(titleText, Qt::ElideRight, textWidth));
  y += titleHeight + 8;

  const NumberFormatter numbers = makeNumberFormatter(languageCode_);
  const double right = card.right() - padding;
  const QFont caption = sizedFont(font(), 9, QFont::Normal);
  painter.setFont(caption);
  const QFontMetricsF captionMetrics(caption);
  double x = textLeft;
  const double symbolSide = captionMetrics.height() * 0.85;
  const auto figure = [&](std::string_view symbol, std::int64_t value) {
    if (ui::paintSymbol(painter, QRectF(x, y + (figuresHeight - symbolSide) / 2, symbolSide, symbolSide),
                        symbol, colors.secondaryText)) {
      x += symbolSide + 3;
    }
    const QString number = QString::fromStdString(numbers.format(value));
    painter.setPen(colors.secondaryText);
    painter.drawText(QRectF(x, y, std::max(right - x, 0.0), figuresHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, number);
    x += captionMetrics.horizontalAdvance(number) + 8;
  };
  figure("cube.box", model.totalBlocks);
  figure("arrow.up.and.down", model.blockHeight);
  const QString source = ui::localized(sourceLabelKey(model.sourceKind), languageCode_);
  painter.setPen(colors.secondaryText);
  painter.drawText(QRectF(x, y, std::max(right - x, 0.0), figuresHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   captionMetrics.elidedText(source, Qt::ElideRight, std::max(right - x, 0.0)));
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
