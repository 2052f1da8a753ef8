#include "library/views/saved_model_grid.hpp"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "library/views/library_view_rules.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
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
constexpr double deleteSide = 30;

QFont scaledFont(const QFont& base, double points, QFont::Weight weight) {
  QFont font = base;
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The cover as a Qt image over the store's pixels, which it keeps alive.
QImage coverImage(const std::shared_ptr<const Image>& image) {
  if (!image || image->empty()) return {};
  auto* keep = new std::shared_ptr<const Image>(image);
  return QImage(
      image->pixels.data(), image->width, image->height, image->width * 4,
      QImage::Format_RGBA8888_Premultiplied,
      [](void* held) { delete static_cast<std::shared_ptr<const Image>*>(held); }, keep);
}

// The placeholder of a card without a cover: a pale gradient with a transparent cube.
void paintPlaceholder(QPainter& painter, const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, QColor::fromRgbF(0.95f, 0.96f, 0.98f));
  gradient.setColorAt(1, QColor::fromRgbF(0.9f, 0.92f, 0.95f));
  painter.fillRect(rect, gradient);
  const QRectF symbol(rect.center() - QPointF(17, 17), QSizeF(34, 34));
  ui::paintSymbol(painter, symbol, "cube.transparent", QColor::fromRgbF(0, 0, 0, 0.45f));
}

bool drawsSymbol(std::string_view name) {
  const auto names = ui::symbolNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The width of a capsule of a symbol (when the icon set has it) and a text.
double capsuleWidth(const QFont& font, const QString& label, double horizontal,
                    std::string_view symbol) {
  const QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(label) + 2 * horizontal +
         (drawsSymbol(symbol) ? metrics.height() * 0.9 + 4 : 0);
}

void paintCapsule(QPainter& painter, const QRectF& rect, const QFont& font, const QString& label,
                  std::string_view symbol, const QColor& background, const QColor& foreground,
                  double horizontal) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(background);
  painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  const QFontMetricsF metrics(font);
  double x = rect.left() + horizontal;
  const double side = metrics.height() * 0.9;
  if (ui::paintSymbol(painter, QRectF(x, rect.center().y() - side / 2, side, side), symbol,
                      foreground)) {
    x += side + 4;
  }
  painter.setFont(font);
  painter.setPen(foreground);
  painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
}

QFont badgeFont() { return scaledFont(QFont(), 8.5, QFont::DemiBold); }

}  // namespace

// --- The upload badge ---------------------------------------------------------------------------

SavedUploadStatusBadge::SavedUploadStatusBadge(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  hide();
}

void SavedUploadStatusBadge::setStatus(std::optional<SavedUploadStatus> status,
                                       std::string languageCode) {
  status_ = status;
  languageCode_ = std::move(languageCode);
  setVisible(status_.has_value());
  if (status_) {
    setAccessibleName(ui::localized(LibraryViews::uploadStatusBadge(*status_).labelKey, languageCode_));
  }
  updateGeometry();
  update();
}

QSize SavedUploadStatusBadge::sizeHint() const {
  if (!status_) return {0, 0};
  return badgeSize(*status_, languageCode_).toSize() + QSize(1, 1);
}

QSizeF SavedUploadStatusBadge::badgeSize(SavedUploadStatus status, std::string_view languageCode) {
  const QFont font = badgeFont();
  const QString label = ui::localized(LibraryViews::uploadStatusBadge(status).labelKey, languageCode);
  return {capsuleWidth(font, label, 7, LibraryViews::uploadStatusBadge(status).symbol),
          QFontMetricsF(font).height() + 8};
}

void SavedUploadStatusBadge::paint(QPainter& painter, const QPointF& topRight,
                                   SavedUploadStatus status, std::string_view languageCode,
                                   bool dark) {
  const LibraryViews::SymbolLabel badge = LibraryViews::uploadStatusBadge(status);
  const QSizeF size = badgeSize(status, languageCode);
  const QRectF rect(topRight.x() - size.width(), topRight.y(), size.width(), size.height());
  const ui::UiColors& colors = ui::uiColors(dark);
  paintCapsule(painter, rect, badgeFont(), ui::localized(badge.labelKey, languageCode), badge.symbol,
               withAlpha(colors.cardBackground, 0.92), colors.text, 7);
}

