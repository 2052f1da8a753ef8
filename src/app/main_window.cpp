#include "app/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QWindow>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "account/views/account_management_view.hpp"
#include "account/views/browser_opener.hpp"
#include "account/views/sign_in_view.hpp"
#include "app/account_layout.hpp"
#include "app/login_gate_view.hpp"
#include "app/marketplace_link_opener.hpp"
#include "app/marketplace_links.hpp"
#include "app/overlay_page.hpp"
#include "app/page_navigation.hpp"
#include "app/profile_host.hpp"
#include "app/settings_panel.hpp"
#include "app/shell_layout.hpp"
#include "app/sidebar_view.hpp"
#include "app/tab_host.hpp"
#include "app/window_layout.hpp"
#include "core/drafts.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_services.hpp"
#include "convert/convert_view.hpp"
#include "convert/library_binding.hpp"
#include "convert/structure_files.hpp"
#include "library/library_folders.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/device_export_sheet.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "platform/files.hpp"
#include "platform/heap_memory.hpp"
#include "marketplace/views/upload_screen_services.hpp"
#include "marketplace/views/upload_screen_view.hpp"
#include "library/views/world_function_install_sheet.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/layout_rules.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/thumbnail.hpp"
#include "platform/ui/ui_colors.hpp"
#include "preview/cover_renderer.hpp"
#include "preview/views/scene_view.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/views/world_placement_screen.hpp"
#include "worlds/views/world_undo_history_card.hpp"

namespace Tessaria {

namespace {

// The upload sheet: the screen's state, for as long as the sheet, and its view. Escape and the
// window manager's close ask first: while an upload runs the sheet stays, so that the upload's
// answer still finds it and turns the window to its model. The view holds its texts and colours,
// as the pages do: a switch of language or scheme builds it again over the same state.
class UploadSheet : public QDialog {
 public:
  using ViewMaker = std::function<QWidget*(UploadScreenModel&, const std::string& code, QWidget* parent)>;

