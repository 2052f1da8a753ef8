/*
 * Draws the undo history that a model holds as a collapsible card, and turns clicks into model
 * calls. Control runs in a circle: a click, a show event or the application's activation asks the
 * model to load, the model's observer calls refresh(), and refresh() words the labels and ends in
 * rebuildRows(). Row widgets are made anew only when the list of entry ids changes; otherwise the
 * same widgets are reworded. A row's button opens a confirmation, and the handler of its finished
 * signal is where a restore starts. The constructor has to make the widgets before it sets the
 * observer, because refresh() uses them without null checks.
 */
#include "worlds/views/world_undo_history_card.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QShowEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "localization/views/ui_text.hpp"
#include "platform/ui/commands.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

// The whole header row is the button: the symbol on its tile, the title, and the chevron that
// turns over while the card is open.
class HeaderButton : public QAbstractButton {
 public:
  explicit HeaderButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The tile and its gap: a layout adds no spacing beside a spacer, so the gap is in it.
    row->addSpacing(28 + 10);
    // A QLabel with plain text leaves mouse presses to its parent, so a click on the title still
    // reaches the button.
    title = new QLabel(this);
    QFont font = title->font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(15);
    title->setFont(font);
    row->addWidget(title, 1);
    // Room for the 16-pixel chevron that paintEvent() draws at the right edge, with 8 pixels
    // between it and the title. The numbers here and there must change together, or the title runs
    // under the chevron.
    row->addSpacing(8 + 16);
  }
  // The width comes from the layout, which the base size hint consults; the height is fixed at 30,
  // so the 28-pixel tile has one pixel above and below it.
  QSize sizeHint() const override { return {QAbstractButton::sizeHint().width(), 30}; }
  QSize minimumSizeHint() const override { return {120, 30}; }
  // The chevron is painted, not a child widget, so a change of state shows only after update() has
  // asked for a repaint.
  void setOpen(bool open) {
    open_ = open;
    update();
  }
  QLabel* title;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    QColor tile = text;
    tile.setAlphaF(0.08);
    const QRectF box(0, (height() - 28) / 2.0, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(box, 8, 8);
    UI::paintSymbol(painter, box.adjusted(5, 5, -5, -5), "arrow.uturn.backward.circle.fill", text);
    const QRectF chevron(width() - 16, (height() - 16) / 2.0, 16, 16);
    painter.save();
    // A painter turns about its origin. The origin is therefore moved to the chevron's centre and
    // back again; without that, the half turn would swing the symbol out of its rectangle.
    painter.translate(chevron.center());
    if (open_) painter.rotate(180);
    painter.translate(-chevron.center());
    UI::paintSymbol(painter, chevron, "chevron.down", UI::uiColors(UI::isDarkPalette(palette())).secondaryText);
    painter.restore();
  }

 private:
  bool open_ = false;
};

// A row's 72-point cover: the model's thumbnail, or the cube symbol.
class CoverTile : public QWidget {
 public:
  // Bytes that do not decode leave image_ null, so a broken thumbnail is painted as the cube, just
  // as a missing one is.
  CoverTile(const std::optional<std::string>& bytes, QWidget* parent) : QWidget(parent) {
    setFixedSize(72, 72);
    if (bytes) image_.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
  }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    QColor fill = text;
    fill.setAlphaF(0.06);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, fill);
    painter.setClipPath(shape);
    if (!image_.isNull()) {
      // The cover as the scheme shows it, made again only when the scheme changes.
      const bool dark = UI::isDarkPalette(palette());
      if (shown_.isNull() || shownDark_ != dark) {
        shown_ = UI::ModelCards::coverInScheme(image_, dark);
        shownDark_ = dark;
      }
      // Fits the cover into 64 by 64 with its proportions kept, then centres it in the 72-pixel
      // tile: an image of 128 by 64 becomes 64 by 32 and is drawn at (4, 20).
      const QSize fitted = image_.size().scaled(64, 64, Qt::KeepAspectRatio);
      painter.drawImage(QRectF((72 - fitted.width()) / 2.0, (72 - fitted.height()) / 2.0, fitted.width(),
                               fitted.height()),
                        shown_);
    } else {
      UI::paintSymbol(painter, QRectF(23, 23, 26, 26), "cube", UI::uiColors(UI::isDarkPalette(palette())).secondaryText);
    }
    // The outline lies half inside and half outside the path, so with the clip still set its outer
    // half would be cut away.
    painter.setClipping(false);
    QColor line = text;
    line.setAlphaF(0.12);
    painter.setPen(QPen(line, 1));
    painter.drawPath(shape);
  }

 private:
  QImage image_;
  QImage shown_;
  bool shownDark_ = false;
};

