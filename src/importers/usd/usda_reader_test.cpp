// The USD text layer reader: a realistic layer read whole, the value forms, list edits, relative
// paths, budgets, and hostile text (cuts, damage, broken tokens) that must fail cleanly.
#include "importers/usd/usda_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/import_types.hpp"
#include "importers/mesh/input_mutation_test_support.hpp"
#include "platform/cancellation.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

using namespace USD;

std::string sceneText() {
  return TestingSupport::readWholeFile(std::filesystem::path(TESSARIA_SOURCE_DIR) /
                                        "tests/fixtures/fuzz/usda/textured_scene.usda");
}

// The prim at an absolute path such as "/World/Looks/Red"; fails the test when there is none.
const Prim& primAt(const Layer& layer, std::string_view path) {
  // Walks one path part per round. For "/World/Box" the first round drops the slash, takes "World"
  // and leaves "/Box"; the second leaves nothing, which ends the loop. The path needs at least one
  // name, or found stays null.
  const std::vector<Prim>* level = &layer.rootPrims;
  const Prim* found = nullptr;
  while (!path.empty()) {
    path.remove_prefix(1);
    const std::string_view name = path.substr(0, path.find('/'));
    path.remove_prefix(name.size());
    found = nullptr;
    for (const Prim& prim : *level) {
      if (prim.name == name) found = &prim;
    }
    // gtest reports an uncaught exception as a failure of the running test, so callers can use the
    // returned reference without a check. It points into the layer, which must outlive it.
    if (!found) throw std::runtime_error("no prim " + std::string(name));
    level = &found->children;
  }
  return *found;
}

// Throws for an attribute that is missing or has no value at all. A value written as None is still
// a value, the default-constructed Value, and is returned.
const Value& valueOf(const Prim& prim, std::string_view attribute) {
  const Attribute* a = prim.attribute(attribute);
  if (!a || !a->value) throw std::runtime_error("no value of " + std::string(attribute));
  return *a->value;
}

using Doubles = std::vector<double>;
using Integers = std::vector<std::int64_t>;
using Strings = std::vector<std::string>;

