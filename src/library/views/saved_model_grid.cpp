/*
 * Draws saved models as cards and an upload status capsule, which works both as a widget and as a
 * static painting routine that the cards share. The base view calls back with the range of cards
 * whose covers are wanted; holdCovers turns it into requests to the cover store. Answers land in
 * covers_, keyed by record id, and paintCard reads them from there, falling back to one shared
 * placeholder. Because answers can arrive inside the request or much later, each callback checks
 * the grid's lifetime and the current request before it stores anything.
 */
#include "library/views/saved_model_grid.hpp"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "library/views/library_view_rules.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

namespace cards = UI::ModelCards;

// Side of the round delete button in pixels; it sets both the button's rectangle and the room the
// figures leave free.
constexpr double deleteSide = 30;

QFont scaledFont(const QFont& base, double points, QFont::Weight weight) {
  QFont font = base;
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

// The cover as a Qt image over the store's pixels, which it keeps alive.
QImage coverImage(const std::shared_ptr<const Image>& image) {
  // A null result makes hasCover answer false and paintCard use the placeholder.
  if (!image || image->empty()) return {};
  // QImage does not copy a buffer passed to it, so a heap copy of the shared pointer holds the
  // pixels until the last QImage sharing them runs the cleanup function.
  auto* keep = new std::shared_ptr<const Image>(image);
  return QImage(
      image->pixels.data(), image->width, image->height, image->width * 4,
      QImage::Format_RGBA8888_Premultiplied,
      [](void* held) { delete static_cast<std::shared_ptr<const Image>*>(held); }, keep);
}

// Measuring and painting both take this font; with different ones the text would no longer match
// its capsule.
QFont badgeFont() { return scaledFont(QFont(), 8.5, QFont::DemiBold); }

}  // namespace

// --- The upload badge ---------------------------------------------------------------------------

SavedUploadStatusBadge::SavedUploadStatusBadge(QWidget* parent) : QWidget(parent) {
  // With a fixed policy the layout follows sizeHint alone, so a change of text has to be announced
  // with updateGeometry.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  hide();
}

// An empty status hides the badge. The language is kept because the label is looked up again for
// each measurement and paint.
void SavedUploadStatusBadge::setStatus(std::optional<SavedUploadStatus> status,
                                       std::string languageCode) {
  status_ = status;
  languageCode_ = std::move(languageCode);
  setVisible(status_.has_value());
  if (status_) {
    setAccessibleName(UI::localized(LibraryViews::uploadStatusBadge(*status_).labelKey, languageCode_));
  }
  // The label's width depends on status and language, so the layout has to ask sizeHint again;
  // update covers the case where the size stays the same.
  updateGeometry();
  update();
}

QSize SavedUploadStatusBadge::sizeHint() const {
  if (!status_) return {0, 0};
  // toSize rounds to the nearest pixel, so a width of 61.4 would become 61 and cut the capsule;
  // the extra pixel makes it 62.
  return badgeSize(*status_, languageCode_).toSize() + QSize(1, 1);
}

QSizeF SavedUploadStatusBadge::badgeSize(SavedUploadStatus status, std::string_view languageCode) {
  const QFont font = badgeFont();
  const QString label = UI::localized(LibraryViews::uploadStatusBadge(status).labelKey, languageCode);
  return {cards::capsuleWidth(font, label, 7, LibraryViews::uploadStatusBadge(status).symbol),
          QFontMetricsF(font).height() + 8};
}

// The capsule grows leftwards from its top right corner: with the corner at x 200 and a width of
// 60 it starts at 140. Render hints are left to the caller.
void SavedUploadStatusBadge::paint(QPainter& painter, const QPointF& topRight,
                                   SavedUploadStatus status, std::string_view languageCode,
                                   bool dark) {
  const LibraryViews::SymbolLabel badge = LibraryViews::uploadStatusBadge(status);
  const QSizeF size = badgeSize(status, languageCode);
  const QRectF rect(topRight.x() - size.width(), topRight.y(), size.width(), size.height());
  const UI::UiColors& colors = UI::uiColors(dark);
  // The padding of 7 has to equal the one in badgeSize, which measured this rectangle.
  cards::paintCapsule(painter, rect, badgeFont(), UI::localized(badge.labelKey, languageCode), badge.symbol,
               UI::withAlpha(colors.cardBackground, 0.92), colors.text, 7);
}

