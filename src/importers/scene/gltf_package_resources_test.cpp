// Package resources: the URI check, data: URIs, confined opens (symbolic links, pipes, folders),
// bounded reads, the lower-case texture retry and what reaches the dependency recorder.
#include "importers/scene/gltf_package_resources.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/model_source_dependencies.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "importers/scene/import_texture_decoder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace GLTFPackageResources;

// Gives 0 when nothing was thrown; an exception of another type passes through to the test.
int posixCode(const std::function<void()>& run) {
  try {
    run();
  } catch (const PosixError& error) {
    return error.code();
  }
  return 0;
}

class RecordingRecorder : public ModelSourceDependencies::Recorder {
 public:
  // File name, and whether a handle came with it; false stands for a file reported as missing.
  std::vector<std::pair<std::string, bool>> confined;
  void record(const fs::path&) noexcept override {}
  void recordConfined(const fs::path& file, const FileHandle* handle,
                      Reopen reopen) noexcept override {
    confined.emplace_back(file.filename().string(), handle != nullptr);
    // Calls the callback at once, while the package still exists, to check that the file opens
    // through a fresh one. Missing files leave lastReopened as it was.
    if (handle != nullptr) lastReopened = static_cast<bool>(reopen());
  }
  bool lastReopened = false;
};

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "model" / "textures");
    write(root / "model" / "scene.gltf", "{}");
    // Lies one level above the model folder, as the target for the link and the URI that try to
    // leave it.
    write(root / "outside.png", "outside");
  }
  static void write(const fs::path& path, const std::string& bytes) {
    TestingSupport::writeFile(path, bytes);
  }
  TestingSupport::TestFolder testFolder{"gltf-package"};
  const fs::path& root = testFolder.path();
};

TEST(PathComponents, AcceptsAndRefusesTheListedURIs) {
  EXPECT_EQ(pathComponents("textures/a%20b.png"), (PathComponents{"textures", "a b.png"}));
  EXPECT_EQ(pathComponents("./a.png"), (PathComponents{"a.png"}));
  EXPECT_EQ(pathComponents("a/./b.png"), (PathComponents{"a", "b.png"}));
  EXPECT_EQ(pathComponents("a/b:c.png"), (PathComponents{"a", "b:c.png"}));
  // Each entry breaks one rule. The escaped "..", "/" and "\" must be caught after decoding;
  // further down come a cut-off escape, one that is not hexadecimal, a line feed, the format
  // character U+200B and a byte that is not UTF-8.
  for (const char* uri : {"../a.png",
                          "a/../b.png",
                          "%2E%2E/a.png",
                          "/a.png",
                          "a//b.png",
                          "a/",
                          "a%2Fb.png",
                          "a\\b.png",
                          "a%5Cb.png",
                          "a.png?x=1",
                          "a.png#x",
                          "file:a.png",
                          "C:/a.png",
                          ".",
                          "",
                          "a%2",
                          "a%zz.png",
                          "a%0A.png",
                          "a%E2%80%8B.png",
                          "a%FF.png"}) {
    EXPECT_EQ(posixCode([&] { pathComponents(uri); }), EINVAL) << uri;
  }
}

