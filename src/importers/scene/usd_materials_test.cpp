// Material visuals: the colour and image of a material, the fall-back to a visible emission, the
// specular-glossiness materials and their channels, colour components, and decoding each image
// once per mode in a load.
#include "importers/scene/usd_materials.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "importers/scene/import_colors.hpp"
#include "importers/scene/usd_texture_test_support.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using namespace USDLoader;

using PlatformScene::Color;
using PlatformScene::Contents;
using PlatformScene::LightingModel;
using PlatformScene::Material;
using PlatformScene::Number;
using TestingSupport::imageObject;
using TestingSupport::pngOf;

Color rgba(double r, double g, double b, double a) { return {Color::Space::rgb, {r, g, b, a}}; }

// A transform that moves coordinates by (dx, 0).
PlatformScene::Matrix4f shifted(float dx) {
  // Element 12 is the x translation when the matrix is stored by columns, so two different dx
  // values give transforms that a test can tell apart.
  PlatformScene::Matrix4f m = identityMatrix4f;
  m[12] = dx;
  return m;
}

// ASSERT_TRUE leaves only this helper, not the calling test. It keeps the loop from reading an
// empty optional.
void expectNear(const std::optional<ColorRGBA>& actual, const ColorRGBA& expected, const char* name,
                float tolerance = 1e-6f) {
  ASSERT_TRUE(actual) << name;
  for (int k = 0; k < 4; ++k) EXPECT_NEAR((*actual)[k], expected[k], tolerance) << name << " " << k;
}

