/*
 * Builds the saved-model detail screen from Qt widgets and redraws it from a
 * SavedModelDetailModel. The constructor makes the commands, header, preview and action row, then
 * connects the model's changed callback to render(). User input goes to the model, and the model's
 * notification brings the new state back through render(), so the handlers seldom touch widgets
 * themselves. Resize events, caught by eventFilter(), shorten the title, place the overlays on the
 * 3D view and reduce the action row to icons when its titles do not fit. The commands must exist
 * before the header and the action row, which connect to them.
 */
#include "library/views/saved_model_detail_view.hpp"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "library/saved_model_library.hpp"
#include "library/views/library_view_parts.hpp"
#include "library/views/saved_model_grid.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/commands.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/page_frames.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/preview_interaction_hint.hpp"
#include "platform/ui/ui_colors.hpp"
#include "preview/views/preview_scene_host.hpp"

namespace Tessaria {

namespace {

// The filled look of the row's main action.
const QColor primaryBlue(0, 122, 255);

// The preview's background in the light and the dark scheme.
QColor previewBackground(bool dark) {
  return dark ? QColor(20, 22, 27) : QColor(243, 245, 248);
}

void setFontOf(QWidget* widget, double points, QFont::Weight weight) {
  QFont font = widget->font();
  font.setPointSizeF(points);
  font.setWeight(weight);
  widget->setFont(font);
}

// The line starts hidden, so it takes no part in the layout until renderActions() shows it.
QLabel* statusLine(QWidget* parent, const QColor& color) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  setFontOf(label, 9, QFont::Normal);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->hide();
  return label;
}

}  // namespace

// languageCode_ and runner_ are read from the services here, before the body moves them into the
// model.
SavedModelDetailView::SavedModelDetailView(SavedModelRecord record,
                                           SavedModelDetailModel::Services services,
                                           std::function<void()> back, QWidget* parent)
    : QWidget(parent),
      back_(std::move(back)),
      languageCode_(services.languageCode),
      runner_(services.library->runner()) {
  // A chooser passed in by the caller wins; otherwise the view offers its own dialog. Capturing
  // this works because the view owns the model that holds the function.
  if (!services.chooseSaveFile) {
    services.chooseSaveFile = [this](const std::string& name,
                                     std::function<void(std::optional<std::filesystem::path>)> done) {
      chooseSaveFile(name, std::move(done));
    };
  }
  model_ = std::make_unique<SavedModelDetailModel>(std::move(record), std::move(services));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Goes first because the title button, the Place in World button and the menu all connect to
  // these actions.
  buildCommands();
  QWidget* header = buildHeader();
  QWidget* preview = buildPreview();
  layout->addWidget(new UI::ModelDetailFrame(header, preview, buildActions(), this));
  // Connected only after all parts are built: render() reaches into the header, the preview and
  // the action row without checking that they exist. The call that follows fills them with the
  // first state.
  model_->changed = [this] { render(); };
  render();
}

// The model is destroyed along with the view's members. Clearing the callback first keeps a late
// notification from rendering into a view that is being taken apart.
SavedModelDetailView::~SavedModelDetailView() { model_->changed = nullptr; }

QWidget* SavedModelDetailView::sceneView() const { return sceneHost_->view(); }

QAbstractButton* SavedModelDetailView::backButton() const { return backButton_; }

void SavedModelDetailView::appeared() { model_->appeared(); }

void SavedModelDetailView::disappeared() { model_->disappeared(); }

void SavedModelDetailView::setCovered(bool covered) {
  // The host lets go of the scene before the model destroys the preview that owns it. The render
  // that the model then triggers finds no scene and so does not put one back.
  if (covered) sceneHost_->letSceneGo();
  model_->setCovered(covered);
}

