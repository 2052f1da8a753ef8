/*
 * Exercises the loader at two levels. The byte checks, colours and texture lookup are called
 * directly with small inputs built in the test, while load runs on whole Collada, 3DS and Alembic
 * files written to scratch folders, so the bridge takes part as well. Results are compared as
 * format names, exception types, localized messages or record contents. Textures and models share
 * a folder wherever a lookup is expected to succeed.
 */
#include "importers/scene/scene_file_loader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "importers/bridge/alembic_test_archives.hpp"
#include "importers/bridge/scene_test_files.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "localization/localizer.hpp"
#include "platform/compression.hpp"

namespace Tessaria {
namespace {

using TestingSupport::readFile;
using TestingSupport::ScratchFolder;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// "ok <format>", "unsupported <format>" or "limit" for the check of the bytes.
std::string checked(const std::string& extension, const std::string& text) {
  // A local copy, since checkSceneBytes may replace the bytes; only the returned format name is
  // looked at here.
  std::vector<std::uint8_t> bytes = bytesOf(text);
  try {
    return "ok " + SceneFileLoader::checkSceneBytes(extension, bytes);
  } catch (const SceneFileLoader::Unsupported& error) {
    return "unsupported " + error.format();
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "limit";
  }
}

// The root counts as the first level, so both loops start at 1: nested(128) is the root with 127
// nodes, exactly at maxColladaDepth.
std::string nested(int depth) {
  std::string text = "<COLLADA>";
  for (int i = 1; i < depth; ++i) text += "<node>";
  for (int i = 1; i < depth; ++i) text += "</node>";
  return text + "</COLLADA>";
}

TEST(SceneFileLoaderTest, ChecksTheBytesAgainstTheirExtension) {
  // The magic takes offsets 0 to 6 and "-v" 7 and 8, which puts "293" at offsets 9 to 11, where
  // the version is read.
  const std::string blender293 = "BLENDER-v293REND";
  // The gzip trailer is 8 bytes long, so cutting 6 in the table below damages the trailer while
  // the compressed data stays whole; the file must still be refused.
  const std::string gzipped = deflateData(blender293, CompressionFormat::gzip);
  // Many rows sit on either side of a boundary: 5 and 6 bytes for 3DS, depths 128 and 129, a
  // declared count one above the maximum, and two arrays that exceed it only together. "input"
  // with count="abc" passes because its count is not among the checked ones. The 3DS strings are
  // given a length, as a string built from a plain literal would end at the first zero byte.
  const struct {
    std::string extension;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"abc", "\x89HDF\r\n\x1a\n", "unsupported Alembic (Ogawa)"},
      {"abc", "Ogawa\xff\xff", "ok Alembic (Ogawa)"},
      {"blend", blender293, "ok Blender 2.93"},
      {"blend", "BLENDER-v405REND", "ok Blender 4.5"},
      {"blend", "BLENDER-vxyzREND", "ok BLEND"},
      {"blend", "BLENDER-v29", "unsupported BLEND"},
      {"blend", "BLEND-v293REND", "unsupported BLEND"},
      {"blend", gzipped, "ok Blender 2.93"},
      {"blend", gzipped.substr(0, gzipped.size() - 6), "unsupported BLEND"},
      {"blend", "\x1F\x8B\x08\x00garbage", "unsupported BLEND"},
      {"3ds", std::string("MM\x05\x00\x00", 5), "unsupported 3DS"},
      {"3ds", std::string("MM\x06\x00\x00\x00", 6), "ok 3DS"},
      {"3ds", std::string("MN\x06\x00\x00\x00", 6), "unsupported 3DS"},
      {"dae", "<x:COLLADA xmlns:x=\"urn:x\"/>", "ok DAE"},
      {"dae", "<scene/>", "unsupported DAE"},
      {"dae", "<COLLADA>", "unsupported DAE"},
      {"dae", "<!DOCTYPE COLLADA [<!ENTITY e \"x\">]><COLLADA>&e;</COLLADA>", "unsupported DAE"},
      {"dae", "<!DOCTYPE COLLADA [<!ELEMENT COLLADA ANY>]><COLLADA/>", "unsupported DAE"},
      {"dae", "<!DOCTYPE COLLADA [<!ATTLIST COLLADA a CDATA #IMPLIED>]><COLLADA/>",
       "unsupported DAE"},
      {"dae", nested(128), "ok DAE"},
      {"dae", nested(129), "limit"},
      {"dae", "<COLLADA><float_array count=\" 3 \">1 2\n3</float_array></COLLADA>", "ok DAE"},
      {"dae", "<COLLADA><float_array count=\"0\">1 2 3</float_array></COLLADA>", "unsupported DAE"},
      {"dae", "<COLLADA><int_array count=\"4\">1 2 3</int_array></COLLADA>", "unsupported DAE"},
      {"dae", "<COLLADA><float_array count=\"16000001\"/></COLLADA>", "limit"},
      {"dae",
       "<COLLADA><float_array count=\"16000000\"><int_array count=\"1\"/></float_array>"
       "</COLLADA>",
       "limit"},
      {"dae", "<COLLADA><float_array>1 2 3</float_array></COLLADA>", "unsupported DAE"},
      {"dae", "<COLLADA><triangles count=\"-1\"/></COLLADA>", "limit"},
      {"dae", "<COLLADA><accessor count=\"\"/></COLLADA>", "limit"},
      {"dae", "<COLLADA><input count=\"abc\"/></COLLADA>", "ok DAE"},
      {"dae", "<COLLADA><p> 0 1\n2 </p><vcount>3</vcount></COLLADA>", "ok DAE"},
      {"dae", "<COLLADA><p>% 1 2</p></COLLADA>", "unsupported DAE"},
      {"dae", "<COLLADA><v>0 -1</v></COLLADA>", "unsupported DAE"},
      {"obj", "v 0 0 0", "unsupported OBJ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checked(c.extension, c.bytes), c.expected) << c.extension << ": " << c.bytes;
  }
  // Repeats the depth case without the helper, which swallows the exception, to check the message
  // a user sees. ADD_FAILURE is reached only if nothing was thrown.
  try {
    SceneFileLoader::validateCollada(nested(129), "DAE");
    ADD_FAILURE();
  } catch (const GLTFPackageResources::ResourceLimit& error) {
    EXPECT_EQ(localizedText(error, "en"),
              "The model and its resources exceed the import limit. Try a smaller model.");
  }
}

TEST(SceneFileLoaderTest, ReadsTheColladaFixtureWithItsTextureFromTheModelFolder) {
  ScratchFolder folder;
  const auto model =
      folder.write("quad.dae", readFile(TestingSupport::sceneFixture("textured_quad.dae")));
  // Written at the relative path the scene names; the lookup starts from the folder of quad.dae.
  folder.write("textures/wood.png", readFile(TestingSupport::sceneFixture("textures/wood.png")));
  const std::vector<USDLoader::PrimitiveSoup> records = SceneFileLoader::load(model);
  ASSERT_EQ(records.size(), 2u);
  std::size_t triangles = 0;
  // The records are told apart by whether they have a texture, so the test does not depend on
  // their order.
  for (const USDLoader::PrimitiveSoup& record : records) {
    triangles += record.indices.size() / 3;
    if (record.baseColorTexture) {
      EXPECT_EQ(record.baseColorTexture->width, 2);
      EXPECT_EQ(record.baseColorTexture->height, 2);
      // The first pixel is opaque blue; with an alpha of 255 premultiplying leaves its colour
      // unchanged.
      EXPECT_EQ(std::vector<std::uint8_t>(record.baseColorTexture->rgba.begin(),
                                          record.baseColorTexture->rgba.begin() + 4),
                (std::vector<std::uint8_t>{0, 0, 255, 255}));
      ASSERT_TRUE(record.texcoords);
      // (0.25, 0.75) as the bridge gives it becomes (0.25, 0.25).
      EXPECT_NE(std::find(record.texcoords->begin(), record.texcoords->end(), Vec2f{0.25f, 0.25f}),
                record.texcoords->end());
    } else {
      EXPECT_EQ(record.baseColor, (ColorRGBA{1, 0, 0, 1}));
      EXPECT_FALSE(record.texcoords);
    }
  }
  EXPECT_EQ(triangles, 3u);
}

// The scene names "textures\WOOD.PNG" while the folder holds "textures/wood.png", so both the
// backslash and the letter case must be bridged; loadMaterialTexture passes readTexture a true
// flag for "3ds" alone. On a file system that ignores case the lookup succeeds either way.
TEST(SceneFileLoaderTest, ReadsAThreeDSFileWhoseTextureExistsOnlyInLowerCase) {
  ScratchFolder folder;
  const std::uint8_t green[3] = {0, 255, 0};
  const auto model = folder.write("box.3ds", TestingSupport::threeDS("textures\\WOOD.PNG", green));
  folder.write("textures/wood.png", readFile(TestingSupport::sceneFixture("textures/wood.png")));
  const std::vector<USDLoader::PrimitiveSoup> records = SceneFileLoader::load(model);
  ASSERT_EQ(records.size(), 1u);
  // Six indices are two triangles.
  EXPECT_EQ(records[0].indices.size(), 6u);
  EXPECT_NEAR(records[0].baseColor[1], 1, 1e-6);
  EXPECT_TRUE(records[0].baseColorTexture);

  // Without the file the mesh keeps its colour.
  ScratchFolder bare;
  // A separate folder is needed, because the first one contains the texture.
  const auto alone = bare.write("box.3ds", TestingSupport::threeDS("textures\\WOOD.PNG", green));
  const std::vector<USDLoader::PrimitiveSoup> plain = SceneFileLoader::load(alone);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].baseColorTexture);
}

