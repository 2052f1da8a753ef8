// The JSON glTF reader and the staging of models: external and data: buffers, images beside the
// model, the buffer budget and errors, and staging folders that never outlive their use.
#include "importers/scene/gltf_loader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/model_source_dependencies.hpp"
#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_staging.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "importers/scene/import_colors.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::Builder;
using json = nlohmann::json;

// Every test works in its own TestFolder with two subfolders. The model's files go into "model"
// and staged copies into "staging", so whatever stagingFolders counts was put there by
// GLTFPackageResources::stage.
class GLTFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "model");
    fs::create_directories(folder / "staging");
  }

  // Returns the written path, so a call can be passed straight to a loader. A name with a
  // subfolder, such as "textures/a.png", needs that folder created first.
  fs::path write(const std::string& name, const std::string& bytes) {
    TestingSupport::writeFile(folder / "model" / name, bytes);
    return folder / "model" / name;
  }
  // Gives "loaded" on success, so a table of cases can mix accepted and refused documents. An
  // exception that is not an Error leaves this helper and fails the test.
  std::string failure(const fs::path& path) {
    try {
      GLTFLoader::load(path);
    } catch (const Error& error) {
      return TestingSupport::errorText(error);
    }
    return "loaded";
  }
  std::size_t stagingFolders() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder / "staging"), fs::directory_iterator()));
  }
  // Must stay declared before `folder`, which is initialised from it; members are initialised in
  // declaration order.
  TestingSupport::TestFolder testFolder{"gltf"};
  const fs::path& folder = testFolder.path();
};

// A quad with an external .bin and a data: URI image (2 × 1, black and white).
Builder texturedQuad() {
  Builder b;
  const std::string png = TestingSupport::pngOf(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}});
  b.doc["images"] = {{{"uri", "data:image/png;base64," + encodeBase64(png)}}};
  const int texture = b.texture(0);
  const int material =
      b.material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", texture}}}}}});
  const int mesh = TestingSupport::quad(b, json::object(), material);
  // The scale of 2 shows up in the loaded positions: the corner expected at y = 2 lies at y = 1 in
  // the buffer.
  b.node({{"mesh", mesh}, {"scale", {2, 2, 2}}});
  b.scene({0});
  return b;
}

TEST_F(GLTFTest, ExternalBufferAndDataImageFixture) {
  Builder b = texturedQuad();
  write("quad.bin", b.binBytes());
  const auto records = GLTFLoader::load(write("quad.gltf", b.gltf("quad.bin")));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].indices.size(), 6u);
  EXPECT_EQ(records[0].positions[2].y, 2.0f);
  ASSERT_TRUE(records[0].baseColorTexture);
  // The mean of a black (0) and a white (1) texel, times the default factor of 1.
  EXPECT_NEAR(records[0].baseColor[0], 0.5f, 1e-6f);
  // (0.25, 0.25) reads the black texel, (0.75, 0.75) the white one.
  EXPECT_NEAR((*GLBLoader::sampleColor(records[0], 0, 1, 2, {1, 0, 0}))[0], 0, 1e-6f);
  EXPECT_NEAR((*GLBLoader::sampleColor(records[0], 0, 1, 2, {0, 0, 1}))[0], 1, 1e-5f);
}

TEST_F(GLTFTest, EscapedAndRepeatedKeysReadAsTheirValues) {
  // The triangle with "\u0050OSITION", "VEC\u0033", counts written as 3e0 and 36.0, and a node
  // naming mesh 7 and then mesh 0 (the last one counts), moved by 5 along x.
  const auto seed = TestingSupport::fixtureFiles("fuzz/gltf", "escaped_repeated_keys.gltf");
  ASSERT_EQ(seed.size(), 1u);
  const auto records = GLTFLoader::load(write("seed.gltf", seed[0].second));
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].positions.size(), 3u);
  // Vertex 1 lies at (1, 0, 0) and the node adds 5 along x. Had mesh 7 counted instead,
  // buildPrimitives would have found no such mesh and built no record.
  EXPECT_EQ(records[0].positions[1], (Vec3f{6, 0, 0}));
}