// Rename (F2) and Place in World, each one command for its button, the action row's menu and its
// key.
void SavedModelDetailView::buildCommands() {
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  renameAction_ = UI::addCommand(this, UI::CommandKeys::rename(), [this] {
    // beginTitleEditing() resets the draft to the current title, so pressing the key again during
    // a rename would wipe out what the user has typed.
    if (!model_->isEditingTitle()) model_->beginTitleEditing();
  });
  renameAction_->setIcon(UI::symbolIcon("pencil", colors.text, 16));
  renameAction_->setText(UI::localized("saved.action.rename", languageCode_));
  placeWorldAction_ = new QAction(UI::symbolIcon("globe", colors.text, 16),
                                  UI::localized("saved.action.placeWorld.title", languageCode_), this);
  connect(placeWorldAction_, &QAction::triggered, this, [this] { model_->placeInWorld(); });
}

QWidget* SavedModelDetailView::buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  backButton_ = new UI::InlineBackButton(header);
  backButton_->setTitle(UI::localized("back", languageCode_));
  connect(backButton_, &QAbstractButton::clicked, this, [this] { goBack(); });
  row->addWidget(backButton_, 0, Qt::AlignVCenter);

  auto* block = new QWidget(header);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));

  titleShown_ = new QWidget(block);
  auto* shownRow = new QHBoxLayout(titleShown_);
  shownRow->setContentsMargins(0, 0, 0, 0);
  shownRow->setSpacing(10);
  titleButton_ = new QPushButton(titleShown_);
  titleButton_->setFlat(true);
  titleButton_->setCursor(Qt::PointingHandCursor);
  titleButton_->setIcon(UI::symbolIcon("pencil", colors.secondaryText, 18));
  // The reversed direction puts the pencil behind the title instead of in front of it; the style
  // sheet keeps the text aligned to the left.
  titleButton_->setLayoutDirection(Qt::RightToLeft);
  titleButton_->setStyleSheet("QPushButton { text-align: left; border: none; padding: 0; }");
  setFontOf(titleButton_, 19, QFont::Bold);
  shownRow->addWidget(titleButton_);
  shownRow->addStretch(1);
  // The title is shortened to the width of this widget, which is known only after layout. Each
  // resize therefore has to render the header again.
  titleShown_->installEventFilter(this);
  // Goes through the command, so a click, the key and the menu entry share one handler and its
  // check for a rename already under way.
  connect(titleButton_, &QPushButton::clicked, renameAction_, &QAction::trigger);
  column->addWidget(titleShown_);

  titleEditor_ = new QWidget(block);
  auto* editorRow = new QHBoxLayout(titleEditor_);
  editorRow->setContentsMargins(0, 0, 0, 0);
  editorRow->setSpacing(10);
  titleField_ = new QLineEdit(titleEditor_);
  titleField_->setPlaceholderText(UI::localized("model.namePlaceholder", languageCode_));
  editorRow->addWidget(titleField_, 1);
  auto* cancel = new QToolButton(titleEditor_);
  cancel->setIcon(UI::symbolIcon("xmark", colors.secondaryText, 18));
  cancel->setAutoRaise(true);
  cancel->setAccessibleName(UI::localized("cancel", languageCode_));
  editorRow->addWidget(cancel);
  confirmTitle_ = new QToolButton(titleEditor_);
  confirmTitle_->setIcon(UI::symbolIcon("checkmark.circle", colors.accent, 18));
  confirmTitle_->setAutoRaise(true);
  confirmTitle_->setAccessibleName(UI::localized("done", languageCode_));
  editorRow->addWidget(confirmTitle_);
  // textEdited reports only what the user types, not setText(). renderHeader() can thus write the
  // draft into the field without that change coming back here.
  connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_->setDraftTitle(text.toStdString());
    // setDraftTitle() sends no notification, so no render follows a keystroke and the confirm
    // button has to be updated here.
    confirmTitle_->setEnabled(LibraryViews::confirmedTitle(text.toStdString()).has_value());
  });
  // Return is not blocked by the disabled confirm button. A title that is not acceptable still
  // reaches commitTitle(), which answers with the error line.
  connect(titleField_, &QLineEdit::returnPressed, this, [this] { model_->commitTitle(); });
  connect(confirmTitle_, &QToolButton::clicked, this, [this] { model_->commitTitle(); });
  connect(cancel, &QToolButton::clicked, this, [this] { model_->cancelTitleEditing(); });
  column->addWidget(titleEditor_);

  badge_ = new SavedUploadStatusBadge(block);
  column->addWidget(badge_);
  stats_ = new QLabel(block);
  stats_->setWordWrap(true);
  setFontOf(stats_, 10.5, QFont::DemiBold);
  QPalette statsPalette = stats_->palette();
  statsPalette.setColor(QPalette::WindowText, colors.secondaryText);
  stats_->setPalette(statsPalette);
  column->addWidget(stats_);
  row->addWidget(block, 1);
  return header;
}

