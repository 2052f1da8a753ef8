/*
 * Checks the OBJ reader from its text helpers up: splitting lines, words, numbers and encodings,
 * then whole models, then material libraries. Tests that touch files write them into a
 * ScratchFolder first and wrap it in a ModelRoot, which decides what counts as existing. Where no
 * literal result is practical, the parser is held against itself: a parse with a piece size of
 * SIZE_MAX is the reference for every finer cut, and one with fastStatements off is the reference
 * for the fast path. The closing tests feed oversized and randomly edited texts and check limits
 * and invariants instead of exact models.
 */
#include "importers/mesh/obj_parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/obj_materials.hpp"
#include "importers/mesh/obj_text.hpp"
#include "importers/mesh/polygon_triangulation.hpp"

namespace Tessaria {
namespace {

using namespace OBJLoader;

using TestingSupport::ScratchFolder;
namespace fs = std::filesystem;

// The scratch folder serves as both the base folder and the root, so a library named in `text` is
// found only if the test wrote it before this call. The piece size is left to the parser.
OBJRawModel parse(const ScratchFolder& folder, std::string_view text) {
  const ModelRoot root(folder.path());
  return parseStatements(text, folder.path(), root);
}

// Keeps only the zero-based vertex index of each corner, so a face written `f 1 2 3` reads back as
// 0, 1, 2; texture coordinate and normal indices are dropped.
std::vector<std::int32_t> vertexIndices(const OBJRawModel& model, const OBJFace& face) {
  std::vector<std::int32_t> out;
  for (const OBJFaceVertex& corner : model.cornersOf(face)) out.push_back(corner.vertexIndex);
  return out;
}

TEST(OBJTextTest, LogicalLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A continuation joins two lines with a single blank, even when one already stood before the
  // backslash, and a backslash at the very end of the text still leaves that blank. CR and LF each
  // end a line, so CR LF yields an empty line between its neighbours, and a final line feed yields
  // an empty last line. U+0085, U+2028, U+2029 and the vertical tab are line ends too.
  const std::vector<Case> cases = {
      {"f 1 2 \\\n3", {"f 1 2 3"}},
      {"a \\\nb \\\nc", {"a b c"}},
      {"a\\", {"a "}},
      {"a\r\nb", {"a", "", "b"}},
      {"a\n", {"a", ""}},
      {"", {""}},
      {"x\xC2\x85y\xE2\x80\xA8z", {"x", "y", "z"}},
      // Lead bytes that begin no break, and breaks past the first blocks of a long line.
      {"v 0.123456 1.5 \xC2\xA9 \xE2\x80\xA7 2.25 7\vf 1 2 3\xE2\x80\xA9",
       {"v 0.123456 1.5 \xC2\xA9 \xE2\x80\xA7 2.25 7", "f 1 2 3", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(logicalLines(c.text), c.lines) << c.text;
}

TEST(OBJTextTest, QuotedTokensAndLibraryNames) {
  // A closing quote ends the token even with no blank after it, while an opening quote inside a
  // word goes on with that word. A quote that is never closed runs to the end of the text.
  EXPECT_EQ(quotedTokens("\"a b\"c"), (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(quotedTokens("x\"y z\""), (std::vector<std::string>{"xy z"}));
  EXPECT_EQ(quotedTokens("\"open end"), (std::vector<std::string>{"open end"}));

  const ScratchFolder folder;
  // Written before the names are read because the outcome can depend on the disk: this unquoted
  // name with a blank in it exists and stays whole, whereas `a.mtl b.mtl`, which names no file
  // here, comes back as two.
  folder.write("my materials.mtl", "");
  const ModelRoot root(folder.path());
  const auto names = [&](std::string_view rest) {
    return materialLibraryArguments(rest, folder.path(), root);
  };
  EXPECT_EQ(names("my materials.mtl"), (std::vector<std::string>{"my materials.mtl"}));
  EXPECT_EQ(names("a.mtl b.mtl"), (std::vector<std::string>{"a.mtl", "b.mtl"}));
  EXPECT_EQ(names("\"a b.mtl\" c.mtl"), (std::vector<std::string>{"a b.mtl", "c.mtl"}));
  EXPECT_EQ(names("lib"), (std::vector<std::string>{"lib"}));
  EXPECT_EQ(names("   "), std::vector<std::string>{});
}

TEST(OBJTextTest, NumbersColoursAndCorners) {
  EXPECT_EQ(parseFloatWord("1e-3"), 1e-3f);
  EXPECT_EQ(parseFloatWord("+2"), 2.0f);
  EXPECT_EQ(parseFloatWord("0x1p3"), 8.0f);
  // Overflow is a value, not a failure: the word is accepted as infinity. Only a word that is not
  // a number from end to end, such as `1.5x`, gives none.
  EXPECT_TRUE(std::isinf(*parseFloatWord("1e60")));
  EXPECT_TRUE(std::isnan(*parseFloatWord("nan")));
  EXPECT_FALSE(parseFloatWord("1.5x"));
  EXPECT_FALSE(parseFloatWord("--1"));
  EXPECT_EQ(parseFloatWord("-0.5"), -0.5f);
  EXPECT_EQ(parseFloatWord("0.998588"), 0.998588f);
  EXPECT_EQ(parseFloatWord("12345678.5"), 12345678.5f);
  // The sign bit is tested because -0 equals 0 in a comparison, which would hide a lost sign.
  EXPECT_TRUE(std::signbit(*parseFloatWord("-0")));

  // Each channel is scaled and clamped by itself: 0.2 stays as it is although its neighbour is
  // above 1, 300 ends at 1 and -1 at 0. Alpha is filled in as 1.
  const std::vector<std::string_view> odd = {"0.2", "300", "-1"};
  EXPECT_EQ(parseVertexColor(odd), (ColorRGBA{0.2f, 1, 0, 1}));
  const std::vector<std::string_view> two = {"1", "2"};
  EXPECT_FALSE(parseVertexColor(two));

  struct Corner {
    std::string_view text;
    std::optional<OBJFaceVertex> expected;
  };
  // Stored indices are zero-based, with -1 for a part that is absent. Negative references count
  // back from the elements read so far, so with 4 vertices, 2 coordinates and 3 normals `-1/-1/-1`
  // becomes 3, 1, 2, while -5 falls before the first vertex. A zero texture coordinate only counts
  // as absent, but a zero vertex rejects the whole corner.
  const std::vector<Corner> corners = {
      {"3", OBJFaceVertex{2, -1, -1}},
      {"3/1", OBJFaceVertex{2, 0, -1}},
      {"3//2", OBJFaceVertex{2, -1, 1}},
      {"-1/-1/-1", OBJFaceVertex{3, 1, 2}},
      {"2/0/1", OBJFaceVertex{1, -1, 0}},
      {"0", std::nullopt},
      {"5", std::nullopt},
      {"x/1", std::nullopt},
      {"-5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Corner& c : corners) EXPECT_EQ(parseFaceVertex(c.text, 4, 2, 3), c.expected) << c.text;

  // The words include the keyword, so three words hold only two numbers, one too few.
  const std::vector<std::string_view> kd = {"Kd", "1", "0.5"};
  EXPECT_FALSE(parseThreeFloats(kd));
}

TEST(OBJTextTest, NamesAndRelevantImages) {
  EXPECT_EQ(compactName("Chair_Wood-01"), "chairwood01");
  EXPECT_EQ(splitAlphanumericWords("wood_basecolor-01.png"),
            (std::vector<std::string>{"wood", "basecolor", "01", "png"}));
  // `albedo.png` passes without the model's key because nothing but a map word is left in it.
  // `chair_normal.png` fails despite the key, as it names another kind of map, and
  // `table_diffuse.png` fails because `table` is neither a key nor noise.
  const std::set<std::string> keys = {"chair"};
  const std::array<std::string_view, 4> colorMap = {"albedo", "basecolor", "diffuse", "base"};
  const std::array<std::string_view, 7> noise = {"albedo", "basecolor", "diffuse", "base",
                                                 "color",  "map",       "texture"};
  for (const char* name : {"chair.png", "Chair_Albedo_2K.png", "albedo.png"}) {
    EXPECT_TRUE(isRelevantTextureName(name, keys, colorMap, noise)) << name;
  }
  for (const char* name : {"chair_normal.png", "table_diffuse.png"}) {
    EXPECT_FALSE(isRelevantTextureName(name, keys, colorMap, noise)) << name;
  }
  // Case is ignored in the order; comparing bytes would put `B.png` and `C.jpg` before `a.png`.
  std::vector<fs::path> files = {"B.png", "a.png", "C.jpg"};
  sortByFileName(files);
  EXPECT_EQ(files, (std::vector<fs::path>{"a.png", "B.png", "C.jpg"}));
}

TEST(OBJTextTest, DecodesTheFirstEncodingThatFits) {
  // UTF-8 has to be tried first: the bytes C3 A9 are also two half-width katakana in Shift JIS, so
  // trying that earlier would turn the accent into Japanese text.
  EXPECT_EQ(decodeText("caf\xC3\xA9"), "caf\xC3\xA9");
  // "日本" in Shift JIS.
  EXPECT_EQ(decodeText("\x93\xFA\x96\x7B"), "\xE6\x97\xA5\xE6\x9C\xAC");
  // 0xFF is no Shift JIS byte: Latin 1.
  EXPECT_EQ(decodeText("\xFF"), "\xC3\xBF");
}

// One text runs through the accepted statement kinds, so the expectations below also depend on
// order: a relative index or a grouping state takes what stood above its face.
TEST(OBJParserTest, Statements) {
  const ScratchFolder folder;
  const OBJRawModel model = parse(folder,
                                  "# only a comment\n"
                                  "v 1 2 3 # corner\n"
                                  "v 0 0 0 255 128 0\n"
                                  "v 0 0 0 1\n"
                                  "vn 0 0 0\n"
                                  "vn 0 3 4\n"
                                  "vt 0.5 0.25 9\n"
                                  "f -3 -2 -1\n"
                                  "v 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                  "usemtl Wood Dark\n"
                                  "s off\n"
                                  "g body  arm\n"
                                  "f -3 -2 -1\n"
                                  "usemtl\n"
                                  "s 1\n"
                                  "g\n"
                                  "f 1 2 3 9\n"
                                  "curv 0 1 2\n"
                                  "bevel on\nV 1 2 3\np 1\nl 1 2\n");
  // A fatal assertion, because the checks that follow index into the lists and would read past a
  // shorter one.
  ASSERT_EQ(model.vertices.size(), 6u);
  // Colours run parallel to the vertices, with none for a vertex that has no colour. The third
  // vertex has one extra number, which is not enough for a colour.
  EXPECT_EQ(model.vertexColors[0], std::nullopt);
  EXPECT_EQ(model.vertexColors[1], (ColorRGBA{1, 128.0f / 255.0f, 0, 1}));
  EXPECT_EQ(model.vertexColors[2], std::nullopt);
  // Normals are stored at unit length: 0 3 4 has length 5 and becomes 0, 0.6, 0.8. A zero normal
  // cannot be scaled and becomes 0 0 1, which keeps the numbering of later normals intact.
  EXPECT_EQ(model.normals, (std::vector<Vec3f>{{0, 0, 1}, {0, 0.6f, 0.8f}}));
  EXPECT_EQ(model.texcoords, (std::vector<Vec2f>{{0.5f, 0.25f}}));
  ASSERT_EQ(model.faces.size(), 3u);
  EXPECT_EQ(vertexIndices(model, model.faces[0]), (std::vector<std::int32_t>{0, 1, 2}));
  // The same words `-3 -2 -1` gave 0, 1, 2 for the first face, when three vertices had been read,
  // and give 3, 4, 5 here, after six.
  EXPECT_EQ(vertexIndices(model, model.faces[1]), (std::vector<std::int32_t>{3, 4, 5}));
  // The fourth corner, 9, names no vertex and is dropped; three valid corners are left, so the
  // face stays and no warning is added.
  EXPECT_EQ(vertexIndices(model, model.faces[2]), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(model.materialName(model.faces[0]), "__default__");
  EXPECT_EQ(model.materialName(model.faces[1]), "Wood Dark");
  EXPECT_EQ(model.stateOf(model.faces[1]).groupNames, (std::vector<std::string>{"body", "arm"}));
  EXPECT_EQ(model.stateOf(model.faces[1]).smoothingGroup, std::nullopt);
  // `usemtl` without a name goes back to the default material instead of keeping the previous one.
  EXPECT_EQ(model.materialName(model.faces[2]), "__default__");
  EXPECT_EQ(model.stateOf(model.faces[2]).smoothingGroup, "1");
  EXPECT_TRUE(model.stateOf(model.faces[2]).groupNames.empty());
  EXPECT_EQ(model.faces[1].sourceLine, 15);
  EXPECT_TRUE(model.warnings.empty());
  EXPECT_TRUE(model.hasFreeformGeometry && model.hasPoints && model.hasLines);
  EXPECT_EQ(model.unsupportedFeatureFlags, (std::set<std::string>{"curv"}));
  // Keywords are case sensitive, so `V` is unknown. Unknown keywords have a list of their own and
  // do not count as warnings.
  EXPECT_EQ(model.unknownKeywords, (std::vector<std::string>{"bevel", "V"}));
}

// The materials the faces name, in the order they are first used, and each one's faces in order:
// alike whether the states between the faces name one material or several.
TEST(OBJParserTest, FacesGroupByTheirMaterials) {
  const ScratchFolder folder;
  struct Case {
    const char* text;
    std::vector<std::string> used;
    std::vector<std::vector<std::uint32_t>> faces;
  };
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // In the first case the group and smoothing changes make new states, yet all three faces belong
  // to one material. In the third, `b` comes back after `a`: it keeps its first place and collects
  // faces 0 and 2. A material that is named but has no face is not listed.
  const std::vector<Case> cases = {
      {"f 1 2 3\ng a\nf 1 2 3\ns 1\nf 1 2 3\n", {std::string(defaultMaterialName)}, {{0, 1, 2}}},
      {"usemtl m\nf 1 2 3\ng a\nf 1 2 3\ng b\nusemtl m\nf 1 2 3\n", {"m"}, {{0, 1, 2}}},
      {"usemtl b\nf 1 2 3\nusemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n", {"b", "a"}, {{0, 2}, {1}}},
      {"usemtl m\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const OBJRawModel model = parse(folder, triangle + c.text);
    EXPECT_EQ(usedMaterialNames(model), c.used);
    const auto groups = groupFacesByMaterial(model);
    ASSERT_EQ(groups.size(), c.used.size());
    for (std::size_t i = 0; i < c.used.size(); ++i) EXPECT_EQ(groups.at(c.used[i]), c.faces[i]);
  }
}

TEST(OBJParserTest, RejectedStatementsWarnAndAddNothing) {
  const ScratchFolder folder;
  // Line numbers in the warnings start at 1 and count every line, accepted or not. Two vertices
  // are valid here, so `f 1 2 0` loses its zero corner and falls below three.
  const OBJRawModel model = parse(folder,
                                  "v 1 2\nv 0 0 0\nv 1 0 0\nvt x 1\nvn 1 2\nvp 1\n"
                                  "f 1 2\nf 1 2 0\nmtllib\n");
  EXPECT_EQ(model.vertices.size(), 2u);
  EXPECT_TRUE(model.faces.empty());
  EXPECT_EQ(
      model.warnings,
      (std::vector<std::string>{
          "Invalid vertex at line 1", "Invalid texcoord at line 4", "Invalid normal at line 5",
          "Invalid parameter-space vertex at line 6",
          "Skipped face with fewer than 3 valid corners at line 7",
          "Skipped face with fewer than 3 valid corners at line 8", "Invalid mtllib at line 9"}));
  // Comments and blank lines are not statements, so they do not warn.
  EXPECT_TRUE(parse(folder, "# nothing\n\n   \n").warnings.empty());
}

TEST(OBJParserTest, MaterialLibrariesTheLastDefinitionWins) {
  const ScratchFolder folder;
  folder.write("sub/mat.mtl", "newmtl red\nKd 1 0 0\n");
  folder.write("b.mtl", "newmtl red\nKd 0 1 0\n");
  // The backslash acts as a folder separator on every platform. Names are recorded as written,
  // quotes included, and a library that is not found is still listed, without a warning.
  const OBJRawModel model = parse(folder, "mtllib \"sub\\mat.mtl\"\nmtllib b.mtl missing.mtl\n");
  EXPECT_EQ(model.materialLibraries,
            (std::vector<std::string>{"\"sub\\mat.mtl\"", "b.mtl", "missing.mtl"}));
  ASSERT_TRUE(model.materials.contains("red"));
  // Both files define `red`; the one read later gives green, so libraries must be merged in
  // statement order even when the text is parsed in pieces.
  EXPECT_EQ(model.materials.at("red").diffuseColor, (ColorRGBA{0, 1, 0, 1}));
  EXPECT_TRUE(model.warnings.empty());
}

TEST(OBJParserTest, ResolvesReferencesInsideTheRootOnly) {
  const ScratchFolder folder;
  const fs::path model = folder.path() / "g" / "p" / "m";
  fs::create_directories(model);
  folder.write("g/p/m/textures/wood.png", "x");
  // The depth limit is counted from the grandparent `g`: a, b, c and the file make four levels, so
  // `deep.png` is found. `deeper.png` lies on the fifth, and its reference falls back to the
  // direct path, which does not exist.
  folder.write("g/a/b/c/deep.png", "x");
  folder.write("g/a/b/c/d/deeper.png", "x");
  folder.write("outside.png", "x");
  const ModelRoot root(folder.path() / "g");
  EXPECT_EQ(resolveFileReference("wood.png", model, root), model / "textures" / "wood.png");
  EXPECT_EQ(resolveFileReference("deep.png", model, root),
            folder.path() / "g" / "a" / "b" / "c" / "deep.png");
  EXPECT_EQ(resolveFileReference("deeper.png", model, root), model / "deeper.png");
  // Outside the root nothing exists, whether named absolutely, by "..", or through a link.
  const fs::path outside = folder.path() / "outside.png";
  EXPECT_FALSE(root.exists(resolveFileReference(outside.string(), model, root)));
  // Three steps up from g/p/m lead to the scratch folder, where `outside.png` really stands; only
  // the root check makes it count as absent.
  EXPECT_FALSE(root.exists(resolveFileReference("../../../outside.png", model, root)));
  // The link itself lies inside the root and only its target lies outside, so a check of the
  // path's text alone would let it through.
  fs::create_symlink(outside, model / "link.png");
  EXPECT_FALSE(root.exists(resolveFileReference("link.png", model, root)));
  EXPECT_FALSE(root.read(model / "link.png", 100));
  // A staged ".missing/" reference is never searched for.
  folder.write("g/p/m/x.png", "x");
  EXPECT_EQ(resolveFileReference(".missing/x.png", model, root), model / ".missing" / "x.png");
}

TEST(OBJParserTest, AByteOrderMarkAtTheStartIsSkippedInModelsAndLibraries) {
  const ScratchFolder folder;
  folder.write("m.mtl", "\xEF\xBB\xBFnewmtl red\nKd 1 0 0\n");
  // A mark left in place would become part of the first word, and `mtllib` would be taken for an
  // unknown keyword.
  const OBJRawModel model =
      parse(folder, "\xEF\xBB\xBFmtllib m.mtl\nv 1 2 3\nv 0 0 0\nv 0 1 0\nf 1 2 3\n");
  EXPECT_EQ(model.materialLibraries, (std::vector<std::string>{"m.mtl"}));
  EXPECT_EQ(model.materials.at("red").diffuseColor, (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ(parse(folder, "\xEF\xBB\xBFv 1 2 3\n").vertices, (std::vector<Vec3f>{{1, 2, 3}}));
  // Only at the start.
  EXPECT_TRUE(parse(folder, "\n\xEF\xBB\xBFv 1 2 3\n").vertices.empty());
}

// A text cut into pieces anywhere gives the model one pass over it gives: lines, element counts,
// corner checks, grouping states, diagnostics and libraries carry across every cut.
TEST(OBJParserTest, PiecesJoinIntoTheModelOfOnePass) {
  const ScratchFolder folder;
  folder.write("a.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
  folder.write("b.mtl", "newmtl red\nKd 0.5 0 0\n");
  const std::string text =
      "\xEF\xBB\xBF# made by hand\r\n"
      "mtllib a.mtl\r\n"
      "v 0 0 0\nv 1 0 0 \\\n 1 0.5 0\nv 0 1 0\nv oops\nvt 0 0\nvt 1 1\nvn 0 0 2\n"
      "f 1/1/1 2/2/1 3//1 4\n"  // the fourth corner comes later: dropped here
      "o first\ng left right\ns 1\nusemtl red\nf -1 -2 -3\n"
      "v 1 1 0\nf 1 2 3 4\n"
      "usemtl red\nf 4 3 2\n"  // the same material again adds no state
      "\xEF\xBB\xBFv 2 2 2\n"       // a byte-order mark inside the text is no mark
      "f 9 10 11\nf 1 2\n"  // no valid corners; too few corners
      "mtllib b.mtl\nmtllib\nmg 2 hull\nusemtl\nf 1 2 \\  \r\n5\n"
      "s off\nmystery words\ncurv 0 1 1 2\np 1\nl 1 2\nvp 0.1 0.2 0.3\n"
      "o\ng\nv 3 3 3 1 0.5 0.25\n\xE2\x80\xA8" "f -1 -2 -3 -4\n";
  const ModelRoot root(folder.path());
  // SIZE_MAX keeps the text in one piece, which makes this the reference for every cut below.
  const OBJRawModel whole = Detail::parseStatements(text, folder.path(), root, SIZE_MAX);
  // Eight `f` statements leave five faces. The three skipped ones, `v oops` and the empty `mtllib`
  // make up the five warnings.
  ASSERT_EQ(whole.faces.size(), 5U);
  ASSERT_EQ(whole.states.size(), 4U);
  ASSERT_EQ(whole.warnings.size(), 5U);
  EXPECT_EQ(whole.materials.at("red").diffuseColor, (ColorRGBA{0.5f, 0, 0, 1}));
  // Every size from one byte up is tried, so cuts are asked for inside multi-byte characters, CR
  // LF pairs, continuations and the byte-order mark as well.
  for (std::size_t bytes = 1; bytes <= text.size(); ++bytes) {
    EXPECT_EQ(Detail::parseStatements(text, folder.path(), root, bytes), whole) << bytes;
  }
  // Spread over a pool, as a conversion reads it.
  TaskRunner runner(4);
  // Declared after the runner, whose address it is given, so that it is destroyed first.
  const ConversionWorkerScope workers(4, &runner);
  runner.parallelFor(1, 1, [&](std::size_t) {
    EXPECT_EQ(Detail::parseStatements(text, folder.path(), root, 7), whole);
  });

  // Pieces whose lists together hold more than 4 MiB, whose room is mapped side by side: coloured
  // vertices, coordinates, normals, faces across the cuts, a face skipped, material switches.
  std::string large = "mtllib a.mtl\n";
  // Every seventh vertex has a colour, so pieces hold coloured and plain vertices mixed.
  for (int i = 0; i < 40000; ++i) {
    large += "v " + std::to_string(i) + " 1 2" + (i % 7 == 0 ? " 0.5 0.25 1\n" : "\n");
    large += "vt 0." + std::to_string(i % 10) + " 1\nvn 0 0 1\n";
  }
  for (int i = 0; i < 120000; ++i) {
    if (i % 30000 == 0) large += i % 60000 == 0 ? "usemtl red\n" : "usemtl blue\n";
    const std::string a = std::to_string(i % 40000 + 1), b = std::to_string((i + 1) % 40000 + 1);
    // The faces come after all 40,000 vertices, so a piece holding only faces needs the counts of
    // the pieces before it to resolve -1. Face 77777 has one valid corner and is skipped, which
    // gives 119,999 faces and one warning. At i = 39999 the second index wraps round to 1.
    large += i == 77777 ? "f 1 99999 99998\n" : "f " + a + "/" + a + "/1 " + b + "/" + b + " -1\n";
  }
  const OBJRawModel largeWhole = Detail::parseStatements(large, folder.path(), root, SIZE_MAX);
  ASSERT_EQ(largeWhole.faces.size(), 119999U);
  ASSERT_EQ(largeWhole.warnings.size(), 1U);
  runner.parallelFor(1, 1, [&](std::size_t) {
    EXPECT_EQ(Detail::parseStatements(large, folder.path(), root, 64 << 10), largeWhole);
  });
}

// Bytes checked to be UTF-8 piece by piece as they are parsed: UTF-8 bytes give the model of their
// text, bytes with a piece that is not give none (the caller decodes them), wherever that piece
// lies; the work beside the pieces runs once either way.
TEST(OBJParserTest, BytesCheckedToBeUTF8InPieces) {
  const ScratchFolder folder;
  const ModelRoot root(folder.path());
  TaskRunner runner(4);
  const ConversionWorkerScope workers(4, &runner);
  // Builds about 900 KB. A sixteenth of that is below the smallest piece of 64 KiB, so the text is
  // read in roughly fourteen pieces, with `middle` far from both ends. Faces start at the third
  // vertex because -3 needs three of them.
  const auto model = [](const std::string& middle, const std::string& end) {
    std::string text;
    for (int i = 0; i < 40000; ++i) {
      text += "v " + std::to_string(i) + " 0 0\n";
      if (i == 2) text += "g caf\xC3\xA9\n";
      if (i == 20000) text += middle;
      if (i >= 2) text += "f -1 -2 -3\n";
    }
    return text + end;
  };
  for (const std::string& text : {model("g \xE2\x82\xAC\n", ""), model("", "g na\xC3\xAFve")}) {
    int besides = 0;
    const std::optional<OBJRawModel> read =
        parseUTF8Statements(text, folder.path(), root, [&] { ++besides; });
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Detail::parseStatements(text, folder.path(), root, SIZE_MAX));
    EXPECT_EQ(besides, 1);
  }
  // E9 and C3 each announce a longer character, but a line feed or the end of the text follows.
  // The bad byte is placed in the middle, at the end and at the start in turn, so that a different
  // piece has to notice it.
  for (const std::string& text : {model("g caf\xE9\n", ""), model("", "g caf\xE9"),
                                  "g caf\xE9\n" + model("", ""), model("g \xC3\n", "")}) {
    int besides = 0;
    EXPECT_FALSE(parseUTF8Statements(text, folder.path(), root, [&] { ++besides; }));
    // The callback may have run on a helper thread; the count is read only once the call has
    // returned.
    EXPECT_EQ(besides, 1);
  }
}

TEST(OBJMaterialsTest, LibraryStatements) {
  const ScratchFolder folder;
  // `Kd 9 9 9` stands before any material and is ignored. Neither a bare `newmtl` nor one followed
  // by a tab starts a material: both are noted as unknown keywords of `Red Metal`, which therefore
  // receives the texture map below them.
  folder.write("m.mtl",
               "Kd 9 9 9\n"
               "newmtl  Red Metal \n"
               "d 0.5\nKd 1 0 0\nKa 1 0\nNs\nillum 2\nTr 0.1\nnewmtl\n"
               "newmtl\tTabbed\n"
               "map_Kd -s 1 1 1 -o 0 0 0 wood grain.png # comment\n"
               "newmtl Later\nKd 0 0 1\nd 0.25\n"
               "newmtl Red Metal\nNi 1.5\n");
  const MaterialTable table = parseMTL(folder.path() / "m.mtl", ModelRoot(folder.path()));
  ASSERT_EQ(table.size(), 2u);
  const OBJMaterial& red = table.at("Red Metal");
  // The opacity ends up in the colour's alpha whichever comes first: `d` precedes `Kd` here and
  // follows it in `Later`.
  EXPECT_EQ(red.diffuseColor, (ColorRGBA{1, 0, 0, 0.5f}));
  EXPECT_EQ(red.opacity, 0.5f);
  EXPECT_EQ(red.ambientColor, std::nullopt);
  EXPECT_EQ(red.specularExponent, std::nullopt);
  EXPECT_EQ(red.illumModel, 2);
  // Naming `Red Metal` a second time within one library continues it: the new `Ni` joins the
  // colour and opacity set before.
  EXPECT_EQ(red.opticalDensity, 1.5f);
  EXPECT_EQ(red.diffuseTexturePath, "wood grain.png");
  EXPECT_EQ(red.textureBaseDirectory, folder.path());
  EXPECT_EQ(red.unknownKeywords, (std::vector<std::string>{"Tr", "newmtl", "newmtl"}));
  EXPECT_EQ(table.at("Later").diffuseColor, (ColorRGBA{0, 0, 1, 0.25f}));
  EXPECT_TRUE(parseMTL(folder.path() / "none.mtl", ModelRoot(folder.path())).empty());
}

TEST(OBJMaterialsTest, TextureMapPaths) {
  struct Case {
    std::string_view statement;
    std::optional<std::string> path;
  };
  // Options are skipped together with their values, and the rest is the path, blanks included.
  // After an option just one blank is removed, so a second one becomes part of the name. If
  // nothing is left after the options, or the option is not known, the whole argument is taken as
  // the path.
  const std::vector<Case> cases = {
      {"map_Kd -s 1 1 1 -o 0 0 0 wood grain.png", "wood grain.png"},
      {"map_Kd -clamp on tex.png", "tex.png"},
      {"map_Kd -bm 0.5 bump map.png", "bump map.png"},
      {"map_Kd  tex.png", "tex.png"},
      {"map_Kd -clamp on  tex.png", " tex.png"},
      {"map_Kd -clamp on", "-clamp on"},
      {"map_Kd -strange.png", "-strange.png"},
      {"map_Kd", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textureMapPath(c.statement, "map_Kd"), c.path) << c.statement;
}

TEST(OBJMaterialsTest, LibrariesInsideModelFolders) {
  const ScratchFolder folder;
  folder.write("root/materials/body.mtl", "");
  folder.write("root/plain.mtl", "");
  const fs::path obj = folder.write("root/source/chair.obj", "");
  // `canonical` throws for a path that does not exist, so this has to follow the writes.
  const fs::path root = fs::canonical(folder.path() / "root");
  EXPECT_TRUE(materialLibraryInsideModelFolder("..\\materials\\body.mtl", obj, root));
  // This file exists and lies below the root, yet directly in it and not in a folder such as
  // `materials`, and is refused.
  EXPECT_FALSE(materialLibraryInsideModelFolder("../plain.mtl", obj, root));
  EXPECT_FALSE(materialLibraryInsideModelFolder("../materials/none.mtl", obj, root));
}

// The model's numbers as bits (so that -0 and nan count as written), and the rest compared whole.
void expectSameRecords(OBJRawModel fast, OBJRawModel general, const std::string& text) {
  const auto bits = [](const auto& list) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(list.data());
    return std::vector<unsigned char>(bytes, bytes + list.size() * sizeof(list[0]));
  };
  EXPECT_EQ(bits(fast.vertices), bits(general.vertices)) << text;
  EXPECT_EQ(bits(fast.texcoords), bits(general.texcoords)) << text;
  EXPECT_EQ(bits(fast.normals), bits(general.normals)) << text;
  // These lists have been compared already; a nan left in them would make the whole-model
  // comparison below fail for identical models.
  for (OBJRawModel* model : {&fast, &general}) {
    model->vertices.clear();
    model->texcoords.clear();
    model->normals.clear();
    // Colours compare as values; a nan channel is left to the bits above.
    for (std::optional<ColorRGBA>& color : model->vertexColors) {
      if (color && std::any_of(color->begin(), color->end(), [](float c) { return c != c; })) {
        color.reset();
      }
    }
  }
  EXPECT_EQ(fast, general) << text;
}

TEST(OBJParserTest, FastStatementsGiveTheRecordsOfTheGeneralParser) {
  const ScratchFolder folder;
  const ModelRoot root(folder.path());
  // Three vertices, two coordinates and one normal: the corner texts below are in or out of range
  // by these counts, as with vertex 4 or coordinate 9.
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\n";
  const std::vector<std::string> texts = {
      // Numbers: short decimals, signs, exponents, hexadecimal, long digit runs, out of range.
      "v 1 2 3\nv -1.5 .25 -.5\nv 1e3 2E-2 +3\nv 1234567 1.234567 -0.000000001\n"
      "v 33554433 0.33554433 -16777217.5\n"
      "v 0x1p3 -inf nan\nv 1e40 -1e-50 1e400\nv 1. -0 00.5\nv - . 1\nv 1.2.3 4 5\n",
      "vt 0.5 0.25\nvt 1e-3 -2 7 extra\nvt 3\nvt a b\nvn 0 3 4\nvn 0 0 0\nvn 1e-30 0 0\n"
      "vn 1 2 3 4 5\nvn 1 2\n",
      // White space: tabs, CR LF, vertical tab and form feed, leading and trailing blanks.
      "v\t1\t2\t3\r\nvt 0.5\t0.25\r\nvn\v0\f0 1\r\n  v 4 5 6  \r\n\tf 1 1 1\t\r\n",
      // Every corner form, negative indices, and indices out of range or not numbers.
      triangle + "f 1 2 3\nf 1/1 2/2 3/1\nf 1//1 2//1 3//1\nf 1/1/1 2/2/1 3/1/1\nf -3 -2 -1\n"
                 "f -3/-2/-1 -2/-1/-1 -1/-2/-1\nf 1/9 2/0 3//-5\nf 1 2 4\nf 0 1 2 3\nf -4 1 2 3\n"
                 "f 1 2 99999999999\nf 0000000001 2 3\nf 1/2/1/7 2 3\nf +1 2 3\nf 1a 2 3\n"
                 "f 1/ 2/ 3/\nf 1// 2// 3//\nf /1 2 3\nf -1/-1 - --1 3\nf 1 2\nf\nf   \n",
      // Comments, on their own and after statements, with and without a blank before them.
      triangle + "v 1 2 3 # c\nv 1 2 3#c\nf 1 2 3 # c\nf 1 2 3#c\nvt 0.1 0.2 # x\nvt 0.1 0.2#x\n"
                 "vn 1 1 1#x\n#f 1 2 3\nf 1/1#x 2 3\n",
      // Line continuations and line ends other than a line feed.
      "v 1 \\\n 2 3\nf 1 \\\n 1 \\  \n 1\nvt 0 \\\r\n1\nv 1 2 3\xC2\x85v 4 5 6\xE2\x80\xA8"
      "f 1 2 3\rf -1 -2 -3\x0C",
      // Vertex colours and weights, other keywords, keywords that only begin like the fast ones.
      "v 1 2 3 1\nv 1 2 3 0.5 0.5 0.5\nv 1 2 3 255 0 0 128\nvtx 1 2\nvnormal 1 2 3\nvp 1 2 3\n"
      "fo 1 2 3\nV 1 2 3\nusemtl a\nf 1 2 3\ng x\nf 1/1/1 2/1/1 3/1/1\nv\nvt\nvn\n",
      // A truncated last line, in a vertex and in a face.
      triangle + "f 1 2 3\nf 1 2",
      triangle + "v 1 2",
  };
  for (const std::string& text : texts) {
    // With the fast path off, every line goes through the general parser, whose records are the
    // ones to match.
    const OBJRawModel general = Detail::parseStatements(text, folder.path(), root, SIZE_MAX, false);
    expectSameRecords(Detail::parseStatements(text, folder.path(), root, SIZE_MAX), general, text);
    // In pieces too, whose lists get room of their own.
    expectSameRecords(Detail::parseStatements(text, folder.path(), root, 16), general, text);
  }
  // A larger model, whose lists grow several times as they are read.
  std::string grid;
  for (int i = 0; i < 20'000; ++i) {
    grid += "v " + std::to_string(i % 97) + ".25 " + std::to_string(i) + " -0.5\nvt 0.5 0." +
            std::to_string(i % 10) + "\n";
  }
  // All 20,000 vertices are read by now, so both the rising indices and the relative ones from -1
  // to -50 are in range. The third corner has no texture coordinate, which mixes two corner forms
  // in one face.
  for (int i = 1; i + 2 < 20'000; ++i) {
    grid += "f " + std::to_string(i) + "/" + std::to_string(i) + " " + std::to_string(i + 1) +
            "/" + std::to_string(i + 1) + " -" + std::to_string(i % 50 + 1) + "\n";
  }
  expectSameRecords(Detail::parseStatements(grid, folder.path(), root, SIZE_MAX),
                    Detail::parseStatements(grid, folder.path(), root, SIZE_MAX, false), "grid");
}

TEST(OBJParserTest, HostileInputsStayBounded) {
  const ScratchFolder folder;
  // A face of many bad corners, a very long line and many unknown statements.
  std::string text = "v 0 0 0\nf";
  // Exactly as many corners as allowed, so the file is not refused. All of them name vertex 7
  // where only one exists, so the face is skipped with a warning.
  for (std::size_t i = 0; i < maxFaceCorners; ++i) text += " 7/7/7";
  text += '\n';
  text.append(1 << 20, 'x');
  text += '\n';
  for (int i = 0; i < 10000; ++i) text += "zz\n";
  text.append(50000, '\\');
  text += "\nf 1 1 1\n";
  const OBJRawModel model = parse(folder, text);
  EXPECT_EQ(model.vertices.size(), 1u);
  EXPECT_LE(model.unknownKeywords.size(), maxDiagnostics);
  EXPECT_EQ(model.warnings.front(), "Skipped face with fewer than 3 valid corners at line 2");

  // One corner more than a face may have refuses the file before the line is split further.
  std::string tooLong = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  // The `<=` adds one corner more than the limit, 65,536 in all. They cycle through the three
  // valid vertices, so their number is the only reason to refuse the file.
  for (std::size_t i = 0; i <= maxFaceCorners; ++i) {
    tooLong += ' ';
    tooLong += std::to_string(i % 3 + 1);
  }
  EXPECT_THROW(parse(folder, tooLong), GLTFPackageResources::ResourceLimit);
  // As one of many pieces parsed on a pool, whose faces wait for every piece to be parsed, before
  // and after the others.
  {
    TaskRunner runner(4);
    const ConversionWorkerScope workers(4, &runner);
    const ModelRoot root(folder.path());
    std::string faces;
    for (int i = 0; i < 400; ++i) faces += "f 1 2 3\n";
    // `tooLong` has no line feed of its own, hence the one added here. Its face line is far longer
    // than the 256 bytes of a piece. Where the faces come first, they name vertices that are not
    // read yet and only add warnings.
    for (const std::string& spread : {tooLong + "\n" + faces, faces + tooLong + "\n" + faces}) {
      EXPECT_THROW(Detail::parseStatements(spread, folder.path(), root, 256),
                   GLTFPackageResources::ResourceLimit);
    }
  }
  // Cuts off the last corner with its blank, which leaves exactly the limit, and that is accepted.
  tooLong.resize(tooLong.rfind(' '));
  EXPECT_EQ(parse(folder, tooLong).faces.at(0).cornerCount, maxFaceCorners);
}

TEST(OBJParserTest, MutatedSeedsParseIntoValidModels) {
  const ScratchFolder folder;
  const ModelRoot root(folder.path());
  // A fixed seed, so that a failing text comes up again when the same build is run once more.
  std::mt19937 random(11);
  const fs::path seeds = fs::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "fuzz" / "obj";
  for (const char* name : {"cube.obj", "colours.obj", "polygon.obj", "hostile.obj"}) {
    const std::string seed = TestingSupport::readFile(seeds / name);
    // An empty seed would skip every edit below and let the test pass without having tried
    // anything.
    ASSERT_FALSE(seed.empty()) << name;
    for (int round = 0; round < 300; ++round) {
      std::string text = seed;
      // Erasing can empty the text, and the remainder by a size of zero below would be undefined.
      for (int edit = 0; edit < 4 && !text.empty(); ++edit) {
        const std::size_t at = random() % text.size();
        switch (random() % 4) {
          case 0:
            // Any byte may land here, so the text need not be UTF-8 any more and has to be decoded
            // before it is parsed.
            text[at] = static_cast<char>(random());
            break;
          case 1:
            text.insert(at, text.substr(random() % text.size(), random() % 16));
            break;
          case 2:
            text.erase(at, 1 + random() % 4);
            break;
          default:
            // Eight characters that mean something to the parser, such as the slash, backslash,
            // line feed and comment sign, picked by an index from 0 to 7.
            text.insert(at, 1, "/\\ \n#-\"0"[random() % 8]);
            break;
        }
      }
      const std::string decoded = decodeText(text);
      const OBJRawModel model = parseStatements(decoded, folder.path(), root);
      expectSameRecords(model, Detail::parseStatements(decoded, folder.path(), root, SIZE_MAX, false),
                        decoded);
      ASSERT_EQ(model.vertexColors.size(), model.vertices.size());
      for (const OBJFace& face : model.faces) {
        ASSERT_GE(face.cornerCount, 3u);
        for (const Triangle& triangle : triangulateFace(model.cornersOf(face), model.vertices)) {
          for (const OBJFaceVertex& corner : triangle) {
            // A negative index turns into a huge number in the cast, so this one comparison checks
            // both ends of the range.
            ASSERT_LT(static_cast<std::size_t>(corner.vertexIndex), model.vertices.size());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace Tessaria