// The row's rounded plate.
class RowPlate : public QWidget {
 public:
  explicit RowPlate(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.045);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

}  // namespace

WorldUndoHistoryCard::WorldUndoHistoryCard(WorldUndoHistoryModel::Services services, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<WorldUndoHistoryModel>(std::move(services))) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  card_ = new UI::SettingsCard(QString(), {}, false, this);
  outer->addWidget(card_);
  // The card keeps its own height in a taller place.
  outer->addStretch(1);
  QVBoxLayout* column = card_->contentLayout();
  column->setSpacing(10);
  auto* header = new HeaderButton(card_);
  header_ = header;
  title_ = header->title;
  connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
  column->addWidget(header_);
  body_ = new QWidget(card_);
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 2, 0, 0);
  body->setSpacing(12);
  loading_ = new UI::LoadingIndicator(UI::localized("worldPreview.loading", model_->languageCode()), 20, body_);
  body->addWidget(loading_, 0, Qt::AlignLeft);
  empty_ = new QWidget(body_);
  auto* emptyRow = new QHBoxLayout(empty_);
  emptyRow->setContentsMargins(0, 0, 0, 0);
  emptyRow->setSpacing(6);
  auto* emptyIcon = new QLabel(empty_);
  emptyIcon_ = emptyIcon;
  emptyText_ = new QLabel(empty_);
  QFont semibold = emptyText_->font();
  semibold.setWeight(QFont::DemiBold);
  emptyText_->setFont(semibold);
  emptyText_->setForegroundRole(QPalette::PlaceholderText);
  emptyRow->addWidget(emptyIcon);
  emptyRow->addWidget(emptyText_, 1);
  body->addWidget(empty_);
  error_ = new QLabel(body_);
  error_->setWordWrap(true);
  error_->setForegroundRole(QPalette::PlaceholderText);
  body->addWidget(error_);
  rows_ = new QWidget(body_);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(12);
  body->addWidget(rows_);
  refresh_ = new QPushButton(body_);
  connect(refresh_, &QPushButton::clicked, this, [this] { model_->load(); });
  UI::addButtonCommand(this, UI::CommandKeys::refresh(), refresh_);
  body->addWidget(refresh_, 0, Qt::AlignLeft);
  column->addWidget(body_);
  // Agrees with expanded_, which starts false. setExpanded() returns early on an unchanged value,
  // so a body visible at this point could not be closed by a first call with false.
  body_->hide();
  // Back in the application, an open card reads the history again.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (expanded_ && state == Qt::ApplicationActive) model_->load();
  });
  model_->setObserver([this] { refresh(); });
  // From here changeEvent() may refresh. The labels were made without text, so the refresh() that
  // follows gives them their first wording.
  built_ = true;
  refresh();
}

WorldUndoHistoryCard::~WorldUndoHistoryCard() {
  // Taken off first, so that nothing the model still reports can call refresh() on a card that is
  // being destroyed.
  model_->setObserver({});
  // A confirmation that goes with the card tells nobody.
  pendingChanged_ = {};
  // The box is a child of the card and is deleted after this body has run. Cutting the connection
  // keeps its finished signal from running the handler set in confirm() on a half-destroyed card.
  if (confirmation_ != nullptr) confirmation_->disconnect(this);
}

// A spontaneous event comes from the window system, as when a minimised window is restored. Such
// events are passed over here and in hideEvent(), so minimising neither ends a running load nor
// starts one by this path.
void WorldUndoHistoryCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again (the settings come back), an open card reads the history afresh: a job made
  // meanwhile is listed without a Refresh.
  if (expanded_ && !event->spontaneous()) model_->load();
}

void WorldUndoHistoryCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // expanded_ keeps its value while the card is hidden, and that is how showEvent() knows to load
  // again.
  if (expanded_ && !event->spontaneous()) model_->cancelLoad();
}

// The header and the covers read the palette each time they paint, but icons and style sheet
// colours are fixed when they are set, so those need a refresh().
void WorldUndoHistoryCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A live theme switch: the icons and the rows' buttons are drawn anew in the new palette.
  if (event->type() == QEvent::PaletteChange && built_) refresh();
}

