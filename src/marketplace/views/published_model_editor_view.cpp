/*
 * Builds the Qt sheet for editing one published model and keeps it in step with a
 * PublishedModelEditorModel. The constructor creates the widgets once, registers refresh() as a
 * change observer and runs it a first time. From then on input travels one way, from widget
 * signals into model calls, and comes back through refresh(), which copies model state into the
 * widgets. The refreshing_ flag stops signals caused by that copying from being sent to the model
 * as if the user had typed. Typed but unsaved values live in the model, and the dialogs too are
 * opened from model state, except the delete confirmation.
 */
#include "marketplace/views/published_model_editor_view.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/upload_screen_parts.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

using namespace UploadScreenParts;

// Reads the string as UTF-8, the reverse of the toStdString() calls below, so the comparisons in
// refresh() see equal text as equal.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// Scales from the label's own font instead of a fixed size, so a 10 point base gives an 11 point
// heading.
QLabel* headline(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  font.setPointSizeF(font.pointSizeF() * 1.1);
  label->setFont(font);
  return label;
}

}  // namespace

// The model is held by reference and must outlive the view, because the destructor still calls it.
// services_ is initialised before the body runs, which matters because the build functions read
// the language from it through text().
PublishedModelEditorView::PublishedModelEditorView(PublishedModelEditorModel& model, Services services,
                                                   QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Passed as null and filled in by transparentScrollArea(); the header, lock row, body and action
  // bar are placed on this page.
  QWidget* page = nullptr;
  QScrollArea* scroll = UI::transparentScrollArea(this, page);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The view watches the viewport's resize events; eventFilter() uses them to switch columns and
  // to size the busy overlay.
  scrollViewport_ = scroll->viewport();
  scrollViewport_->installEventFilter(this);
  outer->addWidget(scroll);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(20);

  auto* header = new QHBoxLayout;
  auto* back = new UI::InlineBackButton(page);
  back->setTitle(text("cancel"));
  auto* close = new UI::CloseButton(34, page);
  close->setTitle(text("close"));
  // Cancel discards what was typed; the close button keeps it, as Escape does (a notice that the
  // model went to review closes as Cancel: what was typed went out with it).
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(back), static_cast<QAbstractButton*>(close)}) {
    // The init capture is evaluated once per loop pass, so each connection keeps its own answer to
    // whether it belongs to the close button.
    connect(button, &QAbstractButton::clicked, this, [this, keeps = button == close] {
      // While a save or deletion is running both buttons do nothing, so the sheet stays open until
      // the result arrives.
      if (model_.isSaving() || model_.isDeleting()) return;
      // The close button falls back to the Cancel path when no close service was given or a review
      // notice is present.
      if (keeps && services_.close && !model_.reviewNotice()) {
        services_.close();
      } else {
        model_.closeReviewNotice();
      }
    });
  }
  header->addWidget(back);
  header->addStretch(1);
  header->addWidget(close);
  column->addLayout(header);

  // Built once and then shown or hidden by refresh(), depending on whether the model gives a lock
  // notice key.
  lockRow_ = new QWidget(page);
  auto* lockLayout = new QHBoxLayout(lockRow_);
  lockLayout->setContentsMargins(0, 0, 0, 0);
  lockLayout->setSpacing(8);
  auto* lockSymbol = new QLabel(lockRow_);
  lockSymbol->setPixmap(UI::symbolIcon("key.fill", palette().color(QPalette::Text), 16).pixmap(16, 16));
  lockLayout->addWidget(lockSymbol, 0, Qt::AlignTop);
  lockNotice_ = new QLabel(lockRow_);
  lockNotice_->setWordWrap(true);
  lockNotice_->setTextFormat(Qt::PlainText);
  lockLayout->addWidget(lockNotice_, 1);
  column->addWidget(lockRow_);

  auto* body = new QWidget(page);
  // Holds the cover card and the details column; whether they stand side by side is decided later,
  // in eventFilter().
  columns_ = new UI::AdaptiveColumnsLayout(20, 500, body);
  columns_->addWidget(buildCoverCard());
  auto* details = new QWidget(body);
  auto* detailsColumn = new QVBoxLayout(details);
  detailsColumn->setContentsMargins(0, 0, 0, 0);
  detailsColumn->setSpacing(20);
  detailsColumn->addWidget(buildDetails());
  detailsColumn->addWidget(buildTags());
  error_ = new QLabel(details);
  error_->setStyleSheet("color: rgb(220,50,47);");
  error_->setWordWrap(true);
  detailsColumn->addWidget(error_);
  detailsColumn->addStretch(1);
  columns_->addWidget(details);
  column->addWidget(body);
  column->addWidget(buildActionBar());
  column->addStretch(1);

  // A child of the sheet and not of the scrolled page, so it covers the whole view whatever the
  // scroll position. It is in no layout, so eventFilter() has to set its geometry.
  busy_ = new QWidget(this);
  auto* busyColumn = new QVBoxLayout(busy_);
  busyColumn->addStretch(1);
  busyColumn->addWidget(new UI::LoadingIndicator(std::nullopt, 32, busy_), 0, Qt::AlignHCenter);
  busyColumn->addStretch(1);
  busy_->hide();

  // Registered last because refresh() dereferences widgets made above. The direct call that
  // follows fills them in, since observing alone reports later changes.
  observation_ = model_.changes().observe([this] { refresh(); });
  refresh();
}

