/*
 * Shows the saved models as a grid and puts an opened model's detail on the same stacked widget,
 * in place of the grid page. Library notifications, search edits and filter changes end in
 * refresh(), which derives the visible page, chips, empty states and cards from the library,
 * sourceFilter_ and the search text. detail_ decides who owns the screen: while it is set,
 * refresh() leaves the current page alone, and closeDetail() clears it before refreshing. Deletion
 * runs from requestDeletion() through an answer callback to deleteModel(), with isDeleting_
 * admitting one at a time. Callbacks that may arrive late carry a lifetime token and check it
 * before touching the view.
 */
#include "library/views/my_models_view.hpp"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/unicode_text.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/library_view_parts.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "library/views/saved_model_grid.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/cancellation.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

using LibraryViews::SourceFilter;

// Starts from the label's own font, so only size and weight change and the family stays the
// platform's.
QLabel* textLabel(const QString& text, double points, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(points);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

// The confirmation the screen asks before a deletion, as a window-modal message box.
void askBeforeDeleting(QWidget* parent, const SavedModelRecord& record,
                       const std::string& languageCode, std::function<void(bool)> answer) {
  auto* box = new QMessageBox(parent);
  // The box lives on after this function returns, so it deletes itself once closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setText(QString::fromStdString(
      localizedString("myModels.deleteNamedPrompt", {record.title}, languageCode)));
  box->setInformativeText(UI::localized("myModels.deleteMessage", languageCode));
  QPushButton* remove = box->addButton(UI::localized("delete", languageCode), QMessageBox::DestructiveRole);
  // As the only button with the reject role, Cancel is also what Escape triggers.
  box->addButton(UI::localized("cancel", languageCode), QMessageBox::RejectRole);
  // finished comes however the box is closed, so the answer is given on dismissal too; anything
  // but a click on the delete button counts as no.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, remove, answer = std::move(answer)](int) {
                     answer(box->clickedButton() == remove);
                   });
  // open() returns at once, so the answer arrives later from the event loop.
  box->open();
}

}  // namespace

// languageCode_ reads from services_, not from the moved-from parameter. This relies on services_
// being declared before languageCode_ in the class.
MyModelsView::MyModelsView(MyModelsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)),
      languageCode_(services_.detail.languageCode) {
  setObjectName("MyModelsPage");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  loadingPage_ = new QWidget(stack_);
  auto* loadingLayout = new QVBoxLayout(loadingPage_);
  loadingLayout->addStretch(1);
  loadingLayout->addWidget(new UI::LoadingIndicator(std::nullopt, 28, loadingPage_), 0,
                           Qt::AlignCenter);
  loadingLayout->addStretch(1);
  stack_->addWidget(loadingPage_);
  stack_->addWidget(buildGridPage());
  deleting_ = new UI::LoadingOverlay(stack_);

  SavedModelLibrary& library = *services_.detail.library;
  LifetimeToken alive = lifetime_.token();
  // The token is held by the token returned here and removed in the destructor. refresh() comes
  // first, so the grid is current before a pending request may cover it with a detail.
  observation_ = library.changes().observe([this, alive] {
    if (alive.ended()) return;
    refresh();
    // A request for a model the library did not hold yet (still reading its index, or still
    // writing the record, as after an upload) is honoured once the library has it.
    openRequestedModel();
  });
  if (services_.requestChanges) {
    // A notification that finds no requested id is ignored, which includes one sent because the
    // request was just cleared.
    requestObservation_ = services_.requestChanges->observe([this, alive] {
      if (!alive.ended() && services_.requestedModelID && services_.requestedModelID()) {
        openRequestedModel();
      }
    });
  }
  // Both calls need the pages built above. They pick up a library already filled and a request
  // already made, since neither would be notified again.
  refresh();
  openRequestedModel();
}

