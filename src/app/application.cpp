#include "app/application.hpp"

#include <QApplication>
#include <QByteArray>
#include <QDBusConnection>
#include <QEvent>
#include <QTimer>
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/account_session_store.hpp"
#include "account/api_configuration.hpp"
#include "account/saved_logins.hpp"
#include "account/session_store.hpp"
#include "account/views/browser_opener.hpp"
#include "app/app_services.hpp"
#include "app/main_window.hpp"
#include "app/system_appearance.hpp"
#include "app/theme_store.hpp"
#include "catalog/block_catalog.hpp"
#include "catalog/player_head_textures.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "conversion/conversion_services.hpp"
#include "core/task_runner.hpp"
#include "localization/language_store.hpp"
#include "platform/heap_memory.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/ui_thread.hpp"
#include "preview/render/render_thread.hpp"
#include "preview/scale_environment.hpp"
#include "preview/views/preview_scene_host.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/java/java_world_store.hpp"

namespace Tessaria {

namespace {

// Where the window's size, position and state are kept between runs (Qt's own encoding, as
// base64 text).
constexpr std::string_view windowGeometryKey = "tessaria.window.geometry";

// Runs its work once the first paint of the application has been handled, or at the latest
// after `latest` (for a window that is not painted at once), when given.
class AfterFirstPaint : public QObject {
 public:
  explicit AfterFirstPaint(QApplication& application,
                           std::optional<std::chrono::milliseconds> latest = std::nullopt)
      : application_(application) {
    application_.installEventFilter(this);
    if (latest) QTimer::singleShot(*latest, this, [this] { run(); });
  }

