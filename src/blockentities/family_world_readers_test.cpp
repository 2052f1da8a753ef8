// The readers of sign, banner, head, frame, pot, table, comparator and portal compounds from
// worlds, and the checks and previews built on them, given hostile compounds: each answers a
// plain "no" (or marks the preview unknown), without throwing and without reading past a budget.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/world_compound_readers_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::familyReadersThatAccept;
using TestingSupport::nested;

// Each row is one compound that is offered to all the family readers through
// familyReadersThatAccept. The expected answer is an empty list, so a row fails as soon as a
// single reader takes the compound.
TEST(FamilyWorldReaders, HostileCompoundsAreRefused) {
  const JavaNBT origin[] = {JavaNBT::ofInt(0), JavaNBT::ofInt(0), JavaNBT::ofInt(0)};
  const auto& at = TestingSupport::bedrockEntityCompound;
  std::vector<JavaNBTCompound::Entry> entries{{"id", JavaNBT::ofString("Sign")}};
  // The key strings are all made before an entry is built from them, so the growth of this vector
  // cannot move a string that an entry may refer to. The keys k0 to k19999 are distinct.
  std::vector<std::string> keys;
  for (int i = 0; i < 20000; ++i) keys.push_back(std::string("k").append(std::to_string(i)));
  for (const std::string& key : keys) entries.push_back({key, JavaNBT::ofInt(1)});
  const JavaNBTCompound wide = *JavaNBTCompound::fromEntries(std::move(entries));
  const std::vector<JavaNBT> manyLayers(200000, JavaNBT::ofInt(0));
  // One byte over the limit, the smallest text that must be refused for its length.
  const std::string longText(signTextByteLimit + 1, 'a');

  struct Case {
    const char* what;
    JavaNBTCompound compound;
  };
  // The rows made with "at" carry the id of one family and spoil a member of that family, so the
  // refusal has to come from the member and not from an unknown id. The signal of 1 << 20 is
  // 1048576, where four bits end at 15.
  const Case cases[] = {
      {"empty", {}},
      {"wide", wide},
      {"ids as ints",
       compoundOf(
           {{"id", JavaNBT::ofInt(1)}, {"x", origin[0]}, {"y", origin[1]}, {"z", origin[2]}})},
      {"a sign side nested deep",
       at("Sign", {{"FrontText", nested(62)}, {"BackText", nested(62)}})},
      {"a sign text over the budget",
       at("Sign",
          {{"FrontText", JavaNBT::ofCompound(compoundOf({{"Text", JavaNBT::ofString(longText)},
                                                         {"SignTextColor", JavaNBT::ofInt(0)}}))},
           {"BackText", JavaNBT::ofCompound(compoundOf({{"Text", JavaNBT::ofString("")},
                                                        {"SignTextColor", JavaNBT::ofInt(0)}}))}})},
      {"a banner with very many layers that are no compounds",
       at("Banner",
          {{"Base", JavaNBT::ofInt(1)}, {"Patterns", JavaNBT::ofList(NBTTag::int_, manyLayers)}})},
      {"a head whose rotation is a nested compound", at("Skull", {{"Rotation", nested(60)}})},
      {"a frame item nested deep", at("ItemFrame", {{"Item", nested(62)}})},
      {"a pot plant nested deep", at("FlowerPot", {{"PlantBlock", nested(62)}})},
      {"a table angle as a string", at("EnchantTable", {{"rott", JavaNBT::ofString("1")}})},
      {"a chest list of many items",
       at("EnderChest", {{"Items", JavaNBT::ofList(NBTTag::int_, manyLayers)}})},
      {"a comparator signal beyond four bits",
       at("Comparator", {{"OutputSignal", JavaNBT::ofInt(1 << 20)}})},
      {"a gateway exit of many values",
       at("EndGateway",
          {{"Age", JavaNBT::ofInt(0)}, {"ExitPortal", JavaNBT::ofList(NBTTag::int_, manyLayers)}})},
      {"a hopper whose items are nested deep",
       at("Hopper", {{"Items", JavaNBT::ofList(NBTTag::compound, {nested(62)})}})},
      {"a lectern whose book is nested deep", at("Lectern", {{"book", nested(62)}})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> accepting;
    // The list is declared outside the macro so that the next check can read it. If a reader
    // throws, the list stays empty and the next check passes, so the throw is reported by this
    // line alone.
    EXPECT_NO_THROW(accepting = familyReadersThatAccept(c.compound)) << c.what;
    EXPECT_EQ(accepting, std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
}  // namespace Tessaria
