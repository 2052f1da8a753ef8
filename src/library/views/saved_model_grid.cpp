#include "library/views/saved_model_grid.hpp"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "library/views/library_view_rules.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/ui_colors.hpp"

namespace tessaria {

namespace {

namespace cards = ui::ModelCards;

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
  return {cards::capsuleWidth(font, label, 7, LibraryViews::uploadStatusBadge(status).symbol),
          QFontMetricsF(font).height() + 8};
}

void SavedUploadStatusBadge::paint(QPainter& painter, const QPointF& topRight,
                                   SavedUploadStatus status, std::string_view languageCode,
                                   bool dark) {
  const LibraryViews::SymbolLabel badge = LibraryViews::uploadStatusBadge(status);
  const QSizeF size = badgeSize(status, languageCode);
  const QRectF rect(topRight.x() - size.width(), topRight.y(), size.width(), size.height());
  const ui::UiColors& colors = ui::uiColors(dark);
  cards::paintCapsule(painter, rect, badgeFont(), ui::localized(badge.labelKey, languageCode), badge.symbol,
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
  lifetime_.end();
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

int SavedModelGrid::columnCount() const { return cards::gridMetrics(width()).columns; }

int SavedModelGrid::heightForWidth(int width) const { return cards::gridHeight(records_.size(), width); }

QSize SavedModelGrid::sizeHint() const {
  const int w = std::max(width(), 600);
  return {w, heightForWidth(w)};
}

QRect SavedModelGrid::cardRect(std::size_t index) const { return cards::cardRect(index, width()); }

QRect SavedModelGrid::deleteButtonRect(std::size_t index) const {
  const QRect card = cardRect(index);
  return QRect(card.right() + 1 - 10 - static_cast<int>(deleteSide),
               card.bottom() + 1 - 10 - static_cast<int>(deleteSide), static_cast<int>(deleteSide),
               static_cast<int>(deleteSide));
}

std::ptrdiff_t SavedModelGrid::cardAt(const QPoint& point) const {
  return cards::cardAt(point, records_.size(), width());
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
    LifetimeToken alive = lifetime_.token();
    // A cached cover is handed over at once, a read comes back later through the UI thread.
    const std::uint64_t waiter = store_.load(request, [this, alive, id, request](CoverLoad load) {
      if (alive.ended()) return;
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
  const cards::VisibleBand band =
      cards::visibleBand(visibleRegion().boundingRect(), records_.size(), width());
  painting_ = true;
  holdCovers(band.heldFirst, band.heldLast);
  painting_ = false;

  band.paintCards(*this, records_.size(), [this](QPainter& painter, std::size_t index) { paintCard(painter, index); });
}

void SavedModelGrid::paintCard(QPainter& painter, std::size_t index) {
  const SavedModelRecord& record = records_[index];
  const bool dark = ui::isDarkPalette(palette());
  const ui::UiColors& colors = ui::uiColors(dark);
  const QRectF card = cardRect(index);
  cards::paintPanel(painter, card, colors, hasFocus() && current_ == static_cast<std::ptrdiff_t>(index));

  // The cover square, the cover fitted into it: drawn once per size into a picture of its own, so
  // that a repaint only copies it.
  const QRectF square = cards::coverRect(card);
  const auto cover = [&](const QImage* image) {
    return cards::coverSquare(square.size(), image, devicePixelRatioF(), cards::CoverFit::fit,
                              withAlpha(colors.text, 0.04), 14, dark);
  };
  const auto held = covers_.find(record.id);
  if (held != covers_.end() && !held->second.image.isNull()) {
    cards::drawCover(painter, square, held->second.square, [&] { return cover(&held->second.image); });
  } else {
    cards::drawCover(painter, square, placeholder_, [&] { return cover(nullptr); });
  }

  // The corner: the upload state of a published model, else its source.
  const QPointF corner(square.right() - 8, square.top() + 8);
  if (const auto status = LibraryViews::shownUploadStatus(record)) {
    SavedUploadStatusBadge::paint(painter, corner, *status, languageCode_, dark);
  } else {
    const LibraryViews::SymbolLabel chip = LibraryViews::sourceChip(record.source);
    const QFont font = badgeFont();
    const QString label = ui::localized(chip.labelKey, languageCode_);
    const double width = cards::capsuleWidth(font, label, 8, chip.symbol);
    const QRectF rect(corner.x() - width, corner.y(), width, QFontMetricsF(font).height() + 10);
    cards::paintCapsule(painter, rect, font, label, chip.symbol, QColor::fromRgbF(0, 0, 0, 0.65f),
                        Qt::white, 8);
  }

  // The title: one line, a little smaller before it is cut at its end.
  const double y = cards::paintTitle(painter, card, square.bottom() + 8, QString::fromStdString(record.title),
                                     scaledFont(font(), 11, QFont::DemiBold), colors.text,
                                     {.minimumScale = 0.82, .toFit = false});

  // The figures: blocks, height and the source's name (a little smaller before it is cut at its
  // end, as the title), clear of the delete button.
  const NumberFormatter numbers = makeNumberFormatter(languageCode_);
  cards::FigureRow figures(painter, scaledFont(font(), 9, QFont::Normal), card.left() + cards::padding, y,
                           card.right() - 10 - deleteSide - 6, colors.secondaryText);
  figures.figure("cube.box.fill", QString::fromStdString(numbers.format(record.totalBlocks)));
  figures.figure("arrow.up.and.down", QString::fromStdString(numbers.format(record.blockHeight)));
  figures.trailingText(ui::localized(sourceLabelKey(record.source), languageCode_), 0.85);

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