void SavedUploadStatusBadge::paintEvent(QPaintEvent*) {
  if (!status_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, QPointF(width(), 0), *status_, languageCode_, ui::isDarkPalette(palette()));
}

// --- The grid -----------------------------------------------------------------------------------

SavedModelGrid::SavedModelGrid(CoverStore& covers, Actions actions, QWidget* parent)
    : QWidget(parent), store_(covers), actions_(std::move(actions)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

SavedModelGrid::~SavedModelGrid() {
  *alive_ = false;
  for (const auto& [id, held] : covers_) {
    if (!held.arrived) store_.cancel(held.request, held.waiter);
  }
}

void SavedModelGrid::setRecords(std::vector<SavedModelRecord> records, std::string languageCode) {
  records_ = std::move(records);
  languageCode_ = std::move(languageCode);
  pressed_ = -1;
  current_ = records_.empty() || !hasFocus() ? -1 : 0;
  announceCurrent();
  updateGeometry();
  update();
}

std::optional<std::size_t> SavedModelGrid::currentCard() const {
  if (current_ < 0 || static_cast<std::size_t>(current_) >= records_.size()) return std::nullopt;
  return static_cast<std::size_t>(current_);
}

void SavedModelGrid::setCurrentCard(std::size_t index) {
  if (index >= records_.size()) return;
  current_ = static_cast<std::ptrdiff_t>(index);
  announceCurrent();
  update();
}

void SavedModelGrid::announceCurrent() {
  const std::optional<std::size_t> current = currentCard();
  if (!current) {
    setAccessibleName(ui::localized("myModels", languageCode_));
    setAccessibleDescription({});
    return;
  }
  const SavedModelRecord& record = records_[*current];
  const QString title = QString::fromStdString(record.title);
  setAccessibleName(title + ", " + ui::localized("accessibility.selected", languageCode_));
  // What Delete does on this card, in the table's words.
  setAccessibleDescription(
      QString::fromStdString(localizedString("myModels.deleteNamed", {record.title}, languageCode_)));
  for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
       ancestor = ancestor->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(ancestor)) {
      const QRect card = cardRect(*current);
      const QPoint centre = mapTo(scroll->widget(), card.center());
      scroll->ensureVisible(centre.x(), centre.y(), card.width() / 2, card.height() / 2);
      break;
    }
  }
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void SavedModelGrid::keyPressEvent(QKeyEvent* event) {
  if (records_.empty()) {
    QWidget::keyPressEvent(event);
    return;
  }
  const auto count = static_cast<std::ptrdiff_t>(records_.size());
  const std::ptrdiff_t columns = columnCount();
  const std::ptrdiff_t at = std::max<std::ptrdiff_t>(current_, 0);
  std::optional<std::ptrdiff_t> next;
  switch (event->key()) {
    case Qt::Key_Left:
      next = at - 1;
      break;
    case Qt::Key_Right:
      next = at + 1;
      break;
    case Qt::Key_Up:
      next = at - columns;
      break;
    case Qt::Key_Down:
      next = at + columns;
      break;
    case Qt::Key_Home:
      next = 0;
      break;
    case Qt::Key_End:
      next = count - 1;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current_ >= 0 && actions_.open) actions_.open(records_[static_cast<std::size_t>(at)]);
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (current_ >= 0 && actions_.remove) actions_.remove(records_[static_cast<std::size_t>(at)]);
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // A move past the first or last card stays on it; the first key press only shows the card.
  if (current_ < 0) next = 0;
  setCurrentCard(static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(*next, 0, count - 1)));
}

void SavedModelGrid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (current_ < 0 && !records_.empty()) current_ = 0;
  announceCurrent();
  update();
}

