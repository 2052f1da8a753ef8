// The progress screen's model: the checks before any save, one run at a time, the texts of each
// outcome in the language of the moment, and results that arrive after a cancellation.
#include "convert/conversion_progress.hpp"

#include <gtest/gtest.h>

#include "convert/convert_test_support.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using Phase = ConversionProgressModel::Phase;
using Testing::StandInLibrary;
using TestingSupport::PostQueue;
using TestingSupport::ScratchFolder;

// Fixture for the tests below. The members at the end are declared in the order they depend on
// each other: `library` is built with a reference to `ui`, so `ui` has to be created before it and
// destroyed after it.
class Progress : public ::testing::Test {
 protected:
  // Writes a real file on each call, because the model checks that the input exists before it
  // saves. Passing nullopt gives a configuration without a target size, which the checks refuse.
  ConversionConfig config(std::optional<std::int64_t> size) {
    ConversionConfig result;
    result.input = {InputSource::Kind::obj, folder.write("staged/Lamp.obj", "v 0 0 0\n")};
    result.options.baseBlockID = "minecraft:stone";
    result.options.paletteBlockIDs = {"minecraft:stone", "minecraft:dirt"};
    result.targetMaxEdgeBlocks = size;
    return result;
  }
  ConversionProgressModel::SaveWork work() {
    return [this](const ConversionConfig& config, std::stop_token stop, auto done) {
      library.saveConversion(config, std::move(stop), std::move(done));
    };
  }

  PostQueue ui;
  StandInLibrary library{ui};
  ScratchFolder folder{"convert-progress"};
  // The models read this through a callback, so a test changes the language by assigning here.
  std::string language = "en";
};

TEST_F(Progress, ASuccessfulRunSavesOnceAndFinishes) {
  ConversionProgressModel model(config(48), [this] { return language; });
  EXPECT_EQ(model.phase(), Phase::idle);
  EXPECT_EQ(model.statusLine(), "Preparing…");
  EXPECT_TRUE(model.run(work()));
  // run returns while the save is still open; the outcome only lands once the queue is worked off
  // by runUntil below.
  EXPECT_EQ(model.phase(), Phase::running);
  EXPECT_EQ(model.statusLine(), "Saving…");
  EXPECT_EQ(model.detailLine(), "OBJ: Lamp.obj");
  // One run at a time.
  EXPECT_FALSE(model.run(work()));
  ASSERT_TRUE(ui.runUntil([&] { return model.phase() != Phase::running; }));
  EXPECT_EQ(model.phase(), Phase::success);
  EXPECT_EQ(model.statusLine(), "Done");
  EXPECT_EQ(model.detailLine(), "");
  EXPECT_EQ(model.savedModel(), (SavedModelSummary{"model-1", "Model"}));
  // run was called twice, but the refused second call must not have reached the library.
  ASSERT_EQ(library.conversions.size(), 1U);
  EXPECT_EQ(library.conversions.front(), model.config());
  // The saved model is landed once, by whichever screen takes it first.
  EXPECT_TRUE(model.awaitsLanding());
  EXPECT_TRUE(model.takeLanding());
  EXPECT_FALSE(model.awaitsLanding());
  EXPECT_FALSE(model.takeLanding());
}

// No test step here works off the queue: a failed check sets the phase to failed before run
// returns.
TEST_F(Progress, ChecksFailBeforeAnyLibraryCallAndRetryRepeatsThem) {
  ConversionConfig noSize = config(std::nullopt);
  // Both checks would fail for this configuration, so the message shown tells which one comes
  // first.
  std::filesystem::remove(noSize.input.url);
  ConversionProgressModel model(noSize, [this] { return language; });
  model.run(work());
  // The size is checked first, even when the file is gone too.
  EXPECT_EQ(model.phase(), Phase::failed);
  EXPECT_EQ(model.statusLine(), "The conversion could not be completed.");
  EXPECT_EQ(model.detailLine(), "No target size selected. Please choose a size in the preview.");
  EXPECT_TRUE(library.conversions.empty());
  // A failed run does not block the next one: run accepts the retry, and the same check fails
  // again with the same text.
  EXPECT_TRUE(model.run(work()));
  EXPECT_EQ(model.detailLine(), "No target size selected. Please choose a size in the preview.");

  // With a size of 32 the first check passes, which leaves the deleted file as the reason for the
  // failure.
  ConversionConfig missing = config(32);
  std::filesystem::remove(missing.input.url);
  // Changed before the model runs, so the message has to come out in German.
  language = "de";
  ConversionProgressModel gone(missing, [this] { return language; });
  gone.run(work());
  EXPECT_EQ(gone.phase(), Phase::failed);
  EXPECT_EQ(gone.detailLine(), "Eingabedatei nicht gefunden.");
  EXPECT_TRUE(library.conversions.empty());
}