// Ending the lifetime first turns callbacks still in flight, such as a deletion's completion, into
// no-ops. The library and requestChanges are used here, so both must outlive the view.
MyModelsView::~MyModelsView() {
  lifetime_.end();
  services_.detail.library->changes().remove(observation_);
  if (services_.requestChanges) services_.requestChanges->remove(requestObservation_);
}

QWidget* MyModelsView::buildGridPage() {
  gridPage_ = new UI::PageScrollArea(stack_);
  gridPage_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(gridPage_);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 64, 16, 18);
  column->setSpacing(12);

  column->addWidget(textLabel(UI::localized("myModels", languageCode_), 26, QFont::Bold, content));
  column->addWidget(buildFilterPanel());
  column->addWidget(buildSearchRow());
  column->addSpacing(2);

  chips_ = new QWidget(content);
  auto* chipRow = new QHBoxLayout(chips_);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  const QColor accent = UI::uiColors(UI::isDarkPalette(palette())).accent;
  const auto makeChip = [&](std::string_view symbol) {
    auto* chip = new QPushButton(chips_);
    chip->setFlat(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setIcon(UI::symbolIcon(symbol, accent, 14));
    chip->setLayoutDirection(Qt::LeftToRight);
    // The background is the accent colour at alpha 31 of 255, a tint of about 12 %.
    chip->setStyleSheet(QString("QPushButton { border-radius: 13px; padding: 5px 10px; color: %1;"
                                " background: rgba(%2, %3, %4, 31); font-weight: 500; }")
                            .arg(accent.name())
                            .arg(accent.red())
                            .arg(accent.green())
                            .arg(accent.blue()));
    chipRow->addWidget(chip);
    return chip;
  };
  filterChip_ = makeChip("xmark");
  searchChip_ = makeChip("magnifyingglass");
  chipRow->addStretch(1);
  connect(filterChip_, &QPushButton::clicked, this, [this] { setSourceFilter(SourceFilter::all); });
  // Clearing the field emits textChanged, which refreshes; no explicit refresh() is needed.
  connect(searchChip_, &QPushButton::clicked, this, [this] { search_->clear(); });
  column->addWidget(chips_);

  noModels_ = new UI::MyModelsEmptyState(
      UI::MyModelsEmptyKind::noModels,
      [this] {
        if (services_.startConversion) services_.startConversion();
      },
      content);
  noMatches_ =
      new UI::MyModelsEmptyState(UI::MyModelsEmptyKind::noMatches, [this] { resetFilters(); }, content);
  column->addWidget(noModels_);
  column->addWidget(noMatches_);

  // A card's remove action goes to requestDeletion(), not deleteModel(), so the grid cannot skip
  // the confirmation.
  grid_ = new SavedModelGrid(
      services_.detail.library->covers(),
      {.open = [this](const SavedModelRecord& record) { openModel(record); },
       .remove = [this](const SavedModelRecord& record) { requestDeletion(record); }},
      content);
  column->addWidget(grid_);
  column->addStretch(1);
  gridPage_->setWidget(content);
  return gridPage_;
}

