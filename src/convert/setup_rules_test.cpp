// The setup pages' rules: the scene-format table, how each format is prepared and what a failed
// preparation shows, the palette choice with its options, and preparations whose request was
// replaced or cancelled.
#include <gtest/gtest.h>

#include <fstream>

#include "catalog/block_catalog.hpp"
#include "convert/convert_test_support.hpp"
#include "convert/model_preparation.hpp"
#include "convert/scene_formats.hpp"
#include "convert/setup_palette.hpp"
#include "core/import_types.hpp"
#include "importers/mesh/obj_staging.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using TestingSupport::PostQueue;
using TestingSupport::ScratchFolder;

// Runs one table through the format lookup and the three text functions, so the input kind, texts,
// folder offer and preparation of an extension are checked together. A new format needs a row here
// with all seven values.
TEST(SceneFormats, EachExtensionHasItsInputTitleAndEmptyState) {
  using Kind = InputSource::Kind;
  using Prep = SceneFormat::Preparation;
  struct Case {
    std::string_view ext;
    Kind input;
    std::string_view title, emptyTitle, emptyMessage;
    bool folder;
    Prep preparation;
  };
  // The last row uses an extension the table does not know: "xyz" gets the same input, texts and
  // staging as "glb", which pins the fallback. The "usda" and "usdz" rows share their texts but
  // differ in folder offer and preparation.
  for (const Case& c : {
           Case{"glb", Kind::glb, "GLB to Minecraft", "No GLB", "Choose a GLB first.", false,
                Prep::staged},
           Case{"gltf", Kind::gltf, "glTF to Minecraft", "No glTF", "Choose a glTF first.", false,
                Prep::staged},
           Case{"usda", Kind::usd, "USD to Minecraft", "No USD", "Choose a USD file first.", true,
                Prep::inPlace},
           Case{"usdz", Kind::usd, "USD to Minecraft", "No USD", "Choose a USD file first.", false,
                Prep::copied},
           Case{"ply", Kind::ply, "PLY to Minecraft", "No PLY", "Choose a PLY first.", false,
                Prep::copied},
           Case{"off", Kind::off, "OFF", "No OFF file selected", "Choose a OFF file first.", false,
                Prep::copied},
           Case{"dae", Kind::sceneFile, "DAE", "No DAE file selected", "Choose a DAE file first.",
                true, Prep::inPlace},
           Case{"blend", Kind::sceneFile, "BLEND", "No BLEND file selected",
                "Choose a BLEND file first.", true, Prep::inPlace},
           Case{"abc", Kind::sceneFile, "ABC", "No ABC file selected", "Choose a ABC file first.",
                false, Prep::copied},
           Case{"3mf", Kind::threeMF, "3MF to Minecraft", "No 3MF", "Choose a 3MF file first.",
                false, Prep::copied},
           Case{"fmx", Kind::fbx, "FBX", "No FBX file selected",
                "Choose an FBX file first. FMX files are accepted only if they contain FBX data.",
                true, Prep::inPlace},
           Case{"xyz", Kind::glb, "GLB to Minecraft", "No GLB", "Choose a GLB first.", false,
                Prep::staged},
       }) {
    const SceneFormat format = sceneFormatFor(c.ext);
    // The extension is streamed into each check because a failure inside the loop would otherwise
    // not say which row it came from.
    EXPECT_EQ(format.input, c.input) << c.ext;
    EXPECT_EQ(sceneFormatTitle(c.ext, "en"), c.title) << c.ext;
    EXPECT_EQ(sceneEmptyTitle(c.ext, "en"), c.emptyTitle) << c.ext;
    EXPECT_EQ(sceneEmptyMessage(c.ext, "en"), c.emptyMessage) << c.ext;
    EXPECT_EQ(format.offersModelFolder, c.folder) << c.ext;
    EXPECT_EQ(format.preparation, c.preparation) << c.ext;
  }
  EXPECT_EQ(sceneEmptyTitle("fbx", "de"), "Keine FBX-Datei ausgewählt");
  // With neither path given, the extension comes from the file name and is put in lower case:
  // "Ship.DAE" gives "dae".
  EXPECT_EQ(formatExtension(std::nullopt, std::nullopt, "Ship.DAE"), "dae");
  // The first path wins when the arguments disagree: "/t/x.glb" gives "glb" although the second
  // path and the name both end in "gltf".
  EXPECT_EQ(formatExtension(std::filesystem::path("/t/x.glb"), std::filesystem::path("/m/a.gltf"),
                            "a.gltf"),
            "glb");
}