void WorldUndoHistoryCard::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  // header_ has the base type because HeaderButton is known only in this source file. The
  // constructor stores a HeaderButton there, which the cast relies on.
  static_cast<HeaderButton*>(header_)->setOpen(expanded);
  body_->setVisible(expanded);
  if (expanded) {
    model_->load();
  } else {
    model_->cancelLoad();
  }
  // Comes after load() or cancelLoad(), so it shows the loading state that they leave behind.
  refresh();
}

std::vector<QPushButton*> WorldUndoHistoryCard::actionButtons() const {
  std::vector<QPushButton*> buttons;
  for (const Row& row : rowWidgets_) buttons.push_back(row.action);
  return buttons;
}

// isHidden() tells whether a widget itself was hidden, while isVisible() is also false when a
// parent is not shown. The texts can therefore be read from a closed card too; rowTexts() and
// rowSpinners() use the same test.
std::vector<QString> WorldUndoHistoryCard::statusTexts() const {
  std::vector<QString> texts;
  if (!loading_->isHidden()) texts.push_back(UI::localized("worldPreview.loading", model_->languageCode()));
  if (!empty_->isHidden()) texts.push_back(emptyText_->text());
  if (!error_->isHidden()) texts.push_back(error_->text());
  return texts;
}

std::vector<std::vector<QString>> WorldUndoHistoryCard::rowTexts() const {
  std::vector<std::vector<QString>> rows;
  for (const Row& row : rowWidgets_) {
    std::vector<QString> texts{row.title->text()};
    if (!row.world->isHidden()) texts.push_back(row.world->text());
    texts.push_back(row.summary->text());
    rows.push_back(texts);
  }
  return rows;
}

std::vector<QImage> WorldUndoHistoryCard::rowCovers() const {
  std::vector<QImage> covers;
  // The cast relies on rebuildRows(), which stores nothing but a CoverTile as a row's cover.
  for (const Row& row : rowWidgets_) covers.push_back(static_cast<const CoverTile*>(row.cover)->image());
  return covers;
}

std::vector<bool> WorldUndoHistoryCard::rowSpinners() const {
  std::vector<bool> spinners;
  for (const Row& row : rowWidgets_) spinners.push_back(!row.spinner->isHidden());
  return spinners;
}

void WorldUndoHistoryCard::setLanguageCode(const std::string& code) {
  if (code == model_->languageCode()) return;
  // The model's observer words the card and its rows anew.
  model_->setLanguageCode(code);
  // refresh() does not touch the open box, so it is worded separately, and after the model has
  // taken the new code, which wordConfirmation() reads.
  wordConfirmation();
}

// Tells the host only of a real change. The new value is stored before the call, so pendingID()
// already returns it inside the callback.
void WorldUndoHistoryCard::setPendingID(std::optional<std::string> id) {
  if (id == pendingID_) return;
  pendingID_ = std::move(id);
  if (pendingChanged_) pendingChanged_(pendingID_);
}

void WorldUndoHistoryCard::refresh() {
  const std::string& code = model_->languageCode();
  loading_->setTitle(UI::localized("worldPreview.loading", code));
  title_->setText(UI::localized("settings.worldUndo", code));
  emptyText_->setText(UI::localized("settings.worldUndo.empty", code));
  refresh_->setText(UI::localized("refresh", code));
  refresh_->setToolTip(UI::withShortcut(refresh_->text(), UI::CommandKeys::refresh()));
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  refresh_->setIcon(UI::symbolIcon("arrow.clockwise", colors.text, 16));
  emptyIcon_->setPixmap(UI::symbolIcon("clock.badge.questionmark", colors.secondaryText, 16).pixmap(16, 16));
  loading_->setVisible(model_->isLoading());
  // A failed read says so instead of claiming the history is empty.
  empty_->setVisible(!model_->isLoading() && model_->showsEmptyState());
  // Judged apart from the loading state: while the model still holds an error, the text stays on
  // show even if another load is running.
  error_->setVisible(model_->readError().has_value());
  if (model_->readError()) error_->setText(QString::fromStdString(*model_->readError()));
  refresh_->setEnabled(!model_->isLoading() && !model_->restoringID());
  rebuildRows();
}