  UploadSheet(ViewMaker makeView, QWidget* parent) : QDialog(parent), makeView_(std::move(makeView)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
  }
  ~UploadSheet() override {
    // Every view draws the state (one given up may still wait for its deletion): they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  }

  // Given once, before the sheet follows a language and scheme.
  void setModel(std::unique_ptr<UploadScreenModel> model) { model_ = std::move(model); }
  UploadScreenModel* model() const { return model_.get(); }

  void reject() override {
    if (model_ != nullptr && model_->isUploading()) return;
    // Escape and every close but Cancel keep what the form holds for its record.
    if (model_ != nullptr) model_->keepDraft();
    QDialog::reject();
  }

  // Builds the view in `code` and the scheme applied now, unless it shows them already. A view
  // built again takes over the keyboard focus and the scrolled places of the one before.
  void follow(std::string_view code, bool dark) {
    if (view_ != nullptr && code == code_ && dark == dark_) return;
    code_ = std::string(code);
    dark_ = dark;
    // A window of its own, it hears of the application's new palette only after this: it takes
    // the scheme's palette now, as the window does, so that the view is drawn in it.
    setPalette(UI::uiPalette(dark));
    setWindowTitle(UI::localized("market.upload.desktopTitle", code));
    QWidget* before = view_;
    view_ = makeView_(*model_, code_, this);
    UI::markBuiltAgainOnSwitch(*view_);
    layout()->addWidget(view_);
    if (before == nullptr) return;
    view_->show();
    takeOver(*before);
    layout()->removeWidget(before);
    before->hide();
    // Later, not now: the switch may come while a menu of the old view runs its own event loop.
    before->deleteLater();
  }

 private:
  // Both views are made by the same code over the same state: their widgets come in one order,
  // and each widget of `before` has its counterpart at its place in the view's.
  void takeOver(const QWidget& before) {
    const QList<QWidget*> old = before.findChildren<QWidget*>();
    const QList<QWidget*> made = view_->findChildren<QWidget*>();
    QWidget* focused = QApplication::focusWidget();
    if (const qsizetype index = old.indexOf(focused); index >= 0 && index < made.size()) {
      QWidget* counterpart = made.at(index);
      if (typeid(*counterpart) == typeid(*focused)) counterpart->setFocus(Qt::OtherFocusReason);
    }
    // The places still to be restored in `before` (a switch right after another) stand for its own.
    if (scrolledPlaces_.empty()) {
      for (qsizetype index = 0; index < old.size(); ++index) {
        const auto* area = dynamic_cast<const QAbstractScrollArea*>(old[index]);
        if (area != nullptr && area->verticalScrollBar()->value() != 0) {
          scrolledPlaces_.emplace_back(index, area->verticalScrollBar()->value());
        }
      }
    }
    if (scrolledPlaces_.empty()) return;
    // The view's scroll ranges exist once its layout ran.
    QTimer::singleShot(0, view_, [this, view = view_] {
      if (view != view_) return;
      const QList<QWidget*> widgets = view_->findChildren<QWidget*>();
      for (const auto& [index, value] : std::exchange(scrolledPlaces_, {})) {
        auto* area = index < widgets.size() ? dynamic_cast<QAbstractScrollArea*>(widgets[index]) : nullptr;
        if (area != nullptr) area->verticalScrollBar()->setValue(value);
      }
    });
  }

  std::unique_ptr<UploadScreenModel> model_;
  ViewMaker makeView_;
  QWidget* view_ = nullptr;
  std::string code_;
  bool dark_ = false;
  // Places of the view's scroll areas (by their widgets' order) to restore once it is laid out.
  std::vector<std::pair<qsizetype, int>> scrolledPlaces_;
};

}  // namespace

namespace {

// The web site of the run's configuration, its default without one: every page the window
// opens (the logo, the legal pages, the marketplace links it takes) is on it.
std::string webBaseOf(const std::optional<MarketplaceAPIConfiguration>& configuration) {
  return configuration ? configuration->webBaseURL
                       : std::string(MarketplaceAPIConfiguration::defaultWebBaseURL);
}

// Timers run on this window's event loop and end with it, so they never outlive the router or
// the shell they serve. Qt timers count milliseconds in an int.
AppRouter::Scheduler windowScheduler(QObject* window) {
  return [window](std::chrono::nanoseconds delay, std::function<void()> action) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    const int interval =
        static_cast<int>(std::min<std::int64_t>(milliseconds, std::numeric_limits<int>::max()));
    QTimer::singleShot(interval, window, std::move(action));
  };
}

// The shell's hands on the window's library and marketplace.
ShellServices windowShellServices(AppRouter::Scheduler scheduler, SavedModelLibrary& library,
                                  MarketplaceStore& marketplace) {
  return {
      .setLibraryOwner =
          [&library](const std::optional<std::string>& owner) { library.setActiveOwner(owner); },
      .resetListing = [&marketplace] { marketplace.resetListing(); },
      .forgetSearch = [&marketplace] { marketplace.forgetSearch(); },
      .syncUploadStatuses =
          [&marketplace](const std::string& userID, const std::string& token, bool pendingOnly,
                         std::function<void(bool)> done) {
            marketplace.syncUploadStatuses(
                userID, token, pendingOnly,
                [done = std::move(done)](std::variant<bool, std::exception_ptr> outcome) {
                  done(std::holds_alternative<bool>(outcome) && std::get<bool>(outcome));
                });
          },
      .scheduler = std::move(scheduler),
  };
}

// The window's library hands its results to the UI thread and words new records in the
// language saved in the run's settings.
SavedModelLibrary::Options windowLibraryOptions(const AppServices& services) {
  SavedModelLibrary::Options options;
  options.roots = services.libraryRoots;
  options.uiThread = services.uiThread;
  options.runner = &services.runner;
  const UserDefaults& defaults = services.defaults;
  options.languageCode = [&defaults] {
    return std::string(AppLanguageStore::currentLanguageCode(defaults));
  };
  return options;
}

bool isActive(Qt::ApplicationState state) { return state == Qt::ApplicationActive; }

}  // namespace

Convert::ConvertViewServices MainWindow::convertServices(
    ModelExportService::ConversionServices& conversions, std::string_view languageCode) {
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  return {
      .library = libraryBinding_.get(),
      .gridCache = &conversions.gridCache,
      .conversions = &conversions,
      .uiThread = services_.uiThread,
      .isConvertTabSelected = [this] { return router_->selectedTab() == AppTab::convert; },
      .openMyModelsDetail = [this](const std::string& id) { router_->openMyModelsDetail(id); },
      .resetConvertFlow = [this] { router_->resetConvertFlow(); },
      .languageCode = std::string(languageCode),
      .catalog = &services_.catalog,
      .thumbnails = &services_.thumbnails,
      .languageStore = &languageStore_,
      .savedLanguageCode =
          [this] { return std::string(AppLanguageStore::currentLanguageCode(services_.defaults)); },
      .temporaryBase = std::move(temporary),
      .chooseFile = {},
      .chooseFolder = {},
  };
}

QWidget* MainWindow::myModelsPage(ModelExportService::ConversionServices& conversions,
                                  std::string_view languageCode) {
  MyModelsServices services;
  services.detail = {
      .library = library_.get(),
      .conversions = &conversions,
      .catalog = &services_.catalog,
      .uiThread = services_.uiThread,
      .languageCode = std::string(languageCode),
      .uploadsSuspended =
          [this] {
            const auto& user = session_.currentUser();
            return user && uploadsSuspendedAt(user->uploadSuspendedUntil, SessionClock::now());
          },
      .requestMarketplaceUpload = [this](const RecordID& id) { requestUpload(id.text()); },
      .openWorldPreview =
          [this, code = std::string(languageCode)](const SavedModelRecord& record,
                                                   std::shared_ptr<const BlockGrid> grid) {
            openWorldPlacement(record, std::move(grid), code);
          },
      .openWorldFunctionInstaller =
          [this, code = std::string(languageCode)](const SavedModelRecord& record,
                                                   std::shared_ptr<const BlockGrid> grid) {
            auto* sheet = new WorldFunctionInstallSheet(
                record.title, std::move(grid),
                WorldFunctionInstallModel::Services::standard(
                    services_.javaWorlds,
                    MinecraftFunctionInstaller::WorldEditSafety::javaWorlds(code), services_.runner,
                    services_.uiThread, code),
                this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
          },
      .showBanner =
          [this](const std::string& message) {
            router_->showBanner(message, AppRouter::BannerKind::warning, 5);
          },
      .chooseSaveFile = {},
      .takePublishedNotice =
          [this](const RecordID& id) -> std::optional<PublishedNotice> {
            // The word stays with the published model's detail (built again in another
            // language or scheme too) until another model's detail opens.
            if (publishedNotice_ && publishedNotice_->first == id.text()) return publishedNotice_->second;
            publishedNotice_.reset();
            return std::nullopt;
          },
      .askUploadStatus =
          [this](const RecordID& id) {
            // As the shell's sync does: for a signed-in member, silent when it fails.
            const std::optional<AppSessionUser>& user = session_.currentUser();
            if (!user || user->isGuest) return;
            marketplace_->syncUploadStatus(user->userID, user->sessionToken, id, [](auto) {});
          },
  };
  services.startConversion = [this] { router_->setSelectedTab(AppTab::convert); };
  // A page built again in another language or scheme waits behind its successor for its
  // deletion. Only the page on screen (or one being built) takes a request for a detail: the
  // page given up would open it unseen and spend it, and the screen would stay where it was.
  auto page = std::make_shared<QPointer<QWidget>>();
  services.requestedModelID = [this, page]() -> std::optional<std::string> {
    if (*page != nullptr && tabHost_->currentWidget() != *page) return std::nullopt;
    return router_->myModelsDetailModelID();
  };
  services.clearRequestedModel = [this] { router_->clearMyModelsDetail(); };
  services.requestChanges = &router_->changes();
  auto* view = new MyModelsView(std::move(services));
  *page = view;
  return view;
}

// What a marketplace model's detail is given, wherever it opens.
MarketplaceDetailServices MainWindow::marketplaceDetailServices(const std::string& code) {
  MarketplaceDetailServices detail;
  detail.store = marketplace_.get();
  detail.session = &session_;
  detail.library = library_.get();
  detail.catalog = &services_.catalog;
  detail.conversions = &conversions_;
  detail.uiThread = services_.uiThread;
  detail.runner = &services_.runner;
  detail.languageCode = code;
  if (const MarketplaceAPIConfiguration* configuration = session_.configuration()) {
    detail.webBaseURL = configuration->webBaseURL;
  }
  detail.showWarning = [this](const std::string& message, double seconds) {
    router_->showBanner(message, AppRouter::BannerKind::warning, seconds);
  };
  detail.setShowSettings = [this](bool shown) { router_->setShowSettings(shown); };
  detail.openMyModelsDetail = [this](const std::string& id) { router_->openMyModelsDetail(id); };
  detail.openURL = [](const std::string& url) { AccountViews::openInBrowser(url); };
  detail.openPublisherProfile = [this](const MarketplaceUserProfile& profile,
                                       MarketplaceDetailServices::ProfileCallbacks callbacks) {
    profileHost_->open(profile, {.onProfileUpdated = std::move(callbacks.updated),
                                 .onModelSelected = std::move(callbacks.modelChosen),
                                 .onClosed = std::move(callbacks.closed)});
  };
  detail.shareText = [this, code](const std::string& link) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(link));
    router_->showBanner(localizedString("market.detail.shareLink", {}, code) + ": " + link,
                        AppRouter::BannerKind::success, 5);
  };
  return detail;
}

