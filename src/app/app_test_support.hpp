// The run's services as the window tests make them: the settings, server and library roots the
// program would take from them, a copy of the test programs' catalog with the pictures of its
// blocks and the Java and Bedrock world stores, living as long as the fixture that holds them.
#pragma once

#include <QCoreApplication>
#include <functional>
#include <optional>

#include "account/api_configuration.hpp"
#include "account/session_store.hpp"
#include "app/app_services.hpp"
#include "app/theme_store.hpp"
#include "catalog/block_catalog.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_services.hpp"
#include "core/task_runner.hpp"
#include "library/library_folders.hpp"
#include "platform/user_defaults.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"
#include "localization/language_store.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/java/java_world_store.hpp"

namespace Tessaria::TestingSupport {

struct WindowServices {
  // `defaults` and `runner` must outlive the services.
  explicit WindowServices(UserDefaults& defaults, TaskRunner& runner = testTaskRunner())
      : apiConfiguration(currentAPIConfiguration(defaults)),
        javaWorlds(MinecraftJavaWorldStore::Environment::current(defaults)),
        bedrockWorlds(defaultBedrockEditServices(&defaults,
                                                 [&defaults] {
                                                   return std::string(
                                                       AppLanguageStore::currentLanguageCode(defaults));
                                                 })),
        thumbnails(catalog, runner),
        services{.defaults = defaults,
                 .apiConfiguration = apiConfiguration,
                 .libraryRoots = libraryRoots,
                 .catalog = catalog,
                 .javaWorlds = javaWorlds,
                 .bedrockWorlds = bedrockWorlds,
                 .thumbnails = thumbnails,
                 .uiThread = Convert::uiExecutor(),
                 .runner = runner} {}

  std::optional<MarketplaceAPIConfiguration> apiConfiguration;
  LibraryRoots libraryRoots = LibraryRoots::standard();
  BlockCatalog catalog{testCatalog()};
  MinecraftJavaWorldStore javaWorlds;
  MinecraftBedrockWorldStore bedrockWorlds;
  UI::BlockThumbnailCache thumbnails;
  AppServices services;
};

// What one run of the window on a desktop is made with: a runner of its own whose jobs post to
// Qt's event loop, settings in a scratch folder, the light scheme, the local user and the services.
struct WindowRun {
  TaskRunner runner{0, [](std::function<void()> work) {
                      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
                    }};
  ScratchFolder files{"tessaria-desktop-files"};
  UserDefaults defaults{files.path() / "defaults.json"};
  AppThemeStore themeStore{defaults, [] { return ColorScheme::light; }};
  AppLanguageStore languageStore{defaults};
  LocalSessionStore session{LocalSessionStore::localUser(false)};
  ModelExportService::ConversionServices conversions{runner};
  WindowServices services{defaults, runner};
};

}  // namespace Tessaria::TestingSupport