TEST_F(GLTFTest, DocumentAndBufferFailures) {
  Builder b = texturedQuad();
  write("quad.bin", b.binBytes());
  const auto variant = [&](const std::function<void(json&)>& edit) {
    // Parsed afresh for each variant, so an edit made for one case does not leak into the next.
    json d = json::parse(b.gltf("quad.bin"));
    edit(d);
    return write("variant.gltf", d.dump());
  };
  struct Case {
    std::function<void(json&)> edit;
    std::string expected;
  };
  // The number after "error.posix" is the errno. 2 (ENOENT) means the URI passed the path rules
  // but names no file; 22 (EINVAL) means pathComponents refused the URI. A missing image still
  // loads, whereas an image URI that breaks the path rules ends the load.
  const Case cases[] = {
      {[](json& d) { d = json::array(); }, "gltf.error.invalidJSON"},
      {[](json& d) {
         // Two faults at once: the empty mesh list has to be reported ahead of the image URI that
         // leaves the folder.
         d["meshes"] = json::array(), d["images"] = {{{"uri", "../x.png"}}};
       },
       "gltf.error.invalidLayout meshes[] fehlt/leer"},
      {[](json& d) { d["buffers"][0].erase("uri"); },
       "gltf.error.missingBuffer buffer[0] ohne uri wird in .gltf nicht unterstützt"},
      {[](json& d) { d["buffers"][0]["uri"] = "data:application/octet-stream,AAAA"; },
       "gltf.error.missingBuffer buffer[0]"},
      {[](json& d) { d["buffers"][0]["uri"] = "missing.bin"; }, "error.posix 2"},
      {[](json& d) { d["buffers"][0]["uri"] = "../quad.bin"; }, "error.posix 22"},
      {[](json& d) { d["images"][0]["uri"] = "/etc/passwd"; }, "error.posix 22"},
      {[](json& d) { d["bufferViews"][0]["buffer"] = 1; }, "gltf.buffer.layout"},
      {[](json& d) { d["buffers"][0]["byteLength"] = 100000; }, "gltf.buffer.layout"},
      {[](json& d) {
         // Unlike buffer 0 above, a buffer without a URI is accepted here, as it declares zero
         // bytes and no view refers to it.
         d["buffers"].push_back({{"byteLength", 0}});
       },
       "loaded"},
      {[](json& d) { d["images"][0]["uri"] = "gone.png"; }, "loaded"},
      {[](json& d) {
         // Byte positions take less room than float ones and still fit their view, so the layout
         // check passes and the refusal comes from readPositions.
         d["accessors"][0]["componentType"] = GLTFReading::ComponentType::unsignedByte;
       },
       "gltf.error.unsupportedAccessor positions componentType != FLOAT"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(variant(c.edit)), c.expected) << c.expected;
  // A COLOR_0 of unnormalised bytes keeps the shared readers' error.
  EXPECT_EQ(failure(variant(
                [](json& d) { d["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 2; })),
            "glb.error.unsupportedAccessor vertex attribute layout/count");
}

// Keeps the names reported without a handle, which is how Package::record announces a file that
// does not exist.
class MissingRecorder : public ModelSourceDependencies::Recorder {
 public:
  std::vector<std::string> missing;
  void record(const fs::path&) noexcept override {}
  void recordConfined(const fs::path& file, const FileHandle* handle, Reopen) noexcept override {
    if (handle == nullptr) missing.push_back(file.filename().string());
  }
};

TEST_F(GLTFTest, AMissingImageLoadsWithoutTextureAndIsRecordedMissing) {
  Builder b = texturedQuad();
  b.doc["images"][0] = {{"uri", "textures/gone.png"}};
  write("quad.bin", b.binBytes());
  MissingRecorder recorder;
  // Installs the recorder until the end of the test. It is declared after `recorder`, so it is
  // gone before the object it points to.
  const ModelSourceDependencies::RecorderScope scope(&recorder);
  const auto records = GLTFLoader::load(write("quad.gltf", b.gltf("quad.bin")));
  EXPECT_FALSE(records.at(0).baseColorTexture);
  // Exactly one entry is expected. When imageData later opens the same image it does not tolerate
  // absence, so openFile throws before Package::record is reached and no second entry appears.
  EXPECT_EQ(recorder.missing, (std::vector<std::string>{"gone.png"}));
}

TEST_F(GLTFTest, StagingCopiesTheModelAndItsFilesAndRemovesTheFolderAfterwards) {
  Builder b = texturedQuad();
  b.doc["images"].push_back({{"uri", "textures/a.png"}});
  // The same URI twice: the second entry must not make staging fail on a file that it has already
  // copied.
  b.doc["images"].push_back({{"uri", "textures/a.png"}});
  b.doc["images"].push_back({{"uri", "gone.png"}});
  fs::create_directories(folder / "model" / "textures");
  write("textures/a.png", TestingSupport::pngOf(1, 1, {{1, 2, 3, 255}}));
  write("quad.bin", b.binBytes());
  const fs::path model = write("quad.gltf", b.gltf("quad.bin"));
  {
    // The staged folder lives as long as this object, so the count is 1 inside the block and 0
    // after it.
    const GLTFPackageResources::StagedModel staged =
        GLTFPackageResources::stage(model, folder / "staging");
    EXPECT_TRUE(fs::exists(staged.folder() / "quad.bin"));
    EXPECT_TRUE(fs::exists(staged.folder() / "textures" / "a.png"));
    EXPECT_FALSE(fs::exists(staged.folder() / "gone.png"));
    // Mode 0700: the owner has every right, group and others have none.
    EXPECT_EQ(fs::status(staged.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(GLTFLoader::load(staged.model()).size(), 1u);
    EXPECT_EQ(stagingFolders(), 1u);
  }
  EXPECT_EQ(stagingFolders(), 0u);
  // A GLB stages its JSON chunk's images too.
  Builder g = texturedQuad();
  g.doc["images"][0] = {{"uri", "textures/a.png"}};
  const fs::path glb = write("quad.glb", g.glb());
  // The temporary StagedModel lasts until the end of the full expression, so its folder still
  // exists while the GLB is being read.
  EXPECT_EQ(GLBLoader::load(GLTFPackageResources::stage(glb, folder / "staging").model()).size(),
            1u);
  EXPECT_EQ(stagingFolders(), 0u);
}

TEST_F(GLTFTest, FailedStagingLeavesNoFolder) {
  Builder b = texturedQuad();
  // Gives the error key, followed by its first argument when there is one. That argument must be a
  // 64-bit integer, as std::get throws for another alternative.
  const auto stagingError = [&](const std::string& document) -> std::string {
    try {
      GLTFPackageResources::stage(write("quad.gltf", document), folder / "staging");
    } catch (const Error& error) {
      return error.key() +
             (error.arguments().empty()
                  ? ""
                  : " " + std::to_string(std::get<std::int64_t>(error.arguments()[0])));
    }
    return "staged";
  };
  EXPECT_EQ(stagingError(b.gltf("missing.bin")), "error.posix 2");
  // The buffer URI names the model itself, whose place in the staging folder is already taken,
  // hence 17 (EEXIST).
  EXPECT_EQ(stagingError(b.gltf("quad.gltf")), "error.posix 17");
  EXPECT_EQ(stagingError(b.gltf("../quad.bin")), "error.posix 22");
  EXPECT_EQ(stagingError("[1, 2]"), "error.posix 22");
  json many = json::parse(b.gltf("x.bin"));
  many["images"] = json::array();
  // 4097 entries are one more than maxEntries allows. Each refers to a buffer view and names no
  // file, so the count alone has to trigger the limit.
  for (int i = 0; i < 4097; ++i) many["images"].push_back({{"bufferView", 0}});
  // The buffer exists, though empty, so a missing file cannot be the cause of the next error.
  write("x.bin", "");
  EXPECT_EQ(stagingError(many.dump()), "convert.modelResourceLimit");
  // Checked once after all five failures: none of them may leave a folder behind.
  EXPECT_EQ(stagingFolders(), 0u);
}

}  // namespace
}  // namespace Tessaria