// Works in two passes: the ids are compared with shownIDs_ to decide whether the widgets must be
// made anew, then each row is worded from its entry. A change of language, theme or running action
// leaves the ids alone and so keeps the widgets.
void WorldUndoHistoryCard::rebuildRows() {
  const std::string& code = model_->languageCode();
  const auto& entries = model_->entries();
  std::vector<std::string> ids;
  for (const SettingsUndoSnapshot& entry : entries) ids.push_back(WorldUndoEntries::id(entry));
  if (ids != shownIDs_) {
    // The button's parent is the action row and the parent of that is the plate, which owns the
    // whole row. deleteLater() keeps the plate alive until control is back in the event loop, so a
    // rebuild reached from a button's own signal does not destroy that button under its handler.
    for (const Row& row : rowWidgets_) row.action->parentWidget()->parentWidget()->deleteLater();
    rowWidgets_.clear();
    // takeAt() hands over the layout item, which belongs to the caller from then on; deleting it
    // does not delete the plate it stood for.
    for (QLayoutItem* item = rowsLayout_->takeAt(0); item != nullptr; item = rowsLayout_->takeAt(0)) delete item;
    for (const SettingsUndoSnapshot& entry : entries) {
      auto* plate = new RowPlate(rows_);
      auto* column = new QVBoxLayout(plate);
      column->setContentsMargins(12, 12, 12, 12);
      column->setSpacing(10);
      auto* content = new QWidget(plate);
      auto* line = new QHBoxLayout(content);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(12);
      auto* cover = new CoverTile(WorldUndoEntries::cover(entry), content);
      line->addWidget(cover);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(3);
      auto* title = new QLabel(content);
      QFont headline = title->font();
      headline.setWeight(QFont::DemiBold);
      title->setFont(headline);
      title->setWordWrap(true);
      auto* world = new QLabel(content);
      world->setWordWrap(true);
      auto* summary = new QLabel(content);
      summary->setWordWrap(true);
      summary->setForegroundRole(QPalette::PlaceholderText);
      QFont caption = summary->font();
      caption.setPixelSize(12);
      summary->setFont(caption);
      texts->addWidget(title);
      texts->addWidget(world);
      texts->addWidget(summary);
      line->addLayout(texts, 1);
      column->addWidget(content);
      auto* actionRow = new QWidget(plate);
      auto* actions = new QHBoxLayout(actionRow);
      actions->setContentsMargins(0, 0, 0, 0);
      actions->addStretch(1);
      auto* action = new QPushButton(actionRow);
      // The running action's button holds the small spinner in place of its label.
      auto* inside = new QHBoxLayout(action);
      inside->setContentsMargins(0, 0, 0, 0);
      auto* spinner = new UI::LoadingIndicator(std::nullopt, 14, action);
      spinner->hide();
      inside->addWidget(spinner, 0, Qt::AlignCenter);
      actions->addWidget(action);
      column->addWidget(actionRow);
      const std::string id = WorldUndoEntries::id(entry);
      // Captures the id instead of the entry, because the model may have replaced its list while
      // the ids, and so this button, stayed the same. The current entry is looked up at the click,
      // and nothing happens if it is gone.
      connect(action, &QPushButton::clicked, this, [this, id] {
        for (const SettingsUndoSnapshot& listed : model_->entries()) {
          if (WorldUndoEntries::id(listed) == id) confirm(listed);
        }
      });
      rowsLayout_->addWidget(plate);
      // Row is filled by position. Title, world and summary are all QLabel pointers, so a changed
      // order would still compile and mix up the texts.
      rowWidgets_.push_back({id, action, spinner, title, world, summary, cover});
    }
    shownIDs_ = ids;
  }
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  // Rows are made in the order of the entries and the ids agree by now, so row i belongs to entry
  // i.
  for (std::size_t i = 0; i < rowWidgets_.size() && i < entries.size(); ++i) {
    const SettingsUndoSnapshot& entry = entries[i];
    Row& row = rowWidgets_[i];
    row.title->setText(QString::fromStdString(WorldUndoEntries::rowTitle(entry, entries, code)));
    const std::optional<std::string> worldName = WorldUndoEntries::rowWorldName(entry, entries, code);
    row.world->setVisible(worldName.has_value());
    if (worldName) row.world->setText(QString::fromStdString(*worldName));
    row.summary->setText(QString::fromStdString(WorldUndoEntries::summaryText(entry, entries, code)));
    // Compares an optional with a string: when no action runs the optional is empty, equals no id,
    // and the row counts as idle.
    const bool running = model_->restoringID() == row.id;
    const QString label = UI::localized(WorldUndoEntries::actionTitleKey(entry), code);
    // Drops the minimum that an earlier running state left. Label and icon are then set even for a
    // running row, because the size to keep is measured from them before they are cleared.
    row.action->setMinimumSize(0, 0);
    row.action->setText(label);
    row.action->setIcon(UI::symbolIcon("arrow.uturn.backward", colors.danger, 16));
    if (running) {
      // The button keeps the size of its label while the spinner stands in for it.
      row.action->setMinimumSize(row.action->sizeHint());
      row.action->setText(QString());
      row.action->setIcon(QIcon());
    }
    // Taken from the label and not from the button's text, which is empty during the action, so a
    // screen reader still finds a name.
    row.action->setAccessibleName(label);
    row.spinner->setVisible(running);
    // Set again on every refresh: a button with a style sheet takes a new palette only when it
    // is polished again.
    row.action->setStyleSheet(QString("QPushButton { color: %1; }").arg(colors.danger.name()));
    // A load or an action disables the buttons of all rows, not just the one concerned; canAct()
    // then decides row by row.
    row.action->setEnabled(!model_->isLoading() && !model_->restoringID() &&
                           WorldUndoEntries::canAct(entry, entries));
  }
}