TEST(SceneFileLoaderTest, LooksTexturePathsUpInsideTheModelFolderOnly) {
  ScratchFolder outside;
  const std::string png = readFile(TestingSupport::sceneFixture("textures/wood.png"));
  // A real, decodable image, so a lookup that left the model's folder would succeed and show up as
  // found.
  outside.write("secret.png", png);
  ScratchFolder folder;
  // Only the package needs this file, to fix the folder for lookups; it is not loaded as a scene,
  // so its content does not matter.
  const auto model = folder.write("models/m.blend", "BLENDER");
  folder.write("models/tex/a#1.png", png);
  folder.write("models/textures/wood.png", png);
  const GLTFPackageResources::Package package(model);
  ImportTextureDecoder decoder;
  const auto textureAt = [&](const std::string& path, const char* extension) {
    // Zero-initialised, so textureData is null and the path is used. Copying at most one byte less
    // than the field keeps the last zero as terminator.
    SceneBridgeMaterial material{};
    std::strncpy(material.path, path.c_str(), sizeof material.path - 1);
    return SceneFileLoader::loadMaterialTexture(material, package, decoder, extension).has_value();
  };
  // "//tex/a#1.png" needs both the prefix dropped and "#" escaped. The path through ".." is
  // refused even though it would end inside the folder again: the component itself is not
  // accepted. The empty path means no texture.
  const struct {
    std::string path;
    const char* extension;
    bool found;
  } cases[] = {
      {"//tex/a#1.png", "blend", true},
      {"tex/a#1.png", "dae", true},
      {"textures\\wood.png", "dae", true},
      {"C:\\tex\\wood.png", "dae", false},
      {(outside.path() / "secret.png").string(), "dae", false},
      {"../../" + outside.path().filename().string() + "/secret.png", "dae", false},
      {"textures/../textures/wood.png", "dae", false},
      {"", "dae", false},
  };
  for (const auto& c : cases) EXPECT_EQ(textureAt(c.path, c.extension), c.found) << c.path;
}