QWidget* MainWindow::homePage(std::string_view languageCode) {
  MarketplaceHomeServices services;
  services.store = marketplace_.get();
  services.session = &session_;
  services.uiThread = services_.uiThread;
  services.languageCode = std::string(languageCode);
  services.showWarning = [this](const std::string& message, double seconds) {
    router_->showBanner(message, AppRouter::BannerKind::warning, seconds);
  };
  services.setShowSettings = [this](bool shown) { router_->setShowSettings(shown); };
  services.requestUpload = [this] { requestUpload(std::nullopt); };
  services.requestedModelID = [this] { return router_->marketplaceDetailModelID(); };
  services.clearRequestedModel = [this] { router_->clearMarketplaceDetail(); };
  services.requestChanges = &router_->changes();
  services.makeDetail = [this, code = std::string(languageCode)](
                            const MarketplaceModel& model,
                            MarketplaceHomeServices::DetailCallbacks callbacks) -> QWidget* {
    MarketplaceDetailServices detail = marketplaceDetailServices(code);
    detail.onOpenMarketplaceModel = std::move(callbacks.openOther);
    return new MarketplaceDetailView(model, std::move(detail), std::move(callbacks.close));
  };
  return new MarketplaceHomeView(std::move(services));
}

AdminPageServices MainWindow::adminPageServices() {
  return AdminPageServices{
      .store = *marketplace_,
      .session = session_,
      .defaults = services_.defaults,
      .uiThread = services_.uiThread,
      .languageCode = [this] { return std::string(languageStore_.effectiveLanguageCode()); },
      .showBanner =
          [this](const std::string& message, bool success) {
            router_->showBanner(message, success ? AppRouter::BannerKind::success : AppRouter::BannerKind::warning,
                                5);
          },
      .openMarketplaceModel = [this](const std::string& modelID) { router_->openMarketplaceModel(modelID); },
      .openURL = [](const std::string& url) { AccountViews::openInBrowser(url); },
      .openPublisherProfile = [this](const std::string& userID) { router_->setPublisherProfileOverlay(userID); },
      .showPublisherProfile =
          [this](const MarketplaceUserProfile& profile, PublisherProfileHost::Callbacks callbacks) {
            profileHost_->open(profile, std::move(callbacks));
          },
      .makeUploadReviewDetail =
          [this](const MarketplaceModel& model,
                 std::function<void(const MarketplaceModel&)> decided) -> QWidget* {
            MarketplaceDetailServices detail =
                marketplaceDetailServices(std::string(languageStore_.effectiveLanguageCode()));
            detail.inAdminWorkspace = true;
            detail.embedsUploadReview = true;
            detail.onUploadReviewDecision = std::move(decided);
            return new MarketplaceDetailView(model, std::move(detail), {});
          },
      .makeAdminModelDetail =
          [this](const MarketplaceModel& model, bool reviewingNotice,
                 AdminPageServices::DetailExits exits) -> QWidget* {
            MarketplaceDetailServices detail =
                marketplaceDetailServices(std::string(languageStore_.effectiveLanguageCode()));
            detail.inAdminWorkspace = true;
            detail.reviewingNotice = reviewingNotice;
            detail.onOpenMarketplaceModel = std::move(exits.openOther);
            return new MarketplaceDetailView(model, std::move(detail), std::move(exits.close));
          },
      .makeModelDetail =
          [this](const MarketplaceModel& model, AdminPageServices::DetailExits exits) -> QWidget* {
            MarketplaceDetailServices detail =
                marketplaceDetailServices(std::string(languageStore_.effectiveLanguageCode()));
            detail.onOpenMarketplaceModel = std::move(exits.openOther);
            return new MarketplaceDetailView(model, std::move(detail), std::move(exits.close));
          },
  };
}

MainWindow::MainWindow(AppThemeStore& themeStore, AppLanguageStore& languageStore,
                       UserSessionStore& session,
                       ModelExportService::ConversionServices& conversions,
                       const AppServices& services, SavedLoginStore* savedLogins, QWidget* parent)
    : QMainWindow(parent),
      themeStore_(themeStore),
      languageStore_(languageStore),
      session_(session),
      services_(services),
      hiddenPartsDeferred_(services.hiddenPartsAfterFirstPaint),
      library_(std::make_unique<SavedModelLibrary>(std::nullopt, windowLibraryOptions(services))),
      recordWriter_(std::make_unique<RecordWriter>(
          *library_,
          RecordWriter::Options{.catalog = &services.catalog, .defaults = &services.defaults})),
      coverRenderer_(std::make_unique<OffscreenCoverRenderer>(services.runner)),
      libraryBinding_(std::make_unique<Convert::SavedModelLibraryBinding>(
          *recordWriter_, *coverRenderer_, conversions, &Convert::transferStructureReader())),
      conversions_(conversions),
      router_(std::make_unique<AppRouter>(windowScheduler(this), conversions.gridCache)) {
  savedLogins_ = savedLogins;
  startMarketplace();
  setWindowTitle("Tessaria");
  // Without a window manager nothing shrinks a window that is taller than the screen.
  const QRect available = screen() != nullptr ? screen()->availableGeometry() : QRect();
  const WindowSize first = firstWindowSize(
      {defaultWidth, defaultHeight},
      {static_cast<double>(available.width()), static_cast<double>(available.height())});
  resize(static_cast<int>(first.width), static_cast<int>(first.height));
  ownSize_ = size();

  root_ = new QWidget(this);
  sidebar_ = new SidebarView([this](AppTab tab) { router_->setSelectedTab(tab); },
                             webBaseOf(services_.apiConfiguration));
  addTabPages(conversions);
  settingsModel_ = std::make_unique<SettingsModel>(*router_, session_);
  addSettingsPanel(savedLogins);
  addWindowLayout();
  addSignInGate();
  addOverlayPages();
  setCentralWidget(root_);
  addWindowCommands();
  startShell();
  // Last: its construction loads Qt's GLX integration, which waits while the render thread holds
  // the dynamic loader for the driver.
  addCompositionWidget();
}

void MainWindow::startMarketplace() {
  MarketplaceStore::Services market;
  market.configuration = services_.apiConfiguration;
  market.transport = std::make_shared<CurlTransport>(
      CurlTransport::Options{.extraCAFile = apiCAFileFromEnvironment()});
  market.executor = services_.uiThread;
  market.runner = &services_.runner;
  market.library = library_.get();
  market.defaults = &services_.defaults;
  market.session = &session_;
  market.languageCode = [this] { return std::string(languageStore_.effectiveLanguageCode()); };
  marketplace_ = std::make_unique<MarketplaceStore>(std::move(market));
  linkOpener_ = std::make_unique<MarketplaceLinkOpener>(MarketplaceLinkOpener::Services{
      .store = *marketplace_,
      .session = session_,
      .open = [this](const std::string& modelID) { router_->openMarketplaceModel(modelID); },
      .notFound = [this] { showLinkNotice("market.detail.loadError", std::string()); },
      .otherSite = [this](const std::string& host) { showLinkNotice("market.link.otherSite", host); },
      .later =
          [this](std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); },
  });
  uploads_ = std::make_unique<UploadPreparation>(*library_, marketplaceUploadOptions(&services_.catalog));
  uploadViews_ = std::make_unique<OffscreenUploadViews>(services_.runner);
}

