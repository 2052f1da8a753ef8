// The size step's rules: the slider and the typed size, the finish, and the modifiers between the
// fine-tune values and the configuration.
#include "convert/size_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "convert/slider_rules.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

// The size 96 differs from the state's own 16, so a test can tell which of the two ended up in the
// configuration. The palette is deliberately out of string order for the sorting test.
ConversionConfig setupConfig() {
  ConversionConfig config;
  config.input = {InputSource::Kind::glb, "/models/castle.glb"};
  config.options.baseBlockID = "minecraft:oak_planks";
  config.options.paletteBlockIDs = {"minecraft:stone", "minecraft:dirt"};
  config.targetMaxEdgeBlocks = 96;
  return config;
}

TEST(SizeStepRules, SliderRoundsClampsAndCommitsOnlyOnRelease) {
  struct Case {
    double value;
    std::int64_t shown;
  };
  // 100.5 and 511.5 check that halves go up, 99.49 that less than a half goes down. 3.2 and -40
  // end at the lower bound 8, and 700 at the upper bound 512; 8 and 512 themselves pass unchanged.
  for (const Case& c : {Case{100.5, 101}, Case{99.49, 99}, Case{8, 8}, Case{3.2, 8},
                        Case{512, 512}, Case{511.5, 512}, Case{700, 512}, Case{-40, 8}}) {
    SizeStepState state(setupConfig());
    state.startInitialPreview();
    state.slide(c.value);
    EXPECT_EQ(state.manualSizeText(), std::to_string(c.shown)) << c.value;
    EXPECT_EQ(state.sliderSize(), static_cast<double>(c.shown)) << c.value;
    // Nothing is committed while the slider moves.
    EXPECT_EQ(state.committedSize(), 16) << c.value;
    // The 16 was written by startInitialPreview; a slide that wrote to the configuration would
    // show the moved value here.
    EXPECT_EQ(state.config().targetMaxEdgeBlocks, 16) << c.value;
    // The two calls that make up a release: the slider's size is read first and then committed.
    state.commitSize(state.sliderReleaseSize());
    EXPECT_EQ(state.committedSize(), c.shown) << c.value;
    EXPECT_EQ(state.config().targetMaxEdgeBlocks, c.shown) << c.value;
  }
}

TEST(SizeStepRules, TheFirstPreviewIsSixteenWhateverTheSetupPageSaid) {
  SizeStepState state(setupConfig());
  // The configuration came in with 96, so this passes only if the state's own starting size wins.
  EXPECT_EQ(state.startInitialPreview(), 16);
  EXPECT_EQ(state.config().targetMaxEdgeBlocks, 16);
  EXPECT_EQ(state.manualSizeText(), "16");
}