void SavedUploadStatusBadge::paintEvent(QPaintEvent*) {
  if (!status_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, QPointF(width(), 0), *status_, languageCode_, UI::isDarkPalette(palette()));
}

// --- The grid -----------------------------------------------------------------------------------

SavedModelGrid::SavedModelGrid(CoverStore& covers, Actions actions, QWidget* parent)
    : UI::ModelCardView(
          {.open = [this, open = actions.open](std::size_t index) {
             // The action may change the records: it gets a copy.
             const SavedModelRecord record = records()[index];
             if (open) open(record);
           },
           .remove = [this, remove = actions.remove](std::size_t index) {
             // A copy for the same reason as in open: removing may replace the list while the
             // action still reads the record.
             const SavedModelRecord record = records()[index];
             if (remove) remove(record);
           },
           .removeButton = [this](std::size_t index) { return deleteButtonRect(index); },
           .holdCovers = [this](std::size_t first, std::size_t last) { holdCovers(first, last); }},
          parent),
      store_(covers) {
  model_ = new UI::CardListModel<SavedModelRecord>(
      [this](const SavedModelRecord& record, int role) -> QVariant {
        // The language is read at each query, so setRecords can change it without building a new
        // model.
        switch (role) {
          case Qt::DisplayRole:
          case Qt::AccessibleTextRole: return QString::fromStdString(record.title);
          // What Delete does on this card, in the table's words.
          case Qt::AccessibleDescriptionRole:
            return QString::fromStdString(localizedString("myModels.deleteNamed", {record.title}, languageCode_));
          default: return {};
        }
      },
      this);
  setModel(model_);
}

SavedModelGrid::~SavedModelGrid() {
  // Ending the lifetime comes first, so that a callback arriving from here on returns before it
  // touches the grid.
  lifetime_.end();
  for (const auto& [id, held] : covers_) {
    if (!held.arrived) store_.cancel(held.request, held.waiter);
  }
}

// The language is set before the items because the model's texts are built from it. Covers are
// left alone here: holdCovers compares requests and keeps those that still match.
void SavedModelGrid::setRecords(std::vector<SavedModelRecord> records, std::string languageCode) {
  languageCode_ = std::move(languageCode);
  model_->setItems(std::move(records));
  setAccessibleName(UI::localized("myModels", languageCode_));
  itemsReplaced();
}

QRect SavedModelGrid::deleteButtonRect(std::size_t index) const {
  const QRect card = cardRect(index);
  // QRect::right() is one less than the true edge. For a card from 0 with width 200 it is 199, so
  // the button starts at 199 + 1 - 10 - 30 = 160 and leaves a margin of 10.
  return QRect(card.right() + 1 - 10 - static_cast<int>(deleteSide),
               card.bottom() + 1 - 10 - static_cast<int>(deleteSide), static_cast<int>(deleteSide),
               static_cast<int>(deleteSide));
}

// An entry alone is not enough: it may still be waiting, or its load may have brought no image.
bool SavedModelGrid::hasCover(const RecordID& id) const {
  const auto found = covers_.find(id);
  return found != covers_.end() && !found->second.image.isNull();
}