void SavedModelGrid::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

SavedModelGrid::Metrics SavedModelGrid::metrics(int width) const {
  const ui::ModelGridColumns columns = ui::modelGridColumns(width);
  Metrics m;
  m.columns = std::max(columns.count, 1);
  m.cardWidth =
      std::max((width - ui::ModelGridColumns::spacing * (m.columns - 1)) / m.columns, 0.0);
  // The cover is a square as wide as the card's inside.
  const double cover = std::max(m.cardWidth - 2 * padding, 0.0);
  m.cardHeight = std::max(padding + cover + 8 + titleHeight + 8 + figuresHeight + padding,
                          minimumCardHeight);
  return m;
}

int SavedModelGrid::columnCount() const { return metrics(width()).columns; }

int SavedModelGrid::heightForWidth(int width) const {
  if (records_.empty()) return 0;
  const Metrics m = metrics(width);
  const auto rows = static_cast<double>((records_.size() + static_cast<std::size_t>(m.columns) - 1) /
                                        static_cast<std::size_t>(m.columns));
  return static_cast<int>(std::ceil(rows * m.cardHeight + (rows - 1) * rowSpacing));
}

QSize SavedModelGrid::sizeHint() const {
  const int w = std::max(width(), 600);
  return {w, heightForWidth(w)};
}

QRect SavedModelGrid::cardRect(std::size_t index) const {
  const Metrics m = metrics(width());
  const auto columns = static_cast<std::size_t>(m.columns);
  const double x = static_cast<double>(index % columns) * (m.cardWidth + ui::ModelGridColumns::spacing);
  const double y = static_cast<double>(index / columns) * (m.cardHeight + rowSpacing);
  return QRectF(x, y, m.cardWidth, m.cardHeight).toAlignedRect();
}

QRect SavedModelGrid::deleteButtonRect(std::size_t index) const {
  const QRect card = cardRect(index);
  return QRect(card.right() + 1 - 10 - static_cast<int>(deleteSide),
               card.bottom() + 1 - 10 - static_cast<int>(deleteSide), static_cast<int>(deleteSide),
               static_cast<int>(deleteSide));
}

std::ptrdiff_t SavedModelGrid::cardAt(const QPoint& point) const {
  if (records_.empty() || point.x() < 0 || point.y() < 0) return -1;
  const Metrics m = metrics(width());
  const auto column = static_cast<std::size_t>(point.x() / (m.cardWidth + ui::ModelGridColumns::spacing));
  const auto row = static_cast<std::size_t>(point.y() / (m.cardHeight + rowSpacing));
  if (column >= static_cast<std::size_t>(m.columns)) return -1;
  const std::size_t index = row * static_cast<std::size_t>(m.columns) + column;
  if (index >= records_.size() || !cardRect(index).contains(point)) return -1;
  return static_cast<std::ptrdiff_t>(index);
}

bool SavedModelGrid::hasCover(const RecordID& id) const {
  const auto found = covers_.find(id);
  return found != covers_.end() && !found->second.image.isNull();
}

void SavedModelGrid::holdCovers(std::size_t first, std::size_t last) {
  std::map<RecordID, HeldCover> kept;
  std::vector<RecordID> fresh;
  for (std::size_t i = first; i <= last && i < records_.size(); ++i) {
    const SavedModelRecord& record = records_[i];
    const CoverRequest request = store_.request(record);
    const auto found = covers_.find(record.id);
    if (found != covers_.end() && found->second.request == request) {
      kept.emplace(record.id, std::move(found->second));
      covers_.erase(found);
      continue;
    }
    // A new request (another file, a rewritten cover, another account) starts afresh.
    kept[record.id].request = request;
    fresh.push_back(record.id);
  }
  for (const auto& [id, held] : covers_) {
    if (!held.arrived) store_.cancel(held.request, held.waiter);
  }
  covers_ = std::move(kept);
  for (const RecordID& id : fresh) {
    const CoverRequest request = covers_.at(id).request;
    std::weak_ptr<bool> alive = alive_;
    // A cached cover is handed over at once, a read comes back later through the UI thread.
    const std::uint64_t waiter = store_.load(request, [this, alive, id, request](CoverLoad load) {
      const auto living = alive.lock();
      if (!living || !*living) return;
      const auto target = covers_.find(id);
      if (target == covers_.end() || target->second.request != request) return;
      target->second.arrived = true;
      target->second.image = coverImage(load.image);
      if (!painting_) update();
    });
    const auto held = covers_.find(id);
    if (held != covers_.end() && !held->second.arrived) held->second.waiter = waiter;
  }
}

