/*
 * Checks which error openPlatformScene gives for files it cannot open, and how
 * PlatformScene::fileURL writes paths as URLs. Each attempt to open is reduced to a short string
 * by outcomeOf, so that success, an open failure and any other error key can be compared in one
 * table.
 */
#include "importers/scene/platform_scene_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "importers/scene/scene_file_loader.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::ScratchFolder;

// PlatformSceneOpenFailed is caught first because it is itself an Error; in the other order its
// key would be returned instead of "open failed".
std::string outcomeOf(const fs::path& url) {
  try {
    openPlatformScene(url);
  } catch (const PlatformSceneOpenFailed&) {
    return "open failed";
  } catch (const Error& error) {
    return error.key();
  }
  return "opened";
}

TEST(PlatformSceneReader, WhatCannotBeOpened) {
  ScratchFolder folder("tessaria-platform-scene");
  const std::string collada =
      R"(<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" )"
      R"(version="1.4.1"><library_visual_scenes><visual_scene id="s"><node id="n"/>)"
      R"(</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/>)"
      R"(</scene></COLLADA>)";
  const fs::path big = folder.write("big.DAE", "");
  // Extends the empty file to one byte past the limit without writing that much data.
  ASSERT_EQ(::truncate(big.c_str(), SceneFileLoader::maxFileBytes + 1), 0);
  struct Row {
    const char* file;
    std::string bytes;
    const char* outcome;
  };
  // Two rows share the name a.dae, which works because each row's file is written just before it
  // is opened.
  const Row rows[] = {
      {"a.obj", "v 0 0 0\n", "open failed"},
      {"noext", "", "open failed"},
      {"a.usda", "not usd", "open failed"},
      {"a.USDZ", "PK", "open failed"},
      {"a.dae", "<COLLADA", "open failed"},
      {"a.dae", "<?xml version=\"1.0\"?><svg/>", "open failed"},
      {"b.Dae", collada, "opened"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(outcomeOf(folder.write(row.file, row.bytes)), row.outcome);
  }
  EXPECT_EQ(outcomeOf(folder.path() / "missing.usdz"), "open failed");
  EXPECT_EQ(outcomeOf(folder.path() / "missing.dae"), "open failed");
  // Budgets pass through.
  EXPECT_EQ(outcomeOf(big), "convert.modelResourceLimit");
}

TEST(PlatformSceneReader, FileURLs) {
  // The space, the percent sign and both UTF-8 bytes of "ü" are escaped; the slashes stay.
  EXPECT_EQ(PlatformScene::fileURL("/a b/c%d/ü.png").absoluteString,
            "file:///a%20b/c%25d/%C3%BC.png");
  // Dot segments are resolved first, and "?" and "#" are escaped so they cannot start a query or
  // fragment.
  EXPECT_EQ(PlatformScene::fileURL("/x/./y/../z.png?#").absoluteString, "file:///x/z.png%3F%23");
  // A relative path is taken from the current folder.
  EXPECT_EQ(PlatformScene::fileURL("rel.png").absoluteString,
            PlatformScene::fileURL(fs::current_path() / "rel.png").absoluteString);
}

}  // namespace
}  // namespace Tessaria