// The scene host fills the panel, while the status box and the environment button lie on top of it
// without a layout. placeOverlays() positions them, called from each preview render and from the
// panel's resize.
QWidget* SavedModelDetailView::buildPreview() {
  previewPanel_ = new QWidget;
  sceneHost_ = new PreviewSceneHost(runner_, previewPanel_);
  applyPreviewBackground();
  // The first drag or pinch hides the hint until the detail is shown again.
  sceneHost_->onInteraction([this] { model_->hideInteractionHint(); });
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));

  // Holds the widgets for both loading and failure; renderPreview() shows the ones that fit the
  // status and hides the rest.
  auto* box = new LibraryViews::RoundedPanel(14, previewPanel_);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(16, 12, 16, 12);
  boxLayout->setSpacing(6);
  statusSpinner_ = new UI::LoadingIndicator(std::nullopt, 20, box);
  statusSymbol_ = new QLabel(box);
  statusSymbol_->setPixmap(UI::symbolIcon("exclamationmark.triangle", colors.secondaryText, 34).pixmap(34, 34));
  statusText_ = new QLabel(box);
  setFontOf(statusText_, 11, QFont::DemiBold);
  statusDetail_ = new QLabel(box);
  statusDetail_->setWordWrap(true);
  boxLayout->addWidget(statusSpinner_, 0, Qt::AlignHCenter);
  boxLayout->addWidget(statusSymbol_, 0, Qt::AlignHCenter);
  boxLayout->addWidget(statusText_, 0, Qt::AlignHCenter);
  boxLayout->addWidget(statusDetail_, 0, Qt::AlignHCenter);
  statusBox_ = box;

  // The hint is a child of the scene view itself, not of the panel, so it is not among the
  // overlays that placeOverlays() moves.
  hint_ = new UI::PreviewInteractionHint(UI::localized("preview.interactionHint", languageCode_),
                                         sceneHost_->view());

  environment_ = new QPushButton(UI::localized("convert.dummyEnvironment", languageCode_), previewPanel_);
  environment_->setCursor(Qt::PointingHandCursor);
  setFontOf(environment_, 10, QFont::DemiBold);
  environment_->setStyleSheet(
      "QPushButton { background: #2f9e44; color: white; border-radius: 8px; padding: 6px 12px; }"
      "QPushButton:checked { background: #237a34; }");
  // A click flips the button's own check mark first; the render that follows sets it again from
  // the model, whose value counts.
  environment_->setCheckable(true);
  connect(environment_, &QPushButton::clicked, this, [this] { model_->toggleEnvironment(); });
  previewPanel_->installEventFilter(this);
  return previewPanel_;
}