TEST(DataURI, DecodesBase64AndRefusesTheRest) {
  const auto bytes = [](std::string_view uri, std::int64_t limit = 100) {
    return decodeDataURI(uri, limit, throwResourceLimit);
  };
  EXPECT_EQ(bytes("data:image/png;base64,AAEC"), (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(bytes("data:;BASE64,AAEC"), (std::vector<std::uint8_t>{0, 1, 2}));
  // The scheme has to be in small letters, whereas the "BASE64" marker above may be in capitals.
  EXPECT_FALSE(bytes("DATA:;base64,AAEC"));
  EXPECT_FALSE(bytes("data:text/plain,AAEC"));
  EXPECT_FALSE(bytes("data:;base64,AA EC"));
  // The padding puts the comma at position 272, past the 256 characters that are searched.
  EXPECT_FALSE(bytes("data:" + std::string(260, 'x') + ";base64,AAEC"));
  EXPECT_EQ(bytes("data:;base64,AAEC", 3)->size(), 3u);
  // Eight characters exceed the 4 that a limit of 3 bytes allows, so the limit error comes before
  // any decoding.
  EXPECT_THROW(bytes("data:;base64,AAECAw==", 3), ResourceLimit);
  // A limit of 100 bytes allows 4 * (102 / 3) = 136 characters, far fewer than 4000.
  EXPECT_THROW(bytes("data:;base64," + std::string(4000, 'A'), 100), ResourceLimit);
}

TEST_F(PackageTest, OpensOnlyRegularFilesBeneathTheFolder) {
  write(root / "model" / "textures" / "a.png", "abc");
  fs::create_symlink("a.png", root / "model" / "textures" / "inside.png");
  // From "textures", two steps up lead to outside.png, beyond the model folder.
  fs::create_symlink("../../outside.png", root / "model" / "textures" / "away.png");
  // A plain open of a pipe for reading can wait for a writer, so the EINVAL expected below also
  // shows that the open does not hang.
  ASSERT_EQ(::mkfifo((root / "model" / "pipe").c_str(), 0600), 0);
  const Package package(root / "model" / "scene.gltf");
  const FileHandle handle = package.openFile({"textures", "a.png"}, false);
  // The limit is inclusive: three bytes pass with a limit of 3 and throw with a limit of 2.
  EXPECT_EQ(ConfinedFiles::readAll(handle, 3, throwResourceLimit).size(), 3u);
  EXPECT_THROW(
      ConfinedFiles::readAll(package.openFile({"textures", "a.png"}, false), 2, throwResourceLimit),
      ResourceLimit);
  EXPECT_EQ(posixCode([&] { package.openFile({"pipe"}, false); }), EINVAL);
  EXPECT_EQ(posixCode([&] { package.openFile({"textures"}, false); }), EINVAL);
  EXPECT_EQ(posixCode([&] { package.openFile({"missing.png"}, false); }), ENOENT);
  EXPECT_FALSE(package.openFile({"missing.png"}, true));
  // A link that stays inside opens only through the kernel's resolve-beneath open.
  const auto& directory = ConfinedFiles::openDirectory(root / "model");
  // The walk refuses even a link whose target is inside the folder. Just a nonzero code is asked
  // for, not a particular errno.
  EXPECT_NE(posixCode([&] {
              ConfinedFiles::openBeneath(directory, PathComponents{"textures", "inside.png"},
                                         ConfinedFiles::Resolution::walk);
            }),
            0);
  if (ConfinedFiles::resolveBeneathSupported()) {
    EXPECT_TRUE(package.openFile({"textures", "inside.png"}, false));
  }
  // The link that leaves the folder has to fail in both modes, whether or not the kernel offers
  // the resolve-beneath open.
  for (const auto resolution :
       {ConfinedFiles::Resolution::automatic, ConfinedFiles::Resolution::walk}) {
    EXPECT_NE(
        posixCode([&] {
          ConfinedFiles::openBeneath(directory, PathComponents{"textures", "away.png"}, resolution);
        }),
        0);
  }
}

TEST_F(PackageTest, RecordsImagesAndRetriesCapitalNamesInLowerCase) {
  write(root / "model" / "textures" / "tex.png", "png");
  RecordingRecorder recorder;
  const ModelSourceDependencies::RecorderScope scope(&recorder);
  const Package package(root / "model" / "scene.gltf");
  // The file on disk is "tex.png", so the first try misses and the retry finds it. This needs a
  // file system that tells capitals from small letters.
  EXPECT_EQ(package.readTexture("textures/TEX.PNG", true)->size(), 3u);
  // A mixed-case name gets no retry, although its lower-case form exists.
  EXPECT_FALSE(package.readTexture("textures/Tex.png", true));
  EXPECT_FALSE(package.readTexture("textures/TEX.PNG", false));
  // The two later reads add entries of their own, so just the first two, from the successful
  // retry, are compared.
  ASSERT_GE(recorder.confined.size(), 2u);
  EXPECT_EQ(recorder.confined[0], (std::pair<std::string, bool>{"TEX.PNG", false}));
  EXPECT_EQ(recorder.confined[1], (std::pair<std::string, bool>{"tex.png", true}));
  EXPECT_TRUE(recorder.lastReopened);

  // Cleared so that the comparison below sees nothing but what recordExternalImages reports.
  recorder.confined.clear();
  package.recordExternalImages(
      TestingSupport::gltfJSON(
          R"([{"uri":"textures/tex.png"},{"uri":"gone.png"},{"uri":"data:;base64,AA=="},{"bufferView":0}])")
          .root());
  // The data: URI and the buffer view name no file and must leave no entry; the order follows the
  // image list.
  EXPECT_EQ(recorder.confined,
            (std::vector<std::pair<std::string, bool>>{{"tex.png", true}, {"gone.png", false}}));
  EXPECT_EQ(posixCode([&] {
              package.recordExternalImages(
                  TestingSupport::gltfJSON(R"([{"uri":"../outside.png"}])").root());
            }),
            EINVAL);
  nlohmann::json many = nlohmann::json::array();
  // One entry past maxEntries, with no URI in any of them, so the limit cannot depend on opening
  // files.
  for (int i = 0; i < 4097; ++i) many.push_back({{"bufferView", 0}});
  EXPECT_THROW(package.recordExternalImages(TestingSupport::gltfJSON(many.dump()).root()),
               ResourceLimit);
}

TEST_F(PackageTest, AFolderThatCannotBeOpenedFailsEveryRelativeOpen) {
  const Package package(root / "nowhere" / "scene.gltf");
  // Absence is tolerated for files, yet the folder's own error is thrown all the same. The
  // constructor above did not throw.
  EXPECT_EQ(posixCode([&] { package.openFile({"a.png"}, true); }), ENOENT);
  // Here ENOENT comes from opening the model by its full path, as there is no folder handle to
  // open it beneath.
  EXPECT_EQ(posixCode([&] { package.openModel(); }), ENOENT);
}

}  // namespace
}  // namespace Tessaria