// Opens one confirmation at a time and drops a request made while another is open. The entry is
// copied, since the model's list may be replaced before the user answers.
void WorldUndoHistoryCard::confirm(const SettingsUndoSnapshot& entry) {
  if (confirmation_ != nullptr) return;
  const std::string id = WorldUndoEntries::id(entry);
  confirmedEntry_ = entry;
  confirmation_ = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::NoButton, this);
  // A discard offers no copy, so confirmCopy_ stays null there; wordConfirmation() tells the two
  // kinds of box apart by that null.
  confirmCopy_ = WorldUndoEntries::discardsJob(entry) ? nullptr
                                                      : confirmation_->addButton(QString(), QMessageBox::AcceptRole);
  confirmSkip_ = confirmation_->addButton(QString(), QMessageBox::DestructiveRole);
  confirmCancel_ = confirmation_->addButton(QString(), QMessageBox::RejectRole);
  // Return, as the box opens, and Escape both lead to Cancel, so neither starts an undo.
  confirmation_->setDefaultButton(confirmCancel_);
  confirmation_->setEscapeButton(confirmCancel_);
  wordConfirmation();
  // The answer buttons are captured because the members are cleared before the answer is read.
  // With that state reset first, whatever beginRestore() or the host's callback sets off finds no
  // confirmation open.
  connect(confirmation_, &QMessageBox::finished, this, [this, id, copy = confirmCopy_, skip = confirmSkip_] {
    QAbstractButton* clicked = confirmation_->clickedButton();
    confirmation_->deleteLater();
    confirmation_ = nullptr;
    confirmedEntry_.reset();
    confirmCopy_ = confirmSkip_ = confirmCancel_ = nullptr;
    if (pendingID_ == id) setPendingID(std::nullopt);
    // The null test matters for a discard: its copy is null as well, so a box closed without a
    // clicked button would otherwise match copy and start the action.
    if (clicked != nullptr && (clicked == copy || clicked == skip)) model_->beginRestore(id, clicked == copy);
  });
  setPendingID(id);
  // open() returns at once, unlike exec(); the answer arrives later through the finished signal.
  confirmation_->open();
}

void WorldUndoHistoryCard::wordConfirmation() {
  if (confirmation_ == nullptr || !confirmedEntry_) return;
  const std::string& code = model_->languageCode();
  const SettingsUndoSnapshot& entry = *confirmedEntry_;
  const QString title = QString::fromStdString(WorldUndoEntries::confirmationTitle(entry, code));
  // The title is set as the text too, because macOS does not show the window title of a message
  // box.
  confirmation_->setWindowTitle(title);
  confirmation_->setText(title);
  // The entry is the copy kept by confirm(), but the list is the model's current one, so whether
  // the world's folder is named follows the list as it stands when the box is worded.
  confirmation_->setInformativeText(
      QString::fromStdString(WorldUndoEntries::confirmationMessage(entry, model_->entries(), code)));
  if (confirmCopy_ != nullptr) {
    confirmCopy_->setText(UI::localized("worldSafety.copyContinue", code));
    confirmSkip_->setText(UI::localized("worldSafety.skipCopy", code));
  } else {
    confirmSkip_->setText(UI::localized(WorldUndoEntries::actionTitleKey(entry), code));
  }
  confirmCancel_->setText(UI::localized("settings.cancel", code));
}

}  // namespace Tessaria
