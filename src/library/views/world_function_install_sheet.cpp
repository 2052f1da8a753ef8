/*
 * Builds the install dialog once and afterwards only updates it: the model reports a change, and
 * render copies the model's state into the widgets. User actions go the other way, from a widget's
 * signal to a model call, whose notification comes back through render. Texts and colours are
 * registered as small functions, run again when the language or the palette changes. The safety
 * question is a separate message box that render opens when the model holds a candidate, placed so
 * that the picker and the command stay readable.
 */
#include "library/views/world_function_install_sheet.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "localization/views/ui_text.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  line->setStyleSheet("QFrame { background: palette(mid); border: none; }");
  return line;
}

// Makes a word-wrapped label whose size is relative to the font it inherits, so the sheet follows
// the application's font size. A scale of 1.0 leaves the size untouched.
QLabel* label(QWidget* parent, double scale = 1.0, QFont::Weight weight = QFont::Normal) {
  auto* result = new QLabel(parent);
  QFont font = result->font();
  if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
  font.setWeight(weight);
  result->setFont(font);
  result->setWordWrap(true);
  return result;
}

// Changes only the text role in a copy of the label's own palette, so the other roles keep their
// values.
void setColor(QLabel* target, const QColor& color) {
  QPalette palette = target->palette();
  palette.setColor(QPalette::WindowText, color);
  target->setPalette(palette);
}

// A label with a symbol in front, both in one colour.
QWidget* symbolLabel(QWidget* parent, double scale, QFont::Weight weight) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  // The object names are how recolourSymbolLabel and the builders find the two labels again;
  // renaming one here makes those lookups return null.
  icon->setObjectName("symbol");
  QLabel* words = label(row, scale, weight);
  words->setObjectName("words");
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(words, 1);
  return row;
}

// A symbol label's symbol and words in `color` (a switch of scheme).
void recolourSymbolLabel(QWidget* row, std::string_view symbol, const QColor& color) {
  // Searching from the row rather than the sheet matters, because several rows hold labels with
  // these same names.
  row->findChild<QLabel*>("symbol")->setPixmap(UI::symbolIcon(symbol, color, 16).pixmap(16, 16));
  setColor(row->findChild<QLabel*>("words"), color);
}

// The 5 % primary-colour plate behind the picker and the command.
QString plateStyle(const char* type, bool dark) {
  // An alpha of 13 out of 255 is about 5 %: white over a dark scheme, black over a light one.
  return QString("%1 { background: %2; border-radius: 10px; }")
      .arg(type, dark ? "rgba(255,255,255,13)" : "rgba(0,0,0,13)");
}

}  // namespace

WorldFunctionInstallSheet::WorldFunctionInstallSheet(std::string modelTitle,
                                                     std::shared_ptr<const BlockGrid> grid,
                                                     WorldFunctionInstallModel::Services services,
                                                     QWidget* parent)
    : QDialog(parent), code_(services.languageCode) {
  // `code_` has already copied the language in the initialiser list, so the services can be moved
  // away here. The model must exist before the builders run, since the header reads its title.
  model_ = std::make_unique<WorldFunctionInstallModel>(std::move(modelTitle), std::move(grid),
                                                       std::move(services));
  texts_.add([this] { setWindowTitle(UI::localized("minecraftFunction.title", code_)); });
  setFixedWidth(560);
  setMinimumHeight(320);
  setMaximumHeight(520);
  resize(560, 520);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  buildHeader(outer);
  buildStatusPage(outer);
  buildFooter(outer);

  // Connected only after all the builders, because render touches widgets from every one of them.
  // The direct call then brings the new widgets into line with the model's first state.
  model_->changed = [this] { render(); };
  render();
}

