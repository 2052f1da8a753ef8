/*
 * Builds small Collada documents as text, writes them to a scratch folder and checks what the
 * Collada reader makes of them: the node tree, the materials, the texture references and the
 * errors. A document is assembled from effect and instance snippets, and Model writes it together
 * with the images it refers to, so texture lookups meet real files. World-space results are
 * compared with those of a second reader of the same file, as sets of triangles that ignore order
 * and grouping. Refusals are compared by error key, so the tests distinguish an unsupported
 * document from one that passes a budget.
 */
#include "importers/scene/collada_scene.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>

#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "importers/scene/platform_scene_reader.hpp"
#include "importers/scene/scene_file_loader.hpp"
#include "importers/scene/usd_loader.hpp"
#include "platform/cancellation.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace PlatformScene;
using TestingSupport::ScratchFolder;

// The texture reference runs through two parameters: a body that names "t" reaches sampler "t",
// then surface "s", then the image "wood". The image is fixed here, which is why the effect for
// the image "far" is written out in the document itself. `model` becomes the element around the
// body, so it must be a Collada lighting model such as "lambert" or "phong".
std::string effect(const char* id, const char* model, const std::string& body) {
  return std::string("<effect id=\"") + id + "\"><profile_COMMON>" +
         "<newparam sid=\"s\"><surface type=\"2D\"><init_from>wood</init_from></surface>" +
         "</newparam><newparam sid=\"t\"><sampler2D><source>s</source></sampler2D></newparam>" +
         "<technique sid=\"common\"><" + model + ">" + body + "</" + model +
         "></technique></profile_COMMON></effect>";
}

// The symbol "m" must match the material attribute of the primitives in the geometries, or the
// material stays unbound. The vertex input ties the name "UV", which the textured effects use, to
// texture-coordinate set 0, the set that the quad declares.
std::string instance(const char* geometry, const char* material) {
  return std::string("<instance_geometry url=\"#") + geometry +
         "\"><bind_material><technique_common><instance_material symbol=\"m\" target=\"#" +
         material +
         "\"><bind_vertex_input semantic=\"UV\" input_semantic=\"TEXCOORD\" input_set=\"0\"/>"
         "</instance_material></technique_common></bind_material></instance_geometry>";
}

// A scene of three levels: "parent" (a row-major matrix moving by 5 along x) holds a red,
// vertex-coloured triangle itself and the node "child" (translated, turned and scaled) with a
// textured quad; "other" holds the triangle again with a texture outside the model's folder.
std::string colladaDocument(const std::string& image = "textures/wood.png") {
  // The image text goes in unescaped, so a caller can pass markup as well as a path: "<hex ...>"
  // becomes a child element of init_from. The quad's index list alternates position and
  // texture-coordinate indices (offsets 0 and 1), so its eight numbers describe four corners. Its
  // last coordinate, 0.25 0.75, breaks the symmetry of the unit square, so coordinates paired with
  // the wrong corners show up in a comparison.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
<library_images><image id="wood"><init_from>)" +
         image + R"(</init_from></image>
<image id="far"><init_from>../outside.png</init_from></image></library_images>
<library_effects>)" +
         effect("wood-fx", "lambert",
                "<diffuse><texture texture=\"t\" texcoord=\"UV\"/></diffuse>") +
         effect("red-fx", "phong",
                "<emission><color>0 0.5 0 1</color></emission><diffuse><color>1 0 0 1</color>"
                "</diffuse><specular><color>0.25 0.25 0.25 1</color></specular>") +
         R"(<effect id="far-fx"><profile_COMMON><newparam sid="s"><surface type="2D"><init_from>far</init_from></surface></newparam><newparam sid="t"><sampler2D><source>s</source></sampler2D></newparam><technique sid="common"><blinn><diffuse><texture texture="t" texcoord="UV"/></diffuse></blinn></technique></profile_COMMON></effect>
