/*
 * Runs the export of an owner's device models from button press to saved ZIP. The button opens a
 * sheet that owns a model; edits and clicks go down to the model, and the model answers through
 * its `changed` hook, on which the sheet redraws itself entirely from the model's state. An export
 * finds the owner id and builds the ZIP on the runner, then returns to the UI thread to ask for a
 * destination. Hiding or destroying the sheet requests a stop and forgets the code. The factory at
 * the end wires these steps to HTTP and the disk.
 */
#include "library/views/device_export_sheet.hpp"

#include <QBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

#include "account/api_configuration.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/cancellation.hpp"
#include "platform/folders.hpp"
#include "platform/heap_memory.hpp"
#include "platform/http.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace fs = std::filesystem;

DeviceExportModel::DeviceExportModel(std::optional<std::string> ownerID, Services services)
    : ownerID_(std::move(ownerID)), services_(std::move(services)) {}

DeviceExportModel::~DeviceExportModel() {
  // Ended first, so that a save panel answered after this point finds its token ended and leaves
  // the destroyed model alone.
  lifetime_.end();
  stop_.request_stop();
  forgetCode();
}

void DeviceExportModel::notify() {
  if (changed) changed();
}

void DeviceExportModel::forgetCode() {
  // `clear()` only resets the length and would leave the characters in the buffer, so they are
  // overwritten first.
  std::fill(code_.begin(), code_.end(), '\0');
  code_.clear();
}

void DeviceExportModel::setCode(std::string code) {
  // The previous code is overwritten while `code_` still holds its buffer; the assignment below
  // may release or swap it.
  forgetCode();
  code_ = std::move(code);
  std::fill(code.begin(), code.end(), '\0');
  notify();
}