// The symbol tile, the title over the model's title, and the close button.
void WorldFunctionInstallSheet::buildHeader(QVBoxLayout* outer) {
  // Header.
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 24, 24, 24);
  headerRow->setSpacing(14);
  auto* tile = new QLabel(header);
  tile->setFixedSize(44, 44);
  tile->setAlignment(Qt::AlignCenter);
  styled([tile](const UI::UiColors& colors, bool dark) {
    tile->setPixmap(UI::symbolIcon("curlybraces.square", colors.secondaryText, 24).pixmap(24, 24));
    tile->setStyleSheet(QString("QLabel { background: %1; border-radius: 12px; }")
                            .arg(dark ? "rgba(255,255,255,13)" : "rgba(0,0,0,13)"));
  });
  headerRow->addWidget(tile, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(6);
  QLabel* title = label(header, 1.45, QFont::Bold);
  texts_.add([this, title] { title->setText(UI::localized("minecraftFunction.title", code_)); });
  QLabel* subtitle = label(header, 0.95);
  subtitle->setText(text(model_->modelTitle()));
  // Room for two lines at the label's scaled font, plus 2 pixels: a line spacing of 16 gives 34. A
  // longer model title is cut off instead of pushing the header taller.
  subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
  styled([subtitle](const UI::UiColors& colors, bool) { setColor(subtitle, colors.secondaryText); });
  titles->addWidget(title);
  titles->addWidget(subtitle);
  headerRow->addLayout(titles, 1);
  auto* close = new UI::CloseButton(30, header);
  texts_.add([this, close] { close->setTitle(UI::localized("close", code_)); });
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  closeButton_ = close;
  headerRow->addWidget(close, 0, Qt::AlignTop);
  outer->addWidget(header);
  outer->addWidget(divider(this));
}

// The scrolling status block: scanning, no worlds found, or the world picker with the command;
// then the message lines.
void WorldFunctionInstallSheet::buildStatusPage(QVBoxLayout* outer) {
  // The scrolling status block and message lines.
  QWidget* page = nullptr;
  // The call also sets `page`, the widget inside the scroll area, which is the parent of all the
  // blocks below.
  scroll_ = UI::transparentScrollArea(this, page);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(20);

  // All three blocks are built and stay in the column; render shows one of them at a time, and
  // hidden widgets take no room in the layout.
  buildScanningBlock(page, column);
  buildNoWorldsBlock(page, column);
  buildWorldsBlock(page, column);

  auto* messages = new QVBoxLayout();
  messages->setSpacing(8);
  success_ = label(page, 0.9);
  styled([this](const UI::UiColors& colors, bool) { setColor(success_, colors.success); });
  success_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_ = label(page, 0.9);
  styled([this](const UI::UiColors& colors, bool) { setColor(error_, colors.danger); });
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  messages->addWidget(success_);
  messages->addWidget(error_);
  column->addLayout(messages);
  column->addStretch(1);
  outer->addWidget(scroll_, 1);
  outer->addWidget(divider(this));
}

void WorldFunctionInstallSheet::buildScanningBlock(QWidget* page, QVBoxLayout* column) {
  scanning_ = new QWidget(page);
  auto* scanningRow = new QHBoxLayout(scanning_);
  scanningRow->setContentsMargins(0, 0, 0, 0);
  scanningRow->setSpacing(10);
  scanningRow->addWidget(new UI::LoadingIndicator(std::nullopt, 20, scanning_));
  QLabel* scanningText = label(scanning_);
  texts_.add([this, scanningText] { scanningText->setText(UI::localized("minecraftFunction.scanning", code_)); });
  styled([scanningText](const UI::UiColors& colors, bool) { setColor(scanningText, colors.secondaryText); });
  scanningRow->addWidget(scanningText, 1);
  column->addWidget(scanning_);
}