QWidget* SavedModelDetailView::buildActions() {
  auto* actions = new QWidget;
  actions_ = actions;
  actions->installEventFilter(this);
  auto* column = new QVBoxLayout(actions);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  // Captures by reference, including locals such as colors and row, and is called only while this
  // function runs. The connected slots below capture this instead.
  const auto action = [&](std::string_view titleKey, std::string_view symbol, std::string_view helpKey,
                          bool primary) {
    auto* button = new QPushButton(UI::localized(titleKey, languageCode_), actions);
    button->setIcon(UI::symbolIcon(symbol, primary ? QColor(Qt::white) : colors.text, 16));
    button->setToolTip(UI::localized(helpKey, languageCode_));
    button->setMinimumHeight(44);
    setFontOf(button, 10.5, QFont::DemiBold);
    button->setCursor(Qt::PointingHandCursor);
    if (primary) {
      // Disabled, it takes the quiet fill of the scheme, not a paler blue.
      button->setStyleSheet(QString("QPushButton { background: %1; color: white; border-radius: 10px;"
                                    " padding: 8px 14px; }")
                                .arg(primaryBlue.name()) +
                            UI::disabledFilledButtonRule(colors));
    }
    row->addWidget(button);
    // Keeps the full title beside its button, since fitActionRow() may empty the visible text and
    // later needs the title to measure and restore it.
    actionTitles_.emplace_back(button, button->text());
    return button;
  };
  placeWorldBusy_ = new UI::LoadingIndicator(std::nullopt, 16, actions);
  row->addWidget(placeWorldBusy_);
  placeWorld_ = action("saved.action.placeWorld.title", "globe", "saved.action.placeWorld.description", true);
  saveWorldFunction_ = action("saved.action.saveWorldFunction.button", "doc",
                              "saved.action.saveWorldFunction.description", false);
  publish_ = action("saved.upload.publish", "arrow.up.right.square", "saved.upload.marketplace", false);
  // Triggering the action rather than calling the model makes the button and the menu entry one
  // command, which does nothing while the action is disabled.
  connect(placeWorld_, &QPushButton::clicked, placeWorldAction_, &QAction::trigger);
  connect(saveWorldFunction_, &QPushButton::clicked, this, [this] { model_->saveAsWorldFunction(); });
  connect(publish_, &QPushButton::clicked, this, [this] { model_->requestUpload(); });

  expert_ = new QToolButton(actions);
  expert_->setText(QStringLiteral("\u2026"));
  expert_->setFixedSize(44, 44);
  setFontOf(expert_, 12, QFont::Bold);
  expert_->setPopupMode(QToolButton::InstantPopup);
  // A click gives it the focus too, as it does the row's other buttons: what its menu opens (an
  // export's save chooser) gives the focus back to it, however the menu was opened.
  expert_->setFocusPolicy(Qt::StrongFocus);
  expert_->setAccessibleName(UI::localized("saved.action.expertOptions.title", languageCode_));
  expert_->setToolTip(UI::localized("saved.action.expertOptions.description", languageCode_));
  expertMenu_ = new QMenu(expert_);
  expertMenu_->addAction(renameAction_);
  expertMenu_->addAction(placeWorldAction_);
  expertMenu_->addSeparator();
  for (const LibraryViews::ExportInfo& info : LibraryViews::exportKinds()) {
    QAction* item = expertMenu_->addAction(UI::symbolIcon(info.symbol, colors.text, 16),
                                           UI::localized(info.menuKey, languageCode_));
    // The kind is copied into the slot, because the loop's reference no longer exists when the
    // menu entry is chosen.
    connect(item, &QAction::triggered, this, [this, kind = info.kind] { model_->startExport(kind); });
  }
  expert_->setMenu(expertMenu_);
  row->addWidget(expert_);
  expertBusy_ = new UI::LoadingIndicator(std::nullopt, 16, actions);
  row->addWidget(expertBusy_);
  row->addStretch(1);

  // The lines stand above the buttons: the area grows upwards from the window's foot, so a line
  // that comes or goes (an export being prepared, its result) takes from the preview and never
  // moves a button under the pointer.
  errorLine_ = statusLine(actions, colors.danger);
  // The line of the export being prepared (one at a time: the menu waits for it) and the row of
  // what the last one wrote (cleared while the next is prepared) share one place whose room is
  // kept when neither shows: every resize of the 3D view above gives it a new framebuffer, and the
  // driver kept memory of each one (three exports left about 120 MiB of it).
  auto* exportLines = new QGridLayout;
  exportLines->setContentsMargins(0, 0, 0, 0);
  zipLine_ = statusLine(actions, colors.secondaryText);
  zipLine_->setText(UI::localized("saved.preparingZip", languageCode_));
  serverLine_ = statusLine(actions, colors.secondaryText);
  serverLine_->setText(UI::localized("saved.preparingServerPack", languageCode_));
  // What the last export wrote and where, with the folder a click away.
  savedExport_ = new LibraryViews::SavedFileRow(languageCode_, actions);
  // All three lines sit in the same grid cell and keep their size while hidden. The cell is
  // therefore always as high as the highest of them, and swapping one for another moves nothing.
  for (QWidget* line : std::initializer_list<QWidget*>{zipLine_, serverLine_, savedExport_}) {
    QSizePolicy policy = line->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    line->setSizePolicy(policy);
    exportLines->addWidget(line, 0, 0);
  }
  column->addWidget(errorLine_);
  column->addLayout(exportLines);
  // The same for a publication that just went out: that it did, and its page a click away.
  publishedRow_ = new QWidget(actions);
  publishedRow_->setObjectName("saved.publishedRow");
  auto* published = new QHBoxLayout(publishedRow_);
  published->setContentsMargins(0, 0, 0, 0);
  publishedLine_ = new QLabel(publishedRow_);
  publishedLine_->setObjectName("saved.publishedNotice");
  publishedLine_->setWordWrap(true);
  publishedLine_->setTextFormat(Qt::PlainText);
  publishedLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont small = publishedLine_->font();
  small.setPointSizeF(9);
  publishedLine_->setFont(small);
  published->addWidget(publishedLine_, 1);
  openPage_ = new QPushButton(UI::localized("saved.upload.openPage", languageCode_), publishedRow_);
  openPage_->setObjectName("saved.openPublishedPage");
  // Asks the model again at the time of the click: the upload status may have changed since the
  // row was drawn, and a page is opened only for a listed model with an address.
  connect(openPage_, &QPushButton::clicked, this, [this] {
    if (const auto notice = model_->publishedNotice(); notice && !notice->awaitingReview && !notice->pageURL.empty())
      QDesktopServices::openUrl(QUrl(QString::fromStdString(notice->pageURL)));
  });
  published->addWidget(openPage_);
  column->addWidget(publishedRow_);
  column->addLayout(row);
  return actions;
}