// Decides whether Save is enabled. With an owner id the answer is yes even when nobody is signed
// in, because startExport() looks at the session itself. Without one the code needs a character
// other than a blank: "  \n " is refused, " the-code " is accepted and later passed on untrimmed.
bool DeviceExportModel::canStart() const {
  if (running_) return false;
  if (ownerID_) return true;
  return code_.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Dereferences `ownerID_`, so callers test it first. A missing `currentUser` service counts as
// signed out. `checkGuest` is set only for the check at the start: a guest session with the
// matching id cannot begin an export, while the check after the ZIP is built compares the id
// alone.
bool DeviceExportModel::ownerStillSignedIn(bool checkGuest) const {
  const auto user = services_.currentUser ? services_.currentUser() : std::nullopt;
  return user && user->userID == *ownerID_ && (!checkGuest || !user->isGuest);
}

void DeviceExportModel::startExport() {
  if (running_) return;
  messageKey_.clear();
  savedFile_.reset();
  running_ = true;
  // A stop source cannot be reset once stop was requested, so each export gets a new one; with the
  // old one, an export after cancelExport() would begin already stopped.
  stop_ = std::stop_source();
  // Sent before the session check so that the sheet drops the last outcome and shows progress;
  // finish() sends the next one.
  notify();
  if (ownerID_ && !ownerStillSignedIn(true)) {
    // Reported as a cancellation, which finish() turns into no message at all.
    finish(std::make_exception_ptr(CancellationError()));
    return;
  }
  std::optional<std::string> owner = ownerID_;
  // Copied rather than moved out of `code_`: the background task has its own string while the
  // field is edited or forgotten, and a failed export can be retried without typing the code
  // again.
  std::string code = ownerID_ ? std::string() : code_;
  auto resolve = services_.resolveOwner;
  auto make = services_.makeZip;
  const std::stop_token stop = stop_.get_token();
  LifetimeToken alive = lifetime_.token();
  // The task captures copies of what it needs and not `this`, so it does not touch the model from
  // the background. Only the continuation uses `this`, and it is given the UI executor and the
  // lifetime token.
  runDetached(
      *services_.runner,
      [owner, code = std::move(code), resolve, make, stop]() mutable {
        std::string id = owner ? *owner : resolve(code, stop);
        std::fill(code.begin(), code.end(), '\0');
        auto zip = std::make_shared<DeviceModelExport::ExportedZip>(make(id));
        // The models' grids, commands and packages lie free in this thread's heap now (the ZIP
        // is on disk): they go back to the system.
        releaseFreeHeapMemory();
        return zip;
      },
      stop)
      .then(
          [this](DetachedOutcome<std::shared_ptr<DeviceModelExport::ExportedZip>> outcome) {
            // Covers both a failure carried over from the task, which get() throws again, and an
            // owner who signed out or changed while the ZIP was being built. In the second case
            // the local `zip` is dropped without reaching `document_`.
            try {
              auto zip = std::move(outcome).get();
              if (ownerID_ && !ownerStillSignedIn(false)) throw CancellationError();
              document_ = std::move(zip);
              javaOnly_ = document_->javaOnlyCount();
            } catch (...) {
              finish(std::current_exception());
              return;
            }
            // Busy ends before the panel is asked, because the panel may stay open for long, or
            // may call back at once and have finishSave() set the outcome within this very call.
            running_ = false;
            notify();
            if (services_.chooseSaveFile) {
              // The panel can be answered long after this continuation has returned, so its
              // callback carries a token of its own to test before using `this`.
              LifetimeToken stillAlive = lifetime_.token();
              services_.chooseSaveFile("Tessaria.zip",
                                       [this, stillAlive](std::optional<fs::path> destination) {
                                         if (!stillAlive.ended()) finishSave(destination);
                                       });
            }
          },
          services_.uiThread, alive);
}

// Turns a failure into the key of the outcome's line. `messageKey_` was emptied by startExport(),
// so the branches that set nothing, a CancellationError or an HTTPError of kind cancelled, end
// silently. A Failure brings its own key, except invalidLibrary, which shares the general line
// with unknown exceptions. Must be given a non-null exception, since it is rethrown here.
void DeviceExportModel::finish(std::exception_ptr failure) {
  running_ = false;
  try {
    std::rethrow_exception(failure);
  } catch (const CancellationError&) {
  } catch (const DeviceModelExport::Failure& error) {
    using Case = DeviceModelExport::Failure::Case;
    const Case c = error.failureCase();
    messageKey_ = c == Case::invalidLibrary ? "deviceExport.failed" : error.key();
  } catch (const HTTPError& error) {
    if (error.kind() != HTTPError::Kind::cancelled) {
      messageKey_ = "deviceExport.unavailable";
    }
  } catch (...) {
    messageKey_ = "deviceExport.failed";
  }
  notify();
}

void DeviceExportModel::finishSave(const std::optional<fs::path>& destination) {
  // Takes the document out of the model whatever the answer is, so the ZIP is released when this
  // function returns. A cancelled or failed save therefore needs a new export, and a second answer
  // finds no document and only notifies.
  const std::shared_ptr<DeviceModelExport::ExportedZip> document = std::move(document_);
  document_.reset();
  if (!destination || !document) {
    notify();
    return;
  }
  savedFile_.reset();
  try {
    document->saveTo(*destination);
    savedFile_ = *destination;
    // With `javaOnly_` at 2 the limited line is chosen and message() puts the 2 into it; with 0
    // the plain line is used.
    messageKey_ = javaOnly_ > 0 ? "deviceExport.savedLimited" : "deviceExport.saved";
  } catch (...) {
    messageKey_ = "deviceExport.saveFailed";
  }
  notify();
}

std::string DeviceExportModel::message() const {
  if (messageKey_.empty()) return {};
  if (messageKey_ == "deviceExport.savedLimited") {
    return localizedString(messageKey_, {javaOnly_}, services_.languageCode);
  }
  return localizedString(messageKey_, {}, services_.languageCode);
}

void DeviceExportModel::setLanguageCode(std::string code) {
  if (code == services_.languageCode) return;
  services_.languageCode = std::move(code);
  notify();
}

// Neither clears `running_` nor notifies: the export's continuation ends the busy state, and a
// sheet being hidden or destroyed is not redrawn from here.
void DeviceExportModel::cancelExport() {
  stop_.request_stop();
  forgetCode();
}

DeviceExportButton::DeviceExportButton(std::optional<std::string> ownerID,
                                       std::function<DeviceExportModel::Services()> services,
                                       std::string languageCode, QWidget* parent)
    : QPushButton(parent) {
  setText(UI::localized("deviceExport.button", languageCode));
  setIcon(UI::symbolIcon("square.and.arrow.down.on.square.fill",
                         palette().color(QPalette::ButtonText), 16));
  // `services` is a factory called at each click, so every sheet starts with the services as they
  // are then. The sheet deletes itself on closing, and open() returns at once without blocking the
  // event loop.
  connect(this, &QPushButton::clicked, this, [this, ownerID, services] {
    auto* sheet = new DeviceExportSheet(ownerID, services(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  });
}

DeviceExportSheet::DeviceExportSheet(std::optional<std::string> ownerID,
                                     DeviceExportModel::Services services, QWidget* parent)
    : QDialog(parent), language_(services.languageCode) {
  if (!services.chooseSaveFile) {
    // The desktop's save panel, offering a ZIP named "Tessaria".
    services.chooseSaveFile = [this](const std::string& name, auto done) {
      chooseSaveFileOnDesktop(name, std::move(done));
    };
  }
  // Created before the widgets, because asksForCode() decides below whether the code field is
  // built. `language_` was copied in the initializer list, before `services` is moved away here.
  model_ = std::make_unique<DeviceExportModel>(std::move(ownerID), std::move(services));
  // Texts are registered as closures that read `language_` when they run, so setLanguage() can
  // have them worded again through reword().
  texts_.add([this] { setWindowTitle(UI::localized("deviceExport.title", language_)); });
  setMinimumWidth(450);
  setMaximumWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout();
  auto* title = new QLabel(this);
  texts_.add([this, title] { title->setText(UI::localized("deviceExport.title", language_)); });
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  bold.setPointSizeF(bold.pointSizeF() * 1.1);
  title->setFont(bold);
  header->addWidget(title, 1);
  auto* close = new QPushButton(this);
  texts_.add([this, close] { close->setText(UI::localized("close", language_)); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  column->addLayout(header);

  auto* contents = new QLabel(this);
  texts_.add([this, contents] { contents->setText(UI::localized("deviceExport.contents", language_)); });
  contents->setWordWrap(true);
  column->addWidget(contents);
  if (model_->asksForCode()) buildCodeField(column);
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->setAccessibleName(QStringLiteral("status"));
  column->addWidget(message_);
  // Where the ZIP went, with its folder a click away.
  saved_ = new LibraryViews::SavedFileRow(language_, this);
  column->addWidget(saved_);

  buildProgressAndSave(column);

  resize(450, height());
  // Connected only now because render() uses the message, saved row, progress and Save widgets
  // without null checks. The model does not notify on construction, hence the first call by hand.
  model_->changed = [this] { render(); };
  render();
}

void DeviceExportSheet::chooseSaveFileOnDesktop(const std::string& name,
                                                std::function<void(std::optional<fs::path>)> done) {
  UI::chooseSaveFile(this,
                     {.name = QString::fromStdString(name),
                      .acceptTitle = {},
                      .filter = QStringLiteral("ZIP (*.zip)"),
                      .defaultSuffix = QStringLiteral("zip")},
                     std::move(done));
}

// The prompt and field of the export code.
void DeviceExportSheet::buildCodeField(QVBoxLayout* column) {
  auto* prompt = new QLabel(this);
  texts_.add([this, prompt] { prompt->setText(UI::localized("deviceExport.codePrompt", language_)); });
  prompt->setWordWrap(true);
  column->addWidget(prompt);
  code_ = new QLineEdit(this);
  code_->setEchoMode(QLineEdit::Password);
  texts_.add([this] { code_->setPlaceholderText(UI::localized("deviceExport.codePlaceholder", language_)); });
  code_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                             Qt::ImhNoAutoUppercase);
  // Each edit reaches the model, whose notification runs render() and so updates whether Save is
  // enabled.
  connect(code_, &QLineEdit::textChanged, this,
          [this](const QString& text) { model_->setCode(text.toStdString()); });
  column->addWidget(code_);
}

void DeviceExportSheet::buildProgressAndSave(QVBoxLayout* column) {
  progress_ = new QWidget(this);
  auto* progressRow = new QHBoxLayout(progress_);
  progressRow->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QProgressBar(progress_);
  // An empty range makes Qt show a moving busy bar instead of a percentage.
  bar->setRange(0, 0);
  bar->setMaximumWidth(120);
  progressRow->addWidget(bar);
  auto* preparing = new QLabel(progress_);
  texts_.add([this, preparing] { preparing->setText(UI::localized("deviceExport.preparing", language_)); });
  progressRow->addWidget(preparing, 1);
  column->addWidget(progress_);
  save_ = new QPushButton(this);
  texts_.add([this] { save_->setText(UI::localized("deviceExport.save", language_)); });
  save_->setDefault(true);
  restyleSave();
  connect(save_, &QPushButton::clicked, this, [this] { model_->startExport(); });
  column->addWidget(save_, 0, Qt::AlignLeft);
  column->addStretch(1);
}

void DeviceExportSheet::restyleSave() {
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  save_->setStyleSheet(
      QString("QPushButton { background: %1; color: %2; border-radius: 6px;"
              " padding: 6px 14px; }")
              .arg(colors.accent.name(), colors.accentText.name()) +
      UI::disabledFilledButtonRule(colors));
}

void DeviceExportSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // A palette change can arrive while the constructor is still running, before Save exists.
  if (event->type() == QEvent::PaletteChange && save_ != nullptr) restyleSave();
}

void DeviceExportSheet::setLanguage(std::string_view code) {
  if (code == language_) return;
  // Set before reword(), since the registered closures read it.
  language_ = std::string(code);
  texts_.reword();
  saved_->setLanguage(language_);
  // The model words the outcome's line and tells the sheet, which renders it.
  model_->setLanguageCode(language_);
}

DeviceExportSheet::~DeviceExportSheet() {
  // Unhooked first, so nothing can call render() on a sheet that is being taken apart.
  model_->changed = nullptr;
  model_->cancelExport();
}

void DeviceExportSheet::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A spontaneous hide comes from the window system, as when the window is minimized; the export
  // and the typed code survive it.
  if (event->spontaneous()) return;
  model_->cancelExport();
  if (code_ != nullptr) {
    // The model has just forgotten its code; without the blocker, clearing the field would send it
    // an empty one and redraw the hidden sheet.
    const QSignalBlocker quiet(code_);
    code_->clear();
  }
}

void DeviceExportSheet::render() {
  message_->setText(QString::fromStdString(model_->message()));
  message_->setVisible(!model_->message().empty());
  saved_->setFile(model_->savedFile());
  progress_->setVisible(model_->isBusy());
  save_->setVisible(!model_->isBusy());
  save_->setEnabled(model_->canStart());
  if (code_ != nullptr) code_->setEnabled(!model_->isBusy());
  // The wrapped lines take the height they need as the message comes and goes.
  if (layout() != nullptr) {
    // The layout is brought up to date with the widgets just shown or hidden before it is asked
    // for the height at the current width.
    layout()->activate();
    resize(width(), layout()->totalHeightForWidth(width()));
  }
}

DeviceExportModel::Services standardDeviceExportServices(
    std::function<std::optional<DeviceExportModel::SignedInUser>()> currentUser,
    DeviceExportModel::SaveChooser chooseSaveFile, TaskRunner& runner, DetachedExecutor uiThread,
    std::string languageCode, const std::optional<MarketplaceAPIConfiguration>& configuration,
    LibraryRoots roots) {
  DeviceExportModel::Services services;
  services.currentUser = std::move(currentUser);
  const std::string web = configuration ? configuration->webBaseURL
                                         : std::string(MarketplaceAPIConfiguration::defaultWebBaseURL);
  services.resolveOwner = [web](const std::string& code, std::stop_token stop) {
    // Built inside the call, so each code check has its own transport on the thread that runs it.
    CurlTransport transport(CurlTransport::Options{apiCAFileFromEnvironment()});
    return DeviceModelExport::resolveOwner(code, web, transport, stop);
  };
  services.makeZip = [roots = std::move(roots)](const std::string& ownerID) {
    return DeviceModelExport::makeZip(ownerID, {roots.applicationSupport, roots.documents},
                                      temporaryFolder());
  };
  // May be empty, in which case the sheet installs its own file dialog.
  services.chooseSaveFile = std::move(chooseSaveFile);
  services.uiThread = std::move(uiThread);
  services.runner = &runner;
  services.languageCode = std::move(languageCode);
  return services;
}

}  // namespace Tessaria
