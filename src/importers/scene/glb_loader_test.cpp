// The binary glTF reader: hostile containers, accessor and mode edge cases, the node hierarchy,
// and fixtures (textured, sparse colours, texture transform, specular-glossiness) read into fixed
// record counts and colours.
#include "importers/scene/glb_loader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <numbers>

#include "importers/scene/gltf_import_validation.hpp"
#include "importers/scene/gltf_reader.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "importers/scene/import_colors.hpp"
#include "platform/log.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::Builder;
using json = nlohmann::json;

// Writes the bytes of each case to the same path in the fixture's folder and loads them from
// there, so the tests go through the real file reading.
class GLBTest : public ::testing::Test {
 protected:
  std::vector<GLBLoader::PrimitiveSoup> load(const std::string& bytes) {
    const fs::path path = folder / "model.glb";
    TestingSupport::writeFile(path, bytes);
    return GLBLoader::load(path);
  }
  // The error the load throws, as its key and first argument.
  std::string failure(const std::string& bytes) {
    try {
      load(bytes);
    } catch (const Error& error) {
      return TestingSupport::errorText(error);
    }
    return "loaded";
  }
  TestingSupport::TestFolder testFolder{"glb"};
  const fs::path& folder = testFolder.path();
};

// The version and length are written as given and not compared with any data, which lets a case
// declare a false length.
std::string header(std::uint32_t version, std::uint32_t length, const char* magic = "glTF") {
  std::string out(magic, 4);
  Builder::append32(out, version);
  Builder::append32(out, length);
  return out;
}

// The length field holds the size before padding, as the format asks: "zz" is written with length
// 2 and then two spaces. The 8 header bytes are a multiple of 4, so aligning the whole chunk
// aligns its data too.
std::string chunk(const std::string& type, std::string data) {
  std::string out;
  Builder::append32(out, static_cast<std::uint32_t>(data.size()));
  out += type;
  out += data;
  while (out.size() % 4 != 0) out.push_back(' ');
  return out;
}

std::string container(const std::vector<std::string>& chunks, std::size_t extra = 0) {
  std::string body;
  for (const auto& c : chunks) body += c;
  return header(2, static_cast<std::uint32_t>(12 + body.size())) + body + std::string(extra, 'x');
}

std::string plainQuad() {
  Builder b;
  TestingSupport::quad(b);
  return b.glb();
}

