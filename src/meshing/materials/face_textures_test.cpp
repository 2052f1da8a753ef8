#include "meshing/materials/face_textures.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tessaria {
namespace {

using Materials::FaceImageSource;

// An image source that has every image except the ones it is told are missing (and cube
// textures only where told), and remembers what was asked. Each answer is an image of its own, so
// a result tells which request it answered.
class FakeImages final : public FaceImageSource {
 public:
  std::set<std::string> missing;
  std::set<std::string> cubes;
  std::vector<std::string> asked;
  // Whether the block tables' directional cubes answer; off to try the rules behind them.
  bool directional = false;

  TextureImage image(std::string_view id) override { return answer("image:" + std::string(id)); }
  TextureImage faceImage(std::string_view id, VoxelFace face) override {
    return answer("face:" + std::string(id) + "|" + std::string(voxelFaceName(face)));
  }
  TextureImage faceTexture(std::string_view id, std::string_view name) override {
    return answer("texture:" + std::string(id) + "|" + std::string(name));
  }
  TextureImage resourceTexture(std::string_view name, std::string_view folder) override {
    return answer("resource:" + std::string(folder) + "/" + std::string(name));
  }
  TextureImage cubeTexture(std::string_view full) override {
    const std::string request = "cube:" + std::string(full);
    if (!cubes.contains(request)) return nullptr;
    return answer(request);
  }
  std::optional<std::string> directionalTexture(std::string_view state,
                                                std::string_view face) override {
    if (!directional) return std::nullopt;
    return FaceImageSource::directionalTexture(state, face);
  }
  // The request an image answered; empty for null.
  std::string requestOf(const TextureImage& image) const {
    for (const auto& [request, answered] : answers_) {
      if (answered == image) return request;
    }
    return image ? "?" : "";
  }