void MainWindow::addTabPages(ModelExportService::ConversionServices& conversions) {
  tabHost_ = new TabHost;
  tabHost_->setPageFactory(AppTab::convert, [this, &conversions](std::string_view languageCode) {
    return new Convert::ConvertView(convertServices(conversions, languageCode));
  });
  tabHost_->setPageFactory(AppTab::MyModels, [this, &conversions](std::string_view languageCode) {
    return myModelsPage(conversions, languageCode);
  });
  // The marketplace's home also fills the generator's slot.
  for (const AppTab tab : {AppTab::home, AppTab::aiTessaria}) {
    tabHost_->setPageFactory(tab, [this](std::string_view languageCode) {
      return homePage(languageCode);
    });
  }
  registerAdminPages(*tabHost_, adminPageServices());
}

QWidget* MainWindow::deviceExportButton(QWidget* parent, std::optional<std::string> owner) {
  const std::string code(languageStore_.effectiveLanguageCode());
  auto services = [this, code] {
    return standardDeviceExportServices(
        [this]() -> std::optional<DeviceExportModel::SignedInUser> {
          const auto& user = session_.currentUser();
          if (!user) return std::nullopt;
          return DeviceExportModel::SignedInUser{user->userID, user->isGuest};
        },
        {}, services_.runner, services_.uiThread, code, services_.apiConfiguration,
        services_.libraryRoots);
  };
  return new DeviceExportButton(std::move(owner), services, code, parent);
}

WorldUndoHistoryCard* MainWindow::worldUndoCard(QWidget* parent, std::string_view code) {
  return new WorldUndoHistoryCard(
      WorldUndoHistoryModel::Services::standard(
          services_.javaWorlds, services_.bedrockWorlds, services_.runner, services_.defaults, services_.uiThread, std::string(code),
          // An undo outlives the card that started it (the account page may be gone): it reports
          // while the window lives.
          [window = QPointer<MainWindow>(this)](const std::string& message, bool success) {
            if (window == nullptr) return;
            window->router_->showBanner(
                message, success ? AppRouter::BannerKind::success : AppRouter::BannerKind::warning, 5);
          }),
      parent);
}

void MainWindow::addSettingsPanel(SavedLoginStore* savedLogins) {
  settingsPanel_ = new SettingsPanel(
      *settingsModel_,
      {.chooseTheme = [this](AppThemeStore::ThemeMode mode) { themeStore_.setThemeMode(mode); },
       .chooseLanguage =
           [this](AppLanguageStore::AppLanguage language) {
             languageStore_.setLanguage(language);
             languageChanged();
           },
       .changed = [this] { refresh(); },
       .makeAccountPage =
           [this, savedLogins](QWidget* parent, std::function<void()> dismiss) {
             return new AccountViews::AccountManagementView(
                 session_,
                 {.showBanner =
                      [this](const std::string& message) {
                        router_->showBanner(message, AppRouter::BannerKind::success, 5);
                      },
                  .dismiss = std::move(dismiss),
                  .openURL = {},
                  .savedLogins = savedLogins,
                  .makeDeviceExportButton =
                      [this](QWidget* parent, std::optional<std::string> owner) {
                        return deviceExportButton(parent, std::move(owner));
                      },
                  .makeWorldUndoCard =
                      [this](QWidget* card) {
                        return worldUndoCard(card, languageStore_.effectiveLanguageCode());
                      }},
                 parent);
           },
       .makeWorldUndoCard =
           [this](QWidget* parent, std::string_view code) {
             WorldUndoHistoryCard* card = worldUndoCard(parent, code);
             // While its confirmation is open the Close Settings command has no target.
             card->onPendingChanged([this](const std::optional<std::string>& id) {
               settingsModel_->setPendingWorldUndoID(id);
               refresh();
             });
             return card;
           }},
      webBaseOf(services_.apiConfiguration));
}

void MainWindow::addWindowLayout() {
  accountButton_ = new UI::IconButton("person.crop.circle");
  accountButton_->setFixedSize(50, 50);
  connect(accountButton_, &QAbstractButton::clicked, this,
          [this] { router_->setShowSettings(true); });
  layout_ = new WindowLayout(
      sidebar_, tabHost_, settingsPanel_, accountButton_,
      [this] { router_->setShowSettings(false); }, root_);
  layout_->setWidthObserver([this](double width) {
    if (sidebar_->isCompact() != isCompactWindow(width)) {
      QTimer::singleShot(0, this, [this] { refresh(); });
    }
  });
}

void MainWindow::addSignInGate() { gate_ = new LoginGateView(session_, root_); }

void MainWindow::addSignInForm() {
  if (signIn_ != nullptr) return;
  signIn_ = new AccountViews::AccountSignInView(
      session_, true,
      {.openURL = {},
       .savedLogins = savedLogins_,
       .makeDeviceExportButton =
           [this](QWidget* parent, std::optional<std::string> owner) {
             return deviceExportButton(parent, std::move(owner));
           }},
      gate_);
  gate_->formLayout()->addWidget(signIn_);
}

void MainWindow::addOverlayPages() {
  profilePage_ = new OverlayPage(
      [this] {
        settingsModel_->closePublisherProfile();
        router_->setPublisherProfileOverlay(std::nullopt);
      },
      root_);
  // The profile is built again on a switch, as the pages are.
  UI::markBuiltAgainOnSwitch(*profilePage_);
  profileHost_ = std::make_unique<PublisherProfileHost>(PublisherProfileHost::Services{
      .store = *marketplace_,
      .session = session_,
      .router = *router_,
      .page = *profilePage_,
      .languageCode = [this] { return shownLanguage_; },
      .colorScheme = [this] { return shownScheme_; },
      .openModel = [this](const MarketplaceModel& model) { router_->openMarketplaceModel(model.id); },
      // The settings panel's own profile closes the panel too.
      .openModelFromRouter = [this](const MarketplaceModel& model) { settingsModel_->openModelFromProfile(model.id); },
      .uiThread = services_.uiThread,
  });
  worldPage_ = new OverlayPage([this] { router_->setWorldPlacementOverlay(std::nullopt); }, root_);
}

void MainWindow::addCompositionWidget() {
  // The first OpenGL widget shown in a window makes Qt recreate the window for composition, which
  // blanks it black for a moment (when the first 3D preview opens). One pixel of one, under
  // everything from the start, has that happen before the window first shows. Qt's offscreen
  // platform (the tests') cannot compose a window that holds one from its first show.
  if (QGuiApplication::platformName() != "offscreen") {
    auto* composition = new QOpenGLWidget(root_);
    composition->setObjectName("window.glComposition");
    composition->setGeometry(0, 0, 1, 1);
    composition->setAttribute(Qt::WA_TransparentForMouseEvents);
    composition->setFocusPolicy(Qt::NoFocus);
    composition->lower();
  }
}