// The observer captured this, so it must be removed before the view goes away; otherwise the next
// model change would call refresh() on a destroyed object.
PublishedModelEditorView::~PublishedModelEditorView() { model_.changes().remove(observation_); }

// Uses the language given at construction. Labels set in the build functions keep it for the life
// of the view.
QString PublishedModelEditorView::text(std::string_view key) const {
  return UI::localized(key, services_.languageCode);
}

QWidget* PublishedModelEditorView::buildCoverCard() {
  auto* card = new UploadCard(nullptr, 18, 22);
  card->content()->setSpacing(16);
  card->content()->addWidget(headline(text("market.upload.coverImage"), card));
  cover_ = new CoverImage(card, 18);
  cover_->setFixedSize(360, 360);
  card->content()->addWidget(cover_, 0, Qt::AlignHCenter);
  // The consent is a sentence: it wraps beside its box instead of running past the card's edge.
  screeningRow_ = new QWidget(card);
  auto* screeningRow = new QHBoxLayout(screeningRow_);
  screeningRow->setContentsMargins(0, 0, 0, 0);
  screeningRow->setSpacing(10);
  // The box has no text of its own because QCheckBox does not wrap; the sentence sits in a
  // separate label, and the accessible name carries it to assistive tools.
  screening_ = new QCheckBox(screeningRow_);
  screening_->setAccessibleName(text("market.edit.screenPermission"));
  screeningText_ = new QLabel(text("market.edit.screenPermission"), screeningRow_);
  screeningText_->setWordWrap(true);
  screeningText_->setBuddy(screening_);
  QFont footnote = screeningText_->font();
  footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
  screeningText_->setFont(footnote);
  screeningRow->addWidget(screening_, 0, Qt::AlignTop);
  screeningRow->addWidget(screeningText_, 1);
  connect(screening_, &QCheckBox::toggled, this, [this](bool on) {
    // toggled is also emitted when refresh() calls setChecked(), so without the guard the model
    // would be written while it is being read.
    if (!refreshing_) model_.setCoverScreeningConfirmed(on);
  });
  card->content()->addWidget(screeningRow_);
  capture_ = new QPushButton(text("market.cover.capture"), card);
  capture_->setMinimumHeight(36);
  capture_->setDefault(true);
  // Sets a flag in the model and nothing more; refreshCover() opens the picker when it sees the
  // flag.
  connect(capture_, &QPushButton::clicked, this, [this] { model_.setShowSnapshotPicker(true); });
  card->content()->addWidget(capture_);
  card->content()->addStretch(1);
  return card;
}