<effect id="flat-fx"><profile_COMMON><technique sid="common"><constant><emission><color>1 1 0 1</color></emission></constant></technique></profile_COMMON></effect>
</library_effects>
<library_materials>
<material id="wood-m"><instance_effect url="#wood-fx"/></material>
<material id="red-m"><instance_effect url="#red-fx"/></material>
<material id="far-m"><instance_effect url="#far-fx"/></material>
<material id="flat-m"><instance_effect url="#flat-fx"/></material>
</library_materials>
<library_geometries>
<geometry id="quad"><mesh>
<source id="qp"><float_array id="qpa" count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array><technique_common><accessor source="#qpa" count="4" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<source id="qt"><float_array id="qta" count="8">0 0 1 0 1 1 0.25 0.75</float_array><technique_common><accessor source="#qta" count="4" stride="2"><param name="S" type="float"/><param name="T" type="float"/></accessor></technique_common></source>
<vertices id="qv"><input semantic="POSITION" source="#qp"/></vertices>
<polylist material="m" count="1"><input semantic="VERTEX" source="#qv" offset="0"/><input semantic="TEXCOORD" source="#qt" offset="1" set="0"/><vcount>4</vcount><p>0 0 1 1 2 2 3 3</p></polylist>
</mesh></geometry>
<geometry id="tri"><mesh>
<source id="tp"><float_array id="tpa" count="9">2 0 0 3 0 0 2 1 0</float_array><technique_common><accessor source="#tpa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<source id="tc"><float_array id="tca" count="12">1 0 0 1 0 1 0 1 0 0 1 0.5</float_array><technique_common><accessor source="#tca" count="3" stride="4"><param name="R" type="float"/><param name="G" type="float"/><param name="B" type="float"/><param name="A" type="float"/></accessor></technique_common></source>
<vertices id="tv"><input semantic="POSITION" source="#tp"/></vertices>
<triangles material="m" count="1"><input semantic="VERTEX" source="#tv" offset="0"/><input semantic="COLOR" source="#tc" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry>
<geometry id="edge"><mesh>
<source id="ep"><float_array id="epa" count="6">0 0 0 0 0 1</float_array><technique_common><accessor source="#epa" count="2" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="ev"><input semantic="POSITION" source="#ep"/></vertices>
<lines material="m" count="1"><input semantic="VERTEX" source="#ev" offset="0"/><p>0 1</p></lines>
</mesh></geometry>
</library_geometries>
<library_visual_scenes><visual_scene id="scene">
<node id="parent" name="parent"><matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix>)" +
         instance("tri", "red-m") +
         R"(<node id="child" name="child"><translate>0 2 0</translate><rotate>0 0 1 90</rotate><scale>2 2 2</scale>)" +
         instance("quad", "wood-m") + R"(</node></node>
<node id="other" name="other">)" +
         instance("tri", "far-m") + R"(</node>
<node id="lines" name="lines">)" +
         instance("edge", "flat-m") + R"(</node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
}

// A model on disk in a folder of its own, "model", inside the scratch folder. This leaves room for
// files that exist but lie outside the model's folder.
struct Model {
  ScratchFolder folder{"tessaria-collada"};
  fs::path file;

  explicit Model(const std::string& document = colladaDocument()) {
    file = folder.write("model/scene.dae", document);
    folder.write("model/textures/wood.png",
                 TestingSupport::pngOf(2, 2, {{200, 100, 50, 255}, {10, 20, 30, 255}}));
    // Placed one level above scene.dae, so "../outside.png" names a file that exists. A reader
    // that leaves it out does so because of where it lies, not because it is missing.
    folder.write("outside.png", TestingSupport::pngOf(1, 1, {{1, 2, 3, 255}}));
  }
};