void SavedModelGrid::paintEvent(QPaintEvent*) {
  if (records_.empty()) return;
  const QRect visible = visibleRegion().boundingRect();
  const Metrics m = metrics(width());
  const auto columns = static_cast<std::size_t>(m.columns);
  const double rowHeight = m.cardHeight + rowSpacing;
  const auto rowCount = (records_.size() + columns - 1) / columns;
  const auto firstRow = static_cast<std::size_t>(std::max(0.0, std::floor(visible.top() / rowHeight)));
  const auto lastRow = std::min(rowCount - 1, static_cast<std::size_t>(std::max(
                                                  0.0, std::floor(visible.bottom() / rowHeight))));
  // One row around the visible ones is asked for ahead of the scroll.
  const std::size_t heldFirst = (firstRow > 0 ? firstRow - 1 : 0) * columns;
  const std::size_t heldLast = std::min(records_.size(), (lastRow + 2) * columns) - 1;
  painting_ = true;
  holdCovers(heldFirst, heldLast);
  painting_ = false;

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (std::size_t row = firstRow; row <= lastRow; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t index = row * columns + column;
      if (index >= records_.size()) break;
      paintCard(painter, index);
    }
  }
}

QPixmap SavedModelGrid::coverSquare(const QSizeF& size, const QImage* image,
                                    const ui::UiColors& colors) const {
  const qreal ratio = devicePixelRatioF();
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
  painter.fillRect(square, withAlpha(colors.text, 0.04));
  if (image) {
    const QSizeF fitted = QSizeF(image->size()).scaled(size, Qt::KeepAspectRatio);
    const QRectF target(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.drawImage(target, *image);
  } else {
    paintPlaceholder(painter, square);
  }
  return picture;
}

void SavedModelGrid::paintCard(QPainter& painter, std::size_t index) {
  const SavedModelRecord& record = records_[index];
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
    // The keyboard's card: a ring in the accent colour.
    QPainterPath ring;
    ring.addRoundedRect(card.adjusted(1.5, 1.5, -1.5, -1.5), 17, 17);
    painter.setPen(QPen(colors.accent, 3));
    painter.drawPath(ring);
  }

  // The cover square, the cover fitted into it: drawn once per size into a picture of its own, so
  // that a repaint only copies it.
  const double side = std::max(card.width() - 2 * padding, 0.0);
  const QRectF square(card.left() + padding, card.top() + padding, side, side);
  const auto held = covers_.find(record.id);
  if (held != covers_.end() && !held->second.image.isNull()) {
    QPixmap& picture = held->second.square;
    if (picture.isNull() || picture.deviceIndependentSize().toSize() != square.size().toSize()) {
      picture = coverSquare(square.size(), &held->second.image, colors);
    }
    painter.drawPixmap(square.topLeft(), picture);
  } else {
    if (placeholder_.isNull() ||
        placeholder_.deviceIndependentSize().toSize() != square.size().toSize()) {
      placeholder_ = coverSquare(square.size(), nullptr, colors);
    }
    painter.drawPixmap(square.topLeft(), placeholder_);
  }

  // The corner: the upload state of a published model, else its source.
  const QPointF corner(square.right() - 8, square.top() + 8);
  if (const auto status = LibraryViews::shownUploadStatus(record)) {
    SavedUploadStatusBadge::paint(painter, corner, *status, languageCode_, dark);
  } else {
    const LibraryViews::SymbolLabel chip = LibraryViews::sourceChip(record.source);
    const QFont font = badgeFont();
    const QString label = ui::localized(chip.labelKey, languageCode_);
    const double width = capsuleWidth(font, label, 8, chip.symbol);
    const QRectF rect(corner.x() - width, corner.y(), width, QFontMetricsF(font).height() + 10);
    paintCapsule(painter, rect, font, label, chip.symbol, QColor::fromRgbF(0, 0, 0, 0.65f),
                 Qt::white, 8);
  }

  // The title: one line, a little smaller before it is cut at its end.
  const double textLeft = card.left() + padding;
  const double textWidth = std::max(card.width() - 2 * padding, 0.0);
  double y = square.bottom() + 8;
  QFont title = scaledFont(font(), 11, QFont::DemiBold);
  const QString titleText = QString::fromStdString(record.title);
  if (QFontMetricsF(title).horizontalAdvance(titleText) > textWidth) {
    title.setPointSizeF(title.pointSizeF() * 0.82);
  }
  painter.setFont(title);
  painter.setPen(colors.text);
  painter.drawText(QRectF(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetricsF(title).elidedText(titleText, Qt::ElideRight, textWidth));
  y += titleHeight + 8;

  // The figures: blocks, height and the source's name, clear of the delete button.
  const NumberFormatter numbers = makeNumberFormatter(languageCode_);
  const double figuresRight = card.right() - 10 - deleteSide - 6;
  QFont caption = scaledFont(font(), 9, QFont::Normal);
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
    painter.drawText(QRectF(x, y, std::max(figuresRight - x, 0.0), figuresHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, number);
    x += captionMetrics.horizontalAdvance(number) + 8;
  };
  figure("cube.box.fill", record.totalBlocks);
  figure("arrow.up.and.down", record.blockHeight);
  painter.setPen(colors.secondaryText);
  // The source's name: a little smaller before it is cut at its end, as the title.
  const double sourceWidth = std::max(figuresRight - x, 0.0);
  const QString sourceText = ui::localized(sourceLabelKey(record.source), languageCode_);
  if (captionMetrics.horizontalAdvance(sourceText) > sourceWidth) {
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    painter.setFont(caption);
  }
  painter.drawText(QRectF(x, y, sourceWidth, figuresHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(caption).elidedText(sourceText, Qt::ElideRight, sourceWidth));

  // The delete button in the bottom-right corner.
  const QRectF button = deleteButtonRect(index);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(colors.cardBackground, 0.9));
  painter.drawEllipse(button);
  ui::paintSymbol(painter, button.adjusted(8, 8, -8, -8), "trash.fill", colors.danger);
}

void SavedModelGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  pressed_ = cardAt(point);
  pressedDelete_ = pressed_ >= 0 &&
                   deleteButtonRect(static_cast<std::size_t>(pressed_)).contains(point);
}

void SavedModelGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressed_ < 0) return;
  const QPoint point = event->position().toPoint();
  const std::ptrdiff_t index = pressed_;
  const bool onDelete = pressedDelete_;
  pressed_ = -1;
  if (cardAt(point) != index) return;
  const auto position = static_cast<std::size_t>(index);
  const bool releasedOnDelete = deleteButtonRect(position).contains(point);
  // The actions may change the records: they get a copy.
  const SavedModelRecord record = records_[position];
  if (onDelete && releasedOnDelete) {
    if (actions_.remove) actions_.remove(record);
  } else if (!onDelete && !releasedOnDelete) {
    if (actions_.open) actions_.open(record);
  }
}

void SavedModelGrid::mouseMoveEvent(QMouseEvent* event) {
  setCursor(cardAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SavedModelGrid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The squares are drawn in the scheme's colours.
  if (event->type() == QEvent::PaletteChange) {
    placeholder_ = QPixmap();
    for (auto& [id, held] : covers_) held.square = QPixmap();
  }
}

void SavedModelGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

}  // namespace tessaria