 private:
  TextureImage answer(const std::string& request) {
    asked.push_back(request);
    if (missing.contains(request)) return nullptr;
    auto& image = answers_[request];
    if (!image) image = std::make_shared<Image>(Image::transparent(16, 16));
    return image;
  }
  std::map<std::string, TextureImage> answers_;
};

struct Case {
  std::string state;
  std::optional<VoxelFace> face;
  std::string expected;
  std::set<std::string> missing = {};
  std::set<std::string> cubes = {};
};

constexpr auto px = VoxelFace::px;
constexpr auto nx = VoxelFace::nx;
constexpr auto py = VoxelFace::py;
constexpr auto pz = VoxelFace::pz;
constexpr auto nz = VoxelFace::nz;
constexpr std::optional<VoxelFace> none;

TEST(FaceTextures, EachRuleAnswersWithItsTexture) {
  const std::string block = "image:minecraft:block/";
  const std::string bedrock = "resource:Core/Blocks/block_ai_comic/tessaria_bedrock_";
  const std::vector<Case> cases{
      // Sand shows its generated texture with any named texture, its cube texture without one.
      {"minecraft:sand[preview_texture=red_sand]",
       py,
       "image:minecraft:sand_generated",
       {},
       {"cube:minecraft:sand"}},
      {"sand", py, "cube:minecraft:sand", {}, {"cube:minecraft:sand"}},
      {"minecraft:sand", py, "image:minecraft:sand_generated"},
      // Stages, clamped to 0 to 3; a value that is not a number is stage 0.
      {"minecraft:frosted_ice[age=7]", py, block + "frosted_ice_3"},
      {"minecraft:frosted_ice[age=old]", py, block + "frosted_ice_0"},
      {"minecraft:suspicious_gravel[dusted=2]", nz, block + "suspicious_gravel_2"},
      // Waxed copper bulbs show the unwaxed texture, lit then powered.
      {"minecraft:waxed_exposed_copper_bulb[lit=true,powered=true]", px,
       block + "exposed_copper_bulb_lit_powered"},
      {"minecraft:copper_bulb[lit=false,powered=true]", px, block + "copper_bulb_powered"},
      // Doors: the half's face image of the unwaxed id, else its whole image.
      {"minecraft:waxed_exposed_copper_door[half=upper,facing=east]", px,
       "face:minecraft:exposed_copper_door_top|px"},
      {"minecraft:oak_door[half=lower]",
       none,
       "image:minecraft:oak_door_bottom",
       {"face:minecraft:oak_door_bottom|pz"}},
      // Turned logs: ends show the top, long sides the side texture; no axis is upright.
      {"minecraft:oak_log[axis=x]", px, "face:minecraft:oak_log|py"},
      {"minecraft:oak_log[axis=x]", py, "face:minecraft:oak_log|pz"},
      {"minecraft:oak_log[axis=z]", py, "face:minecraft:oak_log|px"},
      {"minecraft:oak_log[axis=z]", nz, "face:minecraft:oak_log|py"},
      {"minecraft:oak_log", py, "face:minecraft:oak_log|py"},
      // Carved pumpkins: the front by facing (north without one).
      {"minecraft:carved_pumpkin", nz, block + "carved_pumpkin"},
      {"minecraft:carved_pumpkin", px, block + "pumpkin_side"},
      {"minecraft:jack_o_lantern[facing=west]", nx, block + "jack_o_lantern"},
      {"minecraft:jack_o_lantern[facing=west]", py, block + "pumpkin_top"},
      // Lamps and torches.
      {"minecraft:redstone_lamp[lit=true]", px, block + "redstone_lamp_on"},
      {"minecraft:redstone_torch", none, block + "redstone_torch"},
      {"minecraft:redstone_wall_torch[lit=false]", none, block + "redstone_torch_off"},
      {"minecraft:test_block", py, block + "test_block_start"},
      {"minecraft:dried_kelp_block", nx, block + "dried_kelp_side"},
      // Stained glass: the neutral pattern, or plain glass when named.
      {"minecraft:white_stained_glass", py, block + "tessaria_stained_glass_pattern"},
      {"minecraft:white_stained_glass[preview_texture=glass]", py, block + "glass"},
      // Two-block plants.
      {"minecraft:pitcher_crop[half=upper,age=2]", none,
       "image:minecraft:pitcher_crop_top_stage_3"},
      {"minecraft:pitcher_crop[half=lower,age=x]", none,
       "image:minecraft:pitcher_crop_bottom_stage_4"},
      {"minecraft:peony", none, "image:minecraft:peony_bottom"},
      // Bedrock-only blocks under the program's names.
      {"tessaria_bedrock_lab_table[direction=1]", py, bedrock + "lab_table"},
      {"tessaria_bedrock_lab_table[direction=1]", nx, bedrock + "lab_table"},
      {"tessaria_bedrock_lab_table[direction=1]", pz, bedrock + "lab_side"},
      {"tessaria_bedrock_lab_table[direction=x]", pz, bedrock + "lab_table"},
      {"tessaria_bedrock_camera", nz, bedrock + "camera_back"},
      {"tessaria_bedrock_stonecutter", none, bedrock + "stonecutter_other_side"},
      {"tessaria_bedrock_glowing_obsidian", py, bedrock + "glowing_obsidian"},
      // Chest textures, named textures, rails.
      {"minecraft:chest[preview_chest_texture=christmas]", pz,
       "resource:Core/Blocks/entity_chest/chest_christmas"},
      {"minecraft:chest[preview_texture=oak_planks]", pz, block + "oak_planks"},
      {"minecraft:rail[shape=north_east]", py, block + "rail_corner"},
      {"minecraft:powered_rail[powered=true]", py, block + "powered_rail_on"},
      {"minecraft:farmland", none, "face:minecraft:farmland|py"},
      // Leaves the catalog does not know fall back to oak leaves; anything else has no image.
      {"minecraft:strange_leaves",
       py,
       "image:minecraft:oak_leaves",
       {"face:minecraft:strange_leaves|py", "image:minecraft:strange_leaves"}},
      {"minecraft:strange_block",
       py,
       "",
       {"face:minecraft:strange_block|py", "image:minecraft:strange_block"}},
  };
  for (const Case& c : cases) {
    FakeImages images;
    images.missing = c.missing;
    images.cubes = c.cubes;
    const TextureImage image = Materials::resolveFaceTexture(c.state, c.face, images);
    EXPECT_EQ(images.requestOf(image), c.expected) << c.state;
  }
}

TEST(FaceTextures, DirectionalCubesComeFirstAndAgreeWithTheStateRules) {
  // The block tables describe copper bulbs as directional cubes; their answer names the same
  // texture as the bulb rule behind them.
  const std::string bulb = "minecraft:waxed_exposed_copper_bulb[lit=true,powered=true]";
  FakeImages tables;
  tables.directional = true;
  const std::string fromTable = tables.requestOf(Materials::resolveFaceTexture(bulb, px, tables));
  FakeImages rules;
  const std::string fromRule = rules.requestOf(Materials::resolveFaceTexture(bulb, px, rules));
  EXPECT_EQ(fromRule, "image:minecraft:block/exposed_copper_bulb_lit_powered");
  if (fromTable.starts_with("texture:")) {
    EXPECT_EQ(fromTable.substr(fromTable.rfind('|') + 1), "exposed_copper_bulb_lit_powered");
  } else {
    EXPECT_EQ(fromTable, fromRule);
  }
}

TEST(FaceTextures, NamesFromStatesNeverLeaveTheTextureFolders) {
  for (const std::string state :
       {"minecraft:stone[preview_texture=../../secret]", "minecraft:stone[preview_texture=a/b]",
        "minecraft:chest[preview_chest_texture=../x]", "minecraft:test_block[mode=../../y]",
        "minecraft:stone[preview_texture=]", "tessaria_bedrock_..\\x"}) {
    FakeImages images;
    (void)Materials::resolveFaceTexture(state, VoxelFace::py, images);
    for (const std::string& request : images.asked) {
      const std::size_t name = request.rfind('/');
      const std::string last = request.substr(name == std::string::npos ? 0 : name + 1);
      EXPECT_EQ(request.find(".."), std::string::npos) << state << " asked " << request;
      EXPECT_EQ(request.find('\\'), std::string::npos) << state << " asked " << request;
      EXPECT_FALSE(last.empty()) << state << " asked " << request;
    }
  }
}

TEST(FaceTextures, AxisFacesAndPlantHalves) {
  EXPECT_TRUE(Materials::isAxisTexturedBlock("pearlescent_froglight"));
  EXPECT_TRUE(Materials::isAxisTexturedBlock("quartz_pillar"));
  EXPECT_FALSE(Materials::isAxisTexturedBlock("oak_planks"));
  EXPECT_EQ(Materials::axisAdjustedFace("minecraft:oak_log[axis=x]", std::nullopt), std::nullopt);
  EXPECT_EQ(Materials::axisAdjustedFace("minecraft:stone[axis=x]", VoxelFace::px), VoxelFace::px);
  EXPECT_EQ(Materials::doublePlantHalfTexture("minecraft:small_dripleaf"),
            "minecraft:small_dripleaf_stem_bottom");
  EXPECT_EQ(Materials::doublePlantHalfTexture("minecraft:tall_grass[half=upper]"),
            "minecraft:tall_grass_top");
  EXPECT_EQ(Materials::doublePlantHalfTexture("minecraft:poppy"), std::nullopt);
}

}  // namespace
}  // namespace Tessaria