// Takes files through the three ways of preparation and compares the resulting path with the
// source: a different path means a copy, the same path means the file is used in place.
TEST(SceneFormats, FilesArePreparedAsTheirFormatSays) {
  ScratchFolder models{"convert-models"};
  ScratchFolder temporary{"convert-temp"};
  // Copied from disk under a fresh name with its extension; the copy goes with its holder.
  const auto ply = models.write("Vase.PLY", "ply\n");
  PreparedModel copied = prepareSceneFile(ply, false, temporary.path());
  EXPECT_NE(copied.url, ply);
  // The extension keeps its capitals in the copy's name; lower case is used for looking up the
  // format, not for naming the file.
  EXPECT_EQ(copied.url.extension(), ".PLY");
  EXPECT_TRUE(copied.url.parent_path().filename().string().starts_with("Tessaria-"));
  EXPECT_TRUE(std::filesystem::exists(copied.url));
  // The path is saved first, since the assignment below clears copied.url. That assignment also
  // drops the holder, which is what deletes the copy from disk.
  const std::filesystem::path copy = copied.url;
  copied = {};
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Side-file formats, and any non-glTF file from an archive, are used where they lie.
  const auto dae = models.write("Room.dae", "<COLLADA/>");
  EXPECT_EQ(prepareSceneFile(dae, false, temporary.path()).url, dae);
  // The same PLY was copied above with the flag false; with true, meaning it came from an archive,
  // the original path comes back.
  EXPECT_EQ(prepareSceneFile(ply, true, temporary.path()).url, ply);
  // A copy that cannot be made falls back to the file itself.
  EXPECT_EQ(copyIntoTemporaryFolder(ply, temporary.path() / "missing" / "deeper").url, ply);
  // A GLB is staged, from an archive too; a broken one fails with its reader's error.
  const auto glb = models.write("Broken.glb", "glTF\x02");
  // The file holds five bytes, less than the 12-byte header of a GLB. The throw also proves that
  // the archive flag does not skip staging, because a file used in place would have been returned
  // unread.
  EXPECT_THROW(prepareSceneFile(glb, true, temporary.path()), Error);
}

// Checks how an exception becomes a text key: the two limit types have keys of their own, while an
// ordinary Error falls to the general import text whatever key it carries itself.
TEST(SceneFormats, FailedPreparationsShowTheirBudgetOrTheGeneralText) {
  EXPECT_EQ(preparationErrorKey(std::make_exception_ptr(ImportTextureDecoder::Limit())),
            "convert.textureLimit");
  EXPECT_EQ(preparationErrorKey(std::make_exception_ptr(GLTFPackageResources::ResourceLimit())),
            "convert.modelResourceLimit");
  EXPECT_EQ(preparationErrorKey(std::make_exception_ptr(Error("error.file.read"))),
            "convert.importError");
  // An oversized glTF document is refused by its budget.
  ScratchFolder models{"convert-models"};
  const auto gltf = models.path() / "huge.gltf";
  // The file must exist before resize_file can grow it. Growing it to 41,943,040 bytes this way
  // avoids writing the content out.
  std::ofstream(gltf).close();
  std::filesystem::resize_file(gltf, 40 * 1024 * 1024);
  try {
    prepareSceneFile(gltf, false, models.path());
    ADD_FAILURE() << "an oversized document was staged";
  } catch (...) {
    // Catching everything and comparing the key makes the test strict: a plain read or parse error
    // would give "convert.importError" and fail here.
    EXPECT_EQ(preparationErrorKey(std::current_exception()), "convert.modelResourceLimit");
  }
}

// The catalog is declared before the palette because the palette keeps a reference to it: members
// are built in this order and destroyed in reverse. Each test gets a fresh pair in standard mode.
class Palette : public ::testing::Test {
 protected:
  BlockCatalog catalog{TestingSupport::testCatalog()};
  SetupPalette palette{catalog};
};