// Builds the title and description fields and, for those who may manage boosts, the boost panel.
// The permission is read once here: without it boostStatus_ stays null and boostButtons_ empty,
// which refresh() and callers of the accessors must allow for.
QWidget* PublishedModelEditorView::buildDetails() {
  auto* card = new UploadCard(nullptr, 18, 22);
  card->content()->setSpacing(14);
  card->content()->addWidget(headline(text("market.upload.marketplace"), card));
  title_ = new QLineEdit(card);
  title_->setPlaceholderText(text("market.upload.title"));
  title_->setMinimumHeight(34);
  // textEdited is emitted for user input but not for setText(), so this connection needs no
  // refreshing_ guard, unlike the description below.
  connect(title_, &QLineEdit::textEdited, this, [this](const QString& value) { model_.setTitle(value.toStdString()); });
  card->content()->addWidget(title_);
  description_ = new QPlainTextEdit(card);
  // Tab moves on to the next field; no tab character reaches the text.
  description_->setTabChangesFocus(true);
  description_->setPlaceholderText(text("market.upload.descriptionOptional"));
  // The field grows between four and seven text lines plus 16 pixels. With a line spacing of 17
  // that is 84 to 135 pixels.
  const int line = description_->fontMetrics().lineSpacing();
  description_->setMinimumHeight(4 * line + 16);
  description_->setMaximumHeight(7 * line + 16);
  // QPlainTextEdit has no signal for user edits alone; textChanged also follows setPlainText(),
  // hence the guard.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) model_.setDescription(description_->toPlainText().toStdString());
  });
  card->content()->addWidget(description_);
  if (model_.options().canManageBoosts) {
    auto* boost = new QVBoxLayout;
    boost->setSpacing(10);
    auto* heading = headline(QString::fromUtf8("\u26A1 ") + text("market.edit.boost"), card);
    boost->addWidget(heading);
    boostStatus_ = new QLabel(card);
    boostStatus_->setForegroundRole(QPalette::PlaceholderText);
    boostStatus_->setWordWrap(true);
    boost->addWidget(boostStatus_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Paired with boostOptions by index, so the order must match and there must be a key for each
    // option. The fourth key, for seven days, goes with 168 hours.
    const char* keys[] = {"market.edit.boost.stop", "market.edit.boost.24h", "market.edit.boost.3d",
                          "market.edit.boost.7d"};
    for (std::size_t i = 0; i < std::size(boostOptions); ++i) {
      auto* button = new QPushButton(text(keys[i]), card);
      // A click toggles the button by itself; refresh() then sets the checked state from the
      // model's chosen hours, which keeps the four buttons exclusive without a button group.
      button->setCheckable(true);
      // The chosen duration stands out in blue, the others stay plain.
      button->setStyleSheet("QPushButton:checked { background: rgb(10,132,255); color: white;"
                            " border: 1px solid rgb(10,132,255); border-radius: 6px; padding: 4px; }");
      const std::int64_t hours = boostOptions[i];
      connect(button, &QPushButton::clicked, this, [this, hours] { model_.chooseBoost(hours); });
      row->addWidget(button, 1);
      boostButtons_.push_back(button);
    }
    boost->addLayout(row);
    card->content()->addLayout(boost);
  }
  return card;
}

QWidget* PublishedModelEditorView::buildTags() {
  auto* card = new UploadCard(nullptr, 18, 22);
  card->content()->setSpacing(14);
  card->content()->addWidget(headline(text("market.upload.tags"), card));
  tagField_ = new QLineEdit(card);
  tagField_->setPlaceholderText(text("market.upload.tagPlaceholder"));
  tagField_->setMinimumHeight(34);
  // The model receives the text at each keystroke, so addTypedTag() needs no argument, whether it
  // is reached by Return or by the button below.
  connect(tagField_, &QLineEdit::textEdited, this, [this](const QString& value) { model_.setTagInput(value.toStdString()); });
  connect(tagField_, &QLineEdit::returnPressed, this, [this] { model_.addTypedTag(); });
  card->content()->addWidget(tagField_);
  suggestions_ = new TagRow(card);
  card->content()->addWidget(suggestions_);
  // Created without text; refreshTags() writes the typed tag into it and hides it when there is
  // nothing to add.
  useTag_ = new QPushButton(card);
  useTag_->setFlat(true);
  useTag_->setStyleSheet("QPushButton { color: palette(highlight); text-align: left; }");
  connect(useTag_, &QPushButton::clicked, this, [this] { model_.addTypedTag(); });
  card->content()->addWidget(useTag_, 0, Qt::AlignLeft);
  selected_ = new TagRow(card);
  card->content()->addWidget(selected_);
  return card;
}