TEST_F(GLBTest, ContainerEdgeCases) {
  const std::string good = plainQuad();
  // The explicit size keeps the NUL, which the constructor would otherwise take as the end of the
  // text.
  const std::string bin = std::string("BIN\0", 4);
  struct Case {
    std::string bytes;
    std::string expected;
  };
  std::string lowerMagic = good;
  lowerMagic[0] = 'G';
  std::string longer = good;
  // Bytes 8 to 11 are the length field: it now says 65535, more than the file holds.
  longer.replace(8, 4, std::string("\xFF\xFF\0\0", 4));
  // One object, its key and an array of 8 Mi zeros: a value past the document's budget.
  std::string wide = R"({"x":[0)";
  for (int i = 1; i < (8 << 20); ++i) wide += ",0";
  wide += "]}";
  // The order of the checks decides several results. Version 1 with length 12 fails on the version
  // before the length is looked at; length 16 is below the 20 bytes that a first chunk header
  // needs. A second JSON chunk hits the resource limit before the BIN chunk is reached. An empty
  // object passes the container and JSON stages and then fails for lack of meshes, with the same
  // result when BIN comes first and an unknown chunk lies between. Bytes after the declared length
  // are ignored.
  const Case cases[] = {
      {std::string(11, 'g'), "glb.error.truncated"},
      {lowerMagic, "glb.error.notGLB"},
      {header(1, 12), "glb.error.unsupportedVersion 1"},
      {longer, "glb.error.truncated"},
      {header(2, 16) + "abcd", "glb.error.missingJSON"},
      {container({chunk("JSON", "{}")}), "glb.error.missingBIN"},
      {container({chunk("JSON", "{}"), chunk("JSON", "{}"), chunk(bin, "")}),
       "convert.modelResourceLimit"},
      {container({chunk("JSON", "[1]"), chunk(bin, "")}), "glb.error.invalidJSON"},
      {container({chunk("JSON", "{\"a\":"), chunk(bin, "")}), "glb.error.invalidJSON"},
      {container({chunk("JSON", std::string(200, '[') + std::string(200, ']')), chunk(bin, "")}),
       "glb.error.invalidJSON"},
      {container({chunk("JSON", wide), chunk(bin, "")}), "glb.error.invalidJSON"},
      {container({chunk("JSON", R"({"asset":{"version":"\ud800"}})"), chunk(bin, "")}),
       "glb.error.invalidJSON"},
      {container({chunk("JSON", "{\"a\":1,}"), chunk(bin, "")}), "glb.error.invalidJSON"},
      {container({chunk("JSON", "{}"), chunk(bin, "")}),
       "glb.error.invalidLayout meshes[] fehlt/leer"},
      {container({chunk(bin, ""), chunk("XTRA", "zz"), chunk("JSON", "{}")}),
       "glb.error.invalidLayout meshes[] fehlt/leer"},
      {container({chunk("JSON", R"({"meshes":[{}]})"), chunk(bin, "")}),
       "glb.error.noTrianglesFound"},
      {good + std::string(100, 'x'), "loaded"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.bytes), c.expected) << c.expected;
  // A 13-byte JSON chunk puts the next header at 36.
  const std::string json13 = R"({"meshes":[]})";
  // The data starts at 20 and ends at 33; had the reader not rounded up to 36, it would take the
  // padding for a chunk header.
  ASSERT_EQ(json13.size(), 13u);
  EXPECT_EQ(failure(container({chunk("JSON", json13), chunk(bin, "")})),
            "glb.error.invalidLayout meshes[] fehlt/leer");
}

TEST_F(GLBTest, AccessorAndModeEdgeCases) {
  // Builds a file around a quad of four vertices; the edit runs before the primitive joins the
  // mesh, so it can change the primitive and the document alike.
  const auto withPrimitive = [](const std::function<void(Builder&, json&)>& edit) {
    Builder b;
    const int position = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3, "VEC3", true);
    json primitive = {{"attributes", {{"POSITION", position}}}};
    edit(b, primitive);
    b.mesh(primitive);
    return b.glb();
  };
  struct Case {
    std::function<void(Builder&, json&)> edit;
    std::string expected;
  };
  // The number after gltf.mode.vertexCount is the primitive mode: 4 where none is set, 5 for the
  // strip. A stride of 8 is less than the 12 bytes of a position of three floats, while 12 packs
  // them exactly and loads, here as a fan.
  const Case cases[] = {
      {[](Builder&, json& p) { p["mode"] = 1; }, "gltf.mode.unsupported 1"},
      {[](Builder& b, json& p) {
         p["indices"] = b.indices({0, 1, 2, 0, 1, 2, 3});
       },
       "gltf.mode.vertexCount 4"},
      {[](Builder& b, json& p) {
         p["indices"] = b.indices({0, 1}), p["mode"] = 5;
       },
       "gltf.mode.vertexCount 5"},
      {[](Builder& b, json& p) {
         // Three indices pass the count check, but the vertices are numbered 0 to 3.
         p["indices"] = b.indices({0, 1, 4});
       },
       "gltf.mode.missingVertex"},
      {[](Builder&, json& p) { p.erase("attributes"); },
       "glb.error.invalidLayout POSITION fehlt in Mesh 0"},
      {[](Builder&, json& p) { p["attributes"]["POSITION"] = 9; },
       "glb.error.invalidLayout accessor index out of range"},
      {[](Builder& b, json&) { b.doc["bufferViews"][0]["byteStride"] = 8; }, "gltf.buffer.layout"},
      {[](Builder& b, json& p) { b.doc["bufferViews"][0]["byteStride"] = 12, p["mode"] = 6; },
       "loaded"},
      {[](Builder& b, json& p) {
         // Twelve bytes hold three floats, so the accessor fits its data and only its component
         // type is refused.
         p["indices"] = b.accessor(b.view("\0\0\0\0\0\0\0\0\0\0\0\0", 12),
                                   GLTFReading::ComponentType::floatingPoint, 3, "SCALAR");
       },
       "glb.error.unsupportedAccessor indices componentType=5126"},
      {[](Builder& b, json& p) {
         // 5124, a signed 32-bit integer, is no component type of glTF.
         p["indices"] = b.accessor(b.view("\0\0\0\0\0\0\0\0\0\0\0\0", 12), 5124, 3, "SCALAR");
       },
       "gltf.buffer.layout"},
      {[](Builder& b, json& p) {
         // Sixteen bytes are four colours for four vertices, so the count fits and the layout is
         // what is refused.
         p["attributes"]["COLOR_0"] =
             b.accessor(b.view("\xFF\x80\0\xFF\xFF\x80\0\xFF\xFF\x80\0\xFF\xFF\x80\0\xFF", 16),
                        GLTFReading::ComponentType::unsignedByte, 4, "VEC4");
       },
       "glb.error.unsupportedAccessor vertex attribute layout/count"},
      {[](Builder& b, json&) { b.doc["bufferViews"][0]["byteLength"] = 400; },
       "gltf.buffer.layout"},
      {[](Builder& b, json&) { b.doc["accessors"][0]["count"] = -1; }, "gltf.buffer.layout"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(withPrimitive(c.edit)), c.expected) << c.expected;
  // Without indices a 4-vertex triangle list does not fit mode 4; the strip takes it.
  EXPECT_EQ(failure(withPrimitive([](Builder&, json& p) { p["mode"] = 5; })), "loaded");
}