// The settings command (Ctrl+,) and the main tabs as window commands.
void MainWindow::addWindowCommands() {
  settingsAction_ = new QAction(this);
  settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  settingsAction_->setShortcutContext(Qt::WindowShortcut);
  connect(settingsAction_, &QAction::triggered, this, [this] {
    if (router_->showSettings()) {
      if (settingsModel_->closeCommandAvailable()) settingsModel_->closePanel();
    } else if (router_->settingsCommandEnabled()) {
      router_->setShowSettings(true);
    }
  });
  addAction(settingsAction_);
  // Quit (Ctrl+Q, or what the platform calls it) closes the window, which ends the program.
  quitAction_ = new QAction(this);
  quitAction_->setObjectName("window.quit");
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) {
    quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
  }
  quitAction_->setShortcuts(quitKeys);
  quitAction_->setShortcutContext(Qt::ApplicationShortcut);
  connect(quitAction_, &QAction::triggered, this, &QWidget::close);
  addAction(quitAction_);
  // The main tabs as window commands: Ctrl+1 to Ctrl+3 in the sidebar's order.
  const std::pair<AppTab, Qt::Key> tabCommands[] = {
      {AppTab::home, Qt::Key_1}, {AppTab::convert, Qt::Key_2}, {AppTab::MyModels, Qt::Key_3}};
  for (const auto& [tab, key] : tabCommands) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(Qt::CTRL | key));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, tab = tab] {
      if (router_->settingsCommandEnabled()) router_->setSelectedTab(tab);
    });
    addAction(action);
    tabActions_.emplace_back(tab, action);
  }
}

void MainWindow::startShell() {
  shell_ = std::make_unique<AppShell>(
      *router_, session_, windowShellServices(windowScheduler(this), *library_, *marketplace_));
  shell_->setSceneActive(isActive(QGuiApplication::applicationState()));
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { shell_->setSceneActive(isActive(state)); });
  router_->changes().observe([this] { refresh(); });
  // The pages are built again in the new scheme, on the screen they showed.
  themeToken_ = themeStore_.changes().observe([this] { languageChanged(); });
  sessionToken_ = session_.changes().observe([this] { refresh(); });
  shell_->appeared();
  refresh();
}

MainWindow::~MainWindow() {
  if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
  // The upload sheet draws its state over the window's stores, which go before its widgets.
  if (uploadSheet_ != nullptr) {
    library_->changes().remove(uploadLibraryToken_);
    delete uploadSheet_;
    uploadSheet_ = nullptr;
  }
  // The pages use the library and the router, which go before the window's widgets.
  tabHost_->releasePages();
  profileHost_.reset();
  themeStore_.changes().remove(themeToken_);
  session_.changes().remove(sessionToken_);
}

void MainWindow::openURL(std::string_view url) {
  const std::string host = marketplaceWebHost(webBaseOf(services_.apiConfiguration));
  std::vector<std::string> readings = marketplaceModelIDReadings(url, host);
  if (readings.empty()) {
    linkOpener_->openOtherSite(otherMarketplaceHost(url, host));
  } else {
    linkOpener_->open(std::move(readings));
  }
}

void MainWindow::showLinkNotice(std::string_view key, const std::string& host) {
  if (linkNotice_ != nullptr) return;
  const std::string_view code = languageStore_.effectiveLanguageCode();
  std::vector<FormatArgument> arguments;
  if (!host.empty()) arguments.emplace_back(host);
  const QString text = QString::fromStdString(localizedString(key, arguments, code));
  linkNotice_ = new QMessageBox(QMessageBox::Warning, text, text, QMessageBox::NoButton, this);
  linkNotice_->addButton("OK", QMessageBox::RejectRole);
  connect(linkNotice_, &QMessageBox::finished, this, [this] {
    linkNotice_->deleteLater();
    linkNotice_ = nullptr;
  });
  linkNotice_->open();
}

void MainWindow::languageChanged() {
  // The pages hold their texts and colours and are built again in the new language or scheme
  // (the theme's change comes here too); what each showed and held goes to its successor. A
  // question or chooser in its own event loop keeps its page until it is answered: the switch
  // comes then, once, with the store's language and scheme of that moment.
  if (UI::questionInOwnLoopOpen()) {
    if (std::exchange(switchWaitsForQuestion_, true)) return;
    UI::afterQuestionsInOwnLoop([window = QPointer<MainWindow>(this)] {
      if (window == nullptr) return;
      window->switchWaitsForQuestion_ = false;
      window->languageChanged();
    });
    return;
  }
  keepPages();
  refresh();
}

void MainWindow::keepPages() {
  const auto& user = session_.currentUser();
  if (!user) return;
  // What each screen holds goes to its successor as its draft, a screen still loading too.
  KeptDraft::keepAll();
  for (const auto& [tab, page] : tabHost_->pages()) {
    keptPages_.insert_or_assign(tab, KeptPage{page, PageNavigation::of(page), user->userID});
  }
}

void MainWindow::restoreKeptPage(AppTab tab) {
  const auto found = keptPages_.find(tab);
  if (found == keptPages_.end()) return;
  const KeptPage kept = std::move(found->second);
  keptPages_.erase(found);
  QWidget* page = tabHost_->currentWidget();
  const auto& user = session_.currentUser();
  // The same page still shows when the switch changed neither the language nor the scheme.
  if (page == kept.before || !user || user->userID != kept.userID) return;
  kept.navigation.restore(page, [this](const std::string& id) { router_->openMyModelsDetail(id); });
}

PublishedNotice MainWindow::publishedNotice(const MarketplaceModel& published) const {
  PublishedNotice notice;
  notice.awaitingReview = published.moderationStatus == MarketplaceModerationStatus::quarantined;
  const MarketplaceAPIConfiguration* configuration = session_.configuration();
  const std::optional<MarketplaceAPIConfiguration>& run = services_.apiConfiguration;
  const std::string webBase = configuration != nullptr && !configuration->webBaseURL.empty()
                                  ? configuration->webBaseURL
                                  : run ? run->webBaseURL : std::string();
  if (!webBase.empty() && !published.id.empty()) notice.pageURL = MarketplaceViews::shareURL(webBase, published);
  return notice;
}