// Redraws the whole screen from the model on each notification. It can run any number of times, so
// each step has to set a state outright rather than add to the one before.
void SavedModelDetailView::render() {
  renderHeader();
  renderPreview();
  renderActions();
  showAlreadyUploadedAlert();
}

// The title, shown or edited, and the statistics line (the upload badge goes with the notice).
void SavedModelDetailView::renderHeader() {
  const SavedModelDetailModel& m = *model_;
  const SavedModelRecord& current = m.currentRecord();
  titleShown_->setVisible(!m.isEditingTitle());
  titleEditor_->setVisible(m.isEditingTitle());
  const QString title = QString::fromStdString(current.title);
  // One line, cut in the middle; the whole title is the tooltip.
  const int room = std::max(titleShown_->width() - titleButton_->iconSize().width() - 24, 80);
  titleButton_->setText(QFontMetrics(titleButton_->font()).elidedText(title, Qt::ElideMiddle, room));
  titleButton_->setToolTip(title);
  if (m.isEditingTitle()) {
    // The field is written only when it differs from the draft. Setting the same text at each
    // render would move the cursor and the selection while the user types. When the text does
    // differ, as on opening the editor with another title, all of it is selected, ready to be
    // replaced.
    if (titleField_->text().toStdString() != m.draftTitle()) {
      titleField_->setText(QString::fromStdString(m.draftTitle()));
      titleField_->selectAll();
    }
    // Only on screen: a detail given up (a switch built its page again) still hears its model
    // until it goes, and must not take the focus from its successor.
    if (titleField_->isVisible() && !titleField_->hasFocus()) titleField_->setFocus();
    confirmTitle_->setEnabled(LibraryViews::confirmedTitle(m.draftTitle()).has_value());
  }
  stats_->setText(QString::fromStdString(m.statsSummary()));
}