// The three runs share one model, so each also shows that the end of the run before it leaves the
// model able to start again.
TEST_F(Progress, LibraryErrorsFailAndCancellationsEndIdle) {
  ConversionProgressModel model(config(16), [this] { return language; });
  library.nextConversion = std::make_exception_ptr(Error("error.file.corrupt"));
  model.run(work());
  // Waits for the run to be over, not for a certain phase, since this run ends in failed and the
  // next one in idle.
  ASSERT_TRUE(ui.runUntil([&] { return !model.hasRun(); }));
  EXPECT_EQ(model.phase(), Phase::failed);
  EXPECT_FALSE(model.failureMessage().empty());
  EXPECT_EQ(model.detailLine(), model.failureMessage());

  // The library's own cancellation leaves the screen idle, with no new run by itself.
  library.nextConversion = std::make_exception_ptr(CancellationError());
  model.run(work());
  ASSERT_TRUE(ui.runUntil([&] { return !model.hasRun(); }));
  EXPECT_EQ(model.phase(), Phase::idle);
  EXPECT_EQ(model.statusLine(), "Preparing…");
  EXPECT_EQ(model.detailLine(), "");

  // A cancel before the answer: even a saved model that arrives afterwards counts as cancelled.
  library.nextConversion = SavedModelSummary{"model-2", "Late"};
  // Holds the answer back, so that cancel comes before it. The flag stays set for the last model
  // in this test too.
  library.holdConversions = true;
  model.run(work());
  model.cancel();
  library.releaseHeld();
  EXPECT_EQ(model.phase(), Phase::idle);
  EXPECT_FALSE(model.savedModel());

  // A model that is gone takes no answer.
  auto transient = std::make_unique<ConversionProgressModel>(config(16), [] { return "en"; });
  transient->run(work());
  // Destroyed while its answer is still held. The release below then delivers to a model that no
  // longer exists, and getting through it without a crash is the whole check.
  transient.reset();
  library.releaseHeld();
}

TEST_F(Progress, SummariesAndTheSubtitleReadTheConfiguration) {
  using Kind = InputSource::Kind;
  // One input with the summary expected for it in each language. In this table only the command
  // file reads differently in German.
  struct Case {
    Kind kind;
    std::string_view file, english, german;
  };
  for (const Case& c : {Case{Kind::stl, "a.stl", "STL: a.stl", "STL: a.stl"},
                        Case{Kind::gltf, "a.gltf", "glTF: a.gltf", "glTF: a.gltf"},
                        Case{Kind::mcfunction, "b.mcfunction", "Command file: b.mcfunction",
                             "Befehlsdatei: b.mcfunction"},
                        Case{Kind::off, "c.off", "OFF: c.off", "OFF: c.off"},
                        Case{Kind::fbx, "d.fmx", "FBX: d.fmx", "FBX: d.fmx"},
                        Case{Kind::sceneFile, "e.Blend", "BLEND: e.Blend", "BLEND: e.Blend"},
                        Case{Kind::threeMF, "f.3mf", "3MF: f.3mf", "3MF: f.3mf"}}) {
    // The folder is there to show that the summary gives the file name alone: /m/a.stl becomes
    // "STL: a.stl".
    const InputSource input{c.kind, std::filesystem::path("/m") / c.file};
    EXPECT_EQ(inputSummary(input, "en"), c.english);
    EXPECT_EQ(inputSummary(input, "de"), c.german);
  }
  // Numbers appear without grouping, 34567 and not 34,567, and the palette is given as its number
  // of blocks, here the two set by the fixture.
  ConversionConfig full = config(1200);
  full.estimatedBlockCount = 34567;
  EXPECT_EQ(progressSubtitle(full, "en"),
            "Max edge: 1200 blocks • Preview: 34567 blocks • Base: minecraft:stone • Palette: 2");
  // A missing size and a missing estimate each read as a dash, while an empty palette still reads
  // as 0.
  ConversionConfig bare = config(std::nullopt);
  bare.options.paletteBlockIDs.clear();
  EXPECT_EQ(progressSubtitle(bare, "de"),
            "Max Kante: — Blöcke • Vorschau: — Blöcke • Basis: minecraft:stone • Palette: 0");
}

}  // namespace
}  // namespace Tessaria