// Returned without a parent; adding it to the page's column layout gives it one.
QWidget* PublishedModelEditorView::buildActionBar() {
  auto* bar = new QFrame;
  // The stylesheet selects by this name. A rule for QFrame would also match the labels inside,
  // since QLabel derives from QFrame, and give each its own border.
  bar->setObjectName("editorActionBar");
  bar->setStyleSheet(
      "#editorActionBar { border-radius: 26px; background: rgba(128,128,128,0.09);"
      " border: 1px solid rgba(128,128,128,0.16); }");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(22, 22, 22, 22);
  row->setSpacing(22);
  barCover_ = new CoverImage(bar, 22);
  barCover_->setFixedSize(108, 108);
  row->addWidget(barCover_);
  displayTitle_ = new QLabel(bar);
  QFont font = displayTitle_->font();
  font.setWeight(QFont::Bold);
  font.setPointSizeF(font.pointSizeF() * 2.0);
  displayTitle_->setFont(font);
  displayTitle_->setTextFormat(Qt::PlainText);
  // With the Ignored policy the label's text width is not asked for, so a long title is cut off at
  // the label's edge instead of widening the sheet and pushing the buttons out.
  displayTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(displayTitle_, 1);
  // Read once at construction; without the permission delete_ stays null, so refresh() checks it
  // before use.
  if (model_.options().canDelete) {
    delete_ = new QPushButton(UI::symbolIcon("trash.fill", QColor(Qt::white), 14),
                              text("market.detail.deleteFromMarketplace"), bar);
    delete_->setMinimumHeight(36);
    // The red rule applies in every button state, so a separate rule for the disabled state is
    // appended; without it the button would stay red after refresh() disables it.
    delete_->setStyleSheet(QString("QPushButton { background: rgb(220,50,47); color: white; border-radius: 8px;"
                                   " padding: 6px 14px; }") +
                           UI::disabledFilledButtonRule(UI::uiColors(UI::isDarkPalette(delete_->palette()))));
    connect(delete_, &QPushButton::clicked, this, [this] { confirmDeletion(); });
    row->addWidget(delete_);
  }
  save_ = new QPushButton(UI::symbolIcon("checkmark.circle.fill", palette().color(QPalette::ButtonText), 14),
                          text("market.edit.save"), bar);
  save_->setMinimumWidth(190);
  save_->setMinimumHeight(36);
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this, [this] { model_.saveChanges(); });
  row->addWidget(save_);
  return bar;
}

// Asks before deleting. alert_ is shared with the review notice, so at most one of the two is
// open, and a second click while either is showing does nothing.
void PublishedModelEditorView::confirmDeletion() {
  if (alert_ != nullptr) return;
  alert_ = new QMessageBox(QMessageBox::Warning, text("market.detail.deletePrompt"),
                           text("market.detail.deleteMessage"), QMessageBox::NoButton, this);
  // Replaces the text passed to the constructor: the prompt becomes the main line and the longer
  // message moves to the informative text below it.
  alert_->setText(text("market.detail.deletePrompt"));
  alert_->setInformativeText(text("market.detail.deleteMessage"));
  QPushButton* remove = alert_->addButton(text("delete"), QMessageBox::DestructiveRole);
  alert_->addButton(text("cancel"), QMessageBox::RejectRole);
  // finished is emitted however the box is closed, Escape included, so comparing the clicked
  // button is what separates a confirmation from the other ways out.
  connect(alert_, &QMessageBox::finished, this, [this, remove] {
    const bool confirmed = alert_->clickedButton() == remove;
    // Deleted later because the box is still emitting its signal. alert_ is cleared before the
    // model call, so a refresh set off by the deletion finds the slot free.
    alert_->deleteLater();
    alert_ = nullptr;
    if (confirmed) model_.deletePublishedModel();
  });
  // open() returns at once and leaves the event loop running; the answer arrives in the handler
  // above.
  alert_->open();
}

