/*
 * Composes small text stages held in memory and checks the materials that MaterialLibrary and
 * materialBinding() read from them. Each case writes its prims as USDA text, mostly through
 * surface() and textured(), hands them to Shaded with the texture files that exist, and asks the
 * library for a material by prim path. Results are compared as whole contents, so a wrong kind
 * (colour, number, URL or nothing) fails as well as a wrong value. Mapping channels depend on the
 * materials made so far, so those cases make their materials before reading the names and
 * channels.
 */
#include "importers/usd/usd_shading.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "importers/usd/usd_stage_test_support.hpp"
#include "importers/usd/usda_reader.hpp"

namespace Tessaria {
namespace {

using namespace USD;

using namespace TestingSupport;
using PlatformScene::Color;
using PlatformScene::Contents;
using PlatformScene::LightingModel;
using PlatformScene::Material;
using PlatformScene::Number;
using PlatformScene::URL;
using PlatformScene::WrapMode;

// A stage of one text layer, with the texture files that exist.
struct Shaded {
  // The layer and the texture set have to be in `files` before composeStage() runs, as composing
  // reads the root layer through it. The header line is added here, so `text` starts directly with
  // prims.
  explicit Shaded(const std::string& text, std::set<std::string> textures = {}) {
    files.layers["root.usda"] = readUSDA("#usda 1.0\n" + text);
    files.textures = std::move(textures);
    stage = composeStage(files);
  }
  // MaterialLibrary keeps references to both members, so a Shaded has to outlive the library built
  // on it.
  MemoryStageFiles files;
  Stage stage;
};

// Alpha is fixed at 1, so a colour read with another alpha compares unequal.
Contents rgb(double r, double g, double b) { return Color{Color::Space::rgb, {r, g, b, 1}}; }

// A material named "M" whose preview surface has these inputs.
std::string surface(const std::string& inputs, const std::string& more = "") {
  // `inputs` lands inside shader S, while `more` lands after it, directly in the material: shaders
  // given there are siblings at paths such as /M/T, and attributes given there are the material's
  // own interface inputs.
  return "def Material \"M\" {\n"
         "  token outputs:surface.connect = </M/S.outputs:surface>\n"
         "  def Shader \"S\" {\n"
         "    uniform token info:id = \"UsdPreviewSurface\"\n" +
         inputs + "\n    token outputs:surface\n  }\n" + more + "}\n";
}

// Plain values without textures. Roughness is expected twice, as number contents and as the
// property's intensity; opacity only as the transparency's intensity.
TEST(USDShading, PreviewSurfaceValuesFillTheProperties) {
  Shaded shaded(surface(R"(
    color3f inputs:diffuseColor = (0.2, 0.4, 0.6)
    color3f inputs:emissiveColor = (1, 0.5, 0)
    float inputs:roughness = 0.25
    float inputs:opacity = 0.75
    float inputs:metallic = 0.5)"));
  MaterialLibrary library(shaded.stage, shaded.files);
  const auto material = library.material("/M");
  ASSERT_TRUE(material);
  EXPECT_EQ(material->name, "M");
  EXPECT_EQ(material->lightingModel, LightingModel::physicallyBased);
  EXPECT_EQ(material->diffuse.contents, rgb(0.2, 0.4, 0.6));
  EXPECT_EQ(material->emission.contents, rgb(1, 0.5, 0));
  EXPECT_EQ(material->metalness.contents, Contents(Number{0.5}));
  EXPECT_EQ(material->roughness.contents, Contents(Number{0.25}));
  EXPECT_EQ(material->roughness.intensity, 0.25);
  EXPECT_EQ(material->transparency.intensity, 0.75);
  // Opacity 0.75 shows up as intensity alone. The contents stay empty, as does specular, which the
  // metallic workflow does not fill.
  EXPECT_EQ(material->transparency.contents, Contents());
  EXPECT_EQ(material->specular.contents, Contents());
  // One object per material prim.
  EXPECT_EQ(library.material("/M"), material);
}

// The switch to the specular workflow wins over an authored metallic: the input is 1 here and
// metalness still ends up without contents.
TEST(USDShading, TheSpecularWorkflowIsBlinnWithASpecularColour) {
  Shaded shaded(surface(R"(
    int inputs:useSpecularWorkflow = 1
    color3f inputs:specularColor = (0.9, 0.8, 0.7)
    float inputs:metallic = 1)"));
  MaterialLibrary library(shaded.stage, shaded.files);
  const auto material = library.material("/M");
  EXPECT_EQ(material->lightingModel, LightingModel::blinn);
  EXPECT_EQ(material->specular.contents, rgb(0.9, 0.8, 0.7));
  EXPECT_EQ(material->metalness.contents, Contents());
  // USD's fallback diffuse colour.
  EXPECT_EQ(material->diffuse.contents, rgb(0.18, 0.18, 0.18));
}

// Tells an empty material from none. /Bare has no surface output and /Other connects one to a
// shader with another id; both give an object with empty properties.
TEST(USDShading, MaterialsWithoutAPreviewSurfaceHaveNoContents) {
  Shaded shaded(R"(
def Material "Bare" {}
def Material "Other" {
  token outputs:surface.connect = </Other/S.outputs:surface>
  def Shader "S" { uniform token info:id = "ND_standard_surface_surfaceshader"
                   token outputs:surface }
}
def Xform "NotAMaterial" {}
)");
  MaterialLibrary library(shaded.stage, shaded.files);
  for (const char* path : {"/Bare", "/Other"}) {
    const auto material = library.material(path);
    ASSERT_TRUE(material) << path;
    EXPECT_EQ(material->diffuse.contents, Contents()) << path;
    EXPECT_EQ(material->emission.contents, Contents()) << path;
  }
  // Null covers both a prim of another type and a path where no prim exists.
  EXPECT_FALSE(library.material("/NotAMaterial"));
  EXPECT_FALSE(library.material("/Missing"));
}

// A texture shader "T" reading `file`, connected to the surface input `input`.
std::string textured(const std::string& input, const std::string& file,
                     const std::string& textureInputs = "", const std::string& more = "") {
  // The texture shader is passed as `more`, so it sits at /M/T, the path the surface input
  // connects to. `textureInputs` goes inside T and the trailing `more` beside it.
  return surface("    color3f " + input + ".connect = </M/T.outputs:rgb>",
                 "  def Shader \"T\" {\n    uniform token info:id = \"UsdUVTexture\"\n"
                 "    asset inputs:file = @" +
                     file + "@\n" + textureInputs + "\n    float3 outputs:rgb\n  }\n" + more);
}

// The "./" of the authored path is gone from the URL, and USD's "black" wrap is expected as
// clampToBorder.
TEST(USDShading, TexturesAreNamedByURLWithTheirWrapModes) {
  Shaded shaded(textured("inputs:diffuseColor", "./tex/wood.png", R"(
    token inputs:wrapS = "mirror"
    token inputs:wrapT = "black")"),
                {"tex/wood.png"});
  MaterialLibrary library(shaded.stage, shaded.files);
  const auto material = library.material("/M");
  EXPECT_EQ(material->diffuse.contents, Contents(URL{"file:///memory/tex/wood.png"}));
  EXPECT_EQ(material->diffuse.wrapS, WrapMode::mirror);
  EXPECT_EQ(material->diffuse.wrapT, WrapMode::clampToBorder);

  // Three ways to end up without an image: a name that is not in the texture set (missing2.png
  // alone is there), a path climbing out with "..", and an absolute path.
  for (const char* file : {"missing.png", "../outside.png", "/abs/wood.png"}) {
    Shaded other(textured("inputs:diffuseColor", file), {"missing2.png"});
    MaterialLibrary otherLibrary(other.stage, other.files);
    EXPECT_EQ(otherLibrary.material("/M")->diffuse.contents, Contents()) << file;
  }
}

// A texel t becomes t * scale + bias, so with a scale of 0 in r, g and b each texel gives (0.5,
// 0.25, 0.125), whatever the image holds. The alpha scale of 1 does not prevent this.
TEST(USDShading, TextureScaleToNothingGivesItsBiasAsAColour) {
  Shaded constant(textured("inputs:diffuseColor", "wood.png", R"(
    float4 inputs:scale = (0, 0, 0, 1)
    float4 inputs:bias = (0.5, 0.25, 0.125, 0))"),
                  {"wood.png"});
  MaterialLibrary library(constant.stage, constant.files);
  EXPECT_EQ(library.material("/M")->diffuse.contents, rgb(0.5, 0.25, 0.125));
  // Other scales of an image are left out.
  Shaded scaled(textured("inputs:diffuseColor", "wood.png", R"(
    float4 inputs:scale = (2, 2, 2, 1))"),
                {"wood.png"});
  // With a scale of 2 the image is still used, by its URL and without the factor, rather than
  // dropped.
  MaterialLibrary scaledLibrary(scaled.stage, scaled.files);
  EXPECT_EQ(scaledLibrary.material("/M")->diffuse.contents,
            Contents(URL{"file:///memory/wood.png"}));
}

// Maps (u, v) through a contents transform as the import does: (u, v, 0, 1).
std::array<double, 2> mapped(const PlatformScene::Matrix4f& m, double u, double v) {
  // The matrix's translation sits in elements 12 and 13. The third input is 0, so elements 8 and 9
  // drop out, and the fourth is 1, so the translation counts in full.
  return {m[0] * u + m[4] * v + m[12], m[1] * u + m[5] * v + m[13]};
}

// Follows a chain of connections: texture T takes st from Transform, which takes its input from
// Reader, whose name comes from the material.
TEST(USDShading, PrimvarReadersAndTransformsSetTheMappingChannelAndTransform) {
  // The reader's name comes through the material's interface input; the transform scales by 2,
  // turns by 90 degrees and moves by (0.5, 0) in USD's coordinates (v upwards).
  const std::string graph = R"(
  def Shader "Transform" {
    uniform token info:id = "UsdTransform2d"
    float2 inputs:in.connect = </M/Reader.outputs:result>
    float2 inputs:scale = (2, 2)
    float inputs:rotation = 90
    float2 inputs:translation = (0.5, 0)
    float2 outputs:result
  }
  def Shader "Reader" {
    uniform token info:id = "UsdPrimvarReader_float2"
    string inputs:varname.connect = </M.inputs:frame:stPrimvarName>
    float2 outputs:result
  }
  string inputs:frame:stPrimvarName = "uv"
)";
  Shaded shaded(textured("inputs:diffuseColor", "wood.png",
                         "    float2 inputs:st.connect = </M/Transform.outputs:result>", graph),
                {"wood.png"});
  MaterialLibrary library(shaded.stage, shaded.files);
  const auto material = library.material("/M");
  // "uv" is the one set read, so it is the whole list, without "st", and its position 0 is the
  // channel.
  EXPECT_EQ(library.texcoordNames(), std::vector<std::string>{"uv"});
  EXPECT_EQ(material->diffuse.mappingChannel, 0);
  // (u, v) in the scene's coordinates is (u, 1 − v) in USD's: the point (0.25, 0.75) is USD's
  // (0.25, 0.25), scaled to (0.5, 0.5), turned to (−0.5, 0.5), moved to (0, 0.5), which is the
  // scene's (0, 0.5).
  const auto [u, v] = mapped(material->diffuse.contentsTransform, 0.25, 0.75);
  // The matrix holds floats and a quarter turn's cosine does not come out as an exact zero, hence
  // a tolerance instead of equality.
  EXPECT_NEAR(u, 0, 1e-6);
  EXPECT_NEAR(v, 0.5, 1e-6);
}

// The emissive input is written before the diffuse one and reads its own set, so a list in plain
// order of authoring would start with "emissionSet".
TEST(USDShading, DiffuseTextureSetsComeFirstInTheNames) {
  Shaded shaded(R"(
def Material "A" {
  token outputs:surface.connect = </A/S.outputs:surface>
  def Shader "S" { uniform token info:id = "UsdPreviewSurface"
    color3f inputs:emissiveColor.connect = </A/E.outputs:rgb>
    color3f inputs:diffuseColor.connect = </A/D.outputs:rgb>
    token outputs:surface }
  def Shader "E" { uniform token info:id = "UsdUVTexture"
    asset inputs:file = @e.png@
    float2 inputs:st.connect = </A/R.outputs:result>
    float3 outputs:rgb }
  def Shader "R" { uniform token info:id = "UsdPrimvarReader_float2"
    token inputs:varname = "emissionSet"
    float2 outputs:result }
  def Shader "D" { uniform token info:id = "UsdUVTexture"
    asset inputs:file = @d.png@
    float3 outputs:rgb }
}
def Material "B" {
  token outputs:surface.connect = </B/S.outputs:surface>
  def Shader "S" { uniform token info:id = "UsdPreviewSurface"
    float inputs:metallic.connect = </B/M.outputs:r>
    color3f inputs:diffuseColor = (0, 1, 0)
    token outputs:surface }
  def Shader "M" { uniform token info:id = "UsdUVTexture"
    asset inputs:file = @m.png@
    float outputs:r }
}
)",
                {"e.png", "d.png", "m.png"});
  // Both materials are made before the names are asked for: a diffuse set met in a later material
  // still goes ahead of an earlier emission set, which can shift positions.
  MaterialLibrary library(shaded.stage, shaded.files);
  const auto a = library.material("/A");
  const auto b = library.material("/B");
  // A texture without a reader reads "st".
  EXPECT_EQ(library.texcoordNames(), (std::vector<std::string>{"st", "emissionSet"}));
  EXPECT_EQ(a->diffuse.mappingChannel, 0);
  EXPECT_EQ(a->emission.mappingChannel, 1);
  EXPECT_EQ(b->metalness.contents, Contents(URL{"file:///memory/m.png"}));
  // The metalness texture has no reader either, so it shares "st" at position 0 with the diffuse
  // texture of /A instead of adding a name.
  EXPECT_EQ(b->metalness.mappingChannel, 0);

  Shaded plain(surface("    color3f inputs:diffuseColor = (1, 1, 1)"));
  MaterialLibrary plainLibrary(plain.stage, plain.files);
  // Called for its effect on the library. No texture reads a set here, yet the list still holds
  // "st" and is not empty.
  plainLibrary.material("/M");
  EXPECT_EQ(plainLibrary.texcoordNames(), std::vector<std::string>{"st"});
}

// The connection ends at an input of the material itself, not at a shader output, so the value
// authored there counts as the shader's own.
TEST(USDShading, InterfaceInputsGiveTheirValues) {
  Shaded shaded(surface("    color3f inputs:diffuseColor.connect = </M.inputs:tint>",
                        "  color3f inputs:tint = (0, 1, 0)\n"));
  MaterialLibrary library(shaded.stage, shaded.files);
  EXPECT_EQ(library.material("/M")->diffuse.contents, rgb(0, 1, 0));
}

// The relationships in /All are written weakest first, so picking the first one authored would
// give /Full and fail.
TEST(USDShading, ThePlainBindingIsPreferred) {
  Shaded shaded(R"(
def Xform "All" {
  rel material:binding:full = </Full>
  rel material:binding:preview = </Preview>
  rel material:binding = </Plain>
}
def Xform "Purposes" {
  rel material:binding:full = </Full>
  rel material:binding:preview = </Preview>
}
def Xform "FullOnly" { rel material:binding:full = </Full> }
def Xform "None" {}
)");
  // The lookup is dereferenced unchecked, so these prims must be composed. The views returned are
  // compared while `shaded` still owns the stage.
  EXPECT_EQ(materialBinding(*shaded.stage.prim("/All")), "/Plain");
  EXPECT_EQ(materialBinding(*shaded.stage.prim("/Purposes")), "/Preview");
  EXPECT_EQ(materialBinding(*shaded.stage.prim("/FullOnly")), "/Full");
  EXPECT_EQ(materialBinding(*shaded.stage.prim("/None")), std::nullopt);
}

}  // namespace
}  // namespace Tessaria
