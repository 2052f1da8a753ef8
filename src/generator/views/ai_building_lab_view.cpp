/*
 * Builds the lab's widgets once and then drives them from a few state members: the prompt text,
 * the result, the error, the seed title and the generating flag. An action changes that state and
 * calls refresh(), which derives visibility, enabled state and texts from it. Generation takes two
 * steps: startGeneration marks the view busy and posts runGeneration, which stores a result or an
 * error and replaces the scene. Scenes reach the host through setScene, and the diagnostics lines
 * are rebuilt separately after a run. The builders must finish before the first setScene or
 * refresh, since both use the widgets they create.
 */
#include "generator/views/ai_building_lab_view.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "generator/creative_planner.hpp"
#include "localization/localizer.hpp"
#include "meshing/core/structure_mesher.hpp"
#include "platform/error.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/ui_colors.hpp"
#include "preview/views/preview_scene_host.hpp"

namespace Tessaria {
namespace {

// Indexed by the enum's value in rawValue, so the order must match the enumerators. The names also
// end the localization keys of the chips and of their prompts.
constexpr std::array<const char*, 3> presetNames{"townhouse", "hospital", "church"};

QString q(const std::string& text) { return QString::fromStdString(text); }

// The collapsed prompt: a button drawn as a rounded card on the field colour.
class CardButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // The base class's painting is not called, so no native frame, pressed look or button text
  // appears. The labels laid out inside are child widgets and paint themselves on top.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), 20, 20);
  }
};

// A point size of 0 keeps the default font size. Without a parent, the label gets one when the
// layout it is added to belongs to a widget.
QLabel* label(const std::string& text, int pointSize, bool bold, bool secondary,
              QWidget* parent = nullptr) {
  auto* made = new QLabel(q(text), parent);
  made->setWordWrap(true);
  QFont font = made->font();
  if (pointSize > 0) font.setPointSize(pointSize);
  font.setBold(bold);
  made->setFont(font);
  // A palette role instead of a fixed colour lets the label follow the view's light or dark
  // palette.
  if (secondary) made->setForegroundRole(QPalette::PlaceholderText);
  return made;
}

// Constructing the layout with `owner` installs it there, so `owner` must not have a layout yet.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

// The order here is the order of the preset chips under the editor.
const std::array<AITessariaPromptPreset, 3>& allPromptPresets() {
  static constexpr std::array<AITessariaPromptPreset, 3> all{AITessariaPromptPreset::townhouse,
                                                             AITessariaPromptPreset::hospital,
                                                             AITessariaPromptPreset::church};
  return all;
}

const char* rawValue(AITessariaPromptPreset preset) {
  return presetNames[static_cast<std::size_t>(preset)];
}

// Compares exactly: "church" gives the third preset, while "Church" or empty text gives nullopt.
std::optional<AITessariaPromptPreset> promptPresetFromRaw(std::string_view text) {
  for (const AITessariaPromptPreset preset : allPromptPresets()) {
    if (text == rawValue(preset)) return preset;
  }
  return std::nullopt;
}