void WorldFunctionInstallSheet::buildNoWorldsBlock(QWidget* page, QVBoxLayout* column) {
  empty_ = new QWidget(page);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(0, 0, 0, 0);
  emptyColumn->setSpacing(16);
  QWidget* noWorlds = symbolLabel(empty_, 1.05, QFont::DemiBold);
  styled([noWorlds](const UI::UiColors& colors, bool) {
    recolourSymbolLabel(noWorlds, "exclamationmark.triangle.fill", colors.warning);
  });
  texts_.add([this, words = noWorlds->findChild<QLabel*>("words")] {
    words->setText(UI::localized("minecraftFunction.noWorlds", code_));
  });
  emptyColumn->addWidget(noWorlds);
  auto* searchedGroup = new QWidget(empty_);
  auto* searchedColumn = new QVBoxLayout(searchedGroup);
  searchedColumn->setContentsMargins(0, 0, 0, 0);
  searchedColumn->setSpacing(8);
  searchedToggle_ = new QToolButton(searchedGroup);
  texts_.add([this] { searchedToggle_->setText(UI::localized("minecraftFunction.searchLocations", code_)); });
  searchedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  searchedToggle_->setArrowType(Qt::RightArrow);
  searchedToggle_->setCheckable(true);
  searchedToggle_->setAutoRaise(true);
  searched_ = label(searchedGroup, 0.85);
  searched_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  styled([this](const UI::UiColors& colors, bool) { setColor(searched_, colors.secondaryText); });
  // Starts closed to match the unchecked toggle. From here on only the toggle's handler changes
  // its visibility, so an opened list stays open across redraws.
  searched_->hide();
  connect(searchedToggle_, &QToolButton::toggled, this, [this](bool open) {
    searchedToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    searched_->setVisible(open);
  });
  searchedColumn->addWidget(searchedToggle_, 0, Qt::AlignLeft);
  searchedColumn->addWidget(searched_);
  emptyColumn->addWidget(searchedGroup);
  auto* rescan = new QPushButton(empty_);
  styled([rescan](const UI::UiColors& colors, bool) {
    rescan->setIcon(UI::symbolIcon("arrow.counterclockwise", colors.text, 16));
  });
  texts_.add([this, rescan] { rescan->setText(UI::localized("minecraftFunction.rescan", code_)); });
  connect(rescan, &QPushButton::clicked, this, [this] { model_->scanWorlds(); });
  emptyColumn->addWidget(rescan, 0, Qt::AlignLeft);
  column->addWidget(empty_);
}

void WorldFunctionInstallSheet::buildWorldsBlock(QWidget* page, QVBoxLayout* column) {
  worldsGroup_ = new QWidget(page);
  auto* worldsColumn = new QVBoxLayout(worldsGroup_);
  worldsColumn->setContentsMargins(0, 0, 0, 0);
  worldsColumn->setSpacing(20);
  {
    auto* group = new QVBoxLayout();
    group->setSpacing(10);
    QLabel* heading = label(worldsGroup_, 1.05, QFont::DemiBold);
    texts_.add([this, heading] { heading->setText(UI::localized("minecraftFunction.chooseWorld", code_)); });
    group->addWidget(heading);
    picker_ = new QComboBox(worldsGroup_);
    texts_.add([this] { picker_->setAccessibleName(UI::localized("minecraftFunction.world", code_)); });
    picker_->setMinimumHeight(44);
    styled([this](const UI::UiColors&, bool dark) {
      picker_->setStyleSheet(plateStyle("QComboBox", dark) + " QComboBox { padding: 0 12px; }");
    });
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
      // Refilling the picker in render emits this signal too, and passing that on would change the
      // model's choice and start another render inside the first. An index below zero means the
      // picker has no current item.
      if (rendering_ || index < 0) return;
      // The item data is the world's ID, which render stores beside the display name, so two
      // worlds with the same name remain distinct.
      model_->select(picker_->itemData(index).toString().toStdString());
    });
    group->addWidget(picker_);
    worldsColumn->addLayout(group);
  }
  {
    auto* group = new QVBoxLayout();
    group->setSpacing(8);
    QLabel* heading = label(worldsGroup_, 0.95, QFont::DemiBold);
    texts_.add([this, heading] { heading->setText(UI::localized("minecraftFunction.command", code_)); });
    group->addWidget(heading);
    command_ = label(worldsGroup_);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(command_->font().pointSizeF() * 0.9);
    command_->setFont(mono);
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styled([this](const UI::UiColors&, bool dark) {
      command_->setStyleSheet(plateStyle("QLabel", dark) + " QLabel { padding: 12px; }");
    });
    group->addWidget(command_);
    version_ = label(worldsGroup_, 0.9, QFont::DemiBold);
    version_->setText(QString("Minecraft Java ") +
                      text(std::string(MinecraftFunctionInstaller::gameVersionLabel)));
    styled([this](const UI::UiColors& colors, bool) { setColor(version_, colors.secondaryText); });
    group->addWidget(version_);
    QLabel* description = label(worldsGroup_, 0.9);
    texts_.add([this, description] { description->setText(UI::localized("minecraftFunction.description", code_)); });
    styled([description](const UI::UiColors& colors, bool) { setColor(description, colors.secondaryText); });
    group->addWidget(description);
    // How the game runs the pack: a large model builds over several ticks, each run on its own.
    QLabel* runs = label(worldsGroup_, 0.9);
    runs->setObjectName("howItRuns");
    texts_.add([this, runs] { runs->setText(UI::localized("minecraftFunction.runs", code_)); });
    styled([runs](const UI::UiColors& colors, bool) { setColor(runs, colors.secondaryText); });
    group->addWidget(runs);
    worldsColumn->addLayout(group);
  }
  {
    auto* group = new QVBoxLayout();
    group->setSpacing(8);
    deleteExisting_ = new QCheckBox(worldsGroup_);
    texts_.add([this] { deleteExisting_->setText(UI::localized("minecraftFunction.deleteExistingFunctions", code_)); });
    connect(deleteExisting_, &QCheckBox::toggled, this, [this](bool on) {
      // render sets the box from the model, so only a change made outside render, such as a click,
      // goes back to it.
      if (!rendering_) model_->setDeleteExistingFunctions(on);
    });
    group->addWidget(deleteExisting_);
    auto* warning =
        symbolLabel(worldsGroup_, 0.9, QFont::Normal);
    // Points at the words alone, while the row around them gets the object name by which render
    // shows and hides symbol and words together.
    replaceWarning_ = warning->findChild<QLabel*>("words");
    styled([warning](const UI::UiColors& colors, bool) {
      recolourSymbolLabel(warning, "exclamationmark.triangle", colors.warning);
    });
    texts_.add([this] { replaceWarning_->setText(UI::localized("minecraftFunction.replaceWarning", code_)); });
    warning->setObjectName("replaceWarning");
    group->addWidget(warning);
    worldsColumn->addLayout(group);
  }
  column->addWidget(worldsGroup_);
}