// The 3D view with its status box, interaction hint and environment toggle.
void SavedModelDetailView::renderPreview() {
  const SavedModelDetailModel& m = *model_;
  // Comes before the status so that a scene the model has published is on the host when the
  // overlays are placed over it.
  showScene();
  const bool hasGrid = m.grid() != nullptr;
  // The status comes from three facts: whether loading failed, whether the grid is there and
  // whether the preview is being built. A failure needs the symbol and the detail text, both
  // loading states need the spinner.
  switch (LibraryViews::previewStatus(m.loadError(), hasGrid, m.isBuildingPreview())) {
    case LibraryViews::PreviewStatus::none: statusBox_->hide(); break;
    case LibraryViews::PreviewStatus::unavailable:
      statusSpinner_->hide();
      statusSymbol_->show();
      statusText_->setText(UI::localized("myModels.previewUnavailable", languageCode_));
      statusDetail_->setText(UI::localized("myModels.archiveLoadError", languageCode_));
      statusDetail_->show();
      statusBox_->show();
      break;
    case LibraryViews::PreviewStatus::loadingModel:
    case LibraryViews::PreviewStatus::loadingPreview:
      statusSpinner_->show();
      statusSymbol_->hide();
      statusDetail_->hide();
      // Both loading states share one layout and differ only in text: without a grid the model
      // itself is still loading, with one only its preview is.
      statusText_->setText(UI::localized(
          hasGrid ? "saved.previewLoading" : "myModels.loadingModel", languageCode_));
      statusBox_->show();
      break;
  }
  hint_->setShown(LibraryViews::showsInteractionHint(m.showInteractionHint(), m.loadError(), hasGrid));
  environment_->setVisible(LibraryViews::showsEnvironmentToggle(m.loadError(), hasGrid));
  environment_->setChecked(m.isEnvironmentEnabled());
  // Has to follow the changes above, because the status box takes its size from its text and from
  // the widgets shown in it.
  placeOverlays();
}

// The action row's buttons with their busy marks, and the share status lines below them.
void SavedModelDetailView::renderActions() {
  const SavedModelDetailModel& m = *model_;
  const LibraryViews::ActionRowState row = m.actionRow();
  // Two conditions must hold: the model's state allows the action and the services can open a
  // world preview. Without the second the button stays visible but disabled, and its tooltip says
  // that the action is not available yet.
  placeWorld_->setEnabled(row.placeWorld.enabled && m.opensWorldPreviews());
  // Copies the button's state to the command, so the menu entry is enabled exactly when the button
  // is.
  placeWorldAction_->setEnabled(placeWorld_->isEnabled());
  placeWorld_->setToolTip(UI::localized(m.opensWorldPreviews() ? "saved.action.placeWorld.description"
                                                               : "saved.action.notYetAvailable",
                                        languageCode_));
  placeWorldBusy_->setVisible(row.placeWorld.busy);
  saveWorldFunction_->setEnabled(row.saveWorldFunction.enabled && m.installsWorldFunctions());
  saveWorldFunction_->setToolTip(UI::localized(m.installsWorldFunctions()
                                                   ? "saved.action.saveWorldFunction.description"
                                                   : "saved.action.notYetAvailable",
                                               languageCode_));
  publish_->setVisible(row.publish.shown);
  expert_->setEnabled(row.expertOptions.enabled);
  expertBusy_->setVisible(row.expertOptions.busy);
  const QString error = m.shareError() ? QString::fromStdString(*m.shareError()) : QString();
  // The whole message is repeated as the tooltip. Without an error both are emptied before the
  // line is hidden, so no old message is left in them.
  errorLine_->setText(error);
  errorLine_->setToolTip(error);
  errorLine_->setVisible(m.shareError().has_value());
  // These lines follow the model's busy flags, which are cleared before the save dialog opens. The
  // line is therefore gone while the user picks a destination.
  zipLine_->setVisible(m.isExportingZip());
  serverLine_->setVisible(m.isExportingServerPack());
  // Passes the optional as it is; the model empties it when a new export starts, so the row does
  // not show the earlier file beside the new preparation.
  savedExport_->setFile(m.savedExport());
  renderUploadStatus();
}