// Looks at direct children alone and returns the first match, or null when none has the name. The
// pointer leads into the node's own list, so the scene must outlive it.
const Node* child(const Node& node, std::string_view name) {
  for (const Node& c : node.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

TEST(ColladaScene, KeepsTheNodeTreeAndMaterials) {
  const Model model;
  const Scene scene = ColladaScene::readColladaScene(model.file);
  // The document's top-level nodes do not hang directly from the scene's root: a single node
  // stands between them, and the lookups below start from it.
  ASSERT_EQ(scene.rootNode.children.size(), 1u);
  const Node& root = scene.rootNode.children[0];
  const Node* parent = child(root, "parent");
  ASSERT_NE(parent, nullptr);
  // The file's row-major matrix, stored by columns: the translation in the last column.
  Matrix4f moved = identityMatrix4f;
  // The file writes the 5 as the fourth number of the first row. Stored by columns, row 0 of
  // column 3 has index 3 * 4 + 0 = 12.
  moved[12] = 5;
  EXPECT_EQ(parent->transform, moved);
  const Node* quadNode = child(*parent, "child");
  ASSERT_NE(quadNode, nullptr);
  // The parent has both a mesh and a child node, so this also checks that a node's own geometry is
  // kept beside its children.
  ASSERT_TRUE(quadNode->geometry && parent->geometry);

  // The quad: one triangles element of two triangles, positions and one texcoord set with v
  // counted from the top, the textured material as the URL of the file beside the model.
  const Geometry& quad = *quadNode->geometry;
  ASSERT_EQ(quad.elements.size(), 1u);
  EXPECT_EQ(quad.elements[0].primitiveType, PrimitiveType::triangles);
  // The file holds one polygon of four corners; triangulated it gives 4 - 2 = 2 triangles.
  EXPECT_EQ(quad.elements[0].primitiveCount, 2);
  EXPECT_EQ(quad.sourcesForSemantic(Semantic::vertex).size(), 1u);
  EXPECT_TRUE(quad.sourcesForSemantic(Semantic::color).empty());
  const auto texcoords = quad.sourcesForSemantic(Semantic::texcoord);
  ASSERT_EQ(texcoords.size(), 1u);
  // Two triangles have six corners, but the quad's four vertices are shared through the indices,
  // so the source holds four coordinates rather than six.
  EXPECT_EQ(texcoords[0]->vectorCount, 4);
  const Material* wood = quad.firstMaterial();
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->lightingModel, LightingModel::lambert);
  // The expected path is resolved first, because the scratch folder may itself be reached through
  // a symbolic link, and the same file would then have two spellings.
  const fs::path texture = fs::canonical(model.folder.path()) / "model/textures/wood.png";
  // std::get throws when the contents hold another alternative, so a colour in place of the URL
  // fails the test here as well.
  EXPECT_EQ(std::get<URL>(wood->diffuse.contents), fileURL(texture));

  const Geometry& tri = *parent->geometry;
  EXPECT_EQ(tri.sourcesForSemantic(Semantic::color).size(), 1u);
  const Material* red = tri.firstMaterial();
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->lightingModel, LightingModel::phong);
  // The colours are compared without a tolerance. That works because the document uses 0, 0.25,
  // 0.5 and 1, which binary floating point holds exactly even after a pass through float.
  EXPECT_EQ(std::get<Color>(red->diffuse.contents).components, (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(std::get<Color>(red->specular.contents).components,
            (std::vector<double>{0.25, 0.25, 0.25, 1}));
  EXPECT_EQ(std::get<Color>(red->emission.contents).components,
            (std::vector<double>{0, 0.5, 0, 1}));

  // A texture outside the model's folder is not named: the material keeps its colour, if any.
  const Node* other = child(root, "other");
  ASSERT_TRUE(other && other->geometry && other->geometry->firstMaterial());
  EXPECT_EQ(other->geometry->firstMaterial()->lightingModel, LightingModel::blinn);
  EXPECT_FALSE(std::holds_alternative<URL>(other->geometry->firstMaterial()->diffuse.contents));
  // Lines stay lines.
  const Node* lines = child(root, "lines");
  ASSERT_TRUE(lines && lines->geometry);
  // A line has no faces, so it must come through as an element of its own kind, and triangulation
  // must not drop it.
  EXPECT_EQ(lines->geometry->elements[0].primitiveType, PrimitiveType::line);
  EXPECT_EQ(lines->geometry->firstMaterial()->lightingModel, LightingModel::constant);
}

// One triangle's corners in world space with their texture coordinates and colours, for
// comparing two readers whatever order and grouping their soups have.
using Corner = std::tuple<float, float, float, float, float, float, float, float, float>;
// A multiset, so that a triangle occurring twice counts twice: a reader that lost or repeated one
// would differ in size even when the distinct triangles agree.
std::multiset<std::array<Corner, 3>> triangleSet(
    const std::vector<USDLoader::PrimitiveSoup>& soups) {
  std::multiset<std::array<Corner, 3>> set;
  for (const USDLoader::PrimitiveSoup& soup : soups) {
    const auto& positions = soup.vertexPositions();
    // Writing the bound as t + 2 avoids subtracting from an unsigned size, which would wrap around
    // for an empty list. Leftover indices are passed over: with seven, t takes 0 and 3, and 6 + 2
    // < 7 ends the loop.
    for (std::size_t t = 0; t + 2 < soup.indices.size(); t += 3) {
      std::array<Corner, 3> corners;
      for (std::size_t c = 0; c < 3; ++c) {
        // The lookups through this index use at(), so an index past the end throws and fails the
        // test instead of reading foreign memory.
        const auto i = static_cast<std::size_t>(soup.indices[t + c]);
        const Vec3f& p = positions.at(i);
        // The -1 stands for missing coordinates. It lies outside the document's values, so a soup
        // without coordinates cannot compare equal to one whose coordinates are 0. The colours
        // below work the same way.
        const Vec2f uv = soup.texcoords ? soup.texcoords->at(i) : Vec2f{-1, -1};
        const ColorRGBA color =
            soup.vertexColors ? soup.vertexColors->at(i) : ColorRGBA{-1, -1, -1, -1};
        // Positions are rounded to four decimals, because the two readers may multiply their
        // matrices in a different order, and a 90° turn leaves tiny remainders where 0 is meant.
        // Coordinates and colours pass through no transform here and are compared exactly.
        corners[c] = {std::round(p.x * 1e4f) / 1e4f,
                      std::round(p.y * 1e4f) / 1e4f,
                      std::round(p.z * 1e4f) / 1e4f,
                      uv.x,
                      uv.y,
                      color[0],
                      color[1],
                      color[2],
                      color[3]};
      }
      // Turns the triangle until its smallest corner comes first. The cyclic order stays, so B C A
      // and A B C become equal, while A C B, the same triangle facing the other way, remains
      // different.
      std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
      set.insert(corners);
    }
  }
  return set;
}

TEST(ColladaScene, WorldPositionsMatchTheImportBridge) {
  const Model model;
  const auto platform = USDLoader::loadPrimitives(model.file);
  const auto bridge = SceneFileLoader::load(model.file);
  // Four triangles: the quad's two and the triangle in two nodes; the lines add none.
  ASSERT_EQ(triangleSet(platform).size(), 4u);
  // Compares coordinates and colours along with the positions, since they are part of the corners.
  EXPECT_EQ(triangleSet(platform), triangleSet(bridge));
  // The child's quad: scaled by 2, turned by 90° about z, moved by (0, 2, 0) and then (5, 0, 0);
  // the parent's triangle moved by (5, 0, 0).
  std::set<std::array<float, 3>> points;
  for (const auto& triangle : triangleSet(platform)) {
    for (const Corner& c : triangle)
      points.insert({std::get<0>(c), std::get<1>(c), std::get<2>(c)});
  }
  // For the corner (1, 0, 0): scaling gives (2, 0, 0), the turn (0, 2, 0), the child's move (0, 4,
  // 0) and the parent's (5, 4, 0). In the same way (1, 1, 0) ends at (3, 4, 0) and (0, 1, 0) at
  // (3, 2, 0). The point (7, 0, 0) is the triangle's corner (2, 0, 0) moved by 5. Another order of
  // scale, turn and move would give other points.
  for (const std::array<float, 3> p :
       {std::array<float, 3>{3, 2, 0}, {5, 4, 0}, {3, 4, 0}, {7, 0, 0}}) {
    EXPECT_EQ(points.count(p), 1u) << p[0] << " " << p[1];
  }
  // The textured quad decodes its texture through the material reader.
  bool textured = false;
  for (const auto& soup : platform) textured = textured || soup.baseColorTexture.has_value();
  EXPECT_TRUE(textured);
}

TEST(ColladaScene, TextureReferences) {
  struct Row {
    const char* image;
    bool named;
  };
  // A backslash counts as a folder separator, and a leading "./" changes nothing. The last row
  // starts inside the folder, yet climbs out: "textures/.." is the model's folder, and the second
  // ".." leads to the outside.png that Model writes. Looking at the first path component would
  // therefore not be enough.
  const Row rows[] = {{"textures/wood.png", true},
                      {"./textures/wood.png", true},
                      {"textures\\wood.png", true},
                      {"textures/missing.png", false},
                      {"/etc/passwd", false},
                      {"../outside.png", false},
                      {"textures/../../outside.png", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.image);
    const Model model(colladaDocument(row.image));
    const Scene scene = ColladaScene::readColladaScene(model.file);
    const Node* quad = child(*child(scene.rootNode.children[0], "parent"), "child");
    ASSERT_TRUE(quad && quad->geometry);
    const Contents& contents = quad->geometry->firstMaterial()->diffuse.contents;
    // A reference that is not named does not fail the import: the scene is still read and the
    // material merely lacks the URL.
    EXPECT_EQ(std::holds_alternative<URL>(contents), row.named);
  }
  // A link inside the folder that leads out of it is not followed.
  const Model model(colladaDocument("link.png"));
  // The name "link.png" contains no "..", so the path text alone looks as if it stayed in the
  // folder; the target shows once the link is resolved. The link has to exist before the read
  // below, or the case would be that of a missing file.
  fs::create_symlink(model.folder.path() / "outside.png", model.folder.path() / "model/link.png");
  const Scene scene = ColladaScene::readColladaScene(model.file);
  const Node* quad = child(*child(scene.rootNode.children[0], "parent"), "child");
  EXPECT_FALSE(std::holds_alternative<URL>(quad->geometry->firstMaterial()->diffuse.contents));
}

// Turns a thrown Error into its key, so that outcomes can be compared in a table. An exception of
// another type is not caught here and makes the calling test fail.
std::string errorKeyOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Error& error) {
    return error.key();
  }
  return "";
}