// The folder choice, cancel, and save with its spinner.
void WorldFunctionInstallSheet::buildFooter(QVBoxLayout* outer) {
  // Footer.
  auto* footer = new QWidget(this);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(24, 18, 24, 18);
  footerRow->setSpacing(12);
  chooseFolder_ = new QPushButton(footer);
  styled([this](const UI::UiColors& colors, bool) { chooseFolder_->setIcon(UI::symbolIcon("folder", colors.text, 16)); });
  texts_.add([this] { chooseFolder_->setText(UI::localized("worldAccess.chooseFolder", code_)); });
  connect(chooseFolder_, &QPushButton::clicked, this, [this] {
    // An empty answer, from a cancelled chooser, changes nothing: importWorldsFolder returns at
    // once for it.
    auto done = [this](std::optional<std::filesystem::path> folder) {
      model_->importWorldsFolder(folder);
    };
    // When this function is set it replaces the built-in chooser and gets the callback, which it
    // may call later. The callback holds the sheet by a plain pointer, so it must not be called
    // once the sheet has gone.
    if (chooseFolder) {
      chooseFolder(done);
      return;
    }
    // Java worlds lie under dot-folders (~/.minecraft). The sheet may go while the chooser runs
    // its own event loop.
    const QPointer<QWidget> alive(this);
    const auto folder = UI::chooseExistingFolder(this, UI::localized("worldAccess.chooseFolder", code_), true);
    if (alive != nullptr) done(folder);
  });
  footerRow->addWidget(chooseFolder_);
  footerRow->addStretch(1);
  cancel_ = new QPushButton(footer);
  texts_.add([this] { cancel_->setText(UI::localized("cancel", code_)); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  footerRow->addWidget(cancel_);
  saveSpinner_ = new UI::LoadingIndicator(std::nullopt, 20, footer);
  footerRow->addWidget(saveSpinner_);
  save_ = new QPushButton(footer);
  texts_.add([this] { save_->setText(UI::localized("minecraftFunction.save", code_)); });
  save_->setDefault(true);
  styled([this](const UI::UiColors& colors, bool) {
    save_->setIcon(UI::symbolIcon("tray.and.arrow.down", colors.accentText, 16));
    // The style sheet replaces the button's normal drawing, so the look of the disabled state has
    // to be given as a rule of its own.
    save_->setStyleSheet(QString("QPushButton { background: %1; color: %2; border-radius: 6px;"
                                 " padding: 6px 14px; }")
                             .arg(colors.accent.name(), colors.accentText.name()) +
                         UI::disabledFilledButtonRule(colors));
  });
  // Saving does not install yet: beginSave sets the candidate, the notification reaches render,
  // and render opens the safety question.
  connect(save_, &QPushButton::clicked, this, [this] { model_->beginSave(); });
  footerRow->addWidget(save_);
  outer->addWidget(footer);
}

// Cuts the callback first, so that nothing in the model can call render on a sheet that is being
// taken apart.
WorldFunctionInstallSheet::~WorldFunctionInstallSheet() { model_->changed = nullptr; }

// Applies the colours at once and keeps the function for later palette changes. Because it runs
// immediately, any widget it uses must already be created and assigned.
void WorldFunctionInstallSheet::styled(std::function<void(const UI::UiColors&, bool)> apply) {
  const bool dark = UI::isDarkPalette(palette());
  apply(UI::uiColors(dark), dark);
  styles_.push_back(std::move(apply));
}

void WorldFunctionInstallSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  const bool dark = UI::isDarkPalette(palette());
  // Replays the kept functions with the new scheme's colours. They must capture only widgets that
  // live as long as the sheet.
  for (const auto& apply : styles_) apply(UI::uiColors(dark), dark);
}

void WorldFunctionInstallSheet::setLanguage(std::string_view code) {
  if (code == code_) return;
  // Set before the rewording, because the registered text functions read `code_` when they run.
  code_ = std::string(code);
  texts_.reword();
  render();
}

void WorldFunctionInstallSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show event comes from the window system, for example when a minimised window is
  // restored. Only a show made by the program counts as the sheet appearing and may start a scan.
  if (!event->spontaneous()) model_->appeared();
}