QWidget* MyModelsView::buildFilterPanel() {
  auto* panel = new LibraryViews::RoundedPanel(16);
  filterPanel_ = panel;
  // The panel's width changes with the page, and its resize events are what make
  // arrangeFilterPanel() decide again.
  panel->installEventFilter(this);
  filterColumn_ = new QVBoxLayout(panel);
  filterColumn_->setContentsMargins(14, 14, 14, 14);
  filterColumn_->setSpacing(12);
  auto* row = new QHBoxLayout;
  filterRow_ = row;
  filterColumn_->addLayout(row);
  row->setSpacing(12);
  filterTitle_ = textLabel(UI::localized("filters", languageCode_), 12, QFont::Bold, panel);
  row->addWidget(filterTitle_);
  auto* segments = new QWidget(panel);
  segmentControl_ = segments;
  // The page may get narrower than the segments: the panel then stacks them below its heading.
  segments->setMinimumWidth(1);
  segments->setMaximumWidth(720);
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  auto* group = new QButtonGroup(segments);
  // Exclusive checking keeps one segment chosen; setSourceFilter() relies on it when it moves the
  // check.
  group->setExclusive(true);
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  // One control of joined segments: the chosen one filled with the accent colour.
  segments->setStyleSheet(
      QString("QPushButton { border: 1px solid %1; border-radius: 0; padding: 4px 10px;"
              " background: transparent; }"
              " QPushButton:checked { background: %2; color: white; border-color: %2; }")
          .arg(colors.cardBorder.name(QColor::HexArgb), colors.accent.name()));
  for (const LibraryViews::SourceFilterInfo& info : LibraryViews::sourceFilters()) {
    auto* segment = new QPushButton(UI::localized(info.labelKey, languageCode_), segments);
    segment->setCheckable(true);
    segment->setMinimumHeight(30);
    segment->setChecked(info.filter == sourceFilter_);
    group->addButton(segment);
    segmentRow->addWidget(segment);
    // The order must match sourceFilters(), because setSourceFilter() pairs the two by index.
    segments_.push_back(segment);
    connect(segment, &QPushButton::clicked, this,
            [this, filter = info.filter] { setSourceFilter(filter); });
  }
  row->addWidget(segments);
  resetFilter_ = new QPushButton(UI::localized("filters.reset", languageCode_), panel);
  resetFilter_->setFlat(true);
  resetFilter_->setCursor(Qt::PointingHandCursor);
  // Resets the source only and keeps the search text, unlike resetFilters(), which clears both.
  connect(resetFilter_, &QPushButton::clicked, this, [this] { setSourceFilter(SourceFilter::all); });
  row->addWidget(resetFilter_);
  row->addStretch(1);
  return panel;
}

QWidget* MyModelsView::buildSearchRow() {
  auto* panel = new LibraryViews::RoundedPanel(12);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(14, 11, 14, 11);
  row->setSpacing(10);
  const QColor secondary = UI::uiColors(UI::isDarkPalette(palette())).secondaryText;
  auto* glass = new QLabel(panel);
  glass->setPixmap(UI::symbolIcon("magnifyingglass", secondary, 16).pixmap(16, 16));
  row->addWidget(glass);
  search_ = new QLineEdit(panel);
  search_->setFrame(false);
  search_->setPlaceholderText(UI::localized("myModels.searchPrompt", languageCode_));
  search_->setStyleSheet("QLineEdit { background: transparent; }");
  row->addWidget(search_, 1);
  clearSearch_ = new QPushButton(panel);
  clearSearch_->setFlat(true);
  clearSearch_->setIcon(UI::symbolIcon("xmark.circle.fill", secondary, 16));
  clearSearch_->setCursor(Qt::PointingHandCursor);
  row->addWidget(clearSearch_);
  connect(clearSearch_, &QPushButton::clicked, search_, &QLineEdit::clear);
  // textChanged also fires for changes made in code, so the clear button and the search chip
  // refresh through this one connection.
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
  return panel;
}

bool MyModelsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filterPanel_ && event->type() == QEvent::Resize) arrangeFilterPanel();
  return QWidget::eventFilter(watched, event);
}

void MyModelsView::arrangeFilterPanel() {
  // 28 is the panel's left and right margin of 14 each, and 12 the row's spacing. With a title of
  // 50, segments of 500 and a reset button of 80, the row needs 590 while the button is hidden and
  // 682 once it shows, so a panel 600 wide stacks as soon as a source is chosen. Size hints are
  // used because the segments may be squeezed below their natural width.
  const int needed = 28 + filterTitle_->sizeHint().width() + 12 +
                     segmentControl_->sizeHint().width() +
                     (resetFilter_->isHidden() ? 0 : 12 + resetFilter_->sizeHint().width());
  const bool inRow = filterRow_->indexOf(segmentControl_) >= 0;
  const bool fits = needed <= filterPanel_->width();
  // Nothing moves when the arrangement already fits. The needed width does not depend on the
  // current arrangement, so a resize caused by moving the segments cannot flip them back and
  // forth.
  if (fits == inRow) return;
  if (fits) {
    filterColumn_->removeWidget(segmentControl_);
    // Index 1 lies between the title at 0 and the reset button.
    filterRow_->insertWidget(1, segmentControl_);
  } else {
    filterRow_->removeWidget(segmentControl_);
    filterColumn_->addWidget(segmentControl_);
  }
}