namespace {

WindowRect windowRect(const QRect& rect) {
  return {static_cast<double>(rect.x()), static_cast<double>(rect.y()),
          static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

// The free areas of the screens there are now.
std::vector<WindowRect> screenAreas() {
  std::vector<WindowRect> screens;
  for (const QScreen* candidate : QGuiApplication::screens()) screens.push_back(windowRect(candidate->availableGeometry()));
  return screens;
}

// What the frame adds around `inner` on each side.
FrameMargins marginsBetween(const QRect& frame, const QRect& inner) {
  return {static_cast<double>(inner.left() - frame.left()), static_cast<double>(inner.top() - frame.top()),
          static_cast<double>(frame.right() - inner.right()), static_cast<double>(frame.bottom() - inner.bottom())};
}

// The frame's margins around the window as the last run's desktop drew them: Qt's saved geometry
// holds the frame's rectangle and, from its format 3 on, the window's own. None for an older or
// unreadable record, or one whose frame does not hold the window within a sensible border.
FrameMargins savedFrameMargins(const QByteArray& saved) {
  QDataStream stream(saved);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0;
  quint16 minor = 0;
  stream >> magic >> major >> minor;
  if (magic != 0x1D9D0CB || major < 3) return {};
  QRect frame;
  QRect normal;
  qint32 screen = 0;
  quint8 maximized = 0;
  quint8 fullScreen = 0;
  qint32 screenWidth = 0;
  QRect inner;
  stream >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> inner;
  if (stream.status() != QDataStream::Ok || !frame.contains(inner) || inner.isEmpty()) return {};
  const FrameMargins margins = marginsBetween(frame, inner);
  constexpr double widest = 200;
  if (margins.left > widest || margins.top > widest || margins.right > widest || margins.bottom > widest) return {};
  return margins;
}

}  // namespace

void MainWindow::restoreSavedGeometry(const QByteArray& saved) {
  if (!restoreGeometry(saved)) return;
  // A maximised or full-screen window takes the screen it is on as it is.
  if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) return;
  const std::optional<WindowRect> fitted =
      fittedWindowGeometry(windowRect(geometry()), screenAreas(), savedFrameMargins(saved));
  if (fitted) {
    setGeometry(static_cast<int>(fitted->x), static_cast<int>(fitted->y),
                static_cast<int>(fitted->width), static_cast<int>(fitted->height));
    ownSize_ = size();
    return;
  }
  // Saved on a screen that is gone: the first window's size on the primary screen.
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QRect available = primary != nullptr ? primary->availableGeometry() : QRect();
  const WindowSize first = firstWindowSize(
      {defaultWidth, defaultHeight},
      {static_cast<double>(available.width()), static_cast<double>(available.height())});
  setGeometry(available.x(), available.y(), static_cast<int>(first.width),
              static_cast<int>(first.height));
  ownSize_ = size();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous() || windowHandle() == nullptr) return;
  framePending_ = true;
  windowHandle()->removeEventFilter(this);
  windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (framePending_ && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    framePending_ = false;
    keepFrameOnScreen();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keepFrameOnScreen() {
  if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0 || size() != ownSize_) return;
  const QRect inner = geometry();
  const FrameMargins margins = marginsBetween(frameGeometry(), inner);
  // Without a frame the window was placed as asked.
  if (margins == FrameMargins{}) return;
  const std::optional<WindowRect> fitted = fittedWindowGeometry(windowRect(inner), screenAreas(), margins);
  if (fitted && *fitted != windowRect(inner)) {
    setGeometry(static_cast<int>(fitted->x), static_cast<int>(fitted->y), static_cast<int>(fitted->width),
                static_cast<int>(fitted->height));
    ownSize_ = size();
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && goBack()) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

namespace {

// The way back of what `layer` shows on top: the visible back button nearest to the layer (a
// pushed detail's own; a review page's frame before the detail inside it). Every capsule back
// button counts, and any button marked with the property "backAction".
QAbstractButton* visibleBackButton(QWidget* layer) {
  if (layer == nullptr || !layer->isVisible()) return nullptr;
  QAbstractButton* nearest = nullptr;
  int nearestDepth = 0;
  for (QAbstractButton* button : layer->findChildren<QAbstractButton*>()) {
    if (dynamic_cast<UI::InlineBackButton*>(button) == nullptr &&
        !button->property("backAction").toBool()) {
      continue;
    }
    if (!button->isVisible() || !button->isEnabled()) continue;
    int depth = 0;
    for (QWidget* up = button; up != nullptr && up != layer; up = up->parentWidget()) ++depth;
    if (nearest == nullptr || depth < nearestDepth) {
      nearest = button;
      nearestDepth = depth;
    }
  }
  return nearest;
}

}  // namespace

bool MainWindow::goBack() {
  if (!session_.currentUser() || worldScreen_ != nullptr) return false;
  // Topmost first: the profile over the window, the settings panel, the selected tab's detail.
  if (profilePage_->isVisible()) {
    if (QAbstractButton* back = visibleBackButton(profilePage_)) back->click();
    return true;
  }
  if (router_->showSettings()) {
    // The account page over the panel goes back to the panel first.
    if (settingsModel_->accountScreenShown()) {
      if (AccountLayout* account = settingsPanel_->accountScreen()) account->backButton()->click();
    } else if (settingsModel_->closeCommandAvailable()) {
      settingsModel_->closePanel();
    }
    return true;
  }
  // The Convert tab's steps are a road with their own way back, not details over a list.
  if (router_->selectedTab() == AppTab::convert || !layout_->isEnabled()) return false;
  QAbstractButton* back = visibleBackButton(tabHost_->currentWidget());
  if (back == nullptr) return false;
  back->click();
  return true;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  placeRoot();
  // An open sheet follows the window it stands in.
  if (uploadSheet_ != nullptr) boundUploadSheet();
}

void MainWindow::boundUploadSheet() {
  const UI::LayoutSize size = UI::boundedSheetSize(
      UI::marketplaceUploadSheet.preferred, UI::marketplaceUploadSheet.inset, std::nullopt,
      UI::LayoutSize{static_cast<double>(root_->width()), static_cast<double>(root_->height())});
  uploadSheet_->setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

void MainWindow::openWorldPlacement(const SavedModelRecord& record,
                                    std::shared_ptr<const BlockGrid> grid,
                                    std::string_view languageCode) {
  if (worldScreen_ != nullptr || !grid) return;
  WorldPlacementScreenServices services =
      WorldPlacementScreenServices::standard(services_.javaWorlds, services_.bedrockWorlds, services_.runner,
                                             services_.defaults,
                                             services_.uiThread,
                                             std::string(languageCode));
  services.catalog = &services_.catalog;
  // The store's own state tables decide which worlds can be edited, so a world the write would
  // refuse says so before anything is copied.
  services.viewModel.registryFor = services_.javaWorlds.registryFor();
  // The undo entries show the saved model's cover, read only from inside the library's folder.
  services.viewModel.undoThumbnail = [cover = record.previewImagePath,
                                      folder = library_->downloadsFolder()]() -> std::optional<std::string> {
    if (!LibraryFolders::isConfinedFile(cover, folder)) return std::nullopt;
    return UI::thumbnailOfImageFile(cover);
  };
  services.close = [this] { router_->setWorldPlacementOverlay(std::nullopt); };
  // The screen shares the detail's grid (the saved model's, kept behind the world preview).
  worldScreen_ = new WorldPlacementScreen(std::move(grid), record.title, std::move(services), root_);
  worldScreen_->setAutoFillBackground(true);
  router_->setWorldPlacementOverlay(record.id.text());
}

void MainWindow::placeRoot() {
  for (QWidget* layer : {static_cast<QWidget*>(layout_), static_cast<QWidget*>(gate_),
                         static_cast<QWidget*>(profilePage_), static_cast<QWidget*>(worldPage_)}) {
    layer->setGeometry(root_->rect());
  }
  if (worldScreen_ != nullptr) worldScreen_->setGeometry(root_->rect());
  // The world placement lies above the profile.
  profilePage_->raise();
  worldPage_->raise();
  if (worldScreen_ != nullptr) worldScreen_->raise();
  gate_->raise();
}

void MainWindow::buildHiddenParts() {
  if (!std::exchange(hiddenPartsDeferred_, false)) return;
  refresh();
}

void MainWindow::refresh() {
  // While a switch waits for a question over a page, a refresh for something else (a banner that
  // goes, the account's reload) keeps the language and scheme shown: in the stores' it would build
  // the pages, the profile and the upload sheet's view anew, and take the question with them.
  if (!switchWaitsForQuestion_) {
    shownLanguage_ = std::string(languageStore_.effectiveLanguageCode());
    shownScheme_ = themeStore_.preferredColorScheme();
  }
  const std::string code = shownLanguage_;
  // Notices are worded as they come: those still shown go with a switch of language.
  if (code != noticesLanguage_) {
    const bool first = noticesLanguage_.empty();
    noticesLanguage_ = std::string(code);
    if (const auto shown = marketplace_->successMessage(); shown && !first) {
      marketplace_->clearSuccessMessage(*shown);
    }
    if (!first) router_->clearBanner();
  }
  const bool dark = shownScheme_ == ColorScheme::dark;
  if (UI::isDarkPalette(palette()) != dark || !testAttribute(Qt::WA_SetPalette)) {
    // The application's palette, so that Qt's own dialogs and message boxes and every widget
    // with a style sheet (which resolves its colours against the application) follow the theme.
    QApplication::setPalette(UI::uiPalette(dark));
    setPalette(UI::uiPalette(dark));
    // The gate stays dark whatever the theme.
    gate_->setPalette(UI::uiPalette(true));
  }
  const QLocale locale(code == "de" ? "de_DE" : "en_US");
  if (QLocale() != locale) QLocale::setDefault(locale);
  setLocale(locale);
  applyQtTranslations(code);

  const AppRouter& router = *router_;
  settingsModel_->followRouter();
  if (profileHost_) profileHost_->follow();
  linkOpener_->sessionChanged();
  const std::optional<AppSessionUser>& user = session_.currentUser();
  const bool signedIn = user.has_value();
  if (std::optional<std::string> owner = user ? std::optional(user->userID) : std::nullopt; owner != account_) {
    account_ = std::move(owner);
    forgetAccount();
  }
  if (!signedIn || !hiddenPartsDeferred_) addSignInForm();
  gate_->setVisible(!signedIn);
  gate_->refresh(code);
  if (signIn_ != nullptr) signIn_->setLanguage(code);
  layout_->setVisible(signedIn);
  const bool profile = signedIn && router.publisherProfileOverlay().has_value();
  const bool world = signedIn && router.worldPlacementOverlay().has_value();
  profilePage_->setVisible(profile);
  // The placement screen goes when its overlay closes (Done, or the router's reset).
  if (!world && worldScreen_ != nullptr) {
    worldScreen_->hide();
    // Once it is gone with its preview's buffers (the driver's copies are freed with its
    // context), the allocator gives the pages back.
    connect(worldScreen_, &QObject::destroyed, this,
            [&runner = services_.runner] { runner.submit([] { releaseFreeHeapMemory(); }); });
    worldScreen_->deleteLater();
    worldScreen_ = nullptr;
  }
  worldPage_->setVisible(world && worldScreen_ == nullptr);
  if (worldScreen_ != nullptr) worldScreen_->setVisible(world);
  // The placement screen holds a loaded world and a placement: it follows a switch of language
  // in place (its colours follow the palette).
  if (worldScreen_ != nullptr) worldScreen_->setLanguage(code);
  // So do an open Save World Function sheet, with its world chosen, and the device export's sheet.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* sheet = dynamic_cast<WorldFunctionInstallSheet*>(child)) sheet->setLanguage(code);
    if (auto* sheet = dynamic_cast<DeviceExportSheet*>(child)) sheet->setLanguage(code);
  }
  // When the placement screen comes over the shell, the previews under it give their buffers back
  // (the driver's copies) and upload them again when they draw after it closed.
  if (world && !worldCoversShell_) {
    for (PreviewSceneView* view : layout_->findChildren<PreviewSceneView*>()) view->releaseBuffers();
  }
  // The saved models' details under it let their previews go too (the world preview shares the
  // grid, not the mesh) and build them again once it closed; a detail built anew under it (a
  // live switch) goes the same way.
  if (world || worldCoversShell_) {
    // The detail has no meta-object of its own: findChildren cannot tell it.
    for (QWidget* widget : layout_->findChildren<QWidget*>()) {
      if (auto* detail = dynamic_cast<SavedModelDetailView*>(widget)) detail->setCovered(world);
    }
  }
  worldCoversShell_ = world;
  // The shell takes no input while a page covers it.
  layout_->setEnabled(!profile && !world);
  profilePage_->setTexts(UI::localized("back", code), UI::localized("close", code));
  worldPage_->setTexts(UI::localized("back", code), UI::localized("close", code));
  if (profile) {
    profilePage_->setHeading(user->userID == *router.publisherProfileOverlay()
                                 ? QString::fromStdString(user->displayName)
                                 : QString::fromStdString(*router.publisherProfileOverlay()));
  }

  sidebar_->refresh(router.selectedTab(), code, isAdministrator(user), isCompactWindow(width()));
  if (signedIn || !hiddenPartsDeferred_) {
    tabHost_->refresh(router.selectedTab(), router.convertFlowResetToken(), code, dark);
  }
  const bool panelOpened = router.showSettings() && !settingsWereShown_;
  settingsWereShown_ = router.showSettings();
  if (panelOpened) settingsPanel_->opened();
  layout_->setShowsSettings(router.showSettings());
  settingsPanel_->refresh(themeStore_.themeMode(), languageStore_.language(), code,
                          router.bannerMessage(), router.bannerKind());
  accountButton_->setTitle(UI::localized("settings", code));
  accountButton_->setSymbol(signedIn ? "person.crop.circle.fill" : "person.crop.circle");
  // The command's title says what Ctrl+, does now; the ellipsis is one character.
  settingsAction_->setText(router.showSettings() ? UI::localized("settings.closePanel", code)
                                                 : UI::localized("settings", code) + QChar(0x2026));
  for (const auto& [tab, action] : tabActions_) {
    action->setText(UI::localized(tab == AppTab::home      ? "tab.marketplace"
                                  : tab == AppTab::convert ? "tab.convert"
                                                           : "tab.myModels",
                                  code));
    action->setEnabled(signedIn && !profile && !world);
  }
  settingsAction_->setEnabled(router.showSettings() ? settingsModel_->closeCommandAvailable()
                                                    : router.settingsCommandEnabled());
  presentSheets(code);
  placeRoot();
  // What was kept of an account's pages goes with it.
  if (!signedIn) keptPages_.clear();
  if (signedIn) restoreKeptPage(router.selectedTab());
}

void MainWindow::applyQtTranslations(std::string_view code) {
  const bool german = code == "de";
  if (german == qtTranslationsInstalled_) return;
  if (german) {
    // Qt's own texts (dialog buttons, file dialogs, context menus) from the installed
    // translations; without them Qt's dialogs stay English.
    if (!qtTranslator_) qtTranslator_ = std::make_unique<QTranslator>();
    if (qtTranslator_->isEmpty() &&
        !qtTranslator_->load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      return;
    }
    QCoreApplication::installTranslator(qtTranslator_.get());
  } else {
    QCoreApplication::removeTranslator(qtTranslator_.get());
  }
  qtTranslationsInstalled_ = german;
}

void MainWindow::forgetAccount() {
  // The sheets first: what their close keeps goes with the drafts below.
  if (uploadSheet_ != nullptr) {
    uploadSheet_->hide();
    dropUploadSheet();
  }
  if (suspensionNotice_ != nullptr) suspensionNotice_->reject();
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (dynamic_cast<WorldFunctionInstallSheet*>(child) || dynamic_cast<DeviceExportSheet*>(child)) child->close();
  }
  // Every tab's page, with its details and sheets, is built afresh; what was kept of them for a
  // switch was the account's too.
  tabHost_->startAfresh();
  keptPages_.clear();
  Drafts::ofRun().clear();
}

void MainWindow::dropUploadSheet() {
  library_->changes().remove(uploadLibraryToken_);
  // What the sheet's check kept for an upload goes with it.
  uploads_->releaseCheckedUpload();
  // Later, not now: the change may come from one of the sheet's own handlers.
  uploadSheet_->deleteLater();
  uploadSheet_ = nullptr;
}

void MainWindow::requestUpload(std::optional<std::string> savedModelID) {
  const std::optional<AppSessionUser>& user = session_.currentUser();
  if (!user) return;
  if (!uploadsSuspendedAt(user->uploadSuspendedUntil, SessionClock::now())) {
    router_->requestMarketplaceUpload(std::move(savedModelID), std::nullopt, SessionClock::now());
    return;
  }
  // A suspension known may have been lifted since: the account's reload says, for this session.
  session_.refreshAccount(false, false,
                          [window = QPointer<MainWindow>(this), token = user->sessionToken,
                           id = std::move(savedModelID)]() mutable {
                            if (window == nullptr) return;
                            const std::optional<AppSessionUser>& now = window->session_.currentUser();
                            if (!now || now->sessionToken != token) return;
                            window->router_->requestMarketplaceUpload(std::move(id), now->uploadSuspendedUntil,
                                                                      SessionClock::now());
                          });
}

void MainWindow::presentSheets(std::string_view code) {
  const AppRouter& router = *router_;
  const bool dark = shownScheme_ == ColorScheme::dark;
  if (router.showUploadSuspensionNotice() && suspensionNotice_ == nullptr) {
    // The box says what its title says (a desktop may show no title) and until when.
    const QString title = UI::localized("market.auth.uploadSuspendedTitle", code);
    suspensionNotice_ = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    const auto& user = session_.currentUser();
    const std::optional<SessionTime> until =
        user ? toldSuspensionEnd(user->uploadSuspendedUntil, SessionClock::now()) : std::nullopt;
    suspensionNotice_->setInformativeText(QString::fromStdString(
        until ? localizedString("market.auth.uploadSuspendedUntilDescription", {formattedDate(*until, true, code)},
                                code)
              : localizedString("market.auth.uploadSuspendedDescription", {}, code)));
    suspensionNotice_->addButton("OK", QMessageBox::RejectRole);
    connect(suspensionNotice_, &QMessageBox::finished, this, [this] {
      suspensionNotice_->deleteLater();
      suspensionNotice_ = nullptr;
      router_->dismissUploadSuspensionNotice();
    });
    suspensionNotice_->open();
  }
  if (router.showMarketplaceUpload() && uploadSheet_ == nullptr) {
    auto* sheet = new UploadSheet(
        [this](UploadScreenModel& state, const std::string& language, QWidget* parent) -> QWidget* {
          MarketplaceUploadView::Services screen;
          screen.languageCode = language;
          screen.picker.catalog = &services_.catalog;
          screen.picker.conversions = &conversions_;
          screen.picker.uiThread = services_.uiThread;
          screen.picker.runner = &services_.runner;
          screen.openAccountSettings = [this] { router_->setShowSettings(true); };
          screen.webBase = webBaseOf(services_.apiConfiguration);
          return new MarketplaceUploadView(state, std::move(screen), parent);
        },
        this);
    uploadSheet_ = sheet;
    std::optional<RecordID> initial;
    if (const auto& id = router.marketplaceUploadModelID()) initial = RecordID::parse(*id);
    sheet->setModel(std::make_unique<UploadScreenModel>(
        uploadScreenServices({*library_, *uploads_, *marketplace_, session_, uploadViews_.get(),
                              [this] { return std::string(languageStore_.effectiveLanguageCode()); },
                              [sheet] { sheet->reject(); },
                              [this](const RecordID& record, const MarketplaceModel& published) {
                                // Back to the model that went out, whichever the sheet was opened
                                // for; its detail says that it went and where it is now.
                                publishedNotice_.emplace(record.text(), publishedNotice(published));
                                // Told there, once: the marketplace's home does not tell it again.
                                if (const auto told = marketplace_->successMessage()) {
                                  marketplace_->clearSuccessMessage(*told);
                                }
                                router_->openMyModelsDetail(record.text());
                                router_->showBanner(
                                    localizedString("market.upload.success", {},
                                                    languageStore_.effectiveLanguageCode()),
                                    AppRouter::BannerKind::success, 5);
                              },
                              [this, sheet](std::optional<SessionTime> until, const std::string& token) {
                                const auto& user = session_.currentUser();
                                if (!user || user->sessionToken != token) return;
                                // Learnt from the refusal as if known before: the notice says until
                                // when, and Publish opens it from now on. A refusal without a date,
                                // or with one that has passed, leaves it to the account's reload.
                                if (uploadsSuspendedAt(until, SessionClock::now())) {
                                  session_.noteUploadSuspension(token, *until);
                                } else {
                                  session_.refreshAccount(false, false);
                                }
                                // Closed as Escape closes it: what the form holds is kept for its
                                // record, for when uploads are allowed again.
                                sheet->reject();
                                router_->uploadRefusedAsSuspended();
                              }}),
        initial));
    sheet->follow(code, dark);
    // The library may still read its index: the screen chooses once it has. (The observer goes
    // before the sheet does.)
    uploadLibraryToken_ = library_->changes().observe([sheet] { sheet->model()->libraryDidLoad(); });
    marketplace_->loadTags();
    boundUploadSheet();
    // Closing the sheet by any means forgets the model it was opened for; its state goes with
    // the sheet's widgets.
    connect(uploadSheet_, &QDialog::finished, this, [this, sheet] {
      if (uploadSheet_ != sheet) return;
      dropUploadSheet();
      router_->dismissMarketplaceUpload();
    });
    uploadSheet_->open();
  } else if (uploadSheet_ != nullptr) {
    // A switch of language or scheme with the sheet open draws it again in them, over what it
    // holds; the pages behind it were built again the same way.
    static_cast<UploadSheet*>(uploadSheet_)->follow(code, dark);
  }
}

}  // namespace Tessaria