TEST(SizeStepRules, TypedSizesFromOneTo65536CommitEverythingElseShowsTheAlert) {
  struct Case {
    std::string_view typed;
    std::optional<std::int64_t> committed;
    // Kept apart from the committed size because the slider covers just 8 to 512: a typed 2000
    // leaves it at 512 and a typed 1 at 8.
    double slider;
  };
  constexpr auto refused = std::nullopt;
  for (const Case& c : {
           // The refused rows fail in two places. "12.5", "1 000", "+", "0x20", the empty text and
           // the twenty nines do not parse at all, while "0", "65537", "-3" and the most negative
           // 64-bit value parse and then miss the range 1 to 65,536.
           Case{"  300 \n", 300, 300},
           Case{"2000", 2000, 512},
           Case{"+0040", 40, 40},
           Case{"1", 1, 8},
           Case{"65536", 65'536, 512},
           Case{"", refused, 16},
           Case{"0", refused, 16},
           Case{"65537", refused, 16},
           Case{"-3", refused, 16},
           Case{"12.5", refused, 16},
           Case{"1 000", refused, 16},
           Case{"+", refused, 16},
           Case{"0x20", refused, 16},
           Case{"99999999999999999999", refused, 16},
           Case{"-9223372036854775808", refused, 16},
       }) {
    // A new state for each row, so that an alert or a size left by one row cannot carry over into
    // the next.
    SizeStepState state(setupConfig());
    state.startInitialPreview();
    state.setManualSizeText(std::string(c.typed));
    const std::optional<std::int64_t> sent = state.commitManualSize();
    EXPECT_EQ(sent, c.committed) << c.typed;
    // Checked for refused rows too: there the slider has to stay at its starting 16.
    EXPECT_EQ(state.sliderSize(), c.slider) << c.typed;
    if (c.committed) {
      EXPECT_FALSE(state.showSizeRangeError()) << c.typed;
      EXPECT_EQ(state.manualSizeText(), std::to_string(*c.committed)) << c.typed;
      EXPECT_EQ(state.config().targetMaxEdgeBlocks, c.committed) << c.typed;
    } else {
      // The typed text stays for correction; size and configuration stay.
      EXPECT_TRUE(state.showSizeRangeError()) << c.typed;
      EXPECT_EQ(state.manualSizeText(), c.typed) << c.typed;
      EXPECT_EQ(state.committedSize(), 16) << c.typed;
      EXPECT_EQ(state.config().targetMaxEdgeBlocks, 16) << c.typed;
    }
  }
  // The commit refuses this value for its range, so only a direct call shows that it parses. Its
  // digits alone are one more than the largest 64-bit value, which is why the second line, the
  // same digits without the sign, gives none.
  EXPECT_EQ(parseManualSize("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parseManualSize("9223372036854775808"), std::nullopt);
}

TEST(SizeStepRules, FinishCommitsAPendingTypedSizeFirst) {
  struct Case {
    std::string_view typed;
    bool focused;
    std::optional<std::int64_t> sent;
    bool alert;
    std::string_view fieldAfter;
  };
  // Together the rows cover the routes through the finish: a pending text that is accepted or
  // refused, an unchanged field, and an empty field with and without focus.
  for (const Case& c : {
           // A typed size without Return is committed by the finish.
           Case{"200", false, 200, false, "200"},
           Case{"abc", false, std::nullopt, true, "abc"},
           // No pending edit: the committed size once more.
           Case{"16", false, 16, false, "16"},
           // An emptied field counts as no edit without focus, as a refused size with it.
           Case{"", false, 16, false, "16"},
           Case{"", true, std::nullopt, true, ""},
       }) {
    SizeStepState state(setupConfig());
    state.startInitialPreview();
    state.setManualSizeText(std::string(c.typed));
    state.setManualSizeFieldFocused(c.focused);
    // In the unfocused empty row nothing is pending, so 16 is committed again and the field,
    // checked below, reads "16" afterwards.
    EXPECT_EQ(state.finishAndSave(), c.sent) << c.typed;
    EXPECT_EQ(state.showSizeRangeError(), c.alert) << c.typed;
    EXPECT_EQ(state.manualSizeText(), c.fieldAfter) << c.typed;
  }
}

TEST(SizeStepRules, FineTuneValuesBecomeTheOptions) {
  struct Case {
    std::string_view name;
    std::string base;
    FineTuneValues values;
    ConversionOptions expected;
  };
  // Expected options start with the base block as given and the palette of setupConfig, since
  // applying must leave both alone. Each case then adds only the modifiers it expects.
  const auto options = [](std::string base) {
    ConversionOptions o;
    o.baseBlockID = std::move(base);
    o.paletteBlockIDs = {"minecraft:stone", "minecraft:dirt"};
    return o;
  };
  std::vector<Case> cases;
  {
    // Default values have every modifier off, so no option may be added.
    Case c{"nothing on", "minecraft:oak_planks", {}, options("minecraft:oak_planks")};
    cases.push_back(c);
  }
  {
    // A roof that is switched on without a block takes the base block.
    Case c{"roof on with an empty id", "minecraft:oak_planks", {}, options("minecraft:oak_planks")};
    c.values.roofEnabled = true;
    c.values.roofBlockID = "";
    c.expected.roofBlockID = "minecraft:oak_planks";
    cases.push_back(c);
  }
  {
    // The base block itself stays blank in the expected options; only the modifiers fall back to
    // white concrete. The three modifiers with a fallback are on together, each with nothing
    // chosen.
    Case c{"blank base block", " \n ", {}, options(" \n ")};
    c.values.roofEnabled = true;
    c.values.roofBlockID = "";
    c.values.randomVariationEnabled = true;
    c.values.layeringEnabled = true;
    c.expected.roofBlockID = "minecraft:white_concrete";
    // The density 12 is the working copy's default, as this case sets none.
    c.expected.randomDiscoloration = RandomDiscolorationOptions{{"minecraft:white_concrete"}, 12};
    // An empty rule list turns into one base layer from 0 to 100 made of the fallback block.
    c.expected.heightLayers =
        HeightLayerOptions{{{"base", "Base", 0, 100, "minecraft:white_concrete"}}};
    cases.push_back(c);
  }
  {
    // The chosen block is kept while 150 is lowered to 100, so the clamp does not disturb the
    // list.
    Case c{"density above 100", "minecraft:oak_planks", {}, options("minecraft:oak_planks")};
    c.values.randomVariationEnabled = true;
    c.values.randomVariationBlockIDs = {"minecraft:moss_block"};
    c.values.randomVariationDensity = 150;
    c.expected.randomDiscoloration = RandomDiscolorationOptions{{"minecraft:moss_block"}, 100};
    cases.push_back(c);
  }
  {
    Case c{"density below 0", "minecraft:oak_planks", {}, options("minecraft:oak_planks")};
    c.values.randomVariationEnabled = true;
    // Raised to 0, and the modifier remains present: a density of zero is not the same as switched
    // off. The empty block list falls back to the oak planks here.
    c.values.randomVariationDensity = -5;
    c.expected.randomDiscoloration = RandomDiscolorationOptions{{"minecraft:oak_planks"}, 0};
    cases.push_back(c);
  }
  {
    Case c{"overlay off keeps no blocks", "minecraft:oak_planks", {}, options("minecraft:oak_planks")};
    // The blocks are set but overlayEnabled stays false, so they must not reach the options.
    c.values.overlayBlockIDs = {"minecraft:snow"};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    ConversionConfig config = setupConfig();
    config.options.baseBlockID = c.base;
    SizeStepState state(config);
    // Sets the working copy directly, without seeding, so that exactly the case's values are
    // applied.
    state.fineTune() = c.values;
    state.applyFineTuneOptions();
    // Compares the whole options, so an unwanted change to any compared option fails the case as
    // well.
    EXPECT_EQ(state.config().options, c.expected) << c.name;
  }
}

TEST(SizeStepRules, SeedingCopiesTheOptionsOnce) {
  // Each of the four modifiers is present, so a switch that seeding failed to turn on would show
  // in the comparison.
  ConversionConfig config = setupConfig();
  config.options.roofBlockID = "minecraft:bricks";
  config.options.overlayBlockIDs = {"minecraft:snow"};
  config.options.randomDiscoloration = RandomDiscolorationOptions{{"minecraft:dirt"}, 30};
  config.options.heightLayers = HeightLayerOptions{{{"a", "Top", 50, 100, "minecraft:stone"}}};
  SizeStepState state(config);
  state.seedFineTuneOptions();
  // The values are given by position and have to follow the order of the fields in FineTuneValues.
  FineTuneValues expected{true,  "minecraft:bricks", true, {"minecraft:snow"}, true,
                          {"minecraft:dirt"}, 30, true, {{"a", "Top", 50, 100, "minecraft:stone"}}};
  EXPECT_EQ(state.fineTune(), expected);
  EXPECT_TRUE(state.isAnyFineTuneEnabled());
  // A second appearance keeps the user's values.
  state.fineTune().roofEnabled = false;
  // The configuration still holds the bricks roof, so a second copy would switch the roof on
  // again.
  state.seedFineTuneOptions();
  EXPECT_FALSE(state.fineTune().roofEnabled);

  // With no modifiers in the configuration all switches stay off, yet the roof block and the
  // density already hold their starting values: the base block and 12.
  SizeStepState plain(setupConfig());
  plain.seedFineTuneOptions();
  EXPECT_EQ(plain.fineTune().roofBlockID, "minecraft:oak_planks");
  EXPECT_EQ(plain.fineTune().randomVariationDensity, 12);
  EXPECT_FALSE(plain.isAnyFineTuneEnabled());
}

TEST(SizeStepRules, APresetPaletteIsWrittenSorted) {
  SizeStepState state(setupConfig());
  state.setPaletteSelection({"minecraft:stone", "minecraft:andesite", "minecraft:dirt"});
  // The preset replaces the earlier stone and dirt instead of adding to them, and the list comes
  // out in string order.
  EXPECT_EQ(state.config().options.paletteBlockIDs,
            (std::vector<std::string>{"minecraft:andesite", "minecraft:dirt", "minecraft:stone"}));
  EXPECT_EQ(state.paletteSelection().size(), 3u);
  state.recordStatistics(1234);
  EXPECT_EQ(state.config().estimatedBlockCount, 1234);
  // Passing none has to clear the 1234 recorded before, not leave it standing.
  state.recordStatistics(std::nullopt);
  EXPECT_EQ(state.config().estimatedBlockCount, std::nullopt);
}

TEST(ConversionSliders, WholeNumbersHalvesAwayFromZero) {
  struct Case {
    double value;
    std::int64_t size, percent;
  };
  // The columns differ only outside 0 to 100: 150 stays 150 as a size but is capped at 100 as a
  // percentage, and -0.5 rounds to -1 as a size but is raised to 0 as a percentage.
  for (const Case& c : {Case{99.5, 100, 100}, Case{99.49, 99, 99}, Case{49.5, 50, 50},
                        Case{-0.5, -1, 0}, Case{150, 150, 100}, Case{0.4, 0, 0}}) {
    EXPECT_EQ(stlSizeSliderValue(c.value), c.size) << c.value;
    EXPECT_EQ(percentSliderValue(c.value), c.percent) << c.value;
  }
}

TEST(ConversionSliders, RangeSliderKnobsShowTheDragAndWriteOnRelease) {
  // A 218-point slider with 18-point knobs: the track is 200 points, 2 points per percent.
  constexpr double width = 218;
  struct Case {
    std::string_view name;
    bool lowerKnob;
    double translation;
    double shown, committed;
  };
  // The knobs start at 20 and 60, and 2 points move one by 1 percent. Three points give 20 + 1.5 =
  // 21.5, shown as 22; 200 points give 60 + 100 = 160, capped at 100. A knob also stops at the
  // other one, at 60 for the lower and at 20 for the upper.
  for (const Case& c : {
           Case{"lower to the far right stops at the upper knob", true, 1000, 60, 60},
           Case{"lower to the far left", true, -1000, 0, 0},
           Case{"lower by 3 points rounds 21.5 up", true, 3, 22, 22},
           Case{"full track moves the whole range", false, 200, 100, 100},
           Case{"upper below the lower knob", false, -1000, 20, 20},
       }) {
    RangeSliderDrag drag(0, 100, 18);
    double lower = 20, upper = 60;
    if (c.lowerKnob) {
      // Both values are passed because the other knob limits this one.
      drag.dragLower(c.translation, width, lower, upper);
      EXPECT_EQ(drag.shownLower(lower), c.shown) << c.name;
      // The binding keeps its value until the release.
      EXPECT_EQ(lower, 20) << c.name;
      // The commit returns the value for the caller to store and ends the drag, as the check on
      // isDraggingLower shows.
      lower = drag.commitLower(lower, upper);
      EXPECT_EQ(lower, c.committed) << c.name;
      EXPECT_FALSE(drag.isDraggingLower()) << c.name;
    } else {
      drag.dragUpper(c.translation, width, lower, upper);
      EXPECT_EQ(drag.shownUpper(upper), c.shown) << c.name;
      upper = drag.commitUpper(lower, upper);
      EXPECT_EQ(upper, c.committed) << c.name;
    }
  }
  // Narrower than its knob: a track of 1 point, the whole range per point.
  RangeSliderDrag narrow(0, 100, 18);
  // 10 - 18 would give a negative track, so the width is held at 1 point and a translation can
  // still be divided by it.
  EXPECT_EQ(narrow.trackWidth(10), 1);
  // 0.2 points on a 1-point track are 20 percent, so the knob goes from 50 to 70.
  narrow.dragUpper(0.2, 10, 0, 50);
  EXPECT_EQ(narrow.shownUpper(50), 70);
  // An outside change does not move a knob that is being dragged.
  narrow.syncUpper(10);
  // No commit has ended the drag yet, so the knob stays at 70 although the outside value is now
  // 10.
  EXPECT_EQ(narrow.shownUpper(10), 70);
  // The offset depends on the width passed in: 218 leaves a track of 200 points, and 50 percent of
  // it is 100.
  EXPECT_EQ(narrow.knobOffset(50, 218), 100);
}

}  // namespace
}  // namespace Tessaria