TEST(USDAReader, ReadsARealisticLayer) {
  // The text is a temporary that is gone after this statement, so the checks below also rely on
  // the layer owning its strings.
  const Layer layer = readUSDA(sceneText());
  EXPECT_EQ(layer.defaultPrim, "World");
  EXPECT_EQ(layer.upAxis, "Z");
  EXPECT_EQ(layer.metersPerUnit, 0.01);
  EXPECT_EQ(layer.subLayers, (Strings{"./base.usda", "odd@name.usda"}));
  ASSERT_EQ(layer.rootPrims.size(), 3u);

  const Prim& world = primAt(layer, "/World");
  EXPECT_EQ(world.typeName, "Xform");
  EXPECT_EQ(world.specifier, Specifier::def);
  EXPECT_EQ(world.variantSelections,
            (std::vector<std::pair<std::string, std::string>>{{"look", "red"}}));
  EXPECT_EQ(
      valueOf(world, "xformOpOrder"),
      Value(std::vector<Token>{{"xformOp:translate"}, {"xformOp:rotateXYZ"}, {"xformOp:scale"}}));
  EXPECT_TRUE(world.attribute("xformOpOrder")->uniform);
  EXPECT_EQ(valueOf(world, "xformOp:translate"), Value(Doubles{1, 2.5, -300}));
  // Only time samples: the earliest one, whatever the order written.
  EXPECT_EQ(valueOf(world, "xformOp:rotateXYZ"), Value(Doubles{0, 45, 0}));
  EXPECT_EQ(world.attribute("xformOp:rotateXYZ")->typeName, "float3");

  const Prim& box = primAt(layer, "/World/Box");
  EXPECT_EQ(box.typeName, "Mesh");
  EXPECT_EQ(box.references, (std::vector<Reference>{{"parts.usda", "/Box"}}));
  // Tuples are flattened: four points of three components give twelve numbers, and the declared
  // type "point3f[]" is what tells a user how to group them.
  EXPECT_EQ(valueOf(box, "points"), Value(Doubles{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(box.attribute("points")->typeName, "point3f[]");
  EXPECT_EQ(valueOf(box, "faceVertexCounts"), Value(Integers{3, 3}));
  EXPECT_EQ(valueOf(box, "faceVertexIndices"), Value(Integers{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(valueOf(box, "primvars:displayColor"), Value(Doubles{1, 0, 0}));
  EXPECT_EQ(box.attribute("primvars:displayColor")->interpolation, "constant");
  EXPECT_EQ(valueOf(box, "primvars:displayOpacity"), Value(Doubles{0.5}));
  EXPECT_EQ(box.attribute("primvars:st")->interpolation, "faceVarying");
  EXPECT_EQ(box.attribute("primvars:st")->elementSize, 1);
  EXPECT_EQ(valueOf(box, "primvars:st"), Value(Doubles{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(valueOf(box, "primvars:st:indices"), Value(Integers{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(box.attribute("points")->interpolation, "");
  ASSERT_NE(box.relationship("material:binding"), nullptr);
  EXPECT_EQ(box.relationship("material:binding")->targets, Strings{"/World/Looks/Red"});
  const Prim& top = primAt(layer, "/World/Box/Top");
  EXPECT_EQ(top.typeName, "GeomSubset");
  EXPECT_EQ(valueOf(top, "indices"), Value(Integers{1}));
  EXPECT_EQ(top.relationship("material:binding")->targets, Strings{"/World/Looks/Blue"});

  const Prim& red = primAt(layer, "/World/Looks/Red");
  EXPECT_EQ(red.attribute("outputs:surface")->connections,
            Strings{"/World/Looks/Red/Surface.outputs:surface"});
  EXPECT_FALSE(red.attribute("outputs:surface")->value.has_value());
  const Prim& surface = primAt(layer, "/World/Looks/Red/Surface");
  EXPECT_EQ(valueOf(surface, "info:id"), Value(Token{"UsdPreviewSurface"}));
  EXPECT_EQ(surface.attribute("inputs:diffuseColor")->connections,
            Strings{"/World/Looks/Red/Texture.outputs:rgb"});
  EXPECT_EQ(valueOf(surface, "inputs:roughness"), Value(0.4));
  EXPECT_EQ(valueOf(surface, "inputs:metallic"), Value(0.0));
  const Prim& texture = primAt(layer, "/World/Looks/Red/Texture");
  EXPECT_EQ(valueOf(texture, "inputs:file"), Value(AssetPath{"textures/red.png"}));
  EXPECT_EQ(valueOf(texture, "inputs:wrapT"), Value(Token{"mirror"}));
  EXPECT_EQ(valueOf(texture, "inputs:scale"), Value(Doubles{1, 1, 1, 1}));
  EXPECT_EQ(texture.attribute("inputs:st")->connections,
            Strings{"/World/Looks/Red/Transform.outputs:result"});
  const Prim& transform = primAt(layer, "/World/Looks/Red/Transform");
  EXPECT_EQ(transform.attribute("inputs:in")->connections,
            Strings{"/World/Looks/Red/Reader.outputs:result"});
  EXPECT_EQ(valueOf(transform, "inputs:translation"), Value(Doubles{0.5, 0}));
  EXPECT_EQ(valueOf(primAt(layer, "/World/Looks/Red/Reader"), "inputs:varname"),
            Value(Token{"st"}));

  const Prim& blue = primAt(layer, "/World/Looks/Blue");
  // An empty asset path means a prim of the same layer, in contrast to the reference of
  // /World/Box, which names parts.usda and a prim in it.
  EXPECT_EQ(blue.references, (std::vector<Reference>{{"", "/World/Looks/Red"}}));
  EXPECT_EQ(primAt(layer, "/World/Looks/Blue/Surface").specifier, Specifier::over);

  ASSERT_EQ(world.variants.size(), 2u);
  const Prim::Variant& redLook = world.variants[0];
  EXPECT_EQ(redLook.set, "look");
  EXPECT_EQ(redLook.name, "red");
  EXPECT_EQ(redLook.references, (std::vector<Reference>{{"red_payload.usda", ""}}));
  // The Box inside the variant is a prim of its own, an over held by the variant; it is not merged
  // into /World/Box.
  ASSERT_EQ(redLook.children.size(), 1u);
  EXPECT_EQ(redLook.children[0].name, "Box");
  EXPECT_EQ(redLook.children[0].specifier, Specifier::over);
  EXPECT_EQ(valueOf(redLook.children[0], "primvars:displayColor"), Value(Doubles{1, 0, 0}));
  const Prim::Variant& blueLook = world.variants[1];
  EXPECT_EQ(blueLook.name, "blue");
  ASSERT_EQ(blueLook.relationships.size(), 1u);
  EXPECT_EQ(blueLook.relationships[0].targets, Strings{"/World/Looks/Blue"});

  const Prim& prop = primAt(layer, "/_class_Prop");
  EXPECT_EQ(prop.specifier, Specifier::classSpec);
  EXPECT_EQ(prop.typeName, "");
  EXPECT_EQ(valueOf(prop, "notes"), Value(std::string("a \"quoted\" note\n")));
  const Prim& other = primAt(layer, "/Other");
  EXPECT_EQ(other.specifier, Specifier::over);
  EXPECT_EQ(other.active, std::optional<bool>(false));
  // The matrix is stored row by row: with USD's row vectors the translation (5, 6, 7) is in the
  // last row, at indices 12 to 14 of the sixteen numbers.
  EXPECT_EQ(valueOf(other, "xformOp:transform"),
            Value(Doubles{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}));
  // active is optional, so a prim that says nothing is told apart from one that states true or
  // false.
  EXPECT_FALSE(world.active.has_value());
}

// One prim "P" with the given body.
std::string primWith(std::string_view body) {
  return "#usda 1.0\ndef \"P\" {\n" + std::string(body) + "\n}\n";
}

TEST(USDAReader, ReadsEveryValueForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* body;
    // std::nullopt stands for an attribute declared without a value, as in "float a" or an empty
    // timeSamples block. Value() stands for a value that is there but holds nothing: None, or a
    // type with no form in the layer model, such as a dictionary.
    std::optional<Value> expected;
  } cases[] = {
      {"int a = -5", Value(std::int64_t{-5})},
      {"uint64 a = 9223372036854775807", Value(std::int64_t{9223372036854775807})},
      {"bool a = true", Value(true)},
      {"bool a = 0", Value(false)},
      {"float a = 1.5e3", Value(1500.0)},
      {"double a = -2.5E-1", Value(-0.25)},
      {"double a = .5", Value(0.5)},
      {"half a = 3", Value(3.0)},
      {"double a = -inf", Value(-inf)},
      {"float a = inf", Value(inf)},
      {"double a = 1e999", Value(inf)},
      {"string a = 'single'", Value(std::string("single"))},
      {"string a = \"\"", Value(std::string())},
      {"string a = \"\"\"two\n\"quoted\" lines\"\"\"", Value(std::string("two\n\"quoted\" lines"))},
      {"string a = '''it''s'''", Value(std::string("it''s"))},
      {R"(string a = "t\tx\x41\101\\\'")", Value(std::string("t\txAA\\'"))},
      {"string a = \"caf\xC3\xA9\"", Value(std::string("caf\xC3\xA9"))},
      {"token a = \"tok\"", Value(Token{"tok"})},
      {"asset a = @path/to.png@", Value(AssetPath{"path/to.png"})},
      {"asset a = @@", Value(AssetPath{""})},
      {"asset a = @@@with@at@@.png@@@", Value(AssetPath{"with@at@@.png"})},
      {R"(asset a = @@@esc\@@@aped@@@)", Value(AssetPath{"esc@@@aped"})},
      {"asset[] a = [@a.png@, @b.png@]", Value(std::vector<AssetPath>{{"a.png"}, {"b.png"}})},
      {"float3 a = (1, 2, 3)", Value(Doubles{1, 2, 3})},
      {"color4f a = (1, 0.5, 0, 1,)", Value(Doubles{1, 0.5, 0, 1})},
      {"quatf a = (1, 0, 0, 0)", Value(Doubles{1, 0, 0, 0})},
      {"matrix2d a = ((1, 2), (3, 4))", Value(Doubles{1, 2, 3, 4})},
      {"int3 a = (1, -2, 3)", Value(Integers{1, -2, 3})},
      {"normal3f[] a = [(1, 2, 3), (4, 5, 6),]", Value(Doubles{1, 2, 3, 4, 5, 6})},
      {"matrix2d[] a = [((1, 0), (0, 1))]", Value(Doubles{1, 0, 0, 1})},
      {"int[] a = []", Value(Integers{})},
      {"int2[] a = [(1, 2), (3, 4)]", Value(Integers{1, 2, 3, 4})},
      {"bool[] a = [true, false, 1]", Value(Integers{1, 0, 1})},
      {"string[] a = [\"x\", 'y']", Value(Strings{"x", "y"})},
      {"token[] a = [\"x\"]", Value(std::vector<Token>{{"x"}})},
      {"double[] a = [1, 2.5,\n 3e1, -inf]", Value(Doubles{1, 2.5, 30, -inf})},
      {"float a = None", Value()},
      {"float a", std::nullopt},
      {"opaque a", std::nullopt},
      {"dictionary a = { string b = \"c\"\n int[] d = [1] }", Value()},
      {"pathExpression a = \"/World//*\"", Value()},
      {"float3 a = (1, # one\n 2, /* two\n */ 3) // three", Value(Doubles{1, 2, 3})},
      {"double a.timeSamples = { 2: 5, 1: None }", Value()},
      {"double a.timeSamples = {}", std::nullopt},
      {"double a = 3\ndouble a.timeSamples = { 0: 1 }", Value(3.0)},
      {"double a.timeSamples = { 0: 1 }\ndouble a = 3", Value(3.0)},
      {"double a.timeSamples = { 5: 1, -inf: 2, 7: 3 }", Value(2.0)},
      {"double a.timeSamples = { nan: 1, 5: 2, nan: 3 }", Value(2.0)},
      {"double a.timeSamples = { nan: 1, nan: 3 }", Value(1.0)},
      {"float a.spline = { bezier, 1: 2 }", std::nullopt},
      {"custom uniform float a = 1 (doc = \"x\"; customData = { int n = 2 })", Value(1.0)},
      {"float b = 1; float a = 2", Value(2.0)},
      {"float a = 1 (\n  interpolation = \"vertex\"\n  symmetryFunction =\n  elementSize = 3\n)",
       Value(1.0)},
  };
  // A plain value beats time samples in either order. Among samples the smallest time wins and nan
  // comes last: { nan: 1, 5: 2, nan: 3 } gives 2, while { nan: 1, nan: 3 } keeps the first, 1.
  // None at the earliest time also wins over a later number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const Layer layer = readUSDA(primWith(c.body));
    const Attribute* a = primAt(layer, "/P").attribute("a");
    ASSERT_NE(a, nullptr);
    // The comparison includes the kind of value held, so "half a = 3" must give the double 3.0 and
    // "bool a = 0" the bool false, not an integer.
    EXPECT_EQ(a->value, c.expected);
  }
  // NaN is unequal to itself, so the EXPECT_EQ of the table could not accept it.
  const Layer nan = readUSDA(primWith("float a = nan"));
  EXPECT_TRUE(std::isnan(std::get<double>(valueOf(primAt(nan, "/P"), "a"))));
  const Layer uniform = readUSDA(primWith("uniform token[] a = [\"b\"]"));
  EXPECT_TRUE(primAt(uniform, "/P").attribute("a")->uniform);
  EXPECT_EQ(primAt(uniform, "/P").attribute("a")->typeName, "token[]");
  const Layer metadata =
      readUSDA(primWith("float a = 1 (\n interpolation = \"vertex\"\n elementSize = 3\n)"));
  EXPECT_EQ(primAt(metadata, "/P").attribute("a")->interpolation, "vertex");
  EXPECT_EQ(primAt(metadata, "/P").attribute("a")->elementSize, 3);
}

TEST(USDAReader, CombinesListEditsInStrengthOrder) {
  const struct {
    const char* body;
    // The targets after all edits are combined. The order written does not matter: "add rel r =
    // </C>" before "rel r = </A>" still gives A, C. A repeat keeps its first place: prepended A, B
    // and appended A give A, B. A second explicit list replaces the first.
    Strings targets;
  } relationships[] = {
      {"rel r = </A>", {"/A"}},
      {"rel r", {}},
      {"rel r = None", {}},
      {"rel r = []", {}},
      {"prepend rel r = </P>\nrel r = [</A>, </B>,]\nappend rel r = </Z>\ndelete rel r = </B>",
       {"/P", "/A", "/Z"}},
      {"add rel r = </C>\nrel r = </A>", {"/A", "/C"}},
      {"prepend rel r = [</A>, </B>]\nappend rel r = </A>", {"/A", "/B"}},
      {"rel r = [</A>]\nrel r = [</B>]", {"/B"}},
      {"reorder rel r = [</B>, </A>]\nrel r = [</A>, </B>]", {"/A", "/B"}},
      {"custom varying rel r = </A> (doc = \"d\")", {"/A"}},
      {"rel r.default = </X>\nrel r = </A>", {"/A"}},
  };
  for (const auto& c : relationships) {
    SCOPED_TRACE(c.body);
    const Layer layer = readUSDA(primWith(c.body));
    // A bare "rel r", None and an empty list must still produce a relationship, with no targets.
    // The assertion also ends the test before the next line would dereference null.
    ASSERT_NE(primAt(layer, "/P").relationship("r"), nullptr);
    EXPECT_EQ(primAt(layer, "/P").relationship("r")->targets, c.targets);
  }

  // The connection edits and the plain value are four statements for the same name and end up in
  // one attribute: A prepended, B and C explicit, C deleted leaves A and B, with the value 2
  // beside them.
  const Layer connections = readUSDA(primWith(
      "prepend float inputs:x.connect = </A.outputs:o>\nfloat inputs:x.connect = [</B.outputs:o>, "
      "</C.outputs:o>]\ndelete float inputs:x.connect = </C.outputs:o>\nfloat inputs:x = 2"));
  const Attribute* x = primAt(connections, "/P").attribute("inputs:x");
  EXPECT_EQ(x->connections, (Strings{"/A.outputs:o", "/B.outputs:o"}));
  EXPECT_EQ(x->value, Value(2.0));

  // Deletion compares asset and prim path together: @b.usda@</B> goes, plain @b.usda@ stays.
  // Repeats are dropped within references and within payloads but not between them, so a.usda
  // comes first and again last. The offset and customData leave no trace in the result.
  const Layer arcs = readUSDA(
      "#usda 1.0\ndef \"P\" (\n"
      "  prepend references = @a.usda@\n"
      "  references = [@b.usda@</B>, </Local> (offset = 2), @b.usda@]\n"
      "  append references = @c.usda@ (customData = { int n = 1 })\n"
      "  delete references = @b.usda@</B>\n"
      "  payload = [@p.usda@]\n"
      "  append payload = @a.usda@\n"
      "  reorder references = [@c.usda@]\n"
      ") {}\n");
  EXPECT_EQ(primAt(arcs, "/P").references, (std::vector<Reference>{{"a.usda", ""},
                                                                   {"", "/Local"},
                                                                   {"b.usda", ""},
                                                                   {"c.usda", ""},
                                                                   {"p.usda", ""},
                                                                   {"a.usda", ""}}));
  const Layer none = readUSDA("#usda 1.0\ndef \"P\" (references = None) {}\n");
  EXPECT_TRUE(primAt(none, "/P").references.empty());
}

TEST(USDAReader, ResolvesRelativePathsAgainstThePrim) {
  // The relationship belongs to /World/Looks/Mat, so "../Other" gives /World/Looks/Other. Three
  // ".." reach the root "/", which is still accepted; a fourth would pass above it and is refused.
  const struct {
    const char* path;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"</Abs/Path>", "/Abs/Path"},
      {"<Child>", "/World/Looks/Mat/Child"},
      {"<../Other>", "/World/Looks/Other"},
      {"<../../X.outputs:rgb>", "/World/X.outputs:rgb"},
      {"<.outputs:surface>", "/World/Looks/Mat.outputs:surface"},
      {"<.>", "/World/Looks/Mat"},
      {"<./Tex.outputs:rgb>", "/World/Looks/Mat/Tex.outputs:rgb"},
      {"<../../..>", "/"},
      {"</>", "/"},
      {"</A/../B>", "/B"},
      {"<../../../..>", nullptr},
      {"<>", nullptr},
      {"<a//b>", nullptr},
      {"</A/>", nullptr},
      {"<A.>", nullptr},
      {"<a b>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string text = "#usda 1.0\ndef \"World\" { def \"Looks\" { def \"Mat\" {\n rel r = " +
                             std::string(c.path) + "\n} } }\n";
    if (!c.expected) {
      EXPECT_THROW(readUSDA(text), MalformedLayer);
      continue;
    }
    const Layer layer = readUSDA(text);
    EXPECT_EQ(primAt(layer, "/World/Looks/Mat").relationship("r")->targets, Strings{c.expected});
  }
  // References resolve the same way; an empty path names the default prim.
  const Layer layer =
      readUSDA("#usda 1.0\ndef \"A\" { def \"B\" (references = [<../C>, @x.usda@<>]) {} }\n");
  // "../C" seen from /A/B gives /A/C. Empty brackets "<>" are accepted behind an asset path, yet
  // refused as a relationship target in the table above.
  EXPECT_EQ(primAt(layer, "/A/B").references,
            (std::vector<Reference>{{"", "/A/C"}, {"x.usda", ""}}));
}

// The levels can share the name P because names have to be unique only among the prims of one
// block.
std::string nestedPrims(int depth) {
  std::string text = "#usda 1.0\n";
  for (int i = 0; i < depth; ++i) text += "def \"P\" {\n";
  for (int i = 0; i < depth; ++i) text += "}\n";
  return text;
}

// The innermost braces are level 1, so the loop adds depth - 1 around them. The metadata
// parentheses and the prim do not count: 128 dictionary levels pass inside them under the default
// budget.
std::string nestedDictionary(int depth) {
  std::string value = "{ int n = 1 }";
  for (int i = 1; i < depth; ++i) value = "{ dictionary d = " + value + " }";
  return "#usda 1.0\ndef \"P\" (customData = " + value + ") {}\n";
}

// The prim is level 1 and each variant adds one. The braces of a variant set are not counted, so
// depth 128 passes with 127 sets and 127 variants inside the prim.
std::string nestedVariants(int depth) {
  std::string text = "#usda 1.0\ndef \"P\" {\n";
  for (int i = 1; i < depth; ++i) text += "variantSet \"s\" = { \"v\" {\n";
  for (int i = 1; i < depth; ++i) text += "} }\n";
  return text + "}\n";
}

TEST(USDAReader, AcceptsNestingUpToTheDepthBudget) {
  // No limits are passed, so the test pins the default maxDepth: 128 is the last accepted level.
  for (const auto& nested : {nestedPrims, nestedDictionary, nestedVariants}) {
    EXPECT_NO_THROW(readUSDA(nested(128)));
    EXPECT_THROW(readUSDA(nested(129)), GLTFPackageResources::ResourceLimit);
  }
  const Layer deep = readUSDA(nestedPrims(128));
  const Prim* prim = &deep.rootPrims.at(0);
  for (int i = 1; i < 128; ++i) prim = &prim->children.at(0);
  EXPECT_TRUE(prim->children.empty());
  // A budget below a value's own brackets refuses it.
  LayerLimits shallow;
  // The matrix array opens three brackets at once, "[((", one more than the budget; the float3
  // array opens two and passes. The enclosing prim is not added to either.
  shallow.maxDepth = 2;
  EXPECT_THROW(readUSDA(primWith("matrix2d[] m = [((1, 0), (0, 1))]"), shallow),
               GLTFPackageResources::ResourceLimit);
  EXPECT_NO_THROW(readUSDA(primWith("float3[] m = [(1, 0, 0)]"), shallow));
}

TEST(USDAReader, KeepsCountAndSizeBudgets) {
  // Each case starts from the default limits and lowers one field, so a refusal can be put down to
  // that budget.
  const auto limited = [](auto change) {
    LayerLimits limits;
    change(limits);
    return limits;
  };
  const struct {
    std::string text;
    LayerLimits limits;
    // A count equal to the limit still passes. maxArrayElements counts tuples, not numbers: two
    // float3 pass a limit of 2 although they hold six doubles. maxTotalArrayElements sums over the
    // arrays, so 2 + 3 = 5 is refused against 4.
    bool refused;
  } cases[] = {
      {primWith("float3[] a = [(1, 2, 3), (4, 5, 6)]"),
       limited([](LayerLimits& l) { l.maxArrayElements = 2; }), false},
      {primWith("float3[] a = [(1, 2, 3), (4, 5, 6), (7, 8, 9)]"),
       limited([](LayerLimits& l) { l.maxArrayElements = 2; }), true},
      {primWith("int[] a = [1, 2]\nint[] b = [3, 4]"),
       limited([](LayerLimits& l) { l.maxTotalArrayElements = 4; }), false},
      {primWith("int[] a = [1, 2]\nint[] b = [3, 4, 5]"),
       limited([](LayerLimits& l) { l.maxTotalArrayElements = 4; }), true},
      {primWith("rel r = [</A>, </B>, </C>]"),
       limited([](LayerLimits& l) { l.maxArrayElements = 2; }), true},
      {primWith("float a\nrel b"), limited([](LayerLimits& l) { l.maxRecords = 3; }), false},
      {primWith("float a\nrel b\nfloat c"), limited([](LayerLimits& l) { l.maxRecords = 3; }),
       true},
      {primWith("float a\nfloat a = 1\nfloat a.connect = </X>"),
       limited([](LayerLimits& l) { l.maxRecords = 2; }), false},
      // Relative paths copy the prim's path ("/P") each time.
      {primWith("rel r = [<.>, <.>, <.>]"),
       limited([](LayerLimits& l) { l.maxDecompressedBytes = 6; }), false},
      {primWith("rel r = [<.>, <.>, <.>]"),
       limited([](LayerLimits& l) { l.maxDecompressedBytes = 5; }), true},
      {primWith(""), limited([](LayerLimits& l) { l.maxLayerBytes = 23; }), false},
      {primWith(""), limited([](LayerLimits& l) { l.maxLayerBytes = 22; }), true},
  };
  // maxRecords counts the prim too: P, a and b make 3, and c would be the fourth. Declaring a
  // three times is a single record, so that text passes with 2. For the relative targets, three
  // copies of "/P" take 3 * 2 = 6 bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.refused) {
      EXPECT_THROW(readUSDA(c.text, c.limits), GLTFPackageResources::ResourceLimit);
    } else {
      EXPECT_NO_THROW(readUSDA(c.text, c.limits));
    }
  }
}

TEST(USDAReader, RefusesMalformedTextWithALineAndWithoutItsText) {
  const struct {
    // A std::string because one text holds a NUL byte, which would end a plain C string early.
    std::string text;
    int line;
  } cases[] = {
      {"", 1},
      {"#usda 2.0\n", 1},
      {"#usda 1.0x\n", 1},
      {"#sdf 1.0\n", 1},
      {"#usda 1.0\ndef \"Zebra\" {\n", 3},
      {"#usda 1.0\n}\n", 2},
      {"#usda 1.0\nfloat Zebra = 1\n", 2},
      {"#usda 1.0\ndef \"Zeb\nra\" {}\n", 2},
      {"#usda 1.0\ndef \"P\" {\n string a = \"Zebra\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n string a = \"\"\"Zebra\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n/* Zebra\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n asset a = @Zebra\n@\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n asset a = @@@Zebra@@\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n rel a = </Zebra\n}\n", 3},
      {"#usda 1.0\ndef \"P\" (\n customData = { string z = \"Zebra\" ]\n) {}\n", 3},
      {"#usda 1.0\ndef \"Zeb\xFFra\" {}\n", 2},
      {"#usda 1.0\ndef \"9Zebra\" {}\n", 2},
      {"#usda 1.0\ndef \"Ze/bra\" {}\n", 2},
      {"#usda 1.0\ndef \"P\" {\n float Zeb\xC3ra = 1\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n string a = \"Zeb\xED\xA0\x80ra\"\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n string a = \"Zebra\\xFF\"\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n asset a = @Zeb\x01ra@\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {}\ndef \"P\" {}\n", 3},
      {std::string("#usda 1.0\n\0def \"Zebra\" {}\n", 25), 2},
      {"#usda 1.0\ndef \"P\" {\n float3 a = (1, 2)\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n float3 a = (1, 2, 3, 4)\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n float3[] a = [1, 2, 3]\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n int a = 1.5\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n int a = 99999999999999999999\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n float a = 1Zebra\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n float a = 0x10\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n bool a = 2\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n float a = 1\n double a = 2\n}\n", 4},
      {"#usda 1.0\ndef \"P\" {\n float a = 1\n rel a\n}\n", 4},
      {"#usda 1.0\ndef \"P\" {\n prepend float a = 1\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n float a.Zebra = 1\n}\n", 3},
      {"#usda 1.0\ndef \"P\" {\n float a = 1 (elementSize = 0)\n}\n", 3},
      {"#usda 1.0\ndef \"P\" (references = @@) {}\n", 2},
      {"#usda 1.0\ndef \"P\" (variants = { int Zebra = 1 }) {}\n", 2},
      {"#usda 1.0\ndef \"P\" {\n variantSet \"Zebra\" = { Zebra }\n}\n", 3},
      {"#usda 1.0\r\ndef \"P\" {\r\n float a = Zebra\r\n}\r\n", 3},
      {"#usda 1.0\rdef \"P\" {\r float a = Zebra\r}\r", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      readUSDA(c.text);
      // Arriving here means the text was accepted. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "read";
    } catch (const MalformedLayer& e) {
      EXPECT_EQ(e.key(), "usd.error.malformedLayer");
      EXPECT_TRUE(e.detail().ends_with(" at line " + std::to_string(c.line))) << e.detail();
      // "Zeb" is the mark planted in many of the texts; searching for these three letters also
      // finds it where a text breaks the word after them, as with the stray 0xFF byte.
      EXPECT_EQ(e.detail().find("Zeb"), std::string::npos) << e.detail();
    }
  }
}

TEST(USDAReader, ReadsTheHeaderAloneAndOtherLineEnds) {
  EXPECT_TRUE(readUSDA("#usda 1.0").rootPrims.empty());
  EXPECT_TRUE(readUSDA("#usda 1.0 # a comment\n(\n)\n").rootPrims.empty());
  std::string crlf = sceneText();
  // find returns the place of the line feed; after the insert that byte is at at + 1, so the step
  // is 2. A step of 1 would find the same line end again and never finish.
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) {
    crlf.insert(at, 1, '\r');
  }
  const Layer layer = readUSDA(crlf);
  EXPECT_EQ(primAt(layer, "/World/Box/Top").relationship("material:binding")->targets,
            Strings{"/World/Looks/Blue"});
}

// Every cut of a layer reads or fails as malformed, never anything else.
TEST(USDAReader, TruncatedLayersFailCleanly) {
  const std::string text = sceneText();
  std::size_t read = 0;
  for (std::size_t size = 0; size <= text.size(); ++size) {
    try {
      // The view is cut, the buffer is not: the byte after a cut is still layer text, so the
      // reader has to stop by the view's length and not at a NUL.
      readUSDA(std::string_view(text).substr(0, size));
      ++read;
    } catch (const MalformedLayer&) {
    }
  }
  // At least the cuts behind each of the three root prims read.
  EXPECT_GE(read, 3u);
}

TEST(USDAReader, DamagedLayersReadOrFailWithTheProgramsErrors) {
  std::vector<std::string> seeds;
  for (auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/usda", ".usda")) {
    // The undamaged seeds must read, or the mutation rounds would say little. The text is moved
    // out only after this read.
    EXPECT_NO_THROW(readUSDA(bytes)) << path;
    seeds.push_back(std::move(bytes));
  }
  ASSERT_FALSE(seeds.empty());
  TestingSupport::Random random{20261219};
  LayerLimits limits;
  limits.maxArrayElements = 1000;
  limits.maxDepth = 32;
  std::size_t read = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text =
        TestingSupport::mutated(seeds[static_cast<std::size_t>(round) % seeds.size()], random);
    try {
      const Layer layer = readUSDA(text, limits);
      // A list of prims still to visit replaces recursion. The pointers stay good because the
      // layer is not changed during the walk.
      std::vector<const Prim*> open;
      for (const Prim& prim : layer.rootPrims) open.push_back(&prim);
      while (!open.empty()) {
        const Prim* prim = open.back();
        open.pop_back();
        for (const Relationship& r : prim->relationships) {
          // Targets are stored resolved, so even one kept from damaged text must start at the
          // root.
          for (const std::string& target : r.targets) ASSERT_EQ(target.front(), '/');
        }
        for (const Prim& child : prim->children) open.push_back(&child);
      }
      ++read;
    } catch (const MalformedLayer&) {
    } catch (const GLTFPackageResources::ResourceLimit&) {
    }
  }
  EXPECT_GT(read, 0u);
}

TEST(USDAReader, StopsWhenCancelled) {
  std::string text = "#usda 1.0\ndef \"P\" {\nint[] a = [";
  // 200000 elements with a trailing comma, which arrays allow, are enough work for a reader that
  // checks for cancellation only every so many steps to come to a check.
  for (int i = 0; i < 200000; ++i) text += "1,";
  text += "]\n}\n";
  std::stop_source stop;
  // Stop is requested before the read begins, so the first check made must throw.
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  EXPECT_THROW(readUSDA(text), CancellationError);
}

}  // namespace
}  // namespace Tessaria