TEST_F(Palette, TheStandardPaletteLeadsUntilTheUserChoosesBlocks) {
  ASSERT_FALSE(palette.standardPalette().empty());
  EXPECT_FALSE(palette.usesCustomPalette());
  EXPECT_EQ(palette.effectivePalette(), palette.standardPalette());
  EXPECT_TRUE(palette.isValid());
  // Chips cannot be removed in standard mode.
  palette.removeBlock(palette.standardPalette().front());
  EXPECT_EQ(palette.effectivePalette(), palette.standardPalette());
  // The standard preset is the selection already: standard mode stays. The complete preset
  // switches to custom mode with every colour block.
  palette.choosePreset(palette.standardPalette());
  EXPECT_FALSE(palette.usesCustomPalette());
  palette.choosePreset(palette.completePalette());
  EXPECT_TRUE(palette.usesCustomPalette());
  // Custom blocks are held in a set, so the expected size is counted after duplicates are removed,
  // not taken from the list's own length.
  EXPECT_EQ(
      palette.effectivePalette().size(),
      std::set<std::string>(palette.completePalette().begin(), palette.completePalette().end())
          .size());
}

TEST_F(Palette, CustomSelectionsAreSortedAndCheckedAgainstTheCatalog) {
  palette.writeSelection({"minecraft:white_wool", "minecraft:black_wool"});
  const auto options = palette.conversionOptions();
  // Stops the test here if there are no options, since the lines below dereference them.
  ASSERT_TRUE(options);
  // The base is the alphabetically first id, not the first one picked.
  EXPECT_EQ(options->baseBlockID, "minecraft:black_wool");
  EXPECT_EQ(options->paletteBlockIDs,
            (std::vector<std::string>{"minecraft:black_wool", "minecraft:white_wool"}));
  EXPECT_FALSE(options->roofBlockID);
  EXPECT_TRUE(options->overlayBlockIDs.empty());
  EXPECT_FALSE(options->randomDiscoloration);
  EXPECT_FALSE(options->heightLayers);
  // Ids count by their name before "[" and without the namespace.
  palette.writeSelection({"stone", "minecraft:oak_log[axis=x]"});
  EXPECT_TRUE(palette.isValid());
  // One unknown id is enough to make the whole palette invalid, even beside a known block, and an
  // invalid palette gives no options.
  palette.writeSelection({"minecraft:stone", "minecraft:no_such_block"});
  EXPECT_FALSE(palette.isValid());
  EXPECT_FALSE(palette.conversionOptions());
  // Every chip removed: invalid; "Choose custom blocks" refills and opens the picker.
  palette.removeBlock("minecraft:stone");
  palette.removeBlock("minecraft:no_such_block");
  EXPECT_FALSE(palette.isValid());
  palette.chooseCustomBlocks();
  EXPECT_TRUE(palette.isPickerOpen());
  EXPECT_TRUE(palette.isValid());
  EXPECT_EQ(
      palette.selectedBlockIDs().size(),
      std::set<std::string>(palette.standardPalette().begin(), palette.standardPalette().end())
          .size());
}

// The first call, with false, must not use up the single opening, or the second would return
// false. After the true result the flag is spent, so the same call then returns false.
TEST_F(Palette, ThePickerOpensByItselfOnlyOnce) {
  EXPECT_FALSE(palette.beginInitialOpening(false));
  EXPECT_TRUE(palette.beginInitialOpening(true));
  EXPECT_TRUE(palette.usesCustomPalette());
  EXPECT_FALSE(palette.beginInitialOpening(true));
}

class Preparation : public ::testing::Test {
 protected:
  ModelPreparation::Work stageOBJ() {
    // The folder path is copied into the lambda, so the work, which runs off the UI thread, does
    // not reach back into the fixture for it.
    return [base = temporary.path()](const std::filesystem::path& source) {
      auto bundle =
          std::make_shared<OBJLoader::StagedBundle>(OBJLoader::StagedBundle::stage(source, base));
      // The bundle is passed on as the model's holder. The staged folder lives as long as that
      // shared pointer, so returning the path alone would leave it pointing at deleted files.
      return PreparedModel{bundle->url(), bundle, bundle->fileSize()};
    };
  }
  std::filesystem::path quad(std::string_view name) {
    // The material file always has the same name, whatever the OBJ is called, and is in place
    // before the caller can stage the OBJ.
    models.write("quad.mtl", Testing::quadMTL);
    return models.write(name, Testing::quadOBJ);
  }

  PostQueue ui;
  ScratchFolder models{"convert-models"};
  ScratchFolder temporary{"convert-temp"};
};

