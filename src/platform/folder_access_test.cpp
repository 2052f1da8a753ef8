/*
 * Checks bookmarks, access scopes and model-folder access against real folders and symbolic links
 * on disk. The fixture lays out the same small tree before each test, so a test may rename or
 * delete parts of it without affecting the next. Expected bookmark paths go through fs::canonical,
 * because the scratch root may itself be reached through a link, while scopes and model access are
 * compared with the path exactly as passed.
 */
#include "platform/folder_access.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

class FolderAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.write("models/model.obj", "x");
    scratch_.write("models/textures/wood.png", "x");
    // The name starts with "models", so a check comparing paths as plain text would wrongly place
    // this folder's files inside "models"; comparing whole components does not.
    scratch_.write("models2/other.obj", "x");
    // Lies in "models" by name but resolves into "models2", so it must count as outside.
    fs::create_symlink(root_ / "models2" / "other.obj", root_ / "models" / "link.obj");
    fs::create_directory_symlink(root_ / "models", root_ / "linked");
  }

  TestingSupport::ScratchFolder scratch_{"tessaria-folders"};
  // Declared after scratch_, since members are initialised in declaration order and this one reads
  // it.
  const fs::path root_ = scratch_.path();
};

TEST_F(FolderAccessTest, BookmarksNameTheCanonicalFolder) {
  const auto bookmark = makeFolderBookmark(root_ / "linked" / "textures" / "..");
  ASSERT_TRUE(bookmark);
  EXPECT_EQ(bookmark->path, fs::canonical(root_ / "models"));
  EXPECT_EQ(bookmark, makeFolderBookmark(root_ / "models"));
  EXPECT_EQ(resolveFolderBookmark(*bookmark), fs::canonical(root_ / "models"));
  EXPECT_NE(makeFolderBookmark(root_ / "models2"), bookmark);
  // Files and missing paths have none.
  EXPECT_FALSE(makeFolderBookmark(root_ / "models" / "model.obj"));
  EXPECT_FALSE(makeFolderBookmark(root_ / "gone"));
}

TEST_F(FolderAccessTest, ResolutionRefusesAFolderThatWasMovedOrReplaced) {
  const auto bookmark = makeFolderBookmark(root_ / "models");
  ASSERT_TRUE(bookmark);
  fs::rename(root_ / "models", root_ / "moved");
  EXPECT_FALSE(resolveFolderBookmark(*bookmark));
  // Another folder under the old name is not the bookmarked one.
  fs::create_directory(root_ / "models");
  // The moved folder still exists and keeps its inode, so the new one must have a different
  // identity.
  EXPECT_FALSE(resolveFolderBookmark(*bookmark));
  fs::remove(root_ / "models");
  scratch_.write("models", "x");
  // A plain file is turned down by the directory check, before any inode is compared.
  EXPECT_FALSE(resolveFolderBookmark(*bookmark));
  // Back in its place, it resolves again.
  fs::remove(root_ / "models");
  fs::rename(root_ / "moved", root_ / "models");
  EXPECT_EQ(resolveFolderBookmark(*bookmark), bookmark->path);
}

TEST_F(FolderAccessTest, ScopesHoldAccessUntilTheyEnd) {
  FolderAccessScope scope(root_ / "models");
  EXPECT_TRUE(scope.started());
  EXPECT_EQ(scope.folder(), root_ / "models");
  FolderAccessScope moved(std::move(scope));
  EXPECT_TRUE(moved.started());
  EXPECT_FALSE(scope.started());  // a moved-from scope holds none
  EXPECT_FALSE(FolderAccessScope(root_ / "gone").started());
  EXPECT_FALSE(FolderAccessScope(root_ / "models" / "model.obj").started());
}

TEST_F(FolderAccessTest, ModelFileMustLieStrictlyInsideTheFolder) {
  const fs::path folder = root_ / "models";
  struct Case {
    fs::path file;
    bool succeeds;
  };
  // "textures/.." resolves to the folder itself: both sides then have equally many components,
  // which fails the "strictly inside" rule.
  const Case cases[] = {
      {folder / "model.obj", true},
      {folder / "textures" / "wood.png", true},
      {folder / "textures" / ".." / "model.obj", true},
      {root_ / "linked" / "model.obj", true},
      {folder, false},
      {folder / "textures" / "..", false},
      {root_ / "models2" / "other.obj", false},
      {folder / "link.obj", false},
      {root_ / "elsewhere.obj", false},
  };
  for (const auto& c : cases) {
    const auto access = ModelFolderAccess::make(folder, c.file);
    EXPECT_EQ(access != nullptr, c.succeeds) << c.file;
    if (access) {
      EXPECT_EQ(access->path(), folder);
      EXPECT_TRUE(access->scoped());
    }
  }
  const fs::path missing = root_ / "gone";
  // The component check passes here, as "gone/x.obj" lies below "gone" by name; the readability
  // check is what yields null.
  EXPECT_EQ(ModelFolderAccess::make(missing, missing / "x.obj"), nullptr);
}

TEST_F(FolderAccessTest, ModelAccessComparesByTheFolderAsPassed) {
  const fs::path folder = root_ / "models";
  const auto a = ModelFolderAccess::make(folder, folder / "model.obj");
  const auto b = ModelFolderAccess::make(folder, folder / "textures" / "wood.png");
  const auto viaLink = ModelFolderAccess::make(root_ / "linked", folder / "model.obj");
  ASSERT_TRUE(a && b && viaLink);
  EXPECT_EQ(*a, *b);
  // Both accesses reach the same folder on disk, but "linked" and "models" differ as passed, and
  // equality doesn't resolve links.
  EXPECT_FALSE(*a == *viaLink);
}

}  // namespace
}  // namespace Tessaria