// The close button and Cancel both lead here, and QDialog sends Escape and the window's own close
// here as well. Disabling the two buttons in render would not stop those last two, so the check
// belongs in this method.
void WorldFunctionInstallSheet::reject() {
  // The sheet stays while an install runs.
  if (model_->isInstalling()) return;
  QDialog::reject();
}

// Writes the whole state into the widgets each time, with no record of what changed, so it can be
// called after any change and as often as needed.
void WorldFunctionInstallSheet::render() {
  // Stays set while the picker and the checkbox are filled, so that their signals are not taken
  // for the user's choices.
  rendering_ = true;
  const WorldFunctionInstallModel& m = *model_;
  const bool busy = m.isInstalling();
  scanning_->setVisible(m.isScanning());
  empty_->setVisible(!m.isScanning() && m.worlds().empty());
  worldsGroup_->setVisible(!m.isScanning() && !m.worlds().empty());

  QStringList roots;
  for (const std::string& root : m.scannedRoots()) roots << text(root);
  searched_->setText(roots.join('\n'));
  // The parent is the group of toggle and list, so both disappear when no searched folders are
  // known, and the toggle never opens an empty list.
  searchedToggle_->parentWidget()->setVisible(!roots.isEmpty());

  picker_->clear();
  for (const MinecraftWorldDescriptor& world : m.worlds()) {
    picker_->addItem(text(world.displayName), text(world.id));
  }
  // An ID that is not in the list gives -1, which leaves the picker without a choice.
  picker_->setCurrentIndex(picker_->findData(text(m.selectedWorldID())));
  command_->setText(text(m.commandText()));
  deleteExisting_->setChecked(m.deleteExistingFunctions());
  // Looked up by the name given in buildWorldsBlock. It is the whole row, since hiding the words
  // alone would leave the symbol behind.
  findChild<QWidget*>("replaceWarning")->setVisible(m.deleteExistingFunctions());

  success_->setVisible(m.successMessage().has_value());
  success_->setText(text(m.successMessage().value_or("")));
  error_->setVisible(m.errorMessage().has_value());
  error_->setText(text(m.errorMessage().value_or("")));

  closeButton_->setEnabled(!busy);
  cancel_->setEnabled(!busy);
  scroll_->setEnabled(!busy);
  chooseFolder_->setEnabled(!m.isScanning() && !busy);
  save_->setEnabled(m.canSave());
  // Save button and spinner trade places: exactly one of them is meant to show, depending on
  // whether an install runs.
  save_->setVisible(!busy);
  saveSpinner_->setVisible(busy);
  rendering_ = false;

  // Comes last, when the widgets are up to date and the guard is cleared. The check on `safety_`
  // keeps further renders from opening a second box while the first is still waiting for its
  // answer.
  if (m.backupCandidate() && safety_ == nullptr) showSafetyQuestion();
}

