// What the sheet tests of one executable share: the one offscreen application, a queue onto its
// thread, waiting on its event loop, and snapshots for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "core/run_detached.hpp"
#include "core/task_runner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "nbt/java_nbt.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria::TestingSupport {

class SheetApplication : public OffscreenTestEnvironment<SheetApplication> {
 public:
  static void ensure() { OffscreenTestEnvironment::ensure("tessaria_library_views_sheets_tests", 2); }
};

// A live switch as the window makes it over an open sheet: the scheme's palette for the
// application and the sheet, then the language, and the events they post.
template <typename Sheet>
void switchLanguageAndScheme(Sheet& sheet, std::string_view code, bool dark) {
  QApplication::setPalette(UI::uiPalette(dark));
  sheet.setPalette(UI::uiPalette(dark));
  sheet.setLanguage(code);
  QApplication::processEvents();
}

// A Java world of the version the function installer requires, "saves/<folderName>" in
// `scratch` (its level.dat and a session.lock), named `name` in the list.
inline MinecraftWorldDescriptor functionWorld(ScratchFolder& scratch, const std::string& folderName,
                                              const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path folder = scratch.path() / "saves" / folderName;
  scratch.write(fs::relative(folder / "level.dat", scratch.path()),
                gzipNBT(compoundOf({{"Data", JavaNBT::ofCompound(compoundOf(
                                                 {{"DataVersion", JavaNBT::ofInt(5023)}}))}})));
  scratch.write(fs::relative(folder / "session.lock", scratch.path()), "x");
  MinecraftWorldDescriptor world;
  world.id = folder.string();
  world.displayName = name;
  world.folderURL = folder;
  world.levelDataURL = folder / "level.dat";
  return world;
}


}  // namespace Tessaria::TestingSupport
