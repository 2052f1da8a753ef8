// The lab on Qt's offscreen platform: a prompt typed and generated, the building shown, the floor
// cut moved, the diagnostics listed; the presets, the seed-model intake and the failures; and
// pictures of the page in both themes and both languages (written when TESSARIA_WRITE_SNAPSHOTS
// names a folder).
#include "generator/views/ai_building_lab_view.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

class LabView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_generator_views_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }
  static void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }
  static std::unique_ptr<AIBuildingLabView> makeView(const char* language = "en", bool dark = false) {
    auto view = std::make_unique<AIBuildingLabView>(TestingSupport::testTaskRunner(),
                                                    TestingSupport::testCatalog(), language, dark);
    view->resize(900, 1700);
    view->show();
    settle();
    return view;
  }
  static void type(AIBuildingLabView& view, const char* text) {
    view.promptEditor()->insertPlainText(QString::fromUtf8(text));
  }
  static void generate(AIBuildingLabView& view, bool shuffle = false) {
    view.startGeneration(shuffle);
    EXPECT_TRUE(view.isGenerating());
    settle();
    EXPECT_FALSE(view.isGenerating());
  }
  static void grab(QWidget& widget, const std::string& name) {
    settle();
    const QImage image = widget.grab().toImage();
    if (const auto file = TestingSupport::snapshotFile(name))
      image.save(QString::fromStdString(file->string()));
  }
  static inline QApplication* application_ = nullptr;
};