bool PublishedModelEditorView::usesColumns() const { return columns_->usesColumns(); }

// Chooses one or two columns when the viewport is resized and stretches the busy overlay over the
// sheet. The event is passed on to the base class, so the viewport still handles it.
bool PublishedModelEditorView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollViewport_ && event->type() == QEvent::Resize) {
    // The sheet's width decides: columns from 920 points.
    const bool wide = uploadUsesColumns(width());
    if (wide != columns_->usesColumns()) {
      columns_->setUsesColumns(wide);
      columns_->invalidate();
    }
    busy_->setGeometry(rect());
  }
  return QWidget::eventFilter(watched, event);
}

// Fills the background itself, since a QWidget subclass used as a child does not do so by default.
// The palette is read at each paint, so a theme change shows on the next one.
void PublishedModelEditorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
}

// Copies the model's state into the widgets. It may run after each keystroke, so it has to leave
// the cursor and existing chips alone when nothing changed. The flag is set until the copying is
// finished, and dialogs come last.
void PublishedModelEditorView::refresh() {
  refreshing_ = true;
  const bool locked = model_.isContentLocked();
  const bool busy = model_.isSaving() || model_.isDeleting();
  if (const auto key = model_.lockNoticeKey()) {
    lockNotice_->setText(text(*key));
    lockNotice_->setAccessibleName(text(*key));
    lockRow_->show();
  } else {
    lockRow_->hide();
  }
  // Written only when different, because setText() moves the cursor to the end and would disturb
  // typing in the middle of the title. The description is compared for the same reason, and
  // setPlainText() would also drop its undo history.
  if (title_->text().toStdString() != model_.shownTitle()) title_->setText(qs(model_.shownTitle()));
  if (description_->toPlainText().toStdString() != model_.shownDescription()) {
    description_->setPlainText(qs(model_.shownDescription()));
  }
  title_->setEnabled(!locked && !busy);
  description_->setEnabled(!locked && !busy);
  if (tagField_->text().toStdString() != model_.tagInput()) tagField_->setText(qs(model_.tagInput()));
  // Depends on busy alone: tags can still be edited while a content lock holds the title and
  // description.
  tagField_->setEnabled(!busy);
  screeningRow_->setVisible(model_.showsScreeningCheckbox());
  screening_->setVisible(model_.showsScreeningCheckbox());
  screening_->setChecked(model_.coverScreeningConfirmed());
  capture_->setEnabled(model_.canCaptureCover());
  if (boostStatus_ != nullptr) {
    boostStatus_->setText(qs(model_.boostStatus()));
    for (std::size_t i = 0; i < boostButtons_.size(); ++i) {
      // The checked button is the one whose hours equal the model's choice, so 168 checks the
      // last.
      boostButtons_[i]->setChecked(model_.boostDurationHours() == boostOptions[i]);
      boostButtons_[i]->setEnabled(!model_.isSaving());
    }
  }
  error_->setVisible(model_.saveError().has_value());
  if (model_.saveError()) error_->setText(qs(*model_.saveError()));
  displayTitle_->setText(qs(model_.displayTitle()));
  if (delete_ != nullptr) delete_->setEnabled(!busy);
  save_->setEnabled(model_.canSave());
  busy_->setVisible(busy);
  // Lies above the scroll area, so mouse clicks land on the overlay and not on the controls under
  // it.
  if (busy) busy_->raise();
  refreshCover();
  refreshTags();
  refreshing_ = false;
  // If the delete confirmation is open, the notice waits for a later refresh. The callback clears
  // alert_ before telling the model, so a refresh that follows does not take the closed notice for
  // an open one.
  if (alert_ == nullptr) {
    if (const auto notice = model_.reviewNotice()) {
      alert_ = openNotice(this, qs(notice->title), qs(notice->message), [this] {
        alert_ = nullptr;
        model_.closeReviewNotice();
      });
    }
  }
}