  void add(std::function<void()> work) { work_.push_back(std::move(work)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      application_.removeEventFilter(this);
      // Runs once the paint event has been handled.
      QTimer::singleShot(0, this, [this] { run(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void run() {
    application_.removeEventFilter(this);
    for (std::function<void()>& work : std::exchange(work_, {})) work();
  }

  QApplication& application_;
  std::vector<std::function<void()>> work_;
};

// A local session when asked for (TESSARIA_LOCAL_SESSION=1, "admin" for an administrator):
// signed in without a server. Otherwise the session store of the API server, which restores the
// session kept in the Secret Service; the sign-in gate shows until someone is signed in. With a
// server, `savedLogins` receives the e-mail logins the sign-in form offers, kept in the Secret
// Service beside the session.
std::unique_ptr<UserSessionStore> makeSessionStore(
    UserDefaults& defaults, const std::optional<MarketplaceAPIConfiguration>& apiConfiguration,
    TaskRunner& runner, std::unique_ptr<SavedLoginStore>& savedLogins) {
  if (const char* local = std::getenv("TESSARIA_LOCAL_SESSION");
      local != nullptr && (std::string_view(local) == "1" || std::string_view(local) == "admin")) {
    auto localStore = std::make_unique<LocalSessionStore>();
    localStore->signIn(LocalSessionStore::localUser(std::string_view(local) == "admin"));
    return localStore;
  }
  AccountSessionStore::Services services;
  services.configuration = apiConfiguration;
  if (services.configuration) {
    savedLogins = std::make_unique<SavedLoginStore>(savedLoginItems(),
                                                    savedLoginHosts(*services.configuration));
  }
  services.transport = std::make_shared<CurlTransport>(
      CurlTransport::Options{.extraCAFile = apiCAFileFromEnvironment()});
  services.defaults = &defaults;
  services.items = secretServiceItems();
  services.executor = runner.uiExecutor();
  services.runner = &runner;
  // BROWSER's commands first, then xdg-open; the sign-in screen shows the page's address
  // whatever happens, for a desktop without either.
  services.openBrowser = [](const std::string& url) { return AccountViews::openInBrowser(url); };
  return std::make_unique<AccountSessionStore>(std::move(services));
}

// The window's size and place of the last run, fitted into the screen (a stored value that Qt
// does not accept leaves the default size), then the links handed over by the desktop (the
// .desktop file's %u) or typed after the program's name.
void restoreWindow(MainWindow& window, UserDefaults& defaults, int argc, char** argv) {
  if (const std::optional<std::string> geometry = defaults.string(windowGeometryKey)) {
    window.restoreSavedGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)));
  }
  for (int i = 1; i < argc; ++i) window.openURL(argv[i]);
}

// The session is resumed once the window has first been painted and whenever the application
// becomes active again: pending server logouts first, then a quiet reload of the account.
void resumeSessionWhenActive(QApplication& application, UserSessionStore& session) {
  session.resumeSession();
  QObject::connect(&application, &QGuiApplication::applicationStateChanged,
                   [&session](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) session.resumeSession();
                   });
}

}  // namespace

int runApplication(int argc, char** argv) {
  // Before any thread allocates: what the workers of a large preview freed goes back.
  boundRetainedHeapMemory();
  // Qt's font database has fontconfig load its configuration (its files parsed, the font caches
  // read) at the window's first text layout, on the UI thread. It is loaded here beside the
  // application's start; Qt then finds it loaded (two first loads at once stay correct: one of
  // them is kept).
  std::future<void> fontConfiguration =
      std::async(std::launch::async, [] { static_cast<void>(FcInit()); });
  // The block catalog's tables take a while to read and need nothing of Qt: they are read beside
  // the application's own start, until the window's services need them.
  std::future<BlockCatalog> catalogReading =
      std::async(std::launch::async, [] { return BlockCatalog::loadFromResources(); });
  QApplication::setApplicationName("Tessaria");
  QApplication::setOrganizationName("Tessaria");
  // Ties the window to tessaria.desktop (its name and icon on Wayland and in task bars).
  QApplication::setDesktopFileName("tessaria");
  QApplication application(argc, argv);
  // Every plain button and field in the kit's look, focus rings, and Tab in reading order.
  UI::installKitLook(application);
  // Qt's accessibility bridge connects to the session bus with the first accessible name, which
  // blocks until the bus answers or (with none announced) an attempt to start one has failed.
  // The connection is made here beside the window's construction; the bridge then finds it made.
  std::future<void> sessionBus =
      std::async(std::launch::async, [] { static_cast<void>(QDBusConnection::sessionBus()); });

  // The owner of every background thread, made before the services its jobs read and shut down
  // (its jobs stopped and joined) before they go.
  TaskRunner runner(0, UI::uiThreadExecutor());
  // The window composes with OpenGL from its first show; the driver that needs is loaded on the
  // render thread meanwhile.
  prepareRenderThread(runner);

  // The user's settings, the only ones of the run: every store below is handed these.
  UserDefaults defaults(UserDefaults::standardFile());
  const std::optional<MarketplaceAPIConfiguration> apiConfiguration = currentAPIConfiguration(defaults);
  const LibraryRoots libraryRoots = LibraryRoots::standard();
  MinecraftJavaWorldStore javaWorlds(MinecraftJavaWorldStore::Environment::current(defaults));
  MinecraftBedrockWorldStore bedrockWorlds(defaultBedrockEditServices(
      &defaults, [&defaults] { return std::string(AppLanguageStore::currentLanguageCode(defaults)); }));
  // The theme store is told whenever the desktop's preference changes.
  std::unique_ptr<AppThemeStore> themeStore;
  SystemAppearance appearance([&themeStore] {
    if (themeStore) themeStore->refreshSystemColorScheme();
  });
  themeStore =
      std::make_unique<AppThemeStore>(defaults, [&appearance] { return appearance.colorScheme(); });
  AppLanguageStore languageStore(defaults);
  std::unique_ptr<UserSessionStore> sessionStore;
  // The e-mail logins the sign-in form offers (none without a server).
  std::unique_ptr<SavedLoginStore> savedLogins;
  sessionStore = makeSessionStore(defaults, apiConfiguration, runner, savedLogins);
  UserSessionStore& session = *sessionStore;

  // The reader table, the palette searches and the grid cache of every conversion of the run.
  ModelExportService::ConversionServices conversions(runner);
  // Player heads in previews and covers show their owners' skins, loaded on the runner.
  PlayerHeadTextureStore playerHeads(runner, PlayerHeadTextureStore::defaultCacheDirectory(),
                                     PlayerHeadTextureStore::downloadingFetch(defaults));
  // A skin that arrives after its preview was built goes onto the shown material on the UI
  // thread, and the previews draw again.
  playerHeads.setDelivery([ui = runner.uiExecutor()](std::function<void()> work) {
    ui([work = std::move(work)] {
      work();
      PreviewSceneHost::redrawAll();
    });
  });
  // The block catalog of the window's screens, read once and bound to the skin store, and the
  // pictures their pickers draw from it. Whoever draws makes a texture cache of its own from it.
  const BlockCatalog catalog = catalogReading.get().withPlayerHeads(&playerHeads);
  UI::BlockThumbnailCache thumbnails(catalog, runner);
  const AppServices services{.defaults = defaults,
                             .apiConfiguration = apiConfiguration,
                             .libraryRoots = libraryRoots,
                             .catalog = catalog,
                             .javaWorlds = javaWorlds,
                             .bedrockWorlds = bedrockWorlds,
                             .thumbnails = thumbnails,
                             .uiThread = runner.uiExecutor(),
                             .runner = runner,
                             .hiddenPartsAfterFirstPaint = true};

  MainWindow window(*themeStore, languageStore, session, conversions, services, savedLogins.get());
  restoreWindow(window, defaults, argc, argv);

  // What the first picture does not need waits for it. The desktop's colour preference and the
  // session's keyring items both go through the session bus, whose first use may try to start one.
  AfterFirstPaint afterFirstPaint(application, std::chrono::seconds(1));
  // The icon of every window: the desktop's "tessaria" icon, else the product mark painted at four
  // sizes (about 20 ms in all, the theme lookup included).
  afterFirstPaint.add(
      [] { QApplication::setWindowIcon(QIcon::fromTheme("tessaria", UI::productIcon())); });
  afterFirstPaint.add([&appearance] { appearance.watchPortal(); });
  afterFirstPaint.add([&application, &session] { resumeSessionWhenActive(application, session); });
  // The scale environment takes a while to build: it starts in the background once the window
  // is up, so that its first switch in a preview is instant.
  afterFirstPaint.add([&runner] { startScaleEnvironmentPreparation(runner); });
  // The conversions' working memory is mapped and touched in the background too, and the colour
  // search of the standard palette built, so that the first conversion finds both ready.
  afterFirstPaint.add([&conversions, &catalog] { conversions.prepareOnRunner(catalog); });
  // The shell's page under the sign-in gate, or the gate's form under the shell, for the moment
  // someone signs in or out.
  afterFirstPaint.add([&window] { window.buildHiddenParts(); });
  // Says "first paint" on the standard output and quits, so that whoever started the program can
  // tell the paint from the exit. Made after the watcher above: the application's event filter
  // installed last sees the paint first, so the line is written before the deferred work runs.
  AfterFirstPaint quitAfterPaint(application);
  if (const char* exitAfterPaint = std::getenv("TESSARIA_EXIT_AFTER_FIRST_PAINT");
      exitAfterPaint != nullptr && std::string_view(exitAfterPaint) == "1") {
    quitAfterPaint.add([] {
      std::fputs("first paint\n", stdout);
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  }
  window.show();
  themeStore->refreshSystemColorScheme();
  const int status = QApplication::exec();
  defaults.set(windowGeometryKey, window.saveGeometry().toBase64().toStdString());
  // No job may outlive the window, the conversion services and the stores below.
  runner.shutdown();
  return status;
}

}  // namespace Tessaria