TEST(TriangleIndices, StripsAndFansDropDegenerateTriangles) {
  using GLTFReading::SurfaceMode;
  using Indices = std::vector<std::int64_t>;
  // Every second strip triangle has its first two corners swapped to keep the winding: 1, 2, 3
  // becomes 2, 1, 3.
  EXPECT_EQ(GLTFReading::triangleIndices(Indices{0, 1, 2, 3}, 4, SurfaceMode::triangleStrip),
            (Indices{0, 1, 2, 2, 1, 3}));
  // The first triangle 0, 0, 1 is dropped but still counts for the winding, so the second, 0, 1,
  // 2, comes out swapped.
  EXPECT_EQ(GLTFReading::triangleIndices(Indices{0, 0, 1, 2}, 3, SurfaceMode::triangleStrip),
            (Indices{1, 0, 2}));
  EXPECT_EQ(GLTFReading::triangleIndices(Indices{0, 1, 2, 3}, 4, SurfaceMode::triangleFan),
            (Indices{0, 1, 2, 0, 2, 3}));
  // A primitive that is nothing but degenerate triangles yields an empty list, not an error.
  EXPECT_EQ(GLTFReading::triangleIndices(Indices{0, 0, 0}, 1, SurfaceMode::triangleFan), Indices{});
  EXPECT_EQ(GLTFReading::triangleIndices(std::nullopt, 3, SurfaceMode::triangles),
            (Indices{0, 1, 2}));
}