// Opens the question without blocking: `open` returns at once and the answer arrives through the
// finished signal. It needs a candidate in the model, which render has checked.
void WorldFunctionInstallSheet::showSafetyQuestion() {
  const std::string name = model_->backupCandidate()->displayName;
  safety_ = new QMessageBox(this);
  safety_->setIcon(QMessageBox::Warning);
  safety_->setWindowTitle(UI::localized("minecraftFunction.title", code_));
  safety_->setText(text(localizedString("worldSafety.ask", {name}, code_)));
  safety_->setInformativeText(UI::localized("worldSafety.risk", code_) + "\n" +
                              UI::localized("worldSafety.firstUse", code_));
  QPushButton* copy =
      safety_->addButton(UI::localized("worldSafety.copyContinue", code_), QMessageBox::AcceptRole);
  QPushButton* skip = safety_->addButton(UI::localized("worldSafety.skipCopy", code_),
                                         QMessageBox::DestructiveRole);
  safety_->addButton(UI::localized("cancel", code_), QMessageBox::RejectRole);
  safety_->setDefaultButton(copy);
  connect(safety_, &QMessageBox::finished, this, [this, copy, skip](int) {
    // Read before the box is given up. The box is deleted later rather than here, because this
    // code runs inside one of its own signals.
    QAbstractButton* clicked = safety_->clickedButton();
    safety_->deleteLater();
    // Cleared before the model is answered, since the answer leads to a render, and the framing
    // timer also takes null as the sign that the box is done.
    safety_ = nullptr;
    // Stays empty for Cancel and for a box closed without a button, which the model takes as a
    // refusal. True installs with a copy, false without one.
    std::optional<bool> answer;
    if (clicked == copy) answer = true;
    if (clicked == skip) answer = false;
    model_->answerSafety(answer);
  });
  // Placed before it shows: a box shown first is centred over the sheet, and a window manager
  // takes a position given before the window is mapped as the program's wish. Placed again once
  // it shows, at the size the box gave itself as it showed.
  placeSafetyQuestion();
  safety_->open();
  placeSafetyQuestion();
  // Until the window manager has framed the box, a position given to it may land as the place of
  // its contents, with the title bar above it (openbox does so), and no event tells when the
  // frame comes: the box is placed once more as soon as it has one, looked for a while.
  auto* framing = new QTimer(safety_);
  framing->setInterval(40);
  // Looks every 40 ms for at most 50 rounds, which is about two seconds. A window manager that
  // draws no frame would otherwise keep the timer running as long as the box is open.
  connect(framing, &QTimer::timeout, this, [this, framing, left = 50]() mutable {
    if (safety_ == nullptr) return;
    // The two rectangles are equal while the window has no frame, so a difference shows that the
    // frame has come and that its true size can be used.
    if (safety_->frameGeometry() != safety_->geometry()) {
      placeSafetyQuestion();
      framing->stop();
    } else if (--left == 0) {
      framing->stop();
    }
  });
  framing->start();
}