bool MyModelsView::filterPanelIsStacked() const {
  return filterColumn_->indexOf(segmentControl_) >= 0;
}

void MyModelsView::setSourceFilter(SourceFilter filter) {
  sourceFilter_ = filter;
  // In an exclusive group, unchecking the checked button has no effect; checking the matching one
  // releases the old one. setChecked() does not emit clicked, so this does not call itself again.
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    segments_[i]->setChecked(LibraryViews::sourceFilters()[i].filter == filter);
  }
  refresh();
}

void MyModelsView::resetFilters() {
  sourceFilter_ = SourceFilter::all;
  // With the field's signals blocked, clearing it causes no refresh of its own; the one in
  // setSourceFilter() sees both values reset.
  const QSignalBlocker quiet(search_);
  search_->clear();
  setSourceFilter(SourceFilter::all);
}

bool MyModelsView::showsEmptyState() const {
  // isHidden() reads the explicit flag, so the answer holds even while a detail covers the grid
  // page or the window is not shown.
  return !noModels_->isHidden() || !noMatches_->isHidden();
}

void MyModelsView::refresh() {
  const SavedModelLibrary& library = *services_.detail.library;
  const std::string searchText = search_->text().toStdString();
  const auto& records = library.downloads();

  if (!detail_) {
    // The loading page appears only while there is nothing to show yet; records already present
    // are shown even as loading goes on.
    stack_->setCurrentWidget(library.isLoading() && records.empty() ? loadingPage_ : gridPage_);
  }
  // Must precede arrangeFilterPanel(), which counts the reset button's width only when it is not
  // hidden.
  resetFilter_->setVisible(sourceFilter_ != SourceFilter::all);
  arrangeFilterPanel();
  clearSearch_->setVisible(!searchText.empty());

  // "  TOWER " gives a chip reading "TOWER". Text of spaces alone still shows the clear button but
  // no search chip.
  const std::string trimmed = trimWhitespaceAndNewlines(searchText);
  chips_->setVisible(LibraryViews::hasActiveFilters(sourceFilter_, searchText));
  filterChip_->setVisible(sourceFilter_ != SourceFilter::all);
  filterChip_->setText(UI::localized(LibraryViews::sourceFilterInfo(sourceFilter_).labelKey, languageCode_));
  searchChip_->setVisible(!trimmed.empty());
  searchChip_->setText(QString::fromStdString(trimmed));

  std::vector<SavedModelRecord> shown;
  // The filter yields indices into records; the records are copied because the grid is handed its
  // own list.
  for (std::size_t i : LibraryViews::filteredModels(records, sourceFilter_, searchText, languageCode_)) {
    shown.push_back(records[i]);
  }
  const bool empty = shown.empty();
  const LibraryViews::EmptyStateContent content =
      LibraryViews::emptyState(!records.empty(), sourceFilter_, searchText);
  UI::MyModelsEmptyState* state = content.noMatches ? noMatches_ : noModels_;
  state->setTexts(UI::localized(content.titleKey, languageCode_),
                  UI::localized(content.messageKey, languageCode_),
                  UI::localized(content.actionKey, languageCode_));
  noModels_->setVisible(empty && !content.noMatches);
  noMatches_->setVisible(empty && content.noMatches);
  // Overrides the visibility set above: with no card to show, the empty state takes the chips'
  // place.
  if (empty) chips_->setVisible(false);
  grid_->setVisible(!empty);
  grid_->setRecords(std::move(shown), languageCode_);

  // A detail opened by id follows the library: it gives way to the empty state when its record
  // has gone.
  if (detail_ && !library.record(detail_->model().record().id) && !library.isLoading()) closeDetail();
  if (detail_) detail_->followLibrary();
}