TEST(SceneGraph, HierarchyFailuresAndDepth) {
  const auto graph = [](const std::string& nodes,
                        const std::vector<std::int64_t>& roots) -> std::string {
    try {
      GLTFReading::resolveSceneGraph(TestingSupport::gltfJSON(nodes).root(), roots);
      return "ok";
    } catch (const Error& error) {
      return error.key();
    }
  };
  // Node 1 is a child of both 0 and 2. It is refused although 2 is not reached from root 0.
  EXPECT_EQ(graph(R"([{"children":[1]},{},{"children":[1]}])", {0}), "gltf.graph.node");
  // The loop at node 0 is found although the only root is node 1, so the check covers more than
  // the reachable nodes.
  EXPECT_EQ(graph(R"([{"children":[0]},{"name":"x"}])", {1}), "gltf.graph.cycle");
  EXPECT_EQ(graph(R"([{"name":"a"},{"name":"b"}])", {0, 0}), "gltf.graph.root");
  // The same roots with a single node fail differently: two roots are more than there are nodes.
  EXPECT_EQ(graph(R"([{"name":"a"}])", {0, 0}), "gltf.graph.tooLarge");
  EXPECT_EQ(graph(R"([{"children":"x"}])", {0}), "gltf.graph.children");
  const auto chain = [](int length) {
    json nodes = json::array();
    for (int i = 0; i < length; ++i) {
      // Each node moves one unit along x, so a node's world offset counts the nodes from the root
      // down to it.
      json node = {{"translation", {1, 0, 0}}};
      if (i + 1 < length) node["children"] = {i + 1};
      nodes.push_back(node);
    }
    return nodes.dump();
  };
  EXPECT_EQ(graph(chain(256), {0}), "ok");
  EXPECT_EQ(graph(chain(257), {0}), "gltf.graph.depth");
  const auto world = GLTFReading::resolveSceneGraph(TestingSupport::gltfJSON(chain(3)).root(), {0});
  // Matrices are column-major, so element 12 is the x translation: three nodes of 1 each give 3.
  EXPECT_EQ(world.at(2)[12], 3.0f);
  // A 16-number matrix wins over translation; 12 numbers are ignored.
  const auto local = GLTFReading::nodeLocalTransform(
      TestingSupport::gltfJSON(
          R"({"matrix":[2,0,0,0, 0,2,0,0, 0,0,2,0, 5,0,0,1],"translation":[1,1,1]})")
          .root());
  EXPECT_EQ(local[0], 2.0f);
  EXPECT_EQ(local[12], 5.0f);
  EXPECT_EQ(GLTFReading::nodeLocalTransform(
                TestingSupport::gltfJSON(
                    R"({"matrix":[1,2,3,4,5,6,7,8,9,10,11,12],"translation":[1,2,3]})")
                    .root())[13],
            2.0f);
}

TEST_F(GLBTest, MeshInstancesComeInNodeOrderWithTheirWorldMatrices) {
  Builder b;
  const int mesh = TestingSupport::quad(b);
  // The children are listed as 2, 1 so that walking the tree and sorting by node index would give
  // different orders.
  b.node({{"children", {2, 1}}});
  b.node({{"mesh", mesh}, {"translation", {10, 0, 0}}});
  b.node({{"mesh", mesh}, {"translation", {20, 0, 0}}});
  b.scene({0});
  const auto records = load(b.glb());
  ASSERT_EQ(records.size(), 2u);
  // Vertex 1 of the quad lies at x = 1, so node 1 puts it at 10 + 1 and node 2 at 20 + 1.
  EXPECT_EQ(records[0].positions[1].x, 11.0f);
  EXPECT_EQ(records[1].positions[1].x, 21.0f);
  // Roots that reach no mesh node: every mesh once, untransformed.
  Builder c;
  TestingSupport::quad(c);
  c.node({{"name", "empty"}});
  c.scene({0});
  EXPECT_EQ(load(c.glb()).at(0).positions[1].x, 1.0f);
}

TEST_F(GLBTest, AnEmptyPrimitiveIsSkippedWithAMessage) {
  Builder b;
  const int mesh = TestingSupport::quad(b);
  const int empty =
      b.accessor(b.view("\0\0\0\0", 4), GLTFReading::ComponentType::floatingPoint, 0, "VEC3");
  // The empty primitive goes in front of the quad, which shows that the loader skips it and
  // carries on.
  b.doc["meshes"][mesh]["primitives"].insert(b.doc["meshes"][mesh]["primitives"].begin(),
                                             json{{"attributes", {{"POSITION", empty}}}});
  std::vector<std::string> messages;
  setLogSink([&](LogLevel, std::string_view message) { messages.emplace_back(message); });
  const auto records = load(b.glb());
  // The sink refers to the local `messages`, so it is taken away before an assertion can leave the
  // test.
  setLogSink({});
  EXPECT_EQ(records.size(), 1u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("empty geometry"), std::string::npos);
  // With nothing else to draw, the file has no triangles.
  b.doc["meshes"][mesh]["primitives"].erase(1);
  EXPECT_EQ(failure(b.glb()), "glb.error.noTrianglesFound");
}

