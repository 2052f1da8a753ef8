// The services of one run that runApplication makes before the window and hands down to it and,
// through it, to the views: none of them is made again further down, and all outlive the window.
#pragma once

#include <optional>

#include "account/api_configuration.hpp"
#include "core/run_detached.hpp"
#include "library/library_folders.hpp"

namespace Tessaria {

class BlockCatalog;
class MinecraftBedrockWorldStore;
class MinecraftJavaWorldStore;
class UserDefaults;
namespace UI {
class BlockThumbnailCache;
}

struct AppServices {
  // The user's settings; the stores of the run read and write them.
  UserDefaults& defaults;
  // The server the run speaks to (resource, environment and settings, read once at start); none
  // when nothing names one.
  const std::optional<MarketplaceAPIConfiguration>& apiConfiguration;
  // Where the run's libraries and exports live.
  const LibraryRoots& libraryRoots;
  // The block catalog of the run, its player heads bound to the run's skin store; a screen that
  // draws textures owns a texture cache made from it.
  const BlockCatalog& catalog;
  // The run's Java world store: the world screens and the undo history find, edit and restore
  // Java worlds through it.
  MinecraftJavaWorldStore& javaWorlds;
  // The run's Bedrock world store, the same for the world screens and the undo history.
  MinecraftBedrockWorldStore& bedrockWorlds;
  // The block pictures every picker and chip of the window draws.
  UI::BlockThumbnailCache& thumbnails;
  // The UI side of the run's task runner: runs a function on the UI thread in a later turn of
  // its event loop. The library and the views hand their results back through it.
  DetachedExecutor uiThread;
  // The run's task runner, on which the stores and view models start their detached work.
  TaskRunner& runner;
  // The program's own start: what the first picture does not show (the shell's page under the
  // sign-in gate, or the gate's sign-in form under the shell) is built at
  // `MainWindow::buildHiddenParts` (once the window has been painted), not before the window
  // first shows.
  bool hiddenPartsAfterFirstPaint = false;
};

}  // namespace Tessaria