TEST(SceneFileLoaderTest, DecodesEmbeddedCompressedTexturesOnly) {
  ScratchFolder folder;
  const auto model = folder.write("m.dae", "<COLLADA/>");
  const GLTFPackageResources::Package package(model);
  ImportTextureDecoder decoder;
  const std::string png = readFile(TestingSupport::sceneFixture("textures/wood.png"));
  SceneBridgeMaterial material{};
  // Nothing in the folder answers to this path, so a decoded texture can only have come from the
  // embedded bytes.
  std::strncpy(material.path, "*0", sizeof material.path - 1);
  // The material borrows the string's bytes, so png must outlive the calls below.
  material.textureData = png.data();
  material.textureWidth = static_cast<std::uint32_t>(png.size());
  const auto texture = SceneFileLoader::loadMaterialTexture(material, package, decoder, "dae");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 2);
  // A raw texel array is not read; an embedded file over 32 MiB ends the import.
  material.textureHeight = 2;
  EXPECT_FALSE(SceneFileLoader::loadMaterialTexture(material, package, decoder, "dae"));
  material.textureHeight = 0;
  // One byte over maxEmbeddedTextureBytes. The pointer still refers to the small image, so this
  // relies on the size being refused before any byte is copied.
  material.textureWidth = 33'554'433;
  EXPECT_THROW(SceneFileLoader::loadMaterialTexture(material, package, decoder, "dae"),
               ImportTextureDecoder::Limit);
}