// Makes covers_ match the cards from first to last, both included. Matching entries move over, the
// rest are cancelled, and new loads start last.
void SavedModelGrid::holdCovers(std::size_t first, std::size_t last) {
  std::map<RecordID, HeldCover> kept;
  std::vector<RecordID> fresh;
  // The size check also handles an empty list and a range past the end: with last at 11 and 8
  // records the loop stops after index 7.
  for (std::size_t i = first; i <= last && i < records().size(); ++i) {
    const SavedModelRecord& record = records()[i];
    const CoverRequest request = store_.request(record);
    const auto found = covers_.find(record.id);
    if (found != covers_.end() && found->second.request == request) {
      // The whole entry moves, so a pending read keeps its waiter and a drawn square is not lost.
      // Erasing it from covers_ keeps it out of the cancelling loop below.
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
  // This has to precede the loads: a callback that runs inside load looks for its entry in
  // covers_.
  covers_ = std::move(kept);
  for (const RecordID& id : fresh) {
    const CoverRequest request = covers_.at(id).request;
    LifetimeToken alive = lifetime_.token();
    // A cached cover is handed over at once, a read comes back later through the UI thread.
    const std::uint64_t waiter = store_.load(request, [this, alive, id, request](CoverLoad load) {
      if (alive.ended()) return;
      const auto target = covers_.find(id);
      // Drops an answer whose card has left the range or has since been given another request.
      if (target == covers_.end() || target->second.request != request) return;
      // Set even when no image came, so the entry is not requested again while it stays held with
      // the same request.
      target->second.arrived = true;
      target->second.image = coverImage(load.image);
      coverArrived();
    });
    // Looked up afresh because the callback may already have run inside load. The waiter is needed
    // only for cancelling, so an arrived cover does without it.
    const auto held = covers_.find(id);
    if (held != covers_.end() && !held->second.arrived) held->second.waiter = waiter;
  }
}

// Later parts are painted over earlier ones: panel, cover, corner capsule, title, figures, button.
// The title returns the y at which the figures start.
void SavedModelGrid::paintCard(QPainter& painter, std::size_t index, bool current) {
  const SavedModelRecord& record = records()[index];
  const bool dark = UI::isDarkPalette(palette());
  const UI::UiColors& colors = UI::uiColors(dark);
  const QRectF card = cardRect(index);
  cards::paintPanel(painter, card, colors, current);

  // The cover square, the cover fitted into it: drawn once per size into a picture of its own, so
  // that a repaint only copies it.
  const QRectF square = cards::coverRect(card);
  const auto cover = [&](const QImage* image) {
    return cards::coverSquare(square.size(), image, devicePixelRatioF(), cards::CoverFit::fit,
                              UI::withAlpha(colors.text, 0.04), 14, dark);
  };
  const auto held = covers_.find(record.id);
  if (held != covers_.end() && !held->second.image.isNull()) {
    // The finished square is stored with its cover, while cards without one share placeholder_.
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
    const QString label = UI::localized(chip.labelKey, languageCode_);
    // The padding of 8 has to be the same here and in paintCapsule below.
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
  // The right bound keeps 6 pixels clear of the button: on a card from 0 with width 200 the
  // figures end at 154 and the button starts at 160.
  cards::FigureRow figures(painter, scaledFont(font(), 9, QFont::Normal), card.left() + cards::padding, y,
                           card.right() - 10 - deleteSide - 6, colors.secondaryText);
  figures.figure("cube.box.fill", QString::fromStdString(numbers.format(record.totalBlocks)));
  figures.figure("arrow.up.and.down", QString::fromStdString(numbers.format(record.blockHeight)));
  figures.trailingText(UI::localized(sourceLabelKey(record.source), languageCode_), 0.85);

  // The delete button in the bottom-right corner.
  const QRectF button = deleteButtonRect(index);
  painter.setPen(Qt::NoPen);
  painter.setBrush(UI::withAlpha(colors.cardBackground, 0.9));
  painter.drawEllipse(button);
  // An inset of 8 on each side leaves a symbol of 14 pixels in the 30 pixel circle.
  UI::paintSymbol(painter, button.adjusted(8, 8, -8, -8), "trash.fill", colors.danger);
}

void SavedModelGrid::changeEvent(QEvent* event) {
  UI::ModelCardView::changeEvent(event);
  // The squares are drawn in the scheme's colours.
  if (event->type() == QEvent::PaletteChange) {
    // Only the composed squares are dropped; the cover images stay, so a change of palette needs
    // no new loads.
    placeholder_ = QPixmap();
    for (auto& [id, held] : covers_) held.square = QPixmap();
  }
}

}  // namespace Tessaria