void SavedModelDetailView::renderUploadStatus() {
  // The badge and the notice follow the model's status as the library learns it.
  badge_->setStatus(LibraryViews::shownUploadStatus(model_->displayRecord()), languageCode_);
  const std::optional<PublishedNotice> notice = model_->publishedNotice();
  // Set before the early return, so a notice that has gone also takes its row away.
  publishedRow_->setVisible(notice.has_value());
  if (!notice) return;
  const QString message = UI::localized(
      notice->awaitingReview ? "saved.upload.submittedNotice" : "saved.upload.publishedNotice", languageCode_);
  // A model held for review has no public page until it is listed: neither its address nor
  // the button that opens it.
  const std::string pageURL = notice->awaitingReview ? std::string() : notice->pageURL;
  // A listed model with an address gets the message, a space and the address, with the address as
  // tooltip and the button shown. One awaiting review gets the message alone, an empty tooltip and
  // no button.
  publishedLine_->setText(pageURL.empty() ? message : message + " " + QString::fromStdString(pageURL));
  publishedLine_->setToolTip(QString::fromStdString(pageURL));
  openPage_->setVisible(!pageURL.empty());
}

// The alert that the record is uploaded already, once while the model asks for it.
void SavedModelDetailView::showAlreadyUploadedAlert() {
  // render() runs at every notification, so the model's request can be seen many times while the
  // alert is open. alertShown_ keeps a second box from being opened on top of the first.
  if (!model_->showAlreadyUploadedMessage() || alertShown_) return;
  alertShown_ = true;
  auto* box = new QMessageBox(QMessageBox::Information,
                              UI::localized("saved.upload.alreadyUploaded", languageCode_),
                              UI::localized("saved.upload.alreadyUploaded", languageCode_),
                              QMessageBox::NoButton, this);
  box->addButton(UI::localized("done", languageCode_), QMessageBox::RejectRole);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Runs however the box is closed. The model clears its request before it notifies, so the render
  // started from here finds nothing to show and a later request can open a new alert.
  connect(box, &QMessageBox::finished, this, [this] {
    alertShown_ = false;
    model_->dismissAlreadyUploadedMessage();
  });
  // open() returns at once and leaves the event loop running. The box deletes itself when closed,
  // so no pointer to it is kept.
  box->open();
}

// The 3D view draws a copy of the preview's scene: the user's camera moves the copy only, and a
// new build replaces it.
void SavedModelDetailView::showScene() {
  // Without a scene the host is left as it is; setCovered() is what makes it let go of an old one.
  if (const RenderScene* scene = model_->previewScene()) {
    sceneHost_->show(*scene, model_->previewModelNode(), model_->previewRevision());
  }
}