TEST_F(GLBTest, TexturedQuadFixture) {
  Builder b;
  b.image(TestingSupport::pngOf(
      2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}));
  const int texture = b.texture(0, {{"sampler", 0}});
  // 33071 reads as clamping to the edge; 12345 is no wrap mode and falls back to repeating.
  b.doc["samplers"] = {{{"wrapS", 33071}, {"wrapT", 12345}}};
  const int material = b.material(
      {{"pbrMetallicRoughness",
        {{"baseColorTexture", {{"index", texture}}}, {"baseColorFactor", {1, 1, 1, 1}}}}});
  const int mesh = TestingSupport::quad(b, json::object(), material);
  b.node({{"mesh", mesh}});
  b.scene({0});
  const auto records = load(b.glb());
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r.indices.size(), 6u);
  ASSERT_TRUE(r.baseColorTexture);
  EXPECT_EQ(r.baseColorTexture->wrapS, GLBLoader::TextureWrap::clampToEdge);
  EXPECT_EQ(r.baseColorTexture->wrapT, GLBLoader::TextureWrap::repeating);
  // The mean of the four texels: red and white have full red, green and white full green, each 2
  // of 4.
  EXPECT_NEAR(r.baseColor[0], 0.5f, 1e-6f);
  EXPECT_NEAR(r.baseColor[1], 0.5f, 1e-6f);
  // Vertex 0 has (0.25, 0.25): the red texel; vertex 2 (0.75, 0.75): the white one.
  const auto red = GLBLoader::sampleColor(r, 0, 1, 2, {1, 0, 0});
  const auto white = GLBLoader::sampleColor(r, 0, 1, 2, {0, 0, 1});
  ASSERT_TRUE(red && white);
  EXPECT_NEAR((*red)[0], 1, 1e-5f);
  EXPECT_NEAR((*red)[1], 0, 1e-5f);
  EXPECT_NEAR((*white)[2], 1, 1e-5f);
}

// The records that show one image hold one buffer of its pixels, whatever material or node
// brings them there; each keeps its own sampler's wrap modes.
TEST_F(GLBTest, RecordsOfOneImageShareItsPixels) {
  Builder b;
  b.image(TestingSupport::pngOf(2, 1, {{10, 20, 30, 255}, {40, 50, 60, 255}}));
  const int clamped = b.texture(0, {{"sampler", 0}});
  const int repeating = b.texture(0);
  b.doc["samplers"] = {{{"wrapS", 33071}, {"wrapT", 33071}}};
  const auto textured = [&](int texture) {
    return b.material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", texture}}}}}});
  };
  const int first = TestingSupport::quad(b, json::object(), textured(clamped));
  const int second = TestingSupport::quad(b, json::object(), textured(repeating));
  // Nodes 0 and 1 show the same mesh, node 2 another material over the same image: records 0 and 1
  // have the same texture, record 2 shares only the pixels.
  b.node({{"mesh", first}});
  b.node({{"mesh", first}, {"translation", {2, 0, 0}}});
  b.node({{"mesh", second}});
  b.scene({0, 1, 2});
  const auto records = load(b.glb());
  ASSERT_EQ(records.size(), 3u);
  // Pixels compare by content: equal to the same bytes held apart.
  const GLBLoader::TexturePixels expected(std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255});
  for (const auto& record : records) {
    ASSERT_TRUE(record.baseColorTexture);
    EXPECT_EQ(record.baseColorTexture->rgba, expected);
    // Equal pixels would pass the comparison above even as copies; equal addresses prove one
    // buffer.
    EXPECT_EQ(record.baseColorTexture->rgba.data(), records[0].baseColorTexture->rgba.data());
  }
  EXPECT_EQ(records[1].baseColorTexture->wrapS, GLBLoader::TextureWrap::clampToEdge);
  EXPECT_EQ(records[2].baseColorTexture->wrapS, GLBLoader::TextureWrap::repeating);
  // The pixels are equal, so the wrap modes alone make the two textures differ.
  EXPECT_NE(*records[1].baseColorTexture, *records[2].baseColorTexture);
}

