/*
 * Checks which parts of a ConversionConfig its equality looks at, by comparing a value with copies
 * changed in one place. The first test gives configurations their own folder accesses, made over
 * files the fixture writes, and expects the folder to decide. The second touches no files and
 * sends one change after another through a small helper.
 */
#include "core/conversion_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

class ModelFolderAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.write("models/model.obj", "x");
    scratch_.write("models/textures/wood.png", "x");
  }

  TestingSupport::ScratchFolder scratch_{"tessaria-core"};
  // Built from scratch_, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  const fs::path root_ = scratch_.path();
};

TEST_F(ModelFolderAccessTest, ConfigurationsCompareFolderAccessByFolder) {
  const fs::path folder = root_ / "models";
  ConversionConfig a;
  a.input = {InputSource::Kind::obj, folder / "model.obj"};
  a.options.baseBlockID = "minecraft:stone";
  a.modelFolderAccess = ModelFolderAccess::make(folder, folder / "model.obj");
  ConversionConfig b = a;
  b.modelFolderAccess = ModelFolderAccess::make(folder, folder / "textures" / "wood.png");
  // The two handles differ, so the equality below can't come from comparing the handles
  // themselves.
  ASSERT_NE(a.modelFolderAccess, b.modelFolderAccess);
  EXPECT_EQ(a, b);

  // Everything shared but the folder: not equal.
  ConversionConfig c = a;
  c.modelFolderAccess =
      ModelFolderAccess::make(folder / "textures", folder / "textures" / "wood.png");
  EXPECT_NE(a, c);
  ConversionConfig none = a;
  none.modelFolderAccess = nullptr;
  // None against some is tried from both sides, since either operand may be the null one.
  EXPECT_NE(a, none);
  EXPECT_NE(none, a);
  ConversionConfig alsoNone = none;
  EXPECT_EQ(none, alsoNone);
}

TEST(ConversionConfigTest, FieldByFieldEquality) {
  ConversionConfig base;
  base.input = {InputSource::Kind::glb, "/models/a.glb"};
  base.options.paletteBlockIDs = {"minecraft:stone", "minecraft:dirt"};
  base.options.heightLayers = HeightLayerOptions{{{"r1", "Top", 80, 100, "minecraft:snow_block"}}};

  EXPECT_NE((InputSource{InputSource::Kind::glb, "/m/a"}),
            (InputSource{InputSource::Kind::gltf, "/m/a"}));
  EXPECT_EQ((InputSource{InputSource::Kind::gltf, "/m/a"}),
            (InputSource{InputSource::Kind::gltf, "/m/a"}));
  // Pins the numbers behind two kinds, so a reordering that shifts them fails here.
  EXPECT_EQ(static_cast<int>(InputSource::Kind::mcfunction), 12);
  EXPECT_EQ(static_cast<int>(InputSource::Kind::sceneFile), 8);

  // Each call changes a fresh copy, so the changes don't add up.
  const auto differs = [&](auto change) {
    ConversionConfig other = base;
    change(other);
    return !(other == base);
  };
  // The control: if an untouched copy already differed, the checks below would pass without
  // proving anything.
  EXPECT_FALSE(differs([](ConversionConfig&) {}));
  EXPECT_TRUE(differs([](ConversionConfig& c) { c.input.kind = InputSource::Kind::gltf; }));
  EXPECT_TRUE(differs([](ConversionConfig& c) { c.options.paletteBlockIDs.pop_back(); }));
  EXPECT_TRUE(differs([](ConversionConfig& c) { c.options.roofBlockID = ""; }));
  // A change from 100 to 99 inside one rule must count, so equality has to reach into the list's
  // elements.
  EXPECT_TRUE(
      differs([](ConversionConfig& c) { c.options.heightLayers->rules[0].maxPercent = 99; }));
  EXPECT_TRUE(differs([](ConversionConfig& c) { c.options.heightLayers.reset(); }));
  EXPECT_TRUE(differs([](ConversionConfig& c) {
    c.options.randomDiscoloration = RandomDiscolorationOptions{{"minecraft:gravel"}, 10};
  }));
  EXPECT_TRUE(differs([](ConversionConfig& c) { c.displayFilename = "a"; }));
  EXPECT_TRUE(differs([](ConversionConfig& c) { c.targetMaxEdgeBlocks = 64; }));
  EXPECT_TRUE(differs([](ConversionConfig& c) { c.estimatedBlockCount = 0; }));
}

}  // namespace
}  // namespace Tessaria