void SavedModelDetailView::placeOverlays() {
  if (!previewPanel_) return;
  const QRect area = previewPanel_->rect();
  sceneHost_->setGeometry(area);
  statusBox_->adjustSize();
  // Centres the box: in an area of 600 by 400 the centre is (299, 199), so a box of 200 by 80 goes
  // to (199, 159).
  statusBox_->move(area.center() - QPoint(statusBox_->width() / 2, statusBox_->height() / 2));
  environment_->adjustSize();
  // Keeps 14 pixels from the lower right corner. In an area 600 wide right() is 599, so a button
  // 120 wide starts at 599 - 14 - 120 = 465.
  environment_->move(area.right() - 14 - environment_->width(),
                     area.bottom() - 14 - environment_->height());
  // Raised at each placement, the button last, so that both stay above the scene host and the
  // button stays above the box where they overlap in a small window.
  statusBox_->raise();
  environment_->raise();
}

void SavedModelDetailView::applyPreviewBackground() {
  // The host stands the scene on its window colour: the preview's own background.
  QPalette hostPalette = sceneHost_->palette();
  hostPalette.setColor(QPalette::Window, previewBackground(UI::isDarkPalette(palette())));
  sceneHost_->setPalette(hostPalette);
  sceneHost_->update();
}

void SavedModelDetailView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The background is chosen by scheme rather than inherited, so a switch between light and dark
  // has to set it anew. This changes the palette of the host alone and so does not lead back into
  // this handler for the view.
  if (event->type() == QEvent::PaletteChange && sceneHost_ != nullptr) applyPreviewBackground();
}

// Only reacts to resizes and passes each event on, so the watched widgets still handle it
// themselves.
bool SavedModelDetailView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == previewPanel_ && event->type() == QEvent::Resize) {
    placeOverlays();
  } else if (watched == actions_ && event->type() == QEvent::Resize) {
    fitActionRow();
  } else if (watched == titleShown_ && event->type() == QEvent::Resize) {
    render();
  }
  return QWidget::eventFilter(watched, event);
}

// Decides between titles and bare icons by comparing the width the titles would need with the
// width there is. It measures the stored titles, not the text now on the buttons, so the answer
// does not depend on the present mode and cannot flip back and forth.
void SavedModelDetailView::fitActionRow() {
  // The full row's width: every visible action with its title, the menu and the gaps.
  int full = expert_->sizeHint().width();
  for (const auto& [button, title] : actionTitles_) {
    // A button hidden on purpose, such as publish when it is not offered, takes no room.
    // isHidden() also gives the right answer before the window is on screen, when isVisible()
    // would be false for all of them.
    if (button->isHidden()) continue;
    const QFontMetrics metrics(button->font());
    // Counts the gap of 8, the text, the icon and 40 for padding. A title 100 wide with an icon of
    // 16 needs 164; three such buttons beside a menu of 40 make 532, so the titles go at a width
    // of 531 and stay at 532.
    full += 8 + metrics.horizontalAdvance(title) + button->iconSize().width() + 40;
  }
  if (placeWorldBusy_->isVisible()) full += 8 + placeWorldBusy_->sizeHint().width();
  const bool iconsOnly = full > actions_->width();
  // Most resizes do not change the mode. Returning here avoids setting the texts, and with them a
  // new layout, at each step of a window being dragged.
  if (iconsOnly == iconsOnly_) return;
  iconsOnly_ = iconsOnly;
  for (const auto& [button, title] : actionTitles_) button->setText(iconsOnly ? QString() : title);
}

void SavedModelDetailView::goBack() {
  // Stops the load and the preview build before control passes to back_, which may give up this
  // view. Nothing of the view is used after that call.
  model_->disappeared();
  if (back_) back_();
}

void SavedModelDetailView::chooseSaveFile(
    const std::string& proposedName, std::function<void(std::optional<std::filesystem::path>)> done) {
  // Hands the continuation on to the dialog, which answers it with the chosen path or with none.
  // The filter and the default suffix stay empty, so the proposed name carries its own extension.
  UI::chooseSaveFile(this,
                     {.name = QString::fromStdString(proposedName),
                      .acceptTitle = UI::localized("save", languageCode_),
                      .filter = {},
                      .defaultSuffix = {}},
                     std::move(done));
}

}  // namespace Tessaria
