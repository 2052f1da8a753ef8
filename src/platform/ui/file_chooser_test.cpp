// Where the open dialogs start: the last folder used while it still is one, else the home folder.
#include "platform/ui/file_chooser.hpp"

#include <gtest/gtest.h>

#include "support/scratch_folder.hpp"

namespace Tessaria::UI {
namespace {

namespace fs = std::filesystem;

TEST(FileChooser, StartsInTheLastFolderUsedElseAtHome) {
  const TestingSupport::ScratchFolder scratch("file-chooser");
  const fs::path home = scratch.path() / "home";
  const fs::path models = scratch.path() / "models";
  fs::create_directories(home);
  fs::create_directories(models);
  scratch.write("file.txt", "x");
  const struct {
    const char* name;
    std::optional<fs::path> lastUsed;
    fs::path expected;
  } cases[] = {
      {"nothing chosen yet", std::nullopt, home},
      {"the last folder", models, models},
      {"a folder that is gone", scratch.path() / "gone", home},
      {"a file, not a folder", scratch.path() / "file.txt", home},
      {"an empty path", fs::path(), home},
  };
  for (const auto& c : cases) EXPECT_EQ(chooserStartFolder(c.lastUsed, home), c.expected) << c.name;
}

}  // namespace
}  // namespace Tessaria::UI