TEST(ColladaScene, HostileDocuments) {
  ScratchFolder folder("tessaria-collada");
  const std::string document = colladaDocument();
  std::string nested = R"(<?xml version="1.0"?><COLLADA version="1.4.1"><library_visual_scenes>)"
                       R"(<visual_scene id="s">)";
  // 130 levels, closed again by the next loop, so the markup is balanced and the depth is what the
  // reader objects to. That is why this row expects the resource-limit key and not the unsupported
  // one.
  for (int i = 0; i < 130; ++i) nested += "<node>";
  for (int i = 0; i < 130; ++i) nested += "</node>";
  nested += "</visual_scene></library_visual_scenes></COLLADA>";
  struct Row {
    const char* name;
    std::string bytes;
    std::string key;
  };
  // Two index lists where the triangle list says it holds one triangle: Assimp's own check of
  // the count would stop the process.
  const std::string twoLists = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
  const Row rows[] = {
      {"truncated", document.substr(0, document.size() / 2), "convert.sceneUnsupported"},
      {"empty", "", "convert.sceneUnsupported"},
      {"not Collada", "<?xml version=\"1.0\"?><svg/>", "convert.sceneUnsupported"},
      {"deeply nested", nested, "convert.modelResourceLimit"},
      // Assimp's reader would stop the process on these image names.
      {"an empty image name", colladaDocument(""), "convert.sceneUnsupported"},
      {"an image name of spaces", colladaDocument(" \n "), "convert.sceneUnsupported"},
      {"an embedded image", colladaDocument("<hex format=\"PNG\">00</hex>"),
       "convert.sceneUnsupported"},
      {"more index lists than its count", twoLists, "convert.sceneUnsupported"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = folder.write(std::string(row.name) + ".dae", row.bytes);
    // Both readers get the same file and must give the same key, so neither entry point accepts a
    // document that the other refuses.
    EXPECT_EQ(errorKeyOf([&] { ColladaScene::readColladaScene(file); }), row.key);
    EXPECT_EQ(errorKeyOf([&] { SceneFileLoader::load(file); }), row.key);
  }
  // Larger than the reader reads: refused by its size before anything is read.
  const fs::path big = folder.write("big.dae", "");
  // Extends the empty file to one byte past the limit without writing the contents, which keeps
  // the test quick whatever the limit is.
  ASSERT_EQ(::truncate(big.c_str(), SceneFileLoader::maxFileBytes + 1), 0);
  EXPECT_EQ(errorKeyOf([&] { ColladaScene::readColladaScene(big); }), "convert.modelResourceLimit");

  // Random damage: a scene, or one of the reader's errors.
  TestingSupport::Random random{17};
  const fs::path file = folder.path() / "mutated.dae";
  // Every round damages the original document afresh, so the changes do not pile up over the
  // rounds until nothing recognisable is left to parse.
  for (int round = 0; round < 150; ++round) {
    folder.write("mutated.dae", TestingSupport::mutated(document, random));
    const std::string key = errorKeyOf([&] { ColladaScene::readColladaScene(file); });
    // Damage may leave a readable document, so success is accepted too. What must not happen is a
    // different error key, an exception of another type or a crash.
    EXPECT_TRUE(key.empty() || key == "convert.sceneUnsupported" ||
                key == "convert.modelResourceLimit")
        << key;
  }
}

TEST(ColladaScene, EveryInstanceOfAMeshCountsAgainstTheBudgets) {
  // One mesh of 4,098 vertices, small in the file, placed by enough nodes that its world copies
  // pass the vertex budget.
  const std::uint32_t triangles = 1366;
  std::string corners;
  // The triangles all reuse the same three positions at six characters each, so 1,366 of them take
  // 8,196 bytes of index text while counting as 1,366 * 3 = 4,098 vertices.
  for (std::uint32_t t = 0; t < triangles; ++t) corners += "0 1 2 ";
  std::string document = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count=")" + std::to_string(triangles) +
                         R"("><input semantic="VERTEX" source="#v" offset="0"/><p>)" + corners +
                         R"(</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s">)";
  // The division rounds down, so one more node always takes the total past the budget. With a
  // budget of 10,000 it would give 2 + 1 = 3 nodes, and 3 * 4,098 = 12,294 vertices.
  const std::uint32_t nodes = SceneFileLoader::maxVertices / (triangles * 3) + 1;
  for (std::uint32_t n = 0; n < nodes; ++n) {
    // A node adds one short line that refers to the same geometry, so the file grows far more
    // slowly than the vertices it places.
    document += "<node><translate>" + std::to_string(n) +
                " 0 0</translate><instance_geometry url=\"#g\"/></node>";
  }
  document += R"(</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
  ScratchFolder folder("tessaria-collada");
  const fs::path file = folder.write("instanced.dae", document);
  EXPECT_EQ(errorKeyOf([&] { ColladaScene::readColladaScene(file); }),
            "convert.modelResourceLimit");
  // The second reader must count the placed copies too; counting the single stored mesh would let
  // this document through.
  EXPECT_EQ(errorKeyOf([&] { SceneFileLoader::load(file); }), "convert.modelResourceLimit");
}

TEST(ColladaScene, ACancelledReadStops) {
  const Model model;
  std::stop_source stop;
  // The stop is requested before the read begins, so the outcome depends on neither timing nor a
  // second thread.
  stop.request_stop();
  // The readers take no token as an argument; the scope supplies it. It needs a name, because a
  // temporary would end with this statement, before the reads below.
  const CancellationScope scope(stop.get_token());
  EXPECT_THROW(ColladaScene::readColladaScene(model.file), CancellationError);
  EXPECT_THROW(openPlatformScene(model.file), CancellationError);
}

}  // namespace
}  // namespace Tessaria