AIBuildingLabView::AIBuildingLabView(TaskRunner& runner, const BlockCatalog& catalog,
                                     std::string languageCode, bool dark, QWidget* parent)
    : QWidget(parent), runner_(runner), languageCode_(std::move(languageCode)), catalog_(catalog) {
  // Set before the parts are built, because the builders read palette() when they colour their
  // icons, and those pixmaps are drawn once.
  setPalette(UI::uiPalette(dark));
  setAutoFillBackground(true);
  // An empty scene held until the host exists; it is shown at the end of the constructor.
  scene_ = Lab::makePreviewScene({}, AABBInt::empty(), catalog_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* content = new QVBoxLayout(page);
  content->setContentsMargins(16, 16, 16, 16);
  content->setSpacing(18);

  buildIntroduction(page, content);

  // The working area: prompt, preview and diagnostics, disabled and dimmed.
  workingArea_ = new QWidget(page);
  auto* working = column(workingArea_, 18);
  content->addWidget(workingArea_);
  content->addStretch(1);

  buildPromptSection(working, dark);
  buildPreviewSection(working);
  buildDiagnosticsSection(working);

  // Disabling the area disables its children for user input as well. The public actions still work
  // when called directly, and refresh() may enable a button without making it clickable, since its
  // ancestor stays disabled.
  workingArea_->setEnabled(false);
  auto* dim = new QGraphicsOpacityEffect(workingArea_);
  dim->setOpacity(0.58);
  workingArea_->setGraphicsEffect(dim);

  // The argument is a by-value parameter, so scene_ is moved out first and then assigned back
  // inside setScene. This and refresh() come last because they use the host and the widgets built
  // above.
  setScene(std::move(scene_));
  refresh();
}

// Title, notice and description.
void AIBuildingLabView::buildIntroduction(QWidget* page, QVBoxLayout* content) {
  // Title, notice and description.
  auto* title = label(text("tab.aiTessaria"), 26, true, false, page);
  title->setContentsMargins(0, 52, 0, 0);
  content->addWidget(title);
  auto* notice = new UI::Card(page);
  auto* noticeRow = new QHBoxLayout();
  noticeRow->setSpacing(12);
  auto* sparkles = new QLabel(notice);
  // The icon takes the accent colour of the palette at this moment; the pixmap does not follow a
  // later palette change.
  sparkles->setPixmap(
      UI::symbolIcon("sparkles", palette().color(QPalette::Highlight), 26).pixmap(26, 26));
  noticeRow->addWidget(sparkles, 0, Qt::AlignTop);
  auto* noticeText = new QVBoxLayout();
  noticeText->setSpacing(4);
  noticeText->addWidget(label(text("aiTessaria.comingSoon.title"), 0, true, false, notice));
  noticeText->addWidget(label(text("aiTessaria.comingSoon.subtitle"), 0, false, true, notice));
  noticeRow->addLayout(noticeText, 1);
  notice->contentLayout()->addLayout(noticeRow);
  content->addWidget(notice);
  auto* description = new QWidget(page);
  auto* descriptionLayout = column(description, 10);
  descriptionLayout->addWidget(label(text("aiTessaria.formLayer.subtitle"), 0, false, true));
  descriptionLayout->addWidget(label(text("aiTessaria.formLayer.status"), 9, false, true));
  content->addWidget(description);
}

// The prompt: its editor with the presets and the generate button, or the collapsed summary.
void AIBuildingLabView::buildPromptSection(QVBoxLayout* working, bool dark) {
  // Prompt section.
  auto* promptSection = new QWidget(workingArea_);
  auto* prompt = column(promptSection, 12);
  auto* promptHeader = new QHBoxLayout();
  promptHeader->addWidget(label(text("aiTessaria.prompt"), 0, true, false));
  promptHeader->addStretch(1);
  expandButton_ = new QPushButton(promptSection);
  expandButton_->setFlat(true);
  // The header button works both ways: it opens a collapsed prompt and collapses an open one. The
  // card below only opens it.
  connect(expandButton_, &QPushButton::clicked, this,
          [this] { setPromptExpanded(!promptExpanded_); });
  promptHeader->addWidget(expandButton_);
  prompt->addLayout(promptHeader);

  buildExpandedPrompt(promptSection, prompt);

  // The expanded part and this card share the same column; refresh() shows exactly one of them.
  collapsedCard_ = new CardButton(promptSection);
  auto* collapsed = new QVBoxLayout(collapsedCard_);
  collapsed->setContentsMargins(16, 16, 16, 16);
  collapsed->setSpacing(8);
  collapsedSummary_ = label("", 0, false, false, collapsedCard_);
  collapsed->addWidget(collapsedSummary_);
  collapsed->addWidget(label(text("aiTessaria.tapToEdit"), 9, false, true, collapsedCard_));
  // A push button takes its size hint from its own text and icon, not from a layout placed inside
  // it. With no text of its own, the card needs this height to hold its two labels.
  collapsedCard_->setMinimumHeight(80);
  connect(collapsedCard_, &QPushButton::clicked, this, [this] { setPromptExpanded(true); });
  prompt->addWidget(collapsedCard_);
  errorLabel_ = label("", 9, false, false, promptSection);
  // A copy of the label's palette with one role changed, so only this label turns to the danger
  // colour. WindowText is the role a QLabel draws its text in.
  QPalette red = errorLabel_->palette();
  red.setColor(QPalette::WindowText, UI::uiColors(dark).danger);
  errorLabel_->setPalette(red);
  prompt->addWidget(errorLabel_);
  working->addWidget(promptSection);
}

void AIBuildingLabView::buildExpandedPrompt(QWidget* promptSection, QVBoxLayout* prompt) {
  expandedPart_ = new QWidget(promptSection);
  auto* expanded = column(expandedPart_, 12);
  editor_ = new QPlainTextEdit(expandedPart_);
  // Tab moves on to the next field; no tab character reaches the text.
  editor_->setTabChangesFocus(true);
  editor_->setMinimumHeight(148);
  editor_->setPlaceholderText(q(text("aiTessaria.promptExample")));
  // Each edit updates the summary and the buttons that depend on an empty prompt. refresh()
  // touches widgets of later sections too, so the text must not change until the constructor has
  // built them all.
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
  expanded->addWidget(editor_);
  auto* presets = new QHBoxLayout();
  presets->setSpacing(10);
  for (const AITessariaPromptPreset preset : allPromptPresets()) {
    auto* chip = new QPushButton(q(text(std::string("aiTessaria.preset.") + rawValue(preset))),
                                 expandedPart_);
    // The preset is captured by value, since the loop variable is gone by the time the chip is
    // clicked.
    connect(chip, &QPushButton::clicked, this, [this, preset] { applyPreset(preset); });
    presets->addWidget(chip);
  }
  presets->addStretch(1);
  expanded->addLayout(presets);
  replaceToggle_ = new QCheckBox(q(text("aiTessaria.replaceExisting")), expandedPart_);
  // Mirrors the box into replaceExisting_, which is read when the run starts, not when the button
  // is clicked.
  connect(replaceToggle_, &QCheckBox::toggled, this, [this](bool on) { replaceExisting_ = on; });
  expanded->addWidget(replaceToggle_);
  auto* generateRow = new QHBoxLayout();
  generateRow->addStretch(1);
  // Shares the row with the generate button; refresh() shows the spinner during a run and the
  // button otherwise.
  generateSpinner_ = new UI::LoadingIndicator(std::nullopt, 20, expandedPart_);
  generateRow->addWidget(generateSpinner_);
  generateButton_ = new QPushButton(
      UI::symbolIcon("wand.and.sparkles", palette().color(QPalette::HighlightedText)),
      q(text("aiTessaria.generateForm")), expandedPart_);
  generateButton_->setDefault(true);
  // Generating keeps the variation seed, so clicking again passes the same seed; Shuffle passes
  // true and moves on to the next one.
  connect(generateButton_, &QPushButton::clicked, this, [this] { startGeneration(false); });
  generateRow->addWidget(generateButton_);
  expanded->addLayout(generateRow);
  prompt->addWidget(expandedPart_);
}

// The preview: the seed line, the floor view and the stage with its scene and overlays.
void AIBuildingLabView::buildPreviewSection(QVBoxLayout* working) {
  // Preview section.
  auto* previewSection = new QWidget(workingArea_);
  auto* preview = column(previewSection, 12);
  auto* previewHeader = new QHBoxLayout();
  previewHeader->addWidget(label(text("aiTessaria.preview"), 0, true, false));
  previewHeader->addStretch(1);
  shuffleButton_ = new QPushButton(
      UI::symbolIcon("arrow.counterclockwise", palette().color(QPalette::ButtonText)),
      q(text("aiTessaria.shuffle")), previewSection);
  connect(shuffleButton_, &QPushButton::clicked, this, [this] { startGeneration(true); });
  previewHeader->addWidget(shuffleButton_);
  preview->addLayout(previewHeader);
  auto* seedRow = new QHBoxLayout();
  seedRow->setSpacing(6);
  seedIcon_ = new QLabel(previewSection);
  seedIcon_->setPixmap(
      UI::symbolIcon("sparkles.rectangle.stack", palette().color(QPalette::PlaceholderText), 16)
          .pixmap(16, 16));
  seedRow->addWidget(seedIcon_);
  seedLabel_ = label("", 0, true, true, previewSection);
  seedRow->addWidget(seedLabel_, 1);
  preview->addLayout(seedRow);
  buildFloorView(previewSection, preview);
  buildPreviewStage(previewSection, preview);
  working->addWidget(previewSection);
}

void AIBuildingLabView::buildFloorView(QWidget* previewSection, QVBoxLayout* preview) {
  floorView_ = new QWidget(previewSection);
  auto* floorRow = new QHBoxLayout(floorView_);
  floorRow->setContentsMargins(0, 0, 0, 0);
  floorRow->setSpacing(12);
  auto* steppers = new QVBoxLayout();
  steppers->setSpacing(8);
  floorUp_ = new QPushButton(QString::fromUtf8("\u25B2"), floorView_);
  floorDown_ = new QPushButton(QString::fromUtf8("\u25BC"), floorView_);
  for (QPushButton* button : {floorUp_, floorDown_}) {
    button->setFixedSize(28, 24);
    steppers->addWidget(button);
  }
  // The buttons only give a direction; stepVisibleStories keeps the count within the building.
  connect(floorUp_, &QPushButton::clicked, this, [this] { stepVisibleStories(1); });
  connect(floorDown_, &QPushButton::clicked, this, [this] { stepVisibleStories(-1); });
  floorRow->addLayout(steppers);
  auto* floorText = new QVBoxLayout();
  floorText->setSpacing(4);
  floorText->addWidget(label(text("aiTessaria.floorView"), 0, true, false));
  floorLine_ = label("", 9, false, true);
  floorText->addWidget(floorLine_);
  floorRow->addLayout(floorText, 1);
  preview->addWidget(floorView_);
}

void AIBuildingLabView::buildPreviewStage(QWidget* previewSection, QVBoxLayout* preview) {
  auto* stage = new QWidget(previewSection);
  stage->setFixedHeight(560);
  auto* stack = new QStackedLayout(stage);
  // StackAll keeps the pages on top of one another instead of showing only the current one, so the
  // overlays can lie over the scene. refresh() decides which overlays are visible.
  stack->setStackingMode(QStackedLayout::StackAll);
  sceneHost_ = new PreviewSceneHost(runner_, stage);
  // The scene stands dimmed while there is nothing to show.
  sceneDim_ = new QGraphicsOpacityEffect(sceneHost_);
  // The host takes ownership of the effect; sceneDim_ stays valid only as long as that effect is
  // installed.
  sceneHost_->setGraphicsEffect(sceneDim_);
  emptyState_ = new QWidget(stage);
  auto* empty = column(emptyState_, 10);
  empty->addStretch(1);
  auto* house = new QLabel(emptyState_);
  house->setPixmap(
      UI::symbolIcon("cube.transparent", palette().color(QPalette::PlaceholderText), 34)
          .pixmap(34, 34));
  empty->addWidget(house, 0, Qt::AlignHCenter);
  auto* noPreview = label(text("aiTessaria.noPreview"), 0, false, true);
  // label() turns wrapping on; here the text stays on one line, since a centred label is laid out
  // at its own hinted width rather than the full width.
  noPreview->setWordWrap(false);
  empty->addWidget(noPreview, 0, Qt::AlignHCenter);
  empty->addStretch(1);
  // Clicks and drags pass through the empty message to the scene beneath. The progress overlay has
  // no such attribute, so it keeps the mouse off the scene during a run.
  emptyState_->setAttribute(Qt::WA_TransparentForMouseEvents);
  progressOverlay_ = new QWidget(stage);
  auto* progress = column(progressOverlay_, 10);
  progress->addStretch(1);
  progress->addWidget(new UI::LoadingIndicator(std::nullopt, 20, progressOverlay_), 0,
                      Qt::AlignHCenter);
  progress->addWidget(label(text("aiTessaria.building"), 9, false, true), 0, Qt::AlignHCenter);
  progress->addStretch(1);
  // The first page added becomes the current one and lies on top; the later ones are placed
  // beneath it. Read from the top: progress, empty message, scene.
  stack->addWidget(progressOverlay_);
  stack->addWidget(emptyState_);
  stack->addWidget(sceneHost_);
  preview->addWidget(stage);
}

void AIBuildingLabView::buildDiagnosticsSection(QVBoxLayout* working) {
  // Diagnostics section.
  auto* diagnosticsSection = new QWidget(workingArea_);
  auto* diagnostics = column(diagnosticsSection, 12);
  diagnostics->addWidget(label(text("aiTessaria.diagnostics"), 0, true, false));
  // Stands outside the card because rebuildDiagnostics deletes everything in the card's layout.
  noDiagnostics_ = label(text("aiTessaria.noDiagnostics"), 9, false, true);
  diagnostics->addWidget(noDiagnostics_);
  diagnosticsCard_ = new UI::Card(diagnosticsSection);
  // The layout belongs to the card. It is filled only by rebuildDiagnostics, and diagnosticsLines
  // reads it back.
  diagnosticsLayout_ = diagnosticsCard_->contentLayout();
  diagnosticsLayout_->setSpacing(8);
  diagnostics->addWidget(diagnosticsCard_);
  working->addWidget(diagnosticsSection);
}

// The child widgets need no deleting here; Qt's parent ownership destroys them.
AIBuildingLabView::~AIBuildingLabView() = default;

std::string AIBuildingLabView::text(std::string_view key) const {
  return localizedString(key, {}, languageCode_);
}

// The text as typed, untrimmed; the callers that care about an empty prompt trim it themselves.
std::string AIBuildingLabView::promptText() const { return editor_->toPlainText().toStdString(); }

// Replaces the whole text, which also clears the editor's undo history.
void AIBuildingLabView::setPromptText(const std::string& text) {
  editor_->setPlainText(q(text));
  refresh();
}

// setChecked signals only when the state changes; the assignment sets the member in either case.
void AIBuildingLabView::setReplaceExistingStructure(bool replace) {
  replaceToggle_->setChecked(replace);
  replaceExisting_ = replace;
}

void AIBuildingLabView::setPromptExpanded(bool expanded) {
  promptExpanded_ = expanded;
  refresh();
}

std::string AIBuildingLabView::promptSummary() const {
  return Lab::promptSummary(promptText(), languageCode_);
}

// Without a result the floor count passed on is 0.
std::string AIBuildingLabView::floorVisibilityText() const {
  const std::int64_t floors = result_ ? result_->build.plan.floors.count : 0;
  return Lab::floorVisibilityText(visibleStoryCount_, floors, languageCode_);
}

QWidget* AIBuildingLabView::sceneView() const { return sceneHost_->view(); }

// A disabled effect is not applied, so its stored opacity counts only while it is enabled.
double AIBuildingLabView::sceneOpacity() const { return sceneDim_->isEnabled() ? sceneDim_->opacity() : 1.0; }

// Returns before any state changes when the trimmed prompt is empty, so an empty Shuffle does not
// advance the seed or clear a shown error.
void AIBuildingLabView::startGeneration(bool shuffle) {
  const std::string prompt = CreativeStructurePlanner::trimmedPrompt(promptText());
  if (prompt.empty()) return;
  if (shuffle) ++variationSeed_;
  generating_ = true;
  errorMessage_.reset();
  refresh();
  // Posting the run lets this call return with the view already marked busy. The prompt is copied,
  // so edits made before the run starts do not reach it, and using the view as context drops the
  // run if the view is destroyed first.
  QTimer::singleShot(0, this, [this, prompt] { runGeneration(prompt); });
}

// Runs to its end on the calling thread. The outcome is collected in locals first, so the earlier
// result and scene stay in place until generation has succeeded or failed.
void AIBuildingLabView::runGeneration(const std::string& prompt) {
  const bool replace = replaceExisting_;
  const std::int64_t seed = variationSeed_;
  std::optional<Lab::AITessariaV2Result> made;
  std::optional<std::string> failure;
  try {
    // Block tags are resolved against this view's own catalog while the generator runs.
    made = Lab::generate(prompt, replace, seed, [this](const std::string& tag) {
      return Lab::resolveBlockTag(catalog_.catalog(), tag);
    });
    // No result without an exception gets the general message; a thrown Error brings its own
    // localized text below.
    if (!made) failure = text("ai.generate.error");
  } catch (const Error& error) {
    // A plan past a compile budget (a prompt asking for dozens of floors on a wide canvas).
    failure = localizedText(error, languageCode_);
  }
  // Whatever the outcome, the preview no longer shows the seed model, so its title goes.
  seedPreviewTitle_.reset();
  // A failure also drops the previous building and its scene, so the error never stands beside an
  // outdated preview. The prompt keeps its expanded or collapsed state.
  if (!made) {
    result_.reset();
    setScene(Lab::makePreviewScene({}, AABBInt::empty(), catalog_));
    errorMessage_ = failure;
  } else {
    result_ = std::move(made);
    // A new building starts with all its floors visible. This must be set before showCutScene,
    // which cuts the grid at this count.
    visibleStoryCount_ = result_->build.plan.floors.count;
    showCutScene();
    promptExpanded_ = false;
  }
  generating_ = false;
  // The diagnostics are rebuilt from result_ before refresh() shows or hides their card.
  rebuildDiagnostics();
  refresh();
}

// Overwrites what was typed with the localized example; it does not start a generation.
void AIBuildingLabView::applyPreset(AITessariaPromptPreset preset) {
  setPromptText(text(std::string("aiTessaria.prompt.") + rawValue(preset)));
}

void AIBuildingLabView::applySeedModelIfNeeded(const std::optional<std::string>& modelID,
                                               const std::optional<std::string>& title,
                                               const BlockGrid* grid) {
  // Only the last applied id is remembered: passing "a" twice applies it once, but "a", "b", "a"
  // applies all three. This keeps a repeated call from overwriting a prompt edited since.
  if (!modelID || modelID == appliedSeedModelID_) return;
  appliedSeedModelID_ = modelID;
  // A model without a title gets a general localized name, used in both the prompt and the seed
  // line.
  const std::string name = title ? *title : text("saved.model");
  setPromptText(localizedString("aiTessaria.continueModelPrompt", {name}, languageCode_));
  seedPreviewTitle_ = name;
  // Without a grid the scene already shown stays as it is.
  if (grid)
    setScene(
        Lab::makePreviewScene(buildStructureMesh(*grid, "default", 1.0F), grid->bounds, catalog_));
  promptExpanded_ = true;
  refresh();
}

void AIBuildingLabView::stepVisibleStories(int step) {
  if (!result_) return;
  const std::int64_t floors = result_->build.plan.floors.count;
  // Clamped to 1 first and to the floor count second. With 3 floors, going up from 3 gives min(4,
  // 3) = 3, and going down from 1 gives max(0, 1) = 1.
  visibleStoryCount_ = std::min(std::max<std::int64_t>(visibleStoryCount_ + step, 1), floors);
  showCutScene();
  refresh();
}

// Needs a result: it dereferences result_ unchecked, and its callers make sure there is one. The
// mesh is built anew from the cut grid at each step, and the scene gets the bounds of the cut, not
// of the whole building.
void AIBuildingLabView::showCutScene() {
  const BlockGrid cut = Lab::visibleGrid(*result_, visibleStoryCount_);
  setScene(
      Lab::makePreviewScene(buildStructureMesh(cut, Lab::meshName, 1.0F), cut.bounds, catalog_));
}

// scene_ is stored first because the host is handed parts of the stored scene. Each call passes a
// higher revision, so no two scenes share one; the counter starts at 1 and the constructor's scene
// gets 2.
void AIBuildingLabView::setScene(Lab::LabScene scene) {
  scene_ = std::move(scene);
  sceneHost_->show(scene_.scene, scene_.modelNode, ++sceneRevision_);
}

// Derives the widgets from the state and changes no state itself, so it can be called after any
// action, even when nothing has changed.
void AIBuildingLabView::refresh() {
  // Trimmed the same way as in startGeneration, so the buttons are enabled only for a prompt that
  // call would accept.
  const bool promptEmpty = CreativeStructurePlanner::trimmedPrompt(promptText()).empty();
  expandButton_->setText(q(text(promptExpanded_ ? "aiTessaria.collapse" : "aiTessaria.edit")));
  expandButton_->setIcon(UI::symbolIcon(promptExpanded_ ? "chevron.up" : "pencil",
                                        palette().color(QPalette::ButtonText)));
  expandedPart_->setVisible(promptExpanded_);
  collapsedCard_->setVisible(!promptExpanded_);
  collapsedSummary_->setText(q(promptSummary()));
  generateButton_->setEnabled(!promptEmpty && !generating_);
  generateButton_->setVisible(!generating_);
  generateSpinner_->setVisible(generating_);
  errorLabel_->setVisible(errorMessage_.has_value());
  errorLabel_->setText(q(errorMessage_.value_or("")));

  // Shown more widely than it is enabled: after a result, clearing the prompt leaves Shuffle
  // visible but greyed out.
  shuffleButton_->setVisible(result_ || seedPreviewTitle_ || !promptEmpty);
  shuffleButton_->setEnabled(!promptEmpty && !generating_);
  // The seed line describes the preview only until a building has been generated; a result hides
  // it.
  seedLabel_->setVisible(!result_ && seedPreviewTitle_);
  seedIcon_->setVisible(!result_ && seedPreviewTitle_);
  seedLabel_->setText(q(seedPreviewTitle_.value_or("")));
  floorView_->setVisible(result_.has_value());
  if (result_) {
    // With 3 floors, up is disabled at 3 and down at 1, matching the limits in stepVisibleStories.
    floorUp_->setEnabled(visibleStoryCount_ < result_->build.plan.floors.count);
    floorDown_->setEnabled(visibleStoryCount_ >= 2);
    floorLine_->setText(q(floorVisibilityText()));
  }
  // True at the start and after a failed run. A result, a seed model or a pending run each end it,
  // even when the seed model brought no grid.
  const bool empty = !result_ && !seedPreviewTitle_ && !generating_;
  emptyState_->setVisible(empty);
  sceneDim_->setOpacity(empty ? emptySceneOpacity : 1.0);
  // Full opacity draws the scene directly, without the effect's offscreen pass.
  sceneDim_->setEnabled(empty);
  progressOverlay_->setVisible(generating_);
  noDiagnostics_->setVisible(!result_);
  diagnosticsCard_->setVisible(result_.has_value());
}

void AIBuildingLabView::rebuildDiagnostics() {
  // takeAt hands over the item but does not delete its widget, so both are deleted here. It
  // returns null once the layout is empty, which ends the loop.
  while (QLayoutItem* item = diagnosticsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Comes after the clearing, so a failed run leaves no lines of the previous building.
  if (!result_) return;
  diagnosticsLayout_->addWidget(label(result_->title, 0, true, false));
  for (const std::string& line : result_->summaryLines)
    diagnosticsLayout_->addWidget(label(line, 9, false, true));
  // A plain frame, not a label, which is why diagnosticsLines leaves it out.
  auto* divider = new QFrame();
  divider->setFrameShape(QFrame::HLine);
  diagnosticsLayout_->addWidget(divider);
  diagnosticsLayout_->addWidget(label(text("aiTessaria.status"), 9, true, false));
  const std::string closed =
      text(result_->validation.isClosed ? "aiTessaria.yes" : "aiTessaria.no");
  diagnosticsLayout_->addWidget(
      label(localizedString("aiTessaria.closedShell", {closed}, languageCode_), 9, false, false));
  diagnosticsLayout_->addWidget(
      label(localizedString("aiTessaria.blocksCount",
                            {static_cast<std::int64_t>(result_->build.grid.blocks.size())},
                            languageCode_),
            9, false, false));
  diagnosticsLayout_->addWidget(label(
      localizedString("aiTessaria.path", {result_->enginePath}, languageCode_), 9, false, false));
}

// Reads the lines back from the widgets themselves, so it reports what the card holds. The cast
// gives null for the divider, which is skipped.
std::vector<std::string> AIBuildingLabView::diagnosticsLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < diagnosticsLayout_->count(); ++i) {
    if (auto* line = qobject_cast<QLabel*>(diagnosticsLayout_->itemAt(i)->widget()))
      lines.push_back(line->text().toStdString());
  }
  return lines;
}

}  // namespace Tessaria