// Buttons are checked with isEnabledTo(working area): enabled as far as the lab's own state goes,
// inside the working area that stays disabled.
TEST_F(LabView, TypedPromptGeneratesShowsCutsAndDiagnoses) {
  auto view = makeView();
  EXPECT_FALSE(view->workingArea()->isEnabled());
  EXPECT_FALSE(view->generateButton()->isEnabledTo(view->workingArea()));
  EXPECT_FALSE(view->shuffleButton()->isVisible());
  EXPECT_EQ(view->promptSummary(), "No prompt set yet.");
  EXPECT_TRUE(view->diagnosticsLines().empty());
  // Empty, the scene stands dimmed; with a result it is drawn as it is.
  EXPECT_DOUBLE_EQ(view->sceneOpacity(), 0.35);

  type(*view, "Ein großes Haus mit Innenhof und Flachdach");
  EXPECT_TRUE(view->generateButton()->isEnabledTo(view->workingArea()));
  // The working area is disabled: a click reaches nothing.
  QTest::mouseClick(view->generateButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(view->result());

  generate(*view);
  ASSERT_TRUE(view->result());
  EXPECT_DOUBLE_EQ(view->sceneOpacity(), 1.0);
  const std::int64_t floors = view->result()->build.plan.floors.count;
  EXPECT_GE(floors, 3);
  EXPECT_EQ(view->visibleStoryCount(), floors);
  EXPECT_FALSE(view->isPromptExpanded());
  EXPECT_FALSE(view->errorMessage());
  EXPECT_FALSE(view->floorUpButton()->isEnabledTo(view->workingArea()));
  EXPECT_TRUE(view->floorDownButton()->isEnabledTo(view->workingArea()));
  EXPECT_EQ(view->floorLine()->text().toStdString(),
            "All " + std::to_string(floors) + " floors visible.");
  const auto lines = view->diagnosticsLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Creative Layer V0");
  EXPECT_EQ(lines[1], "Creative Layer: model-first");
  EXPECT_EQ(lines.back(), "Path: creative-structure-v0");
  EXPECT_EQ(lines[lines.size() - 2],
            "Blocks: " + std::to_string(view->result()->build.grid.blocks.size()));
  EXPECT_EQ(lines[lines.size() - 3],
            std::string("Closed shell: ") + (view->result()->validation.isClosed ? "yes" : "no"));
  const std::size_t wholeNodes = view->scene().scene.nodes().size();
  grab(*view, "lab-generated-en-light.png");

  view->stepVisibleStories(-1);
  EXPECT_EQ(view->visibleStoryCount(), floors - 1);
  EXPECT_EQ(view->floorLine()->text().toStdString(),
            std::to_string(floors - 1) + " of " + std::to_string(floors) +
                " floors visible. Only the roof of the highest visible floor is removed.");
  EXPECT_TRUE(view->floorUpButton()->isEnabledTo(view->workingArea()));
  for (int i = 0; i < 70; ++i) view->stepVisibleStories(-1);
  EXPECT_EQ(view->visibleStoryCount(), 1);
  EXPECT_FALSE(view->floorDownButton()->isEnabledTo(view->workingArea()));
  EXPECT_GE(wholeNodes, 1U);
  grab(*view, "lab-floor-cut-en-light.png");
  for (int i = 0; i < 70; ++i) view->stepVisibleStories(1);
  EXPECT_EQ(view->visibleStoryCount(), floors);

  // Shuffle draws again with the next seed; Generate keeps it.
  generate(*view, true);
  EXPECT_EQ(view->variationSeed(), 1);
  generate(*view);
  EXPECT_EQ(view->variationSeed(), 1);
}

TEST_F(LabView, FailuresPresetsAndTheSeedModel) {
  auto view = makeView("de");
  view->startGeneration(false);  // empty prompt: nothing happens
  EXPECT_FALSE(view->isGenerating());

  view->applyPreset(AITessariaPromptPreset::hospital);
  EXPECT_EQ(view->promptText(), "Baue ein Krankenhaus mit 7 Etagen und Flügeln.");
  EXPECT_FALSE(view->isGenerating());
  EXPECT_TRUE(view->isPromptExpanded());
  generate(*view);
  ASSERT_TRUE(view->result());
  EXPECT_EQ(view->result()->build.plan.floors.count, 7);
  EXPECT_EQ(view->diagnosticsLines().back(), "Pfad: creative-structure-v0");

  // The planner refuses a blank prompt: the result goes, the error shows, the prompt stays.
  view->runGeneration(" \n ");
  EXPECT_FALSE(view->result());
  EXPECT_DOUBLE_EQ(view->sceneOpacity(), 0.35);
  EXPECT_EQ(view->errorMessage(), "Das AI-Modell konnte nicht erstellt werden.");
  EXPECT_TRUE(view->errorLabel()->isVisibleTo(view.get()));
  EXPECT_TRUE(view->scene().scene.node(view->scene().modelNode).geometry == nullptr);
  view->startGeneration(false);
  EXPECT_FALSE(view->errorMessage()) << "a new start clears the error at once";
  settle();

  // A prompt past the compiler's budget is reported, not thrown.
  view->setPromptText("Ein riesiger Palast mit 64 Etagen");
  generate(*view);
  if (!view->result()) {
    EXPECT_TRUE(view->errorMessage());
  }

  // The seed-model intake: once per id, the title's stand-in when none is given.
  view->applySeedModelIfNeeded(std::nullopt, std::nullopt, nullptr);
  EXPECT_FALSE(view->seedPreviewTitle());
  BlockGrid seed;
  seed.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  view->setPromptExpanded(false);
  view->applySeedModelIfNeeded(std::string("model-1"), std::nullopt, &seed);
  EXPECT_EQ(view->seedPreviewTitle(), "Modell");
  EXPECT_DOUBLE_EQ(view->sceneOpacity(), 1.0);
  EXPECT_NE(view->promptText().find("\"Modell\""), std::string::npos);
  EXPECT_TRUE(view->isPromptExpanded());
  view->setPromptText("anders");
  view->applySeedModelIfNeeded(std::string("model-1"), std::string("Burg"), &seed);
  EXPECT_EQ(view->promptText(), "anders");

  EXPECT_EQ(promptPresetFromRaw("church"), AITessariaPromptPreset::church);
  EXPECT_FALSE(promptPresetFromRaw("Church"));
}

TEST_F(LabView, PicturesInBothThemesAndLanguages) {
  for (const char* language : {"en", "de"}) {
    for (const bool dark : {false, true}) {
      auto view = makeView(language, dark);
      const std::string suffix = std::string(language) + (dark ? "-dark" : "-light") + ".png";
      grab(*view, "lab-empty-" + suffix);
      view->applyPreset(AITessariaPromptPreset::church);
      generate(*view);
      ASSERT_TRUE(view->result());
      view->stepVisibleStories(-2);
      grab(*view, "lab-result-" + suffix);
    }
  }
}

}  // namespace
}  // namespace Tessaria
