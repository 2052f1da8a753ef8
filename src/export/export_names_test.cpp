/*
 * Pins the naming rules and modifierSignature by comparing exact texts. The name tests walk tables
 * of input and expected output, picked where two rules meet, such as trimming after a cut or the
 * fallback when nothing is left. The signature test builds option sets by hand and also compares
 * signatures with each other, because the order of blocks and rules has to count. Non-ASCII text
 * is given as UTF-8 bytes, so byte lengths can be read off the rows.
 */
#include "export/export_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tessaria {
namespace {

using namespace ModelExportService;

struct NameCase {
  std::string input;
  std::string expected;
};

TEST(ExportNamesTest, FileSlugs) {
  // Literals break after \xBC because a hex escape would also take in the "c" of "cke". In the
  // 199-letter rows, "é" needs two bytes, would reach 201 and is dropped whole; " b" first adds
  // "-" as byte 200, stops before "b", and then loses the "-" to trimming.
  const std::vector<NameCase> cases{
      {"!!!", "modell"},
      {"", "modell"},
      {"Gr\xC3\xBCne Br\xC3\xBC"
       "cke 2",
       "gr\xC3\xBCne-br\xC3\xBC"
       "cke-2"},
      {"Castle 2.glb", "castle-2glb"},
      {"a  b", "a--b"},
      {" -_x_- ", "x"},
      {"\xCE\x9A\xCE\xAC\xCF\x83\xCF\x84\xCF\x81\xCE\xBF",
       "\xCE\xBA\xCE\xAC\xCF\x83\xCF\x84\xCF\x81\xCE\xBF"},
      // e with a combining acute stays whole; an emoji with a skin tone goes whole.
      {"Cafe\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "cafe\xCC\x81"},
      {"tab\there", "tabhere"},
      // Long titles end at the byte budget, before a character that would not fit whole.
      {std::string(300, 'a'), std::string(maximumSlugBytes, 'a')},
      {std::string(maximumSlugBytes - 1, 'a') + "\xC3\xA9", std::string(maximumSlugBytes - 1, 'a')},
      {std::string(maximumSlugBytes - 1, 'a') + " b", std::string(maximumSlugBytes - 1, 'a')},
  };
  for (const NameCase& c : cases) EXPECT_EQ(fileSlug(c.input), c.expected) << c.input;
  std::string greek;
  // Each letter takes two bytes, 300 in total, so the slug holds 100 letters: the limit counts
  // bytes, not characters.
  for (int i = 0; i < 150; ++i) greek += "\xCE\xB1";
  EXPECT_EQ(fileSlug(greek), greek.substr(0, maximumSlugBytes));
}

TEST(ExportNamesTest, FunctionNamespacesAndDatapackFolders) {
  // "ß" has no canonical decomposition, so it turns into "_" and is trimmed with its neighbours,
  // leaving "ma". For 63 letters and "-b", the first 64 characters end in "-", which goes because
  // trimming follows the cut.
  const std::vector<NameCase> namespaces{
      {"gr\xC3\xBCne-br\xC3\xBC"
       "cke-2",
       "grune-brucke-2"},
      {"Gr\xC3\xBCne Br\xC3\xBC"
       "cke 2",
       "grune_brucke_2"},
      {"!!!", "modell"},
      {"__Ma\xC3\x9F__", "ma"},
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91", "ab1"},  // full-width A B 1
      {std::string(70, 'a'), std::string(64, 'a')},
      {std::string(63, 'a') + "-b", std::string(63, 'a')},
  };
  for (const NameCase& c : namespaces) EXPECT_EQ(functionNamespace(c.input), c.expected) << c.input;
  // Applying the rule again changes nothing.
  EXPECT_EQ(functionNamespace("grune-brucke-2"), "grune-brucke-2");

  // Nothing is folded here: "ä" is one scalar and gives one "_", where functionNamespace would
  // give "a".
  const std::vector<NameCase> folders{
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"},
      {"..Model #1..", "model__1"},
      {"***", "model"},
      {"x\xC3\xA4x", "x_x"},
  };
  for (const NameCase& c : folders) EXPECT_EQ(datapackFunctionName(c.input), c.expected) << c.input;
}

TEST(ExportNamesTest, PackDisplayAndFunctionNames) {
  const std::vector<NameCase> displays{
      {"Castle 2.glb", "Castle 2"},         {"/models/tower.obj", "tower"},
      {"  spaced name.stl", "spaced name"}, {"name \n", "name"},
      {"archive.tar.gz", "archive.tar"},    {"", "Tessaria Export"},
      {" \t.x", "Tessaria Export"},         {"folder/", "folder"},
  };
  for (const NameCase& c : displays) EXPECT_EQ(packDisplayName(c.input), c.expected) << c.input;

  const std::string uuid = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  // The 40 letters are cut to 31; with "_" and 32 hex digits that makes 64.
  const std::string pf = packFunctionName(std::string(40, 'n'), uuid);
  EXPECT_EQ(pf, std::string(31, 'n') + "_3f2504e04f8911d39a0c0305e82c3301");
  EXPECT_EQ(pf.size(), 64U);
  EXPECT_EQ(packFunctionName("castle", uuid), "castle_3f2504e04f8911d39a0c0305e82c3301");
}

TEST(ExportNamesTest, ModifierSignatures) {
  ConversionOptions none;
  EXPECT_EQ(modifierSignature(none), "roof=-;overlay=;random=-;layers=-");

  ConversionOptions all;
  all.roofBlockID = "minecraft:oak_planks";
  all.overlayBlockIDs = {"minecraft:moss_carpet", "minecraft:snow"};
  // The options hold the blocks before the density, while the signature writes the density first,
  // as "random=15:".
  all.randomDiscoloration =
      RandomDiscolorationOptions{{"minecraft:cobblestone", "minecraft:mossy_cobblestone"}, 15};
  all.heightLayers = HeightLayerOptions{{HeightLayerRule{"a", "Base", 0, 30, "minecraft:stone"}}};
  EXPECT_EQ(modifierSignature(all),
            "roof=minecraft:oak_planks;overlay=minecraft:moss_carpet,minecraft:snow;random=15:"
            "minecraft:cobblestone,minecraft:mossy_cobblestone;layers=a:Base:0-30:minecraft:stone");

  // Layers that are set but hold no rules give "layers=", which stays distinct from the "layers=-"
  // of unset layers.
  ConversionOptions emptyLayers;
  emptyLayers.heightLayers = HeightLayerOptions{};
  EXPECT_EQ(modifierSignature(emptyLayers), "roof=-;overlay=;random=-;layers=");

  // The same blocks or rules in another order must give another signature, or two different
  // conversions would share a cache key.
  ConversionOptions reordered = all;
  std::swap(reordered.overlayBlockIDs[0], reordered.overlayBlockIDs[1]);
  EXPECT_NE(modifierSignature(reordered), modifierSignature(all));
  ConversionOptions twoRules = all;
  twoRules.heightLayers->rules.push_back(HeightLayerRule{"b", "Top", 70, 100, "minecraft:dirt"});
  ConversionOptions swappedRules = twoRules;
  std::swap(swappedRules.heightLayers->rules[0], swappedRules.heightLayers->rules[1]);
  EXPECT_NE(modifierSignature(twoRules), modifierSignature(swappedRules));
}

}  // namespace
}  // namespace Tessaria