TEST(ColorComponents, FourTwoAndOtherCounts) {
  struct Case {
    const char* name;
    Color color;
    std::optional<ColorRGBA> expected;
  };
  // The expected floats can be compared exactly because colorComponents only narrows each double
  // to float. The last case has four usable components, so only its space can be the cause of the
  // empty result.
  const Case cases[] = {
      {"rgba", rgba(0.1, 0.2, 0.3, 0.4), ColorRGBA{0.1f, 0.2f, 0.3f, 0.4f}},
      {"grey 0.5", {Color::Space::grey, {0.5, 1}}, ColorRGBA{0.5f, 0.5f, 0.5f, 1}},
      {"grey without alpha", {Color::Space::grey, {0.5}}, std::nullopt},
      {"three components", {Color::Space::rgb, {1, 0, 0}}, std::nullopt},
      {"no components", {Color::Space::rgb, {}}, std::nullopt},
      {"another space", {Color::Space::other, {1, 0, 0, 1}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(colorComponents(c.color), c.expected) << c.name;
}

// Covers both ways through makeChannel: first without an image, where the contents set the factor,
// then with one, where they must not.
TEST(MakeChannel, LinearFactorWithoutImageStatisticsWithOne) {
  TextureCache cache;
  struct Case {
    const char* name;
    Contents contents;
    ColorRGBA factor;
  };
  // The expected factors follow the sRGB curve. Grey 0.5 lies on its power part: ((0.5 + 0.055) /
  // 1.055) to the power 2.4 is about 0.214. Values up to 0.04045 are divided by 12.92. Outside the
  // range, -1 gives 0, 2 gives 1 and not-a-number gives 0, while alpha passes through unchanged in
  // every case.
  const Case cases[] = {
      {"grey 0.5", Color{Color::Space::grey, {0.5, 1}}, {0.21404114f, 0.21404114f, 0.21404114f, 1}},
      {"low values are divided",
       rgba(0.04045, 0, 0.02, 0.5),
       {0.04045f / 12.92f, 0, 0.02f / 12.92f, 0.5f}},
      {"out of range", rgba(-1, 2, std::nan(""), 0.25), {0, 1, 0, 0.25f}},
      {"no colour", Number{3}, {1, 1, 1, 1}},
      {"nothing", Contents{}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    PlatformScene::MaterialProperty property;
    property.contents = c.contents;
    // The transform and the mapping channel differ from their defaults, so the checks below fail
    // if makeChannel forgets to copy them, also for contents without a colour.
    property.contentsTransform = shifted(0.25f);
    property.mappingChannel = 2;
    const SpecularGlossinessMaterial::Channel channel = makeChannel(property, std::nullopt, cache);
    expectNear(channel.factor, c.factor, c.name);
    EXPECT_FALSE(channel.texture) << c.name;
    EXPECT_EQ(channel.averageColor, (ColorRGBA{1, 1, 1, 1})) << c.name;
    EXPECT_EQ(channel.transform, shifted(0.25f)) << c.name;
    EXPECT_EQ(channel.texCoord, 2) << c.name;
  }

  PlatformScene::MaterialProperty property;
  property.contents = rgba(0, 0, 0, 1);  // not used when there is an image
  // One opaque red pixel and one blue pixel with alpha 127. The average takes the stored values
  // without weighting by alpha: red is (255 + 0) / 510 = 0.5, where weighting would give about
  // 0.67. Alpha is (255 + 127) / 510, about 0.749, and the maximum alpha is 255 / 255 = 1.
  const SpecularGlossinessMaterial::Channel channel =
      makeChannel(property, TextureImage{2, 1, {255, 0, 0, 255, 0, 0, 255, 127}}, cache);
  ASSERT_TRUE(channel.texture);
  EXPECT_EQ(channel.texture->width, 2);
  EXPECT_EQ(channel.texture->maximumAlpha, 1);
  // Black contents would have given a factor of 0 here, so white shows that the image took
  // precedence.
  EXPECT_EQ(channel.factor, (ColorRGBA{1, 1, 1, 1}));
  expectNear(channel.averageColor, {0.5f, 0, 0.5f, 382 / 510.0f}, "image");
}

// GoogleTest builds the fixture anew for each test, so every test starts with an empty cache and a
// full decoding budget.
class MaterialVisuals : public ::testing::Test {
 protected:
  TestingSupport::ScratchFolder folder{"usd-materials"};
  TestingSupport::RecordedFiles recorded;
  // The scope holds a pointer to recorded, so it must be declared after it: members are destroyed
  // in reverse order, and the scope has to end first.
  ModelSourceDependencies::RecorderScope scope{&recorded};
  TextureCache cache;

  // 2 / 255 is about 0.008, below the visibility limit of 0.02, so this image counts as dark
  // although it decodes.
  const std::shared_ptr<const PlatformScene::Image> darkImage =
      imageObject(pngOf(1, 1, {2, 2, 2, 255}));
  const std::shared_ptr<const PlatformScene::Image> redImage =
      imageObject(pngOf(1, 1, {255, 0, 0, 255}));
  const std::shared_ptr<const PlatformScene::Image> greyImage =
      imageObject(pngOf(1, 1, {128, 128, 128, 255}));
};

TEST_F(MaterialVisuals, DiffuseColourOrImage) {
  Material material;
  material.diffuse.contents = rgba(0.2, 0.4, 0.6, 1);
  material.diffuse.contentsTransform = shifted(0.5f);
  MaterialVisual visual = materialVisual(material, cache);
  EXPECT_FALSE(visual.specularGlossiness);
  EXPECT_EQ(visual.color, (ColorRGBA{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_FALSE(visual.texture);
  // The diffuse transform is reported even when there is no image for it to apply to.
  EXPECT_EQ(visual.textureTransform, shifted(0.5f));

  material.diffuse.contents = redImage;
  visual = materialVisual(material, cache);
  // The colour of an image material is the image's average, which for a single pixel is that
  // pixel.
  EXPECT_EQ(visual.color, (ColorRGBA{1, 0, 0, 1}));
  ASSERT_TRUE(visual.texture);
  EXPECT_EQ(visual.texture->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(visual.textureTransform, shifted(0.5f));
}

TEST_F(MaterialVisuals, ANumberAsDiffuseLeavesTheMultiplyColour) {
  Material material;
  // A number is not read as a grey level: 0.7 gives no colour, and the search moves on to
  // multiply.
  material.diffuse.contents = Number{0.7};
  material.multiply.contents = rgba(0.3, 0.3, 0.9, 1);
  MaterialVisual visual = materialVisual(material, cache);
  EXPECT_EQ(visual.color, (ColorRGBA{0.3f, 0.3f, 0.9f, 1}));
  EXPECT_FALSE(visual.texture);

  material.multiply.contents = {};
  visual = materialVisual(material, cache);
  // With no colour anywhere the result stays empty and does not become black, so a caller can tell
  // the two apart.
  EXPECT_FALSE(visual.color);
  EXPECT_FALSE(visual.texture);
}

TEST_F(MaterialVisuals, AVisibleEmissionStandsInForADarkDiffuse) {
  struct Case {
    const char* name;
    Contents diffuse;
    Contents emission;
    std::optional<ColorRGBA> color;
    bool diffuseTexture;
    bool emissionTexture;
  };
  const ColorRGBA dark{0.01f, 0.01f, 0.01f, 1};
  const ColorRGBA orange{1, 0.5f, 0, 1};
  // The two emissions near the limit show where it lies: 0.019 leaves the dark diffuse in place,
  // while 0.02 replaces it, since only values below the limit are dark. An emission colour leaves
  // a dark diffuse image in place, but an emission image replaces it, which is why no case expects
  // both images.
  const Case cases[] = {
      {"dark colour, orange emission", rgba(0.01, 0.01, 0.01, 1), rgba(1, 0.5, 0, 1), orange, false,
       false},
      {"dark colour, no emission", rgba(0.01, 0.01, 0.01, 1), Contents{}, dark, false, false},
      {"dark colour, dark emission", rgba(0.01, 0.01, 0.01, 1), rgba(0.019, 0.01, 0, 1), dark,
       false, false},
      {"emission at the threshold", rgba(0.01, 0.01, 0.01, 1), rgba(0, 0.02, 0, 1),
       ColorRGBA{0, 0.02f, 0, 1}, false, false},
      {"dark image keeps its image", darkImage, rgba(1, 0.5, 0, 1), orange, true, false},
      {"no colour, emission image", Number{1}, redImage, ColorRGBA{1, 0, 0, 1}, false, true},
      {"dark image, emission image", darkImage, redImage, ColorRGBA{1, 0, 0, 1}, false, true},
      {"nothing at all", Contents{}, Contents{}, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    Material material;
    material.diffuse.contents = c.diffuse;
    // The two properties get different transforms, so the last check of the loop can tell which
    // one the result took.
    material.diffuse.contentsTransform = shifted(0.1f);
    material.emission.contents = c.emission;
    material.emission.contentsTransform = shifted(0.9f);
    const MaterialVisual visual = materialVisual(material, cache);
    EXPECT_FALSE(visual.specularGlossiness) << c.name;
    if (c.color) {
      expectNear(visual.color, *c.color, c.name);
    } else {
      EXPECT_FALSE(visual.color) << c.name;
    }
    EXPECT_EQ(visual.texture.has_value(), c.diffuseTexture || c.emissionTexture) << c.name;
    if (visual.texture) {
      const auto& source = c.emissionTexture ? redImage : darkImage;
      // The cache is asked with the same mode flag, false, that materialVisual uses for a
      // base-colour image. The entry exists by now because the call above prepared it.
      EXPECT_EQ(visual.texture, cache.find(*textureSourceKey(source, false))->texture) << c.name;
    }
    EXPECT_EQ(visual.textureTransform, c.emissionTexture ? shifted(0.9f) : shifted(0.1f)) << c.name;
  }
}

TEST_F(MaterialVisuals, SpecularImagesOfNonMetallicMaterialsMakeSpecularGlossiness) {
  struct Case {
    const char* name;
    LightingModel model;
    Contents metalness;
    bool specularGlossiness;
  };
  // For Blinn and Phong the lighting model settles the matter before metalness is read, so
  // metalness 1 changes nothing. For the other models only a number that is 0 will do: 0.5 already
  // counts as metallic, and an image, a colour or nothing leaves the question open, which also
  // rules it out. The black colour shows that its zeros are not read as the number 0.
  const Case cases[] = {
      {"Blinn", LightingModel::blinn, Contents{}, true},
      {"Phong, even with metalness 1", LightingModel::phong, Number{1}, true},
      {"physically based, metalness 0", LightingModel::physicallyBased, Number{0}, true},
      {"metalness 0.5", LightingModel::physicallyBased, Number{0.5}, false},
      {"image as metalness", LightingModel::physicallyBased, Contents{redImage}, false},
      {"colour as metalness", LightingModel::physicallyBased, rgba(0, 0, 0, 1), false},
      {"no metalness", LightingModel::physicallyBased, Contents{}, false},
      {"Lambert, metalness 0", LightingModel::lambert, Number{0}, true},
  };
  for (const Case& c : cases) {
    Material material;
    material.lightingModel = c.model;
    material.diffuse.contents = redImage;
    material.diffuse.contentsTransform = shifted(0.3f);
    material.diffuse.mappingChannel = 1;
    // The specular image is there in every case, so the lighting model and metalness alone decide
    // the outcome.
    material.specular.contents = greyImage;
    material.metalness.contents = c.metalness;
    const MaterialVisual visual = materialVisual(material, cache);
    ASSERT_EQ(visual.specularGlossiness.has_value(), c.specularGlossiness) << c.name;
    // A refused material is still a full one: it falls back to the diffuse image and its average
    // colour, and the specular image is dropped.
    if (!c.specularGlossiness) {
      EXPECT_EQ(visual.color, (ColorRGBA{1, 0, 0, 1})) << c.name;
      EXPECT_TRUE(visual.texture) << c.name;
      continue;
    }
    const SpecularGlossinessMaterial::Material& sg = *visual.specularGlossiness;
    EXPECT_FALSE(visual.texture) << c.name;
    // The transforms live in the channels in this form, so the outer one must stay at identity
    // although the diffuse property has a shift of 0.3.
    EXPECT_EQ(visual.textureTransform, identityMatrix4f) << c.name;
    ASSERT_TRUE(sg.diffuse.texture) << c.name;
    ASSERT_TRUE(sg.specular.texture) << c.name;
    EXPECT_EQ(sg.diffuse.transform, shifted(0.3f)) << c.name;
    EXPECT_EQ(sg.diffuse.texCoord, 1) << c.name;
    EXPECT_FLOAT_EQ(sg.specular.averageColor[0], 128 / 255.0f) << c.name;
    // The specular average is stored as it is in the image, 128 / 255 or about 0.502, but the base
    // colour is worked out from linear values, here about 0.216. The red diffuse needs no
    // conversion because 0 and 1 are the same in both forms.
    const float specular = srgbToLinear(128 / 255.0f);
    const ColorRGBA expected =
        SpecularGlossinessMaterial::baseColor({1, 0, 0, 1}, {specular, specular, specular, 1});
    expectNear(visual.color, expected, c.name);
  }
}

// Blinn is never metallic, so the missing specular image is the only thing that keeps this
// material out of the specular-glossiness form.
TEST_F(MaterialVisuals, ASpecularColourAloneIsNoSpecularGlossiness) {
  Material material;
  material.lightingModel = LightingModel::blinn;
  material.diffuse.contents = rgba(0.5, 0.5, 0.5, 1);
  material.specular.contents = rgba(1, 1, 1, 1);
  const MaterialVisual visual = materialVisual(material, cache);
  EXPECT_FALSE(visual.specularGlossiness);
  EXPECT_EQ(visual.color, (ColorRGBA{0.5f, 0.5f, 0.5f, 1}));
}

// Only the specular property needs an image. The diffuse channel then falls back to its colour,
// which makeChannel turns into a factor.
TEST_F(MaterialVisuals, ASpecularGlossinessChannelWithoutImageTakesTheLinearColour) {
  Material material;
  material.lightingModel = LightingModel::blinn;
  material.diffuse.contents = Color{Color::Space::grey, {0.5, 1}};
  material.specular.contents = greyImage;
  const MaterialVisual visual = materialVisual(material, cache);
  ASSERT_TRUE(visual.specularGlossiness);
  const auto& diffuse = visual.specularGlossiness->diffuse;
  EXPECT_FALSE(diffuse.texture);
  // The expected value is rounded: the exact one is about 0.21404, so the default tolerance of
  // 1e-6 would fail.
  expectNear(diffuse.factor, {0.214f, 0.214f, 0.214f, 1}, "factor", 5e-4f);
}

TEST_F(MaterialVisuals, DecodesAnImageOncePerModeInALoad) {
  // The decoder's remaining image budget serves as a counter: each decoded image lowers it by one,
  // and a cache hit leaves it alone.
  const std::int64_t images = cache.decoder().remainingImages();
  const auto redDiffuse = [&] {
    Material material;
    material.diffuse.contents = redImage;
    return material;
  };
  const Material first = redDiffuse();
  Material second = redDiffuse();
  // The red diffuse is visible, so this white emission is never looked at and must not change the
  // count.
  second.emission.contents = rgba(1, 1, 1, 1);
  EXPECT_TRUE(materialVisual(first, cache).texture);
  EXPECT_TRUE(materialVisual(second, cache).texture);
  // One decode serves both materials, since they hold the same image object and ask for it in the
  // same mode.
  EXPECT_EQ(cache.decoder().remainingImages(), images - 1);

  Material glossy;
  glossy.lightingModel = LightingModel::blinn;
  glossy.diffuse.contents = redImage;
  glossy.specular.contents = greyImage;
  EXPECT_TRUE(materialVisual(glossy, cache).specularGlossiness);
  // The diffuse image once more in the straight mode; the specular image in both modes.
  EXPECT_EQ(cache.decoder().remainingImages(), images - 4);
  // Both modes of both images are in the cache by now, so a repeated call decodes nothing.
  EXPECT_TRUE(materialVisual(glossy, cache).specularGlossiness);
  EXPECT_EQ(cache.decoder().remainingImages(), images - 4);
}

// Each diffuse here fails in its own way, and each must lead to the multiply colour without an
// exception.
TEST_F(MaterialVisuals, UnreadableTexturesFallBack) {
  const std::string png = pngOf(2, 2, std::vector<std::uint8_t>(16, 90));
  // A PNG ends with a 12-byte IEND chunk, so cutting 20 bytes also damages the chunk before it.
  const auto truncated = folder.write("truncated.png", png.substr(0, png.size() - 20));
  const auto text = folder.write("text.png", "plain text");
  // The 32 leading bytes keep the package from being an image when it is read from its start,
  // although a complete PNG follows them.
  std::string package(32, 'z');
  package += png;
  const auto packageFile = folder.write("model.usdz", package);
  // In order: a damaged image, a text file with an image name, a folder in place of a file, a
  // range past the end of the package, and a PNG signature with nothing after it. The range case
  // also goes through the whole-file attempt in contentsColor, which fails because of the leading
  // bytes.
  const Contents diffuses[] = {
      PlatformScene::fileURL(truncated),
      PlatformScene::PathText{text.string()},
      PlatformScene::PathText{folder.path().string()},
      PlatformScene::URL{PlatformScene::fileURL(packageFile).absoluteString +
                         "?offset=4096&size=64"},
      imageObject("\x89PNG\r\n\x1a\n"),
  };
  for (const Contents& diffuse : diffuses) {
    Material material;
    material.diffuse.contents = diffuse;
    material.multiply.contents = rgba(0.25, 0.5, 0.75, 1);
    const MaterialVisual visual = materialVisual(material, cache);
    EXPECT_EQ(visual.color, (ColorRGBA{0.25f, 0.5f, 0.75f, 1})) << diffuse.index();
    EXPECT_FALSE(visual.texture) << diffuse.index();
  }
  // Files that gave no image still count as dependencies of the model, so the recorder must not be
  // empty.
  EXPECT_FALSE(recorded.files.empty());
}

TEST_F(MaterialVisuals, AWholeFileIsTheLastTryForARangeThatDoesNotDecode) {
  // A plain image file named with a range that lies past its end: the range gives no image, the
  // whole file gives the colour.
  const auto file = folder.write("red.png", pngOf(1, 1, {255, 0, 0, 255}));
  Material material;
  material.diffuse.contents =
      PlatformScene::URL{PlatformScene::fileURL(file).absoluteString + "?offset=999&size=10"};
  const MaterialVisual visual = materialVisual(material, cache);
  EXPECT_EQ(visual.color, (ColorRGBA{1, 0, 0, 1}));
  // The whole-file attempt yields only a colour. The image is not handed on as a texture, because
  // materialVisual takes that from the prepared range alone.
  EXPECT_FALSE(visual.texture);

  // A second material naming the same range takes the colour without reading the file again.
  const std::int64_t images = cache.decoder().remainingImages();
  // Both counts are taken after the first call, so the checks below measure the second lookup
  // alone.
  const std::size_t reads = recorded.files.size();
  Material another;
  another.diffuse.contents = material.diffuse.contents;
  EXPECT_EQ(materialVisual(another, cache).color, (ColorRGBA{1, 0, 0, 1}));
  // The contents name a range that failed before, and neither that range nor the whole file may
  // cost another decode.
  EXPECT_EQ(cache.decoder().remainingImages(), images);
  EXPECT_EQ(recorded.files.size(), reads);
}

}  // namespace
}  // namespace Tessaria