// Works out the box's size with its frame and the area to keep free, both in screen coordinates,
// and leaves the choice of place to questionPosition. It is called before the box shows, right
// after, and once its frame is there.
void WorldFunctionInstallSheet::placeSafetyQuestion() {
  // Centred over the sheet the question would hide the world picker, the world it asks about,
  // and the command the game runs: it stands clear of them.
  if (!safety_->isVisible()) {
    // The box needs its final style before it is measured, or the place would be worked out for
    // the wrong size. Once visible, it keeps the size it has.
    UI::styleAlert(*safety_);
    safety_->adjustSize();
  }
  // The sheet's frame as the window manager draws it; the question gets a frame of the same
  // margins, which the window manager tells only once it is shown.
  const QRect sheet = frameGeometry();
  // Each margin is the distance from the sheet's contents to its frame. A title bar 30 pixels high
  // gives a top margin of 30, and a sheet without a frame gives zeros.
  const QMargins margins(geometry().left() - sheet.left(), geometry().top() - sheet.top(),
                         sheet.right() - geometry().right(), sheet.bottom() - geometry().bottom());
  // Uses the box's real frame as soon as it has one; until then its bare size is enlarged by the
  // sheet's margins as an estimate.
  const QSize box = safety_->isVisible() && safety_->frameGeometry().size() != safety_->size()
                        ? safety_->frameGeometry().size()
                        : safety_->size().grownBy(margins);
  // From the picker down to the version line, as far as the scrolling page shows it.
  const auto onScreen = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
  QRect keep = onScreen(picker_).united(onScreen(version_));
  // Parts scrolled out of sight need no protection, so the area is cut down to what the viewport
  // shows.
  if (scroll_ != nullptr) keep &= onScreen(scroll_->viewport());
  // With both scrolled out of view nothing is left, and the picker's full rectangle stands in so
  // that there is still an area to work from.
  if (keep.isEmpty()) keep = onScreen(picker_);
  const QScreen* shown = screen();
  // Without a screen to ask, a square of 16384 pixels from the sheet's corner stands in for it.
  const QRect available = shown != nullptr ? shown->availableGeometry() : QRect(sheet.topLeft(), QSize(1 << 14, 1 << 14));
  const QPoint wanted = questionPosition(sheet, keep, box, available);
  // `move` places the frame's corner, the same point that was worked out, and is skipped when the
  // box already stands there.
  if (safety_->frameGeometry().topLeft() != wanted) safety_->move(wanted);
}

// Chooses the top-left corner for a box of this size, frame included. It tries to clear the whole
// sheet first, then only `keep`, and at last accepts covering part of it. It uses nothing but its
// arguments, so it can be checked with plain rectangles.
QPoint questionPosition(const QRect& sheet, const QRect& keep, QSize box, const QRect& available) {
  constexpr int gap = 12;
  // QRect's bottom is the last row inside it, one less than top plus height, hence the added 1
  // here and in the places below.
  const auto fits = [&](int top) { return top >= available.top() && top + box.height() <= available.bottom() + 1; };
  const auto hidden = [&](int top) {
    const QRect at(QPoint(keep.left(), top), QSize(keep.width(), box.height()));
    // Counts the rows of `keep` that the box would cover at this height. The test rectangle takes
    // the width of `keep`, so sideways offset plays no part.
    return (at & keep).height();
  };
  // In order: below the sheet, above it, below `keep`, above `keep`. On a screen of rows 0 to 1079
  // with the sheet on rows 280 to 799, a box 200 high goes to 812. One 300 high would end at 1112
  // there and start at -32 above, so with `keep` on rows 400 to 599 it goes to 612.
  const int candidates[] = {sheet.bottom() + 1 + gap, sheet.top() - gap - box.height(), keep.bottom() + 1 + gap,
                            keep.top() - gap - box.height()};
  // The lowest top at which the box still ends on the screen. A box taller than the screen would
  // give a value above its top edge, so the screen's top is used and the title stays in reach.
  const int lowest = std::max(available.top(), available.bottom() + 1 - box.height());
  int top = -1;
  for (const int candidate : candidates) {
    if (fits(candidate)) {
      top = candidate;
      break;
    }
  }
  // Nowhere clear of it: the screen's top or bottom, whichever hides less.
  if (top == -1) top = hidden(available.top()) <= hidden(lowest) ? available.top() : lowest;
  // Centred on the sheet, then pushed back inside the screen's sides. The inner maximum keeps the
  // upper limit from falling below the lower one for a box wider than the screen, which std::clamp
  // does not allow.
  const int left = std::clamp(sheet.center().x() - box.width() / 2, available.left(),
                              std::max(available.left(), available.right() + 1 - box.width()));
  return {left, top};
}

}  // namespace Tessaria
