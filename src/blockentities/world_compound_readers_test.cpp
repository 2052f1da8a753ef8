// The readers of block-entity compounds from worlds and structure files, given hostile data:
// files cut short or nested too deep fail in the NBT reader with its one error, and every
// compound that does read (deep, wide or of the wrong types) gets a plain "no" from each reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/world_compound_readers_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::nested;
using TestingSupport::storageReadersThatAccept;

// Compares the whole list of accepting readers with the expected one, so an unexpected "yes" fails
// just as a missing one does. The compounds are built in memory, which lets them nest deeper than
// a file could bring them through the reader.
TEST(WorldCompoundReaders, HostileCompoundsAreRefused) {
  std::vector<std::string> keys;
  // All keys exist before the first entry is made from one, so growth of this vector cannot move a
  // string that an entry was built from.
  for (int i = 0; i < 20000; ++i) keys.push_back(std::string("k").append(std::to_string(i)));
  // A plausible id in front of 20000 keys, k0 to k19999, that belong to no chest.
  std::vector<JavaNBTCompound::Entry> entries{{"id", JavaNBT::ofString("Chest")}};
  for (const std::string& key : keys) entries.push_back({key, JavaNBT::ofInt(1)});
  const JavaNBTCompound wide = *JavaNBTCompound::fromEntries(std::move(entries));

  std::vector<JavaNBT> manyItems(200000, JavaNBT());
  // An empty accepting list, the default, means that no reader may take the compound.
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::vector<std::string> accepting = {};
  };
  // The statue with the deep actor is the one case with a "yes": its pose can be read, while the
  // check for a default statue refuses it. In the chest case pairx minus x is -4294967295, which
  // does not fit in 32 bits. The lowest int is written as -2147483647 - 1 because 2147483648 is no
  // int literal.
  const Case cases[] = {
      {"empty", {}},
      {"wide", wide},
      {"ids of every family as ints", compoundOf({{"id", JavaNBT::ofInt(1)},
                                                  {"x", JavaNBT::ofInt(0)},
                                                  {"y", JavaNBT::ofInt(0)},
                                                  {"z", JavaNBT::ofInt(0)}})},
      {"a statue whose actor is nested deep",
       compoundOf({{"id", JavaNBT::ofString("CopperGolemStatue")},
                   {"Pose", JavaNBT::ofInt(0)},
                   {"x", JavaNBT::ofInt(0)},
                   {"y", JavaNBT::ofInt(0)},
                   {"z", JavaNBT::ofInt(0)},
                   {"Actor", nested(62)}}),
       {"statue pose"}},
      {"a sensor whose listener is nested deep",
       compoundOf(
           {{"id", JavaNBT::ofString("SculkSensor")},
            {"x", JavaNBT::ofInt(0)},
            {"y", JavaNBT::ofInt(0)},
            {"z", JavaNBT::ofInt(0)},
            {"VibrationListener", JavaNBT::ofCompound(compoundOf({{"selector", nested(62)}}))}})},
      {"a command block nested past the writer's depth",
       compoundOf({{"id", JavaNBT::ofString("CommandBlock")},
                   {"x", JavaNBT::ofInt(0)},
                   {"y", JavaNBT::ofInt(0)},
                   {"z", JavaNBT::ofInt(0)},
                   {"Command", nested(100)}})},
      {"a cauldron holding many items",
       compoundOf({{"id", JavaNBT::ofString("Cauldron")},
                   {"x", JavaNBT::ofInt(0)},
                   {"y", JavaNBT::ofInt(0)},
                   {"z", JavaNBT::ofInt(0)},
                   {"PotionId", JavaNBT::ofShort(-1)},
                   {"PotionType", JavaNBT::ofShort(-1)},
                   {"Items", JavaNBT::ofList(NBTTag::compound, manyItems)}})},
      {"a pot with four sherds that are no strings",
       compoundOf({{"id", JavaNBT::ofString("DecoratedPot")},
                   {"sherds", JavaNBT::ofList(NBTTag::compound,
                                              {JavaNBT(), JavaNBT(), JavaNBT(), JavaNBT()})}})},
      {"a chest whose pair lies beyond the coordinate range",
       compoundOf({{"id", JavaNBT::ofString("Chest")},
                   {"x", JavaNBT::ofInt(2147483647)},
                   {"z", JavaNBT::ofInt(0)},
                   {"pairx", JavaNBT::ofInt(-2147483647 - 1)},
                   {"pairz", JavaNBT::ofInt(0)}})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storageReadersThatAccept(c.compound), c.accepting) << c.what;
}

TEST(WorldCompoundReaders, DamagedStructureFilesFailInTheReader) {
  const std::string file =
      bedrockChestStructure("minecraft:chest[minecraft:cardinal_direction=east]", false, true);
  // Covers each proper prefix, from the empty string to the file without its last byte, which is
  // the end tag of the root. The whole file is left out, since it should read.
  for (std::size_t length = 0; length < file.size(); ++length) {
    const std::string cut = file.substr(0, length);
    NBTReader reader(std::string_view(cut), true);
    EXPECT_THROW(reader.readRootCompound(), MinecraftNBTError) << length;
  }

  // A compound nested 100 levels deep, as a world value might claim.
  std::string deep("\x0A\x00\x00", 3);
  // Each level is four bytes: the compound tag, the little-endian name length 1 and the name k.
  // The explicit length keeps the zero byte inside the literal.
  for (int i = 0; i < 100; ++i) deep += std::string("\x0A\x01\x00k", 4);
  // One end tag for each of the 100 levels and one for the root, so the data is complete and the
  // depth is what makes the reader fail.
  deep += std::string(101, '\0');
  NBTReader reader(std::string_view(deep), true);
  EXPECT_THROW(reader.readRootCompound(), MinecraftNBTError);
}

}  // namespace
}  // namespace Tessaria