TEST_F(GLBTest, SparseColoursAndTextureTransformFixture) {
  Builder b;
  b.image(TestingSupport::pngOf(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}}));
  const int texture = b.texture(0);
  // The extension's texCoord 1 takes precedence over the texture's own 0, so the `uv1` set is the
  // one sampled.
  const int material =
      b.material({{"alphaMode", "MASK"},
                  {"pbrMetallicRoughness",
                   {{"baseColorTexture",
                     {{"index", texture},
                      {"texCoord", 0},
                      {"extensions",
                       {{"KHR_texture_transform", {{"offset", {0.5, 0}}, {"texCoord", 1}}}}}}}}}});
  const std::vector<float> white(16, 1.0f);
  const int colors = b.floats(white, 4, "VEC4");
  // The sparse part replaces the colours of vertices 1 and 3 with red and blue and leaves the
  // white of 0 and 2.
  const std::uint16_t sparseIndices[] = {1, 3};
  const float sparseValues[] = {1, 0, 0, 1, 0, 0, 1, 1};
  b.doc["accessors"][colors]["sparse"] = {
      {"count", 2},
      {"indices",
       {{"bufferView", b.view(sparseIndices, 4)},
        {"componentType", GLTFReading::ComponentType::unsignedShort}}},
      {"values", {{"bufferView", b.view(sparseValues, 32)}}}};
  const int uv1 = b.floats({0, 0, 0, 0, 0, 0, 0, 0}, 2, "VEC2");
  TestingSupport::quad(b, {{"attributes", {{"COLOR_0", colors}, {"TEXCOORD_1", uv1}}}}, material);
  const auto records = load(b.glb());
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r.alphaMode, GLBLoader::AlphaMode::mask);
  // The material sets no cutoff, so glTF's default of 0.5 applies.
  EXPECT_EQ(r.alphaCutoff, 0.5f);
  ASSERT_TRUE(r.vertexColors);
  EXPECT_EQ((*r.vertexColors)[0], (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ((*r.vertexColors)[1], (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ((*r.vertexColors)[3], (ColorRGBA{0, 0, 1, 1}));
  EXPECT_EQ(r.baseColorTextureTransform[12], 0.5f);
  // Set 1 is all (0, 0), shifted to u = 0.5: the white texel, tinted by vertex 1's red.
  ASSERT_TRUE(r.texcoords);
  // The coordinates stay as the file has them; the offset is held in the transform and applied
  // when sampling.
  EXPECT_EQ((*r.texcoords)[2].x, 0.0f);
  const auto color = GLBLoader::sampleColor(r, 0, 1, 2, {0, 1, 0});
  ASSERT_TRUE(color);
  // White times red. The black texel would give 0 here, so the 1 shows the shift, and the 0 in
  // green shows the tint.
  EXPECT_NEAR((*color)[0], 1, 1e-5f);
  EXPECT_NEAR((*color)[1], 0, 1e-5f);
}

TEST_F(GLBTest, SpecularGlossinessFixture) {
  Builder b;
  const int material = b.material(
      {{"extensions",
        {{"KHR_materials_pbrSpecularGlossiness",
          {{"diffuseFactor", {0.5, 0.2, 0.1, 1}}, {"specularFactor", {0.5, 0.5, 0.5}}}}}}});
  const int mesh = TestingSupport::quad(b, json::object(), material);
  b.node({{"mesh", mesh}});
  b.scene({0});
  const auto records = load(b.glb());
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(records[0].specularGlossiness);
  // The material has no texture, so the sample at uneven weights and the record's constant colour
  // are expected to agree.
  const ColorRGBA expected{0.9175f, 0.7669f, 0.7070f, 1};
  const auto color = GLBLoader::sampleColor(records[0], 0, 1, 2, {0.2f, 0.3f, 0.5f});
  ASSERT_TRUE(color);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR((*color)[k], expected[k], 1e-4f);
    EXPECT_NEAR(records[0].baseColor[k], expected[k], 1e-4f);
  }
}

}  // namespace
}  // namespace Tessaria