TEST(SceneFileLoaderTest, RefusesNonFiniteColoursAndScenesWithoutTriangles) {
  // One component that is not a number is enough to refuse the colour, whatever the other three
  // are.
  EXPECT_THROW(SceneFileLoader::validatedColor("DAE", 1, NAN, 0, 1), SceneFileLoader::Unsupported);
  EXPECT_EQ(SceneFileLoader::validatedColor("DAE", 1, 0.5f, 0, 1), (ColorRGBA{1, 0.5f, 0, 1}));
  ScratchFolder folder;
  // Well-formed and with the right root, so it passes validateCollada; the import fails later for
  // want of a mesh.
  const auto model = folder.write("broken.dae", "<COLLADA><asset/></COLLADA>");
  try {
    SceneFileLoader::load(model);
    ADD_FAILURE();
  } catch (const SceneFileLoader::Unsupported& error) {
    // The format name "DAE" travels in the exception and is filled into the message.
    EXPECT_EQ(localizedText(error, "de"),
              "Diese DAE-Datei konnte nicht als Polygonnetz importiert werden. Du kannst die "
              "Szene auch als GLB exportieren.");
  }
  // The Ogawa prefix satisfies checkSceneBytes, so the refusal has to come from the steps after
  // it.
  const auto abc = folder.write("scene.abc", "Ogawa\xff\xff\x00\x01");
  EXPECT_THROW(SceneFileLoader::load(abc), SceneFileLoader::Unsupported);
}

// Runs a generated archive through the bridge and checks that transforms are already applied to
// the positions in the records, that hidden meshes are dropped and that colours end up one per
// vertex.
TEST(SceneFileLoaderTest, ReadsAnAlembicHierarchyIntoWorldSpaceRecordsWithColours) {
  ScratchFolder folder;
  const std::string archive = TestingSupport::hierarchyArchive();
  const std::vector<USDLoader::PrimitiveSoup> records =
      SceneFileLoader::load(folder.write("scene.abc", archive));
  // The hidden mesh is left out; no materials, so the base colour is white.
  ASSERT_EQ(records.size(), 2u);
  for (const USDLoader::PrimitiveSoup& record : records) {
    EXPECT_EQ(record.baseColor, (ColorRGBA{1, 1, 1, 1}));
    EXPECT_EQ(record.indices.size(), 6u);
    ASSERT_TRUE(record.vertexColors);
    EXPECT_EQ(record.vertexColors->size(), record.positions.size());
  }
  // The quad, scaled by 2, turned a quarter about z and moved by (4, 0, 0); its corners
  // alternate red and blue.
  ASSERT_EQ(records[0].positions.size(), 4u);
  // A corner (x, y) ends at (4 - 2y, 2x). For example (1, 0) is scaled to (2, 0), turned to (0, 2)
  // and moved to (4, 2), the second entry.
  const Vec3f quad[] = {{4, 0, 0}, {4, 2, 0}, {2, 2, 0}, {2, 0, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(records[0].positions[i].x, quad[i].x, 1e-5);
    EXPECT_NEAR(records[0].positions[i].y, quad[i].y, 1e-5);
    EXPECT_NEAR(records[0].positions[i].z, quad[i].z, 1e-5);
    EXPECT_EQ((*records[0].vertexColors)[i],
              (i % 2 == 0 ? ColorRGBA{1, 0, 0, 1} : ColorRGBA{0, 0, 1, 1}));
  }
  // The subdivision mesh ignores the group's transform: only moved by (0, 0, -3); a colour for
  // each of its two triangles, opaque.
  ASSERT_EQ(records[1].positions.size(), 6u);
  // Six positions for two triangles mean that no corner is shared, which lets each face carry its
  // own colour: vertex 0 belongs to the first triangle and vertex 5 to the second.
  EXPECT_EQ(records[1].positions[1], (Vec3f{2, 0, -3}));
  EXPECT_EQ((*records[1].vertexColors)[0], (ColorRGBA{0, 1, 0, 1}));
  EXPECT_EQ((*records[1].vertexColors)[5], (ColorRGBA{0, 0, 1, 1}));

  // The same archive cut short cannot be imported.
  const auto cut = folder.write("cut.abc", archive.substr(0, archive.size() - 8));
  // The beginning is intact, so the prefix check passes. The bridge then has to fail on the
  // missing end, and load must report that as Unsupported.
  EXPECT_THROW(SceneFileLoader::load(cut), SceneFileLoader::Unsupported);
}

}  // namespace
}  // namespace Tessaria
