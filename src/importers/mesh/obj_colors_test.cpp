/*
 * Checks the colour functions on small images built in memory, and the texture search, assignment
 * and decoding on files written to scratch folders. The solid helper supplies the images for both
 * groups, encoded as PNG where a file is needed. Each test builds its own folder, root and cache,
 * so none depends on another having run. Files that hold just "x" serve the searches, whose
 * expected results must therefore follow from names and places and not from image content.
 */
#include "importers/mesh/obj_colors.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/obj_textures.hpp"

namespace Tessaria {
namespace {

using namespace OBJLoader;

using TestingSupport::ScratchFolder;
namespace fs = std::filesystem;

// Appends the same four bytes once per pixel, so the buffer holds width × height × 4 bytes; a 10 ×
// 10 image has 400.
Image solid(std::int32_t width, std::int32_t height, std::array<std::uint8_t, 4> rgba) {
  Image image{width, height, {}};
  for (std::int32_t i = 0; i < width * height; ++i) {
    image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
  }
  return image;
}

// Covers row order ("Gold Ribbon", "redwood"), a match inside a longer word ("tired"), the
// whole-word rule for "hvd", upper case, and a name without any listed word.
TEST(OBJColorsTest, NameColours) {
  const ColorRGBA wood{0.55f, 0.34f, 0.18f, 1};
  const ColorRGBA ribbon{0.98f, 0.69f, 0.78f, 1};
  const ColorRGBA heart{0.86f, 0.08f, 0.18f, 1};
  const ColorRGBA red{0.85f, 0.06f, 0.08f, 1};
  struct Case {
    std::string_view name;
    std::optional<ColorRGBA> color;
  };
  const std::vector<Case> cases = {
      {"Dark-Wood", wood},     {"Gold Ribbon", ribbon},
      {"redwood", wood},       {"tired", red},
      {"hvd_01", heart},       {"shvd", std::nullopt},
      {"Metal", std::nullopt}, {"FEATHER", ColorRGBA{0.96f, 0.93f, 0.88f, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(colorFromMaterialName(c.name), c.color) << c.name;
}

TEST(OBJColorsTest, MaterialBaseColour) {
  // Both arguments are optional, so a case can leave out Kd, the texture path or both.
  const auto base = [](std::optional<ColorRGBA> kd, std::optional<std::string> map) {
    OBJMaterial material;
    material.diffuseColor = kd;
    material.diffuseTexturePath = std::move(map);
    return materialBaseColor(material);
  };
  EXPECT_EQ(base(ColorRGBA{0, 0, 0, 1}, "Chair_BaseColor.png"), (ColorRGBA{1, 1, 1, 1}));
  // The stem "base_color" splits into "base" followed by "color", the two-word form of the match.
  // The alpha of 0.5 shows that only the three colour channels turn white.
  EXPECT_EQ(base(ColorRGBA{0, 0, 0, 0.5f}, "tex\\base_color.png"), (ColorRGBA{1, 1, 1, 0.5f}));
  // "diffuse" is not among the base-colour words, so black stays black even though a texture is
  // present.
  EXPECT_EQ(base(ColorRGBA{0, 0, 0, 1}, "chair_diffuse.png"), (ColorRGBA{0, 0, 0, 1}));
  EXPECT_EQ(base(std::nullopt, std::nullopt), (ColorRGBA{1, 1, 1, 1}));
}

TEST(OBJColorsTest, FaceColourFromTexelOrVertexColours) {
  OBJRawModel model;
  model.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The middle corner has no colour on purpose: the fallback mean must divide by 2 and not by 3.
  model.vertexColors = {ColorRGBA{1, 0, 0, 1}, std::nullopt, ColorRGBA{0, 0, 1, 1}};
  model.texcoords = {{0, 0}, {1, 0}, {0, 1}};
  // 4 × 4: the texel at (1/3, 1/3) is (1, 1), green; the rest blue.
  Image image = solid(4, 4, {0, 0, 255, 255});
  // The sampled texel now holds (200, 0, 0, 255). Under the red tint a blue neighbour would come
  // out black, so the expected 200 / 255 proves that exactly this texel was read.
  image.pixel(1, 1)[0] = 200;
  image.pixel(1, 1)[2] = 0;
  OBJMaterial red;
  red.diffuseColor = ColorRGBA{1, 0, 0, 1};
  const Triangle textured = {OBJFaceVertex{0, 0, -1}, OBJFaceVertex{1, 1, -1},
                             OBJFaceVertex{2, 2, -1}};
  EXPECT_EQ(faceColor(textured, model, &red, &image), (ColorRGBA{200 / 255.0f, 0, 0, 1}));
  // Texture coordinate index 7 is past the three in the model. One such corner is enough to give
  // up the texture for the whole triangle, which leaves red and blue vertex colours averaging to
  // (0.5, 0, 0.5, 1).
  const Triangle outside = {OBJFaceVertex{0, 7, -1}, OBJFaceVertex{1, 1, -1},
                            OBJFaceVertex{2, 2, -1}};
  EXPECT_EQ(faceColor(outside, model, &red, &image), (ColorRGBA{0.5f, 0, 0.5f, 1}));
  model.vertexColors = {std::nullopt, std::nullopt, std::nullopt};
  // With no vertex colours either, the result is none: the red material alone does not colour a
  // face here.
  EXPECT_EQ(faceColor(outside, model, &red, &image), std::nullopt);
}

// Shrinking 200 columns to 64 puts the start of target column 32 at 32 × 200 / 64 = 100, just
// where blue begins, so no box mixes the halves. The 1 × 1 image is not enlarged and keeps its
// colour.
TEST(OBJColorsTest, AverageImageColour) {
  Image halves = solid(200, 100, {255, 0, 0, 255});
  for (std::int32_t y = 0; y < 100; ++y) {
    for (std::int32_t x = 100; x < 200; ++x) {
      std::uint8_t* p = halves.pixel(x, y);
      p[0] = 0;
      p[2] = 255;
    }
  }
  const ColorRGBA average = *averageImageColor(halves);
  EXPECT_NEAR(average[0], 0.5f, 0.01f);
  EXPECT_NEAR(average[2], 0.5f, 0.01f);
  EXPECT_EQ(averageImageColor(solid(1, 1, {10, 20, 30, 40})),
            (ColorRGBA{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f}));
  EXPECT_EQ(averageImageColor(Image{}), std::nullopt);
}

TEST(OBJTexturesTest, FindsTextureFiles) {
  const ScratchFolder folder;
  folder.write("m/wood_albedo.png", "x");
  folder.write("m/wood_normal.png", "x");
  const ModelRoot root(folder.path());
  const fs::path model = folder.path() / "m";
  EXPECT_EQ(findTextureFiles(model, true, root),
            (std::vector<fs::path>{model / "wood_albedo.png"}));
  // The same folder gives nothing when the flag is false, until a "textures" folder is added below
  // it.
  EXPECT_TRUE(findTextureFiles(model, false, root).empty());
  folder.write("m/textures/B.png", "x");
  folder.write("m/textures/a.png", "x");
  folder.write("m/textures/C.jpg", "x");
  folder.write("m/textures/notes.txt", "x");
  const fs::path t = model / "textures";
  // "a.png" comes before "B.png", so the expected order ignores case; a plain byte comparison
  // would put the capitals first. The text file is left out.
  EXPECT_EQ(findTextureFiles(model, false, root),
            (std::vector<fs::path>{t / "a.png", t / "B.png", t / "C.jpg"}));
  // The "textures" folder above the root is never listed.
  const ScratchFolder outer;
  outer.write("textures/x.png", "x");
  outer.write("inner/model.obj", "");
  EXPECT_TRUE(
      findTextureFiles(outer.path() / "inner", false, ModelRoot(outer.path() / "inner")).empty());
}

TEST(OBJTexturesTest, AssignsBySkinAndMetalScores) {
  const ScratchFolder folder;
  const ModelRoot root(folder.path());
  ImageCache images(root);
  const fs::path grey = folder.write("a_plate.png", encodePNG(solid(10, 10, {120, 120, 125, 255})));
  const fs::path skin = folder.write("b_skin.png", encodePNG(solid(10, 10, {230, 170, 140, 255})));
  // Both file orders must give the same mapping, which shows that the image scores decide and not
  // the position in the list.
  for (const auto& files : {std::vector<fs::path>{grey, skin}, std::vector<fs::path>{skin, grey}}) {
    const auto mapping = assignTextures({"Armor_Plate", "Body"}, files, images);
    EXPECT_EQ(mapping.at("Armor_Plate"), grey);
    EXPECT_EQ(mapping.at("Body"), skin);
  }
  const auto plain = assignTextures({"Hair", "Eyes"}, {skin, grey}, images);
  EXPECT_EQ(plain.at("Hair"), grey);
  EXPECT_EQ(plain.at("Eyes"), skin);
  // "c.png" was never written, so it cannot be decoded. Both names must still receive a texture.
  const auto fewer = assignTextures({"x", "y"}, {skin, grey, folder.path() / "c.png"}, images);
  EXPECT_EQ(fewer.size(), 2u);
  EXPECT_EQ(fewer.at("y"), skin);
  // These pixels are pure red but have alpha 0, and they add nothing to either score.
  EXPECT_EQ(imageSemanticScore(solid(10, 10, {255, 0, 0, 0})), (TextureSemanticScore{0, 0}));
  // 10 × 10 scores every pixel; 128 × 128 every second row and column.
  EXPECT_EQ(imageSemanticScore(solid(10, 10, {120, 120, 125, 255})).armor, 100.0f);
  // Each pixel read adds one point here, so the score grows with the number read: 100 for the
  // small image and 4096 for this one.
  EXPECT_EQ(imageSemanticScore(solid(128, 128, {120, 120, 125, 255})).armor, 64.0f * 64.0f);

  std::vector<fs::path> list = {"a", "b", "a"};
  const ScoreTable scores = {{"a", {1, 0}}, {"b", {1, 0}}};
  // The scores are equal, so the tie goes to "a", the first in the list. Taking it removes both of
  // its entries, leaving only "b".
  EXPECT_EQ(takeBestArmorTexture(list, scores), fs::path("a"));
  EXPECT_EQ(list, std::vector<fs::path>{"b"});
}

TEST(OBJTexturesTest, DecodesOnceUnderThePixelBudget) {
  const ScratchFolder folder;
  const ModelRoot root(folder.path());
  const fs::path big = folder.write("big.png", encodePNG(solid(64, 64, {1, 2, 3, 255})));
  ImageLimits limits;
  // The image has 64 × 64 = 4096 pixels, well over this limit, so decoding gives null.
  limits.maxPixels = 1000;
  ImageCache images(root, limits);
  EXPECT_EQ(images.decode(big), nullptr);
  ImageCache roomy(root);
  const std::shared_ptr<const Image> first = roomy.decode(big);
  // Stops the test on null; otherwise two failed decodes would compare equal below and look like a
  // shared image.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(roomy.decode(big), first);
  EXPECT_EQ(roomy.decode(folder.write("junk.png", "not an image")), nullptr);
}

TEST(OBJTexturesTest, StagingCandidates) {
  const ScratchFolder folder;
  // The expected paths are built on the resolved root, so they still match where the temporary
  // folder is itself reached through a link.
  const fs::path root = fs::canonical(folder.path());
  folder.write("source/Chair.obj", "");
  folder.write("source/chair.png", "x");
  folder.write("source/chair_normal.png", "x");
  folder.write("source/.hidden_albedo.png", "x");
  folder.write("textures/Seat_BaseColor_2K.png", "x");
  folder.write("textures/albedo.jpg", "x");
  ScratchFolder outside;
  outside.write("chair.png", "x");
  // The link's name matches the model, but its target lies outside the root, so it must not be
  // among the candidates.
  fs::create_symlink(outside.path() / "chair.png", root / "textures" / "Chair.png");
  std::vector<fs::path> found =
      textureCandidates(root / "source" / "Chair.obj", {"seat", "default"}, root);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found.front(), root / "source/chair.png");
  // Only the first candidate's place is checked. The other two are sorted before comparing, and
  // "S" sorts before "a" by byte value.
  std::sort(found.begin() + 1, found.end());
  EXPECT_EQ(found[1], root / "textures/Seat_BaseColor_2K.png");
  EXPECT_EQ(found[2], root / "textures/albedo.jpg");
}

}  // namespace
}  // namespace Tessaria
