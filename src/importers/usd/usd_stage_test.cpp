/*
 * Composes stages from small layers built in memory and checks the resulting prim tree: which
 * opinion wins, which prims exist and in what order, how paths are mapped and which budget stops
 * the work. A typical case fills a MemoryStageFiles with layers keyed by file name, composes from
 * root.usda and reads the stage back through paths, number or prim. The asked list of the file
 * source shows which names were requested, so a case can prove that a path was refused before any
 * lookup or that a layer was read once.
 */
#include "importers/usd/usd_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/import_types.hpp"
#include "importers/usd/usd_stage_test_support.hpp"

namespace Tessaria {
namespace {

using namespace USD;

using namespace TestingSupport;

// The stage's prim paths, depth first.
std::vector<std::string> paths(const Stage& stage) {
  // An explicit stack replaces recursion. Roots and children are pushed in reverse, so the first
  // sibling is popped first and its whole subtree is listed before the next sibling. The path
  // strings are copied, which lets the result outlive a temporary stage such as the one in
  // paths(composed(small)).
  std::vector<std::string> result;
  std::vector<const StagePrim*> pending;
  for (auto prim = stage.rootPrims().rbegin(); prim != stage.rootPrims().rend(); ++prim) {
    pending.push_back(&*prim);
  }
  while (!pending.empty()) {
    const StagePrim* prim = pending.back();
    pending.pop_back();
    result.push_back(prim->path);
    for (auto child = prim->children.rbegin(); child != prim->children.rend(); ++child) {
      pending.push_back(&*child);
    }
  }
  return result;
}

// The value of an attribute holding one number, or NaN.
double number(const Stage& stage, std::string_view path, std::string_view name) {
  // A missing prim, a missing attribute and a blocked or non-numeric value all end in NaN. NaN
  // equals nothing, so an EXPECT_EQ on the result fails in these cases, and a test for absence has
  // to use std::isnan.
  const StagePrim* prim = stage.prim(path);
  const StageAttribute* a = prim != nullptr ? prim->attribute(name) : nullptr;
  return scalarNumber(a != nullptr ? a->value : nullptr).value_or(std::nan(""));
}

Attribute size(double value) { return attribute("size", "double", value); }

Stage composed(MemoryStageFiles& files, const StageLimits& limits = {}) {
  return composeStage(files, limits);
}

TEST(USDStage, AssetPathsResolveInsideTheFolderOnly) {
  // The layer's own folder is the starting point, so "tex//wood.png" in parts/wheel.usdc gives
  // parts/tex/wood.png with the empty piece dropped. A ".." piece is refused even where the path
  // would stay inside, as in "parts/../model.usda". The entry with a NUL character passes its
  // length of 8 explicitly, since a plain literal would end at the NUL and test only "a".
  const struct {
    std::string_view from;
    std::string_view asset;
    std::optional<std::string> resolved;
  } cases[] = {
      {"model.usda", "part.usda", "part.usda"},
      {"model.usda", "./parts/wheel.usdc", "parts/wheel.usdc"},
      {"parts/wheel.usdc", "tex//wood.png", "parts/tex/wood.png"},
      {"parts/wheel.usdc", "../model.usda", std::nullopt},
      {"model.usda", "parts/../model.usda", std::nullopt},
      {"model.usda", "/etc/passwd", std::nullopt},
      {"model.usda", "C:/models/a.usda", std::nullopt},
      {"model.usda", "http://example.com/a.usda", std::nullopt},
      {"model.usda", "pack.usdz[inner.usda]", std::nullopt},
      {"model.usda", "a\\b.usda", std::nullopt},
      {"model.usda", std::string_view("a\0b.usda", 8), std::nullopt},
      {"model.usda", "./", std::nullopt},
      {"model.usda", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveAssetPath(c.from, c.asset), c.resolved) << c.asset;
  }
}

TEST(USDStage, OversMergeOntoDefinitionsByName) {
  MemoryStageFiles files;
  files.layers["root.usda"] =
      layer({over("World",
                  {size(2), attribute("blocked", "double", std::monostate{}),
                   // Declared without a value: does not hide the weaker value.
                   attribute("typed", "double", std::nullopt)},
                  {over("Late"), def("Xform", "New")})},
            {"base.usda"});
  // The base layer holds the defs and is weaker than the root's overs. Early and Late therefore
  // take their places first, and New, which only the root names, comes last.
  files.layers["base.usda"] =
      layer({def("Xform", "World",
                 {size(1), attribute("kept", "double", 5.0), attribute("blocked", "double", 3.0),
                  attribute("typed", "double", 7.0)},
                 {def("Xform", "Early"), def("Xform", "Late")})});
  const Stage stage = composed(files);
  // Children in the order their names first appear, from the weakest opinion up.
  EXPECT_EQ(paths(stage),
            (std::vector<std::string>{"/World", "/World/Early", "/World/Late", "/World/New"}));
  EXPECT_EQ(stage.prim("/World")->typeName, "Xform");
  EXPECT_EQ(number(stage, "/World", "size"), 2);
  EXPECT_EQ(number(stage, "/World", "kept"), 5);
  EXPECT_EQ(number(stage, "/World", "typed"), 7);
  // The value's layer is the one that holds the value, not the stronger layer that merely declares
  // the attribute. Relative asset paths depend on this distinction.
  EXPECT_EQ(stage.prim("/World")->attribute("typed")->valueLayer, "base.usda");
  // "None" in the stronger layer blocks the weaker value.
  EXPECT_EQ(stage.prim("/World")->attribute("blocked")->value, nullptr);
}

TEST(USDStage, ManyAttributesMergeByNameToo) {
  // The stronger layer repeats every third name, a0, a3 up to a39, which makes 14 overrides, and
  // adds one name of its own. A merge that appended instead of matching names would give 55
  // attributes rather than 41.
  std::vector<Attribute> weak;
  std::vector<Attribute> strong;
  for (int i = 0; i < 40; ++i) {
    weak.push_back(attribute(std::string("a").append(std::to_string(i)), "double", 1.0));
    if (i % 3 == 0) strong.push_back(attribute("a" + std::to_string(i), "double", 2.0));
  }
  strong.push_back(attribute("extra", "double", 3.0));
  MemoryStageFiles files;
  files.layers["root.usda"] = layer({over("P", strong)}, {"base.usda"});
  files.layers["base.usda"] = layer({def("Xform", "P", weak)});
  const Stage stage = composed(files);
  EXPECT_EQ(stage.prim("/P")->attributes.size(), 41u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(number(stage, "/P", std::string("a").append(std::to_string(i))), i % 3 == 0 ? 2 : 1)
        << i;
  }
  EXPECT_EQ(number(stage, "/P", "extra"), 3);
}

TEST(USDStage, ClassesInactivePrimsAndBareOversAreNotInstantiated) {
  MemoryStageFiles files;
  // The child is an active def in its own right, so its absence from the result shows that an
  // inactive prim takes its subtree with it.
  Prim inactive = def("Xform", "Inactive", {}, {def("Mesh", "Below")});
  inactive.active = false;
  // Two records of one name go into the same layer. The over stands first and is the stronger, so
  // its active = true beats the false of the def, while the def supplies what the prim needs to
  // exist.
  Prim reactivated = def("Xform", "Reactivated");
  reactivated.active = false;
  Prim strongerActive = over("Reactivated");
  strongerActive.active = true;
  files.layers["root.usda"] = layer({
      prim(Specifier::classSpec, "Xform", "Template", {}, {def("Mesh", "Inside")}),
      std::move(inactive),
      over("OnlyOver", {}, {def("Mesh", "Child")}),
      std::move(strongerActive),
      std::move(reactivated),
      def("Xform", "Kept"),
  });
  // Reactivated and Kept are the only survivors: Template is a class, Inactive is switched off and
  // OnlyOver has no def. The defs below those three are skipped along with them.
  const Stage stage = composed(files);
  EXPECT_EQ(paths(stage), (std::vector<std::string>{"/Reactivated", "/Kept"}));
  EXPECT_EQ(stage.prim("/Template/Inside"), nullptr);
}

TEST(USDStage, StrongerSublayersWinAndEachSublayerIsFollowedByItsOwn) {
  MemoryStageFiles files;
  files.layers["root.usda"] =
      layer({over("A", {size(1)})}, {"strong.usda", "weak.usda", "missing.usda"});
  files.layers["strong.usda"] =
      layer({over("A", {size(2), attribute("b", "double", 2.0)})}, {"strongSub.usda"});
  files.layers["strongSub.usda"] =
      layer({over("A", {attribute("b", "double", 3.0), attribute("c", "double", 3.0)})},
            {"root.usda"});  // a cycle back to the root: ignored
  files.layers["weak.usda"] = layer(
      {def("Xform", "A", {size(4), attribute("c", "double", 4.0), attribute("d", "double", 4.0)})});
  // The layers rank root, strong, strongSub, weak. Each attribute starts one layer further down:
  // size is 1 from root, b is 2 from strong although strongSub says 3, c is 3 from strongSub
  // although weak says 4, and d is 4 from weak alone.
  const Stage stage = composed(files);
  EXPECT_EQ(number(stage, "/A", "size"), 1);
  EXPECT_EQ(number(stage, "/A", "b"), 2);
  EXPECT_EQ(number(stage, "/A", "c"), 3);
  EXPECT_EQ(number(stage, "/A", "d"), 4);
  // Neither missing.usda nor a second root.usda from the cycle shows up, because the names are
  // those of layers actually read, each listed once.
  EXPECT_EQ(stage.layerNames(),
            (std::vector<std::string>{"root.usda", "strong.usda", "strongSub.usda", "weak.usda"}));
}

TEST(USDStage, ReferencesBringSiblingFilesUnderTheReferencingPrim) {
  MemoryStageFiles files;
  Prim wheel = def("Mesh", "Wheel", {size(1)});
  wheel = withRelationship(std::move(wheel), "material:binding", "/Part/Looks/Rubber");
  // This target lies outside /Part, the prim being referenced, so it has no counterpart below
  // /ByDefaultPrim and must disappear from the target list.
  Prim outside = def("Mesh", "Outside");
  outside = withRelationship(std::move(outside), "material:binding", "/Elsewhere/Mat");
  Prim part = def("Xform", "Part", {},
                  {std::move(wheel), std::move(outside),
                   def("Scope", "Looks", {}, {def("Material", "Rubber")})});
  Layer partLayer = layer({std::move(part), def("Xform", "Elsewhere")});
  // ByDefaultPrim names no prim in its reference and so relies on this setting to reach /Part.
  partLayer.defaultPrim = "Part";
  files.layers["parts/part.usda"] = std::move(partLayer);
  files.layers["root.usda"] = layer({
      withReference(def("Xform", "ByDefaultPrim", {}, {over("Wheel", {size(9)})}),
                    "./parts/part.usda"),
      withReference(def("Xform", "ByPath"), "parts/part.usda", "/Part/Looks"),
      withReference(def("Xform", "Internal"), "", "/Proto"),
      def("Xform", "Proto", {size(3)}),
      withReference(def("Xform", "Missing"), "nothere.usda", "/X"),
      withReference(def("Xform", "NoPrim"), "parts/part.usda", "/Nope"),
  });
  const Stage stage = composed(files);
  // The local over is stronger than the referenced prim.
  EXPECT_EQ(number(stage, "/ByDefaultPrim/Wheel", "size"), 9);
  EXPECT_EQ(stage.prim("/ByDefaultPrim/Wheel")->typeName, "Mesh");
  // Relationship targets are mapped into the stage; those outside the referenced prim dropped.
  EXPECT_EQ(stage.prim("/ByDefaultPrim/Wheel")->relationship("material:binding")->targets,
            std::vector<std::string>{"/ByDefaultPrim/Looks/Rubber"});
  EXPECT_TRUE(
      stage.prim("/ByDefaultPrim/Outside")->relationship("material:binding")->targets.empty());
  // The reference targets /Part/Looks, so that prim becomes /ByPath itself and its child Rubber
  // sits directly below, with no Looks level in between.
  EXPECT_NE(stage.prim("/ByPath/Rubber"), nullptr);
  // An empty asset path refers to the same layer. Proto is listed after Internal, so the lookup
  // cannot depend on the order of the prims.
  EXPECT_EQ(number(stage, "/Internal", "size"), 3);
  // A reference that fails to resolve only leaves out what it would have brought; the referencing
  // prim remains through its own def.
  EXPECT_NE(stage.prim("/Missing"), nullptr);
  EXPECT_TRUE(stage.prim("/NoPrim")->children.empty());
  // The referenced layer is read once.
  EXPECT_EQ(std::count(files.asked.begin(), files.asked.end(), "parts/part.usda"), 1);
}

TEST(USDStage, ReferencesLeavingTheFolderAreNotFollowed) {
  MemoryStageFiles files;
  // The layer is stored under the very name the reference uses, so following the path would find
  // it and bring in size 1. The asked list then proves that the name was refused without a lookup.
  files.layers["../outside.usda"] = layer({def("Xform", "Secret", {size(1)})});
  files.layers["root.usda"] = layer({
      withReference(def("Xform", "Up"), "../outside.usda", "/Secret"),
      withReference(def("Xform", "Absolute"), "/tmp/outside.usda", "/Secret"),
  });
  const Stage stage = composed(files);
  EXPECT_TRUE(std::isnan(number(stage, "/Up", "size")));
  EXPECT_TRUE(std::isnan(number(stage, "/Absolute", "size")));
  EXPECT_EQ(files.asked, std::vector<std::string>{"root.usda"});
}

TEST(USDStage, ReferenceCyclesAreIgnored) {
  MemoryStageFiles files;
  files.layers["a.usda"] =
      layer({withReference(def("Xform", "A", {size(1)}, {def("Xform", "FromA")}), "b.usda", "/B")});
  files.layers["b.usda"] =
      layer({withReference(def("Xform", "B", {size(2)}, {def("Xform", "FromB")}), "a.usda", "/A")});
  files.layers["root.usda"] = layer({
      withReference(def("Xform", "Top"), "a.usda", "/A"),
      // An internal reference to an ancestor would nest the prim in itself without end.
      def("Xform", "Outer", {}, {withReference(def("Xform", "Inner"), "", "/Outer")}),
  });
  // Top takes A from a.usda, which takes B from b.usda, whose reference back to A closes the cycle
  // and is dropped. Both children still arrive once, FromB first because B is the weaker opinion.
  // Inner stays as an empty prim.
  const Stage stage = composed(files);
  EXPECT_EQ(number(stage, "/Top", "size"), 1);
  EXPECT_NE(stage.prim("/Top/FromA"), nullptr);
  EXPECT_NE(stage.prim("/Top/FromB"), nullptr);
  EXPECT_EQ(paths(stage), (std::vector<std::string>{"/Top", "/Top/FromB", "/Top/FromA", "/Outer",
                                                    "/Outer/Inner"}));
}

TEST(USDStage, SelectedVariantsAreMergedBelowLocalOpinions) {
  MemoryStageFiles files;
  // The three sizes mark the three strengths: 1 on the asset itself, 2 in its red variant and 3 in
  // the layer that the variant references. The first must win.
  Prim asset = def("Xform", "Asset", {size(1)});
  asset.variantSelections = {{"look", "red"}};
  asset.variants.push_back(Prim::Variant{"look",
                                         "red",
                                         {def("Mesh", "RedPart")},
                                         {size(2), attribute("red", "double", 1.0)},
                                         {},
                                         {Reference{"red.usda", "/RedLook"}}});
  asset.variants.push_back(Prim::Variant{
      "look", "blue", {def("Mesh", "BluePart")}, {attribute("blue", "double", 1.0)}, {}});
  Layer assetLayer = layer({std::move(asset)});
  assetLayer.defaultPrim = "Asset";
  files.layers["asset.usda"] = std::move(assetLayer);
  files.layers["red.usda"] =
      layer({def("Xform", "RedLook", {size(3), attribute("fromReference", "double", 1.0)},
                 {def("Mesh", "RedExtra")})});
  Prim byDefault = withReference(def("Xform", "Default"), "asset.usda");
  Prim chosen = withReference(def("Xform", "Chosen"), "asset.usda");
  // This selection sits on the referencing prim and overrides the "red" authored in the asset,
  // which must also switch off the reference carried by the red variant.
  chosen.variantSelections = {{"look", "blue"}};
  files.layers["root.usda"] = layer({std::move(byDefault), std::move(chosen)});
  const Stage stage = composed(files);
  // The asset's own opinion is stronger than its variant's.
  EXPECT_EQ(number(stage, "/Default", "size"), 1);
  EXPECT_EQ(number(stage, "/Default", "red"), 1);
  EXPECT_NE(stage.prim("/Default/RedPart"), nullptr);
  // What the variant's own reference brings is weaker than the variant.
  EXPECT_NE(stage.prim("/Default/RedExtra"), nullptr);
  EXPECT_EQ(number(stage, "/Default", "fromReference"), 1);
  EXPECT_EQ(stage.prim("/Default/BluePart"), nullptr);
  // The referencing prim's selection is the stronger one.
  EXPECT_EQ(number(stage, "/Chosen", "blue"), 1);
  EXPECT_NE(stage.prim("/Chosen/BluePart"), nullptr);
  EXPECT_EQ(stage.prim("/Chosen/RedPart"), nullptr);
  EXPECT_EQ(stage.prim("/Chosen/RedExtra"), nullptr);
}

// A chain of prims `depth` deep, the root prim at depth 1.
Prim chain(int depth) {
  // Built from the innermost prim outwards: each pass moves the finished part into a new parent.
  // For depth 3 that gives P3, then P2 holding P3, then P1 holding both.
  Prim prim = def("Xform", "P" + std::to_string(depth));
  for (int d = depth - 1; d >= 1; --d) {
    Prim parent = def("Xform", "P" + std::to_string(d));
    parent.children.push_back(std::move(prim));
    prim = std::move(parent);
  }
  return prim;
}

TEST(USDStage, PrimDepthIsBounded) {
  MemoryStageFiles files;
  files.layers["root.usda"] = layer({chain(128)});
  const Stage stage = composed(files);
  EXPECT_EQ(paths(stage).size(), 128u);
  files.layers["root.usda"] = layer({chain(129)});
  EXPECT_THROW(composed(files), GLTFPackageResources::ResourceLimit);
  // Depth reached through a reference counts the same.
  files.layers["deep.usda"] = layer({chain(100)});
  Prim top = chain(30);
  // Each prim in the chain has one child at most, so following the first child ends at P30. The
  // pointer is used before top is moved into the layer.
  Prim* leaf = &top;
  while (!leaf->children.empty()) leaf = &leaf->children.front();
  leaf->references.push_back(Reference{"deep.usda", "/P1"});
  files.layers["root.usda"] = layer({std::move(top)});
  // P1 of the deep layer merges into the leaf at depth 30 and adds no level. Its 99 descendants
  // reach depth 129, one more than allowed, though neither file is too deep by itself.
  EXPECT_THROW(composed(files), GLTFPackageResources::ResourceLimit);
}

TEST(USDStage, LayerAndReferenceBudgetsAreEnforced) {
  // A chain of references one file deeper each time.
  MemoryStageFiles files;
  for (int i = 0; i < 20; ++i) {
    files.layers["l" + std::to_string(i) + ".usda"] =
        layer({withReference(def("Xform", "P"), "l" + std::to_string(i + 1) + ".usda", "/P")});
  }
  files.layers["root.usda"] = layer({withReference(def("Xform", "Top"), "l0.usda", "/P")});
  StageLimits limits;
  // Top reaches l0.usda at depth 1 and l15.usda at depth 16, so the reference to l16.usda passes
  // the default limit.
  EXPECT_THROW(composed(files, limits), GLTFPackageResources::ResourceLimit);
  limits.maxReferenceDepth = 32;
  // With the depth limit out of the way, the root and the twenty l-files far exceed eight layers.
  limits.maxLayers = 8;
  EXPECT_THROW(composed(files, limits), GLTFPackageResources::ResourceLimit);
  limits.maxLayers = 64;
  // The last link names l20.usda, which does not exist. That arc is left out without an error, so
  // the chain composes once both limits are wide enough.
  EXPECT_NO_THROW(composed(files, limits));
}

// Layers whose prim "P" refers to the next layer's "P" ten times over: through its own
// references (`onPrim`, multiplying the opinions of one prim) or through ten children (multiplying
// the prims).
MemoryStageFiles referenceBomb(int levels, bool onPrim) {
  MemoryStageFiles files;
  for (int level = 0; level < levels; ++level) {
    const std::string next = "bomb" + std::to_string(level + 1) + ".usda";
    Prim p = def("Xform", "P", {size(level)});
    for (int i = 0; i < 10; ++i) {
      if (onPrim) {
        p.references.push_back(Reference{next, "/P"});
      } else {
        p.children.push_back(
            withReference(def("Xform", std::string("C").append(std::to_string(i))), next, "/P"));
      }
    }
    files.layers["bomb" + std::to_string(level) + ".usda"] = layer({std::move(p)});
  }
  // The final layer has a plain P without references, so the expansion ends after the given number
  // of levels.
  files.layers["bomb" + std::to_string(levels) + ".usda"] = layer({def("Xform", "P")});
  files.layers["root.usda"] = layer({withReference(def("Xform", "Top"), "bomb0.usda", "/P")});
  return files;
}

TEST(USDStage, LayerBombsOfReferencesRunIntoTheBudgets) {
  // The opinions of Top grow tenfold per level: 1, 10, 100 and so on. The sum is 11,111 after five
  // terms and 111,111 after six, which passes the 16,384 allowed for one prim.
  MemoryStageFiles opinions = referenceBomb(8, true);
  EXPECT_THROW(composed(opinions), GLTFPackageResources::ResourceLimit);
  StageLimits limits;
  // Raised far above the work budget. As an opinion costs at least one unit of work, the 100,000
  // units run out before a million opinions are reached.
  limits.maxPrimOpinions = 1'000'000;
  limits.maxCompositionWork = 100'000;
  EXPECT_THROW(composed(opinions, limits), GLTFPackageResources::ResourceLimit);
  // Six levels of ten children would make 1,111,111 prims, well over the 10,000 set below. The
  // later limit of 2,000,000 lies above that total, which leaves the work budget as the one to
  // stop the composition.
  MemoryStageFiles prims = referenceBomb(6, false);
  limits = StageLimits{};
  limits.maxPrims = 10'000;
  EXPECT_THROW(composed(prims, limits), GLTFPackageResources::ResourceLimit);
  limits.maxPrims = 2'000'000;
  limits.maxCompositionWork = 50'000;
  EXPECT_THROW(composed(prims, limits), GLTFPackageResources::ResourceLimit);
  // Three levels stay well inside the budgets: 1,111 prims.
  MemoryStageFiles small = referenceBomb(3, false);
  EXPECT_EQ(paths(composed(small)).size(), 1111u);
}

TEST(USDStage, ReferencesThatLeadNowhereStillCostWork) {
  // Each of the 300 opinions "A" takes from "P" tries P's 300 references to a missing prim.
  MemoryStageFiles files;
  Prim p = def("Xform", "P");
  for (int i = 0; i < 300; ++i) p.references.push_back(Reference{"", "/Missing"});
  Prim a = def("Xform", "A");
  for (int i = 0; i < 300; ++i) a.references.push_back(Reference{"", "/P"});
  files.layers["root.usda"] = layer({std::move(p), std::move(a)});
  StageLimits limits;
  // The failed tries alone come to 300 times 300, or 90,000 units. That lies between the two
  // budgets, so the first must throw and the second must pass, while about 300 opinions stay far
  // below the limit for one prim.
  limits.maxCompositionWork = 50'000;
  EXPECT_THROW(composed(files, limits), GLTFPackageResources::ResourceLimit);
  limits.maxCompositionWork = 200'000;
  EXPECT_NO_THROW(composed(files, limits));
}

TEST(USDStage, AMalformedRootLayerFailsAndAMalformedReferenceIsIgnored) {
  class Failing final : public StageFiles {
   public:
    std::string rootLayer() const override { return "root.usda"; }
    std::optional<Layer> readLayer(const std::string& name, const LayerLimits&) override {
      // The flag lets one object play both cases: first the root itself is malformed and the error
      // reaches the caller, then the root parses and only the layer it references is malformed.
      if (name == "root.usda" && !rootIsFine) throw MalformedLayer("test");
      if (name == "root.usda") {
        return layer({withReference(def("Xform", "A", {size(1)}), "bad.usda", "/A")});
      }
      throw MalformedLayer("test");
    }
    PlatformScene::Contents texture(const std::string&) override { return std::monostate{}; }
    bool rootIsFine = false;
  } files;
  EXPECT_THROW(composeStage(files), MalformedLayer);
  files.rootIsFine = true;
  const Stage stage = composeStage(files);
  EXPECT_EQ(number(stage, "/A", "size"), 1);
  // With no layers stored, the root is missing rather than malformed, and the same exception is
  // expected.
  MemoryStageFiles empty;
  EXPECT_THROW(composed(empty), MalformedLayer);
}

TEST(USDStage, ConnectionsAreMappedLikeRelationshipTargets) {
  MemoryStageFiles files;
  Prim material =
      def("Material", "Mat",
          {connected("outputs:surface", "token", "/Asset/Mat/Surface.outputs:surface")});
  Layer assetLayer = layer({def("Xform", "Asset", {}, {std::move(material)})});
  assetLayer.defaultPrim = "Asset";
  files.layers["asset.usda"] = std::move(assetLayer);
  files.layers["root.usda"] = layer({withReference(def("Xform", "Copy"), "asset.usda")});
  const Stage stage = composed(files);
  // Only the prim part of the path is mapped, from /Asset to /Copy. The property name after the
  // dot has to survive unchanged.
  EXPECT_EQ(stage.prim("/Copy/Mat")->attribute("outputs:surface")->connections,
            std::vector<std::string>{"/Copy/Mat/Surface.outputs:surface"});
}

}  // namespace
}  // namespace Tessaria