// Shows the captured cover if the model has one and the online cover otherwise, in both the card
// and the action bar, then opens or closes the picker to match the model's flag.
void PublishedModelEditorView::refreshCover() {
  std::string key;
  std::string bytes;
  if (const auto shown = model_.shownCover()) {
    key = model_.coverCacheKey();
    bytes = *shown;
  } else {
    // The prefix keeps online covers apart by model: id m1 gives online-m1. A missing service or
    // cover leaves the bytes empty.
    key = "online-" + model_.model().id;
    if (services_.onlineCover) bytes = services_.onlineCover(model_.model()).value_or(std::string());
  }
  // The key alone decides whether the images are replaced, so a new capture needs a new key.
  // shownCoverKey_ starts empty, so the first refresh sets the images.
  if (key != shownCoverKey_) {
    shownCoverKey_ = key;
    cover_->setImage(bytes, key);
    barCover_->setImage(bytes, key);
  }
  // Needs the flag, a stored mesh and no picker already open; later refreshes with the flag still
  // set do not open a second one.
  if (model_.showSnapshotPicker() && picker_ == nullptr && services_.snapshotMesh) {
    UploadCoverPicker::Services picker = services_.picker;
    picker.languageCode = services_.languageCode;
    picker_ = new UploadCoverPicker(*services_.snapshotMesh, picker,
                                    [this](std::string cover) { model_.acceptCapturedCover(std::move(cover)); }, this);
    connect(picker_, &QDialog::finished, this, [this, sheet = picker_] {
      // When the branch below has already let go of this picker, picker_ no longer matches, and
      // the handler leaves the deletion to that branch.
      if (picker_ != sheet) return;
      sheet->deleteLater();
      picker_ = nullptr;
      // The user closed the picker, so the flag is taken back; left set, the next refresh would
      // open the picker again.
      if (model_.showSnapshotPicker()) model_.setShowSnapshotPicker(false);
    });
    picker_->open();
  } else if (!model_.showSnapshotPicker() && picker_ != nullptr) {
    // Reached when the model drops the flag, possibly from within the picker's own capture
    // callback. The pointer is cleared first and the object is deleted later, because its code may
    // still be running.
    UploadCoverPicker* sheet = picker_;
    picker_ = nullptr;
    sheet->hide();
    sheet->deleteLater();
  }
}

// Updates the suggestions, the button for the typed tag and the chosen tags. Chips are rebuilt
// only when their list differs from the last one shown, so an unrelated change does not replace a
// button being clicked or holding the focus.
void PublishedModelEditorView::refreshTags() {
  const std::vector<std::string> suggestions = model_.suggestions();
  if (suggestions != shownSuggestions_) {
    shownSuggestions_ = suggestions;
    suggestions_->setTags(suggestions, [this](const std::string& tag) {
      QAbstractButton* chip = makeSuggestionChip(qs(tag), nullptr);
      // The tag is captured by value, since the reference passed in need not outlast the call
      // while the chip can be clicked much later.
      connect(chip, &QAbstractButton::clicked, this, [this, tag] { model_.useSuggestedTag(tag); });
      return chip;
    });
  }
  suggestions_->setVisible(!suggestions.empty());
  // Blanks around the input are dropped for the label, and input of blanks alone hides the button.
  const std::string typed = trimWhitespaceAndNewlines(model_.tagInput());
  useTag_->setVisible(!typed.empty());
  useTag_->setText(qs(localizedString("market.upload.useTag", {typed}, services_.languageCode)));
  // Copied into a vector so that it can be compared with the list shown last.
  const std::vector<std::string> selected(model_.selectedTags().begin(), model_.selectedTags().end());
  if (selected != shownSelected_) {
    shownSelected_ = selected;
    // Each chosen tag with its remove button: a wrong tag can be taken away again.
    selected_->setTags(selected, [this](const std::string& tag) {
      QAbstractButton* chip = makeSelectedTagChip(qs(tag), nullptr);
      chip->setAccessibleName(qs(tag));
      connect(chip, &QAbstractButton::clicked, this, [this, tag] { model_.removeTag(tag); });
      return chip;
    });
  }
  selected_->setVisible(!selected.empty());
}

}  // namespace Tessaria
