/*
 * Tests reading USD from fixtures on disk, from layers written inline and from scratch folders.
 * Scenes are flattened into text, a name tree or a map of world positions, so that one comparison
 * covers a whole scene. One test ties the crate and package fixtures to the text one, and the
 * comparison of the forms rests on that. The later tests cover units, bindings, recorded reads,
 * cancellation, malformed input and budgets.
 */
#include "importers/usd/usd_scene_reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/import_types.hpp"
#include "core/model_source_dependencies.hpp"
#include "export/zip_writer.hpp"
#include "importers/usd/usd_stage_test_support.hpp"
#include "importers/usd/usda_reader.hpp"
#include "importers/usd/usdz_package.hpp"
#include "platform/cancellation.hpp"
#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"
#include "support/usdc_writer.hpp"

namespace Tessaria {
namespace {

using namespace USD;

using namespace TestingSupport;
using TestingSupport::readWholeFile;
using TestingSupport::ScratchFolder;

const auto fixture = usdFixture;

// The crate form of the text fixture, as the test writer makes it.
std::string modelCrate() {
  const std::vector<std::uint8_t> bytes =
      TestingSupport::crateBytes(readUSDA(readWholeFile(fixture("model.usda"))));
  return std::string(bytes.begin(), bytes.end());
}

// The package form as the project's ZIP writer makes it: the crate layer first, then the
// texture, both stored but not aligned as packages should be (which the reader accepts).
std::string unalignedPackage() {
  return ModelExportService::zipArchive(
      {{"model.usdc", modelCrate()},
       {"textures/wood.png", readWholeFile(fixture("textures/wood.png"))}},
      ModelExportService::dosDateTime(2026, 1, 1, 12, 0, 0));
}

TEST(USDSceneReader, TheFixturesAreWhatTheWritersMake) {
  // Rewriting comes before the comparison, so a run with the variable set compares the new file
  // with itself. If the crate changed, the package still holds the old one, and its check below
  // fails until the package is made again as well.
  if (std::getenv("TESSARIA_UPDATE_FIXTURES") != nullptr) {
    std::ofstream(fixture("model.usdc"), std::ios::binary | std::ios::trunc) << modelCrate();
  }
  EXPECT_EQ(readWholeFile(fixture("model.usdc")), modelCrate())
      << "model.usdc differs from what the crate writer makes (TESSARIA_UPDATE_FIXTURES=1 "
         "rewrites it; then run tests/fixtures/usd/make_usdz.py)";
  // The package (made by make_usdz.py) holds the crate file and the texture, stored, their data
  // on multiples of 64 bytes.
  const USDZPackage package = USDZPackage::open(fixture("model.usdz"));
  EXPECT_EQ(package.rootLayer(), "model.usdc");
  const std::string packageBytes = readWholeFile(fixture("model.usdz"));
  const struct {
    const char* name;
    std::string bytes;
  } entries[] = {{"model.usdc", readWholeFile(fixture("model.usdc"))},
                 {"textures/wood.png", readWholeFile(fixture("textures/wood.png"))}};
  for (const auto& [name, bytes] : entries) {
    const BoundedImportZIP::Entry* entry = package.entry(name);
    ASSERT_NE(entry, nullptr) << name;
    // The range covers the entry's data without its ZIP header, so a stored entry's bytes can be
    // compared with the file directly.
    const std::optional<USDZPackage::ByteRange> range = package.storedRange(*entry);
    ASSERT_TRUE(range) << name;
    EXPECT_EQ(range->offset % 64, 0) << name;
    EXPECT_EQ(packageBytes.substr(static_cast<std::size_t>(range->offset),
                                  static_cast<std::size_t>(range->size)),
              bytes)
        << name << " (run tests/fixtures/usd/make_usdz.py)";
  }
}

// The bytes a URL's "offset" and "size" name in the file it names.
std::string rangeOf(const std::string& url) {
  const std::size_t query = url.find('?');
  const std::string path = url.substr(7, query - 7);
  const std::size_t offset = std::stoul(url.substr(url.find("offset=") + 7));
  const std::size_t size = std::stoul(url.substr(url.find("size=") + 5));
  return readWholeFile(path).substr(offset, size);
}

TEST(USDSceneReader, TextCrateAndPackageFixturesReadIntoTheSameScene) {
  const PlatformScene::Scene text = readUSDScene(fixture("model.usda"));
  // Each face corner has its own vertex: the three elements use 4 + 4 + 3 = 11 vertices, numbered
  // 0 to 10 without reuse. The point (1, 1, 0) therefore appears three times in the first source,
  // as vertices 2, 7 and 9.
  const std::string expected =
      "Model at 10 0 0\n"
      "Strip at 10 0 0\n"
      "  source 0 x3: 0 0 0 1 0 0 1 1 0 0 1 0 1 0 0 2 0 0 2 1 0 1 1 0 0 1 0 1 1 0 0 2 0\n"
      "  source 2 x3: 1 0 0 0 1 0 0 1 1 1 1 0 0 1 0 0 0 1 1 0 1 0 1 1 1 1 0 0 1 1 1 1 1\n"
      "  source 3 x2: 0 1 1 1 1 0 0 0 0 1 1 1 1 0 0 0 0 1 1 1 0 0\n"
      "  element 4 x1: 0 1 2 3 material Wood URL\n"
      "  element 4 x1: 4 5 6 7 material Painted rgb(0.8 0.1 0.1 1)\n"
      "  element 0 x1: 8 9 10 material Painted rgb(0.8 0.1 0.1 1)\n"
      "Looks at 10 0 0\n";
  EXPECT_EQ(sceneText(text), expected);
  const PlatformScene::Scene crate = readUSDScene(fixture("model.usdc"));
  EXPECT_EQ(sceneText(crate), expected);
  const PlatformScene::Scene package = readUSDScene(fixture("model.usdz"));
  EXPECT_EQ(sceneText(package), expected);
  const ScratchFolder folder("tessaria-usdz");
  const std::filesystem::path unalignedFile = folder.write("model.usdz", unalignedPackage());
  const PlatformScene::Scene unaligned = readUSDScene(unalignedFile);
  EXPECT_EQ(sceneText(unaligned), expected);

  // The crate form as an outside USD reader writes it back as text (tinyusdz's layer printer:
  // other metadata, prims in another order, no apiSchemas).
  EXPECT_EQ(sceneText(readUSDScene(fixture("model_rewritten.usda"))), expected);

  const std::string png = readWholeFile(fixture("textures/wood.png"));
  const auto geometryOf = [](const PlatformScene::Scene& scene) {
    return scene.rootNode.children.front().children.front().geometry;
  };
  for (const PlatformScene::Scene* scene : {&text, &crate, &package, &unaligned}) {
    const auto geometry = geometryOf(*scene);
    ASSERT_EQ(geometry->materials.size(), 3u);
    // One object for each material prim, however often it is bound.
    EXPECT_EQ(geometry->materials[1], geometry->materials[2]);
    const PlatformScene::Material& wood = *geometry->materials[0];
    EXPECT_EQ(wood.diffuse.wrapS, PlatformScene::WrapMode::repeat);
    EXPECT_EQ(wood.diffuse.wrapT, PlatformScene::WrapMode::clamp);
    EXPECT_EQ(wood.diffuse.mappingChannel, 0);
    EXPECT_NEAR(wood.roughness.intensity, 0.8, 1e-6);
    EXPECT_EQ(geometry->materials[1]->metalness.contents,
              PlatformScene::Contents(PlatformScene::Number{0}));
  }
  const auto textureURL = [&](const PlatformScene::Scene& scene) {
    return std::get<PlatformScene::URL>(geometryOf(scene)->materials[0]->diffuse.contents)
        .absoluteString;
  };
  // Text and crate name the image as a file next to them; the package holds the image inside
  // itself, so its URL is the package's own with the byte range of the stored image.
  EXPECT_EQ(textureURL(text), PlatformScene::fileURL(fixture("textures/wood.png")).absoluteString);
  EXPECT_EQ(textureURL(crate), textureURL(text));
  const std::string packageURL = textureURL(package);
  EXPECT_TRUE(packageURL.starts_with(PlatformScene::fileURL(fixture("model.usdz")).absoluteString +
                                     "?offset="))
      << packageURL;
  EXPECT_EQ(rangeOf(packageURL), png);
  EXPECT_EQ(rangeOf(textureURL(unaligned)), png);
}

// The world transforms' translations of the nodes, by name.
std::map<std::string, std::array<float, 3>> worldPositions(const PlatformScene::Scene& scene) {
  std::map<std::string, std::array<float, 3>> positions;
  scene.enumerateChildNodes(
      [&](const PlatformScene::Node& node, const PlatformScene::Matrix4f& world) {
        // Elements 12 to 14 are the translation of a column-major matrix. The world passed in
        // includes the root node's correction. Nodes sharing a name overwrite each other, so a
        // stage tested with this needs distinct names.
        positions[node.name] = {world[12], world[13], world[14]};
      });
  return positions;
}

PlatformScene::Scene sceneOf(const std::string& text) {
  MemoryStageFiles files;
  files.layers["root.usda"] = readUSDA(text);
  return readUSDScene(files, StageLimits{});
}

TEST(USDSceneReader, TheRootNodeTurnsZUpIntoYUpAndScalesToMetres) {
  const auto zUp = worldPositions(sceneOf(R"(#usda 1.0
(
    upAxis = "Z"
    metersPerUnit = 0.5
)
def Xform "A" {
  double3 xformOp:translate = (1, 2, 4)
  uniform token[] xformOpOrder = ["xformOp:translate"]
}
)"));
  // (1, 2, 4) turns into (1, 4, −2) and is then halved.
  EXPECT_EQ(zUp.at("A"), (std::array<float, 3>{0.5f, 2.0f, -1.0f}));
  // Without metadata: y up and centimetres.
  const auto plain = worldPositions(sceneOf(R"(#usda 1.0
def Xform "A" {
  double3 xformOp:translate = (100, 200, 300)
  uniform token[] xformOpOrder = ["xformOp:translate"]
}
)"));
  EXPECT_EQ(plain.at("A"), (std::array<float, 3>{1, 2, 3}));
}

TEST(USDSceneReader, AResetXformStackPlacesThePrimInTheStagesSpace) {
  const auto positions = worldPositions(sceneOf(R"(#usda 1.0
( metersPerUnit = 1 )
def Xform "Parent" {
  double3 xformOp:translate = (5, 0, 0)
  double3 xformOp:scale = (2, 2, 2)
  uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:scale"]
  def Xform "Reset" {
    double3 xformOp:translate = (1, 0, 0)
    uniform token[] xformOpOrder = ["!resetXformStack!", "xformOp:translate"]
    def Xform "Below" {
      double3 xformOp:translate = (0, 1, 0)
      uniform token[] xformOpOrder = ["xformOp:translate"]
    }
  }
  def Xform "Kept" {
    double3 xformOp:translate = (1, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:translate"]
  }
}
)"));
  // Reset lands at 1, not at 5 + 2 · 1 = 7 as Kept does. Below shows that the parent's scale is
  // gone too: with it, y would be 2. It also shows that children of a reset prim still build on
  // that prim.
  EXPECT_EQ(positions.at("Reset"), (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(positions.at("Below"), (std::array<float, 3>{1, 1, 0}));
  EXPECT_EQ(positions.at("Kept"), (std::array<float, 3>{7, 0, 0}));
}

// The node tree as "name(children...)".
std::string treeText(const PlatformScene::Node& node) {
  std::string text = node.name;
  // The root node has an empty name, so its text begins with the bracket. A star marks a node with
  // geometry.
  if (node.geometry) text += "*";
  if (!node.children.empty()) {
    text += "(";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      text += (i ? " " : "") + treeText(node.children[i]);
    }
    text += ")";
  }
  return text;
}

// Red is bound on World and reaches Inherits through a Scope and a prim without a type. Own has
// two triangles and a subset taking face 1, which leaves face 0 as a second element. Sphere
// becomes a node without geometry. Looks stays as a node, but nothing below it does. Neither
// material has a surface; each still gets an object with its name, which the checks rely on.
TEST(USDSceneReader, EveryPrimButShadingAndSubsetsIsANodeAndBindingsAreInherited) {
  const PlatformScene::Scene scene = sceneOf(R"(#usda 1.0
def Xform "World" {
  rel material:binding = </World/Looks/Red>
  def Scope "Group" {
    def "Typeless" {
      def Mesh "Inherits" {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
      }
    }
    def Mesh "Own" {
      point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
      int[] faceVertexCounts = [3, 3]
      int[] faceVertexIndices = [0, 1, 2, 1, 3, 2]
      rel material:binding = </World/Looks/Blue>
      def GeomSubset "NoBinding" {
        uniform token familyName = "materialBind"
        int[] indices = [1]
      }
    }
    def Sphere "OtherGeometry" {}
  }
  def Scope "Looks" {
    def Material "Red" {
      def Shader "Inside" {}
    }
    def Material "Blue" {}
    def NodeGraph "Graph" {}
  }
}
)");
  EXPECT_EQ(treeText(scene.rootNode),
            "(World(Group(Typeless(Inherits*) Own* OtherGeometry) Looks))");
  const PlatformScene::Node& group = scene.rootNode.children[0].children[0];
  EXPECT_EQ(group.children[0].children[0].geometry->materials.front()->name, "Red");
  const auto& own = *group.children[1].geometry;
  ASSERT_EQ(own.elements.size(), 2u);
  // The subset without a binding of its own takes the mesh's.
  EXPECT_EQ(own.materials[0]->name, "Blue");
  EXPECT_EQ(own.materials[1], own.materials[0]);
}

// Every recording made, in order: the path and whether the file was there.
class ListingRecorder final : public ModelSourceDependencies::Recorder {
 public:
  void record(const std::filesystem::path& file) noexcept override {
    recorded.emplace_back(file.filename().string(), true);
  }
  void recordConfined(const std::filesystem::path& file, const FileHandle* handle,
                      Reopen reopen) noexcept override {
    // The path is taken relative to `root` by its text alone, so links are not followed, and
    // `root` must be set before the first recording.
    recorded.emplace_back(file.lexically_relative(root).string(), handle != nullptr && *handle);
    // Calls reopen() at once, so the result tells whether the file could be opened again while the
    // reader still ran.
    reopened.push_back(static_cast<bool>(reopen()));
  }
  std::filesystem::path root;
  std::vector<std::pair<std::string, bool>> recorded;
  std::vector<bool> reopened;
};

// Root refers to four layers: one inside the folder, one that does not exist, a symbolic link
// leading outside and a path climbing out with "..". Only the first adds a prim. The missing file
// is recorded as absent, while the last two leave neither a prim nor a recording.
TEST(USDSceneReader, EveryFileOpenedIsRecordedAndNothingOutsideTheFolderIsRead) {
  const ScratchFolder outside("tessaria-usd-outside");
  outside.write("secret.usda", "#usda 1.0\ndef Xform \"Secret\" {}\n");
  const ScratchFolder folder("tessaria-usd");
  std::filesystem::create_directories(folder.path() / "model");
  std::filesystem::create_symlink(outside.path() / "secret.usda",
                                  folder.path() / "model/link.usda");
  folder.write("model/parts/part.usda",
               "#usda 1.0\ndef Xform \"Part\" { def Xform \"Inside\" {} }\n");
  folder.write("model/wood.png", readWholeFile(fixture("textures/wood.png")));
  folder.write("secret.usda", "#usda 1.0\ndef Xform \"Secret\" {}\n");
  const std::filesystem::path model = folder.write(
      "model/model.usda",
      texturedRootText("[@parts/part.usda@</Part>, @missing.usda@</X>, @link.usda@</Secret>, "
                       "@../secret.usda@</Secret>]",
                       "wood.png"));
  ListingRecorder recorder;
  recorder.root = folder.path() / "model";
  const ModelSourceDependencies::RecorderScope scope(&recorder);
  const PlatformScene::Scene scene = readUSDScene(model);
  // Part is merged into Root by the reference, so its child Inside shows but its own name does
  // not.
  EXPECT_EQ(treeText(scene.rootNode), "(Root(Inside Quad*))");
  EXPECT_EQ(recorder.recorded, (std::vector<std::pair<std::string, bool>>{{"model.usda", true},
                                                                          {"parts/part.usda", true},
                                                                          {"missing.usda", false},
                                                                          {"wood.png", true}}));
  // Four results for four recordings show that all came through recordConfined(), the root layer
  // included.
  EXPECT_EQ(recorder.reopened, (std::vector<bool>{true, true, false, true}));
}

TEST(USDSceneReader, ACancelledTaskStops) {
  std::stop_source stop;
  // The stop is requested before reading starts, so the outcome does not depend on timing between
  // threads.
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  EXPECT_THROW(readUSDScene(fixture("model.usda")), CancellationError);
  EXPECT_THROW(readUSDScene(fixture("model.usdz")), CancellationError);
}

TEST(USDSceneReader, FilesThatAreNoUSDFail) {
  const ScratchFolder folder("tessaria-usd");
  // The first is refused for its extension, although the file exists; the next two have a good
  // extension but unreadable contents. A file that is missing gives the error of opening it, which
  // a caller can tell from MalformedLayer.
  EXPECT_THROW(readUSDScene(folder.write("model.obj", "v 0 0 0\n")), MalformedLayer);
  EXPECT_THROW(readUSDScene(folder.write("model.usda", "not a layer")), MalformedLayer);
  EXPECT_THROW(readUSDScene(folder.write("model.usdc", "PXR-USDC")), MalformedLayer);
  EXPECT_THROW(readUSDScene(folder.path() / "missing.usda"), PosixError);
}

TEST(USDSceneReader, TheMeshBudgetsCoverTheWholeStage) {
  // One mesh referenced three times counts three times.
  MemoryStageFiles files;
  files.layers["root.usda"] = readUSDA(R"(#usda 1.0
def Mesh "Proto" {
  point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
  int[] faceVertexCounts = [3]
  int[] faceVertexIndices = [0, 1, 2]
}
def "A" (prepend references = </Proto>) {}
def "B" (prepend references = </Proto>) {}
)");
  StageLimits limits;
  // Proto is drawn itself and A and B each take its mesh, so three meshes of 3 points need 9. A
  // budget met exactly passes.
  limits.maxPoints = 9;
  EXPECT_NO_THROW(readUSDScene(files, limits));
  limits.maxPoints = 8;
  EXPECT_THROW(readUSDScene(files, limits), GLTFPackageResources::ResourceLimit);
  // Points are back at a passing 9, so only the 3 · 3 = 9 indices can exceed their limit of 8.
  limits.maxPoints = 9;
  limits.maxFaceVertexIndices = 8;
  EXPECT_THROW(readUSDScene(files, limits), GLTFPackageResources::ResourceLimit);
}

}  // namespace
}  // namespace Tessaria