TEST_F(Preparation, AStagedBundleStaysWithThePageAndIsNotStagedAgain) {
  ModelPreparation preparation(quad("Lamp.obj"), stageOBJ(), TestingSupport::testTaskRunner(),
                               ui.post());
  std::vector<bool> finished;
  preparation.prepare([&](bool ok) { finished.push_back(ok); });
  // The request counts as running as soon as prepare returns; its result is applied when the queue
  // is run below.
  EXPECT_TRUE(preparation.isPreparing());
  ASSERT_TRUE(ui.runUntil([&] { return !finished.empty(); }));
  ASSERT_TRUE(preparation.prepared());
  EXPECT_FALSE(preparation.isPreparing());
  EXPECT_FALSE(preparation.errorKey());
  EXPECT_EQ(preparation.prepared()->url.filename(), "Lamp.obj");
  EXPECT_NE(preparation.prepared()->url.parent_path(), models.path());
  EXPECT_EQ(preparation.prepared()->size,
            static_cast<std::int64_t>(std::filesystem::file_size(preparation.prepared()->url)));
  // Back from the next page: nothing is staged again.
  const std::filesystem::path staged = preparation.prepared()->url;
  preparation.prepare([&](bool ok) { finished.push_back(ok); });
  // The queue is not run between the second prepare and this check, so the callback for an already
  // prepared model has to come at once, within the call.
  EXPECT_EQ(finished, (std::vector<bool>{true, true}));
  EXPECT_FALSE(preparation.isPreparing());
  EXPECT_EQ(preparation.prepared()->url, staged);
  // A new source releases the bundle and its folder.
  preparation.setSource(std::nullopt);
  // The path was copied into a local above, because setSource drops the prepared model that held
  // it. The file disappearing shows that nothing else kept the bundle alive.
  EXPECT_FALSE(std::filesystem::exists(staged));
}

// One counter runs through the whole test: 1 after the second source, 2 after the repeated run, 3
// after the failure. A callback from a replaced or cancelled request would push it too high.
TEST_F(Preparation, AReplacedOrCancelledRequestChangesNothing) {
  // The first request's staging is slow; a second request replaces it meanwhile.
  std::atomic<bool> release{false};
  // Work for "first.obj" waits for the flag and then throws, while any other source returns at
  // once. A late result from the first request would therefore show up as an error and not pass
  // unnoticed.
  auto slowThenFail = [&release](const std::filesystem::path& source) -> PreparedModel {
    if (source.filename() == "first.obj") {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      throw Error("error.file.read");
    }
    return {source, nullptr, 1};
  };
  ModelPreparation preparation(models.write("first.obj", "v"), slowThenFail,
                               TestingSupport::testTaskRunner(), ui.post());
  int finished = 0;
  preparation.prepare([&](bool) { ++finished; });
  preparation.setSource(models.write("second.obj", "v"));
  preparation.prepare([&](bool) { ++finished; });
  ASSERT_TRUE(ui.runUntil([&] { return finished == 1; }));
  release = true;
  // Once released, the first run throws. Running the queue for 50 ms gives that outdated failure
  // time to arrive, so the checks below prove it was dropped and not merely late.
  ui.runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(preparation.prepared());
  EXPECT_EQ(preparation.prepared()->url.filename(), "second.obj");
  EXPECT_FALSE(preparation.errorKey());

  // A cancelled run (the page left) leaves the request unprepared, without a text, and the
  // next showing prepares it.
  ModelPreparation left(quad("Lamp.obj"), stageOBJ(), TestingSupport::testTaskRunner(), ui.post());
  left.prepare([&](bool) { ++finished; });
  left.cancel();
  // Cancelling calls no callback, so the wait is on isPreparing instead of the counter, which must
  // still be 1 afterwards.
  ASSERT_TRUE(ui.runUntil([&] { return !left.isPreparing(); }));
  EXPECT_FALSE(left.prepared());
  EXPECT_FALSE(left.errorKey());
  EXPECT_EQ(finished, 1);
  left.prepare([&](bool) { ++finished; });
  ASSERT_TRUE(ui.runUntil([&] { return finished == 2; }));
  EXPECT_TRUE(left.prepared());

  // A failure of the current request shows its text.
  ModelPreparation failing(
      models.write("bad.obj", "v"),
      [](const std::filesystem::path&) -> PreparedModel {
        throw GLTFPackageResources::ResourceLimit();
      },
      TestingSupport::testTaskRunner(), ui.post());
  // A failed run does call back, with false, unlike a cancelled one. The counter is raised inside
  // the callback so the wait below can end.
  failing.prepare([&](bool ok) {
    EXPECT_FALSE(ok);
    ++finished;
  });
  ASSERT_TRUE(ui.runUntil([&] { return finished == 3; }));
  EXPECT_EQ(failing.errorKey(), "convert.modelResourceLimit");
  EXPECT_FALSE(failing.prepared());
}

}  // namespace
}  // namespace Tessaria