void MyModelsView::openRequestedModel() {
  if (!services_.requestedModelID) return;
  const std::optional<std::string> requested = services_.requestedModelID();
  if (!requested) return;
  const std::optional<RecordID> id = RecordID::parse(*requested);
  const SavedModelRecord* record = id ? services_.detail.library->record(*id) : nullptr;
  // Returning before clearRequestedModel leaves the request pending for the next notification.
  if (!record) return;
  // Copied because the refresh and the callback below run before the record is used.
  const SavedModelRecord found = *record;
  {
    const QSignalBlocker quiet(search_);
    search_->clear();
  }
  sourceFilter_ = SourceFilter::all;
  setSourceFilter(SourceFilter::all);
  // Cleared before opening, so a notification raised while the detail appears does not honour the
  // same request twice.
  if (services_.clearRequestedModel) services_.clearRequestedModel();
  openModel(found);
}

void MyModelsView::openModel(const SavedModelRecord& record) {
  if (detail_) closeDetail();
  detail_ = new SavedModelDetailView(record, services_.detail, [this] { closeDetail(); }, stack_);
  stack_->addWidget(detail_);
  stack_->setCurrentWidget(detail_);
  detail_->appeared();
}

bool MyModelsView::openSavedModel(const std::string& id) {
  const std::optional<RecordID> parsed = RecordID::parse(id);
  const SavedModelRecord* record = parsed ? services_.detail.library->record(*parsed) : nullptr;
  if (record == nullptr) return false;
  // The copy keeps the record valid while openModel() closes an earlier detail and refreshes.
  openModel(SavedModelRecord(*record));
  return true;
}

void MyModelsView::closeDetail() {
  if (!detail_) return;
  SavedModelDetailView* leaving = detail_;
  // Cleared first so that refresh() below may switch the stack back to the grid or loading page.
  detail_ = nullptr;
  leaving->disappeared();
  stack_->removeWidget(leaving);
  // The call often comes from the detail's own back callback, so its deletion waits for the event
  // loop.
  leaving->deleteLater();
  refresh();
}

void MyModelsView::requestDeletion(const SavedModelRecord& record) {
  if (isDeleting_) return;
  LifetimeToken alive = lifetime_.token();
  // The record is captured by value, since the answer may come long after the caller's reference
  // has gone.
  auto answer = [this, alive, record](bool confirmed) {
    if (!alive.ended() && confirmed) deleteModel(record);
  };
  if (services_.confirmDeletion) {
    services_.confirmDeletion(record, std::move(answer));
  } else {
    askBeforeDeleting(this, record, languageCode_, std::move(answer));
  }
}

void MyModelsView::deleteModel(const SavedModelRecord& record) {
  // Checked here as well, because a confirmation can be answered after another deletion has begun.
  if (isDeleting_) return;
  isDeleting_ = true;
  stack_->setEnabled(false);
  deleting_->setBusy(true, UI::localized("market.detail.deleting", languageCode_));
  LifetimeToken alive = lifetime_.token();
  services_.detail.library->deletion().deleteRecord(record.id, {}, [this, alive](std::exception_ptr failure) {
    if (alive.ended()) return;
    if (failure) {
      // Rethrowing is how the failure's type is told apart: a cancellation stays silent, anything
      // else shows the banner.
      try {
        std::rethrow_exception(failure);
      } catch (const CancellationError&) {
      } catch (...) {
        if (services_.detail.showBanner) {
          services_.detail.showBanner(localizedString("market.detail.deleteError", {}, languageCode_));
        }
      }
    }
    // Success and failure both reach this point, so the screen is enabled again either way.
    isDeleting_ = false;
    stack_->setEnabled(true);
    deleting_->setBusy(false);
    refresh();
  });
}

}  // namespace Tessaria
