/*
 * Checks the pack writer by exact text: small hand-written bodies go in, and the paths, order and
 * bytes of the files that come out are compared with literals. A fixed pair of namespaces makes
 * the output repeatable; one case leaves it out to see that random namespaces still agree between
 * a command and the folder it names. Other cases call the helpers for joining bodies, filling
 * placeholders, testing names and escaping JSON directly. The cases share nothing but constants,
 * so they can run in any order.
 */
#include "export/bedrock_pack_files.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using namespace BedrockFunctionExporter;

// Both texts have the lengths the random generators give, 35 and 15 characters. The scoreboard
// objective expected below is the second one without its underscore.
const PackNamespaces namespaces{"ts_0123456789abcdef0123456789abcdef", "ts_abcdef012345"};

// Builds one command line with a gap for the structure namespace. The offset is taken before the
// gap is appended, so it names the gap's first byte: after "structure load " it is 15, the 35 zero
// bytes fill 15 to 49, and the ":" stands at 50.
FunctionBody bodyWithReference(std::string_view text, std::string_view reference) {
  FunctionBody body;
  body.bytes = std::string(text);
  body.namespaceOffsets.push_back(body.bytes.size());
  body.bytes.append(structureNamespaceLength, '\0');
  body.bytes += ":";
  body.bytes += reference;
  body.bytes += "\n";
  return body;
}

// Keeps the order of the files, because the comparisons check the order as well as the names.
std::vector<std::string> paths(const std::vector<PackFile>& files) {
  std::vector<std::string> result;
  for (const PackFile& file : files) result.push_back(file.path);
  return result;
}

TEST(BedrockPackFiles, OneBodyIsOneFunctionFileWithTheNamespaceInPlace) {
  const std::vector<PackFile> files =
      writeBehaviorPack(std::nullopt, "model", {bodyWithReference("structure load ", "water_0 ~0 ~0 ~0")},
                        {{"water_0", "NBT"}}, namespaces);
  // ASSERT ends the test on a mismatch, so the indexing of the files below cannot run past the
  // end.
  ASSERT_EQ(paths(files), (std::vector<std::string>{
                              "functions/model.mcfunction",
                              "structures/ts_0123456789abcdef0123456789abcdef/water_0.mcstructure"}));
  EXPECT_EQ(files[0].data,
            "structure load ts_0123456789abcdef0123456789abcdef:water_0 ~0 ~0 ~0\n");
  EXPECT_EQ(files[1].data, "NBT");
  // An entry name wins over the default name, also when it is empty.
  EXPECT_EQ(writeBehaviorPack("pack_x", "model", {FunctionBody{}}, {}, namespaces)[0].path,
            "functions/pack_x.mcfunction");
  EXPECT_EQ(writeBehaviorPack("", "model", {FunctionBody{}}, {}, namespaces)[0].path,
            "functions/.mcfunction");
}

TEST(BedrockPackFiles, SeveralBodiesRunOnePartPerTickThroughTheAnchor) {
  const std::vector<FunctionBody> bodies{bodyWithReference("structure load ", "a ~0 ~0 ~0"),
                                         FunctionBody{"say 1\n", {}}, FunctionBody{"say 2\n", {}}};
  const std::vector<PackFile> files =
      writeBehaviorPack("entry", "model", bodies, {{"a", "A"}}, namespaces);
  const std::string F = "ts_abcdef012345";
  EXPECT_EQ(paths(files),
            (std::vector<std::string>{
                "functions/entry.mcfunction", "functions/" + F + "/start.mcfunction",
                "functions/" + F + "/run.mcfunction", "functions/" + F + "/finish.mcfunction",
                "functions/" + F + "/part_0.mcfunction", "functions/" + F + "/part_1.mcfunction",
                "functions/" + F + "/part_2.mcfunction", "functions/" + F + "/tick.mcfunction",
                "functions/tick.json", "entities/" + F + "_anchor.json",
                "structures/ts_0123456789abcdef0123456789abcdef/a.mcstructure"}));
  // The guard keeps a second call from summoning another anchor while one still exists.
  EXPECT_EQ(files[0].data, "execute unless entity @e[type=" + F + ":anchor] run function " + F +
                               "/start\n");
  // The score has to stand at 0 before the first run, because the run function picks the part by
  // that number.
  EXPECT_EQ(files[1].data, "scoreboard objectives add tsabcdef012345 dummy\n"
                           "summon " + F + ":anchor " + F + " ~ ~ ~\n"
                           "effect @e[type=" + F + ":anchor] invisibility 999999 0 true\n"
                           "scoreboard players set @e[type=" + F + ":anchor] tsabcdef012345 0\n");
  // The comparisons come before the increment, so one call runs one part: with score 1 it runs
  // part_1, the score becomes 2 and nothing finishes yet. The call that starts at 2 runs part_2,
  // raises the score to 3 and finishes in the same tick.
  EXPECT_EQ(files[2].data,
            "execute if score @s tsabcdef012345 matches 0 run function " + F + "/part_0\n"
            "execute if score @s tsabcdef012345 matches 1 run function " + F + "/part_1\n"
            "execute if score @s tsabcdef012345 matches 2 run function " + F + "/part_2\n"
            "scoreboard players add @s tsabcdef012345 1\n"
            "execute if score @s tsabcdef012345 matches 3.. run function " + F + "/finish\n");
  EXPECT_EQ(files[3].data, "event entity @s " + F + ":finish\n");
  EXPECT_EQ(files[4].data, "structure load ts_0123456789abcdef0123456789abcdef:a ~0 ~0 ~0\n");
  // One line per dimension, since the anchor may stand in any of the three. "at @s" makes the
  // relative coordinates in the parts start from the anchor.
  EXPECT_EQ(files[7].data,
            "execute in overworld as @e[type=" + F + ":anchor,c=1] at @s run function " + F + "/run\n"
            "execute in nether as @e[type=" + F + ":anchor,c=1] at @s run function " + F + "/run\n"
            "execute in the_end as @e[type=" + F + ":anchor,c=1] at @s run function " + F + "/run\n");
  // The tick registration: sorted keys, no white space, "/" escaped; 21 characters besides F.
  EXPECT_EQ(files[8].data, "{\"values\":[\"" + F + "\\/tick\"]}");
  // The 21 are 12 characters up to the quote that opens the value, 6 for "\/tick" and 3 for the
  // closing.
  EXPECT_EQ(files[8].data.size(), F.size() + 21);
  // The comparison is of bytes, not of parsed JSON, so the key order counts at every level. The
  // finish event adds the "done" group, whose instant_despawn removes the anchor and so lets the
  // entry function start a new run.
  EXPECT_EQ(files[9].data,
            "{\"format_version\":\"1.21.0\",\"minecraft:entity\":{\"component_groups\":{\"" + F +
                ":done\":{\"minecraft:instant_despawn\":{}}},\"components\":{"
                "\"minecraft:collision_box\":{\"height\":0,\"width\":0},"
                "\"minecraft:damage_sensor\":{\"triggers\":[{\"cause\":\"all\",\"deals_damage\":"
                "\"no\"}]},\"minecraft:physics\":{\"has_collision\":false,\"has_gravity\":false},"
                "\"minecraft:pushable\":{\"is_pushable\":false,\"is_pushable_by_piston\":false}},"
                "\"description\":{\"identifier\":\"" + F + ":anchor\",\"is_spawnable\":false,"
                "\"is_summonable\":true,\"runtime_identifier\":\"minecraft:armor_stand\"},"
                "\"events\":{\"" + F + ":finish\":{\"add\":{\"component_groups\":[\"" + F +
                ":done\"]}}}}}");
}

TEST(BedrockPackFiles, NoBodyStillWritesTheAnchorThatFinishesAtOnce) {
  const std::vector<PackFile> files = writeBehaviorPack(std::nullopt, "model", {}, {}, namespaces);
  // These are the entry, start, run, finish and tick functions, tick.json and the anchor, without
  // parts. The finish threshold is the number of bodies, here 0, so the first run raises the score
  // from 0 to 1 and finishes.
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(files[2].data, "scoreboard players add @s tsabcdef012345 1\n"
                           "execute if score @s tsabcdef012345 matches 0.. run function "
                           "ts_abcdef012345/finish\n");
}

TEST(BedrockPackFiles, FreshNamespacesForEveryPack) {
  const std::string a = newStructureNamespace();
  const std::string b = newStructureNamespace();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), structureNamespaceLength);
  EXPECT_EQ(a.substr(0, 3), "ts_");
  EXPECT_FALSE(containsInvalidNameCharacter(a));
  EXPECT_EQ(newFunctionNamespace().size(), 15u);
  // This overload draws its own namespaces, so the expected text has to be read back from the
  // result.
  const std::vector<PackFile> files =
      writeBehaviorPack(std::nullopt, "m", {bodyWithReference("structure load ", "s ~0 ~0 ~0")},
                        {{"s", ""}});
  // The folder name follows "structures/", which is 11 characters long. It must equal the
  // namespace in the command, or the command would name a structure the pack does not hold.
  const std::string folder = files[1].path.substr(11, structureNamespaceLength);
  EXPECT_EQ(files[0].data, "structure load " + folder + ":s ~0 ~0 ~0\n");
}

TEST(BedrockPackFiles, NameCharactersAndStructurePredicates) {
  EXPECT_EQ(namespaceCharacter(U'A'), "_");
  EXPECT_EQ(namespaceCharacter(U'\u00E9'), "_");
  EXPECT_EQ(namespaceCharacter(U'-'), "-");
  EXPECT_EQ(namespaceCharacter(U'7'), "7");
  EXPECT_EQ(namespaceCharacter(U'z'), "z");
  EXPECT_FALSE(containsInvalidNameCharacter("my_model-2"));
  EXPECT_TRUE(containsInvalidNameCharacter("My"));
  EXPECT_TRUE(containsInvalidNameCharacter("a.b"));
  // The check goes byte by byte, and both UTF-8 bytes of the accented letter lie outside the
  // allowed set.
  EXPECT_TRUE(containsInvalidNameCharacter("gr\xC3\xBCn"));
  EXPECT_FALSE(containsInvalidNameCharacter(""));
  EXPECT_TRUE(onlyWaterOrEmptyStructures({}));
  EXPECT_TRUE(onlyWaterOrEmptyStructures({{"water_0", ""}, {"empty_barrel", ""}}));
  EXPECT_FALSE(onlyWaterOrEmptyStructures({{"water_0", ""}, {"chest_1", ""}}));
}

TEST(BedrockPackFiles, BodiesJoinWithShiftedOffsetsAndPlaceholdersOnlyWhereRecorded) {
  FunctionBody a = bodyWithReference("structure load ", "x ~0 ~0 ~0");
  const FunctionBody b = bodyWithReference("execute run structure load ", "y ~1 ~0 ~0");
  // Taken before the append, which lengthens the first body. That body has 15 + 35 + 1 + 10 + 1 =
  // 62 bytes and the second one's offset is 27, so the moved offset is 89.
  const std::size_t before = a.bytes.size();
  a.append(b);
  ASSERT_EQ(a.namespaceOffsets.size(), 2u);
  EXPECT_EQ(a.namespaceOffsets[1], before + b.namespaceOffsets[0]);
  EXPECT_EQ(substituteNamespace(namespaces.structures, a),
            "structure load ts_0123456789abcdef0123456789abcdef:x ~0 ~0 ~0\n"
            "execute run structure load ts_0123456789abcdef0123456789abcdef:y ~1 ~0 ~0\n");
  EXPECT_EQ(substituteNamespace(namespaces.structures, FunctionBody{"say\n", {}}), "say\n");
  // An offset past the end is not written.
  EXPECT_EQ(substituteNamespace(namespaces.structures, FunctionBody{"ab", {1}}), "ab");
}

TEST(BedrockPackFiles, SlashEscapingAndTheErrorsDescription) {
  // The keys are given out of order; nlohmann's object sorts them, so "a" comes first in the dump.
  const nlohmann::json json{{"b/a", "x/y"}, {"a", nlohmann::json::array({"/"})}};
  EXPECT_EQ(escapeJSONSlashes(json.dump()), R"({"a":["\/"],"b\/a":"x\/y"})");
  const UnsupportedBlock error =
      UnsupportedBlock::withKey("model", "worldError.export.name");
  EXPECT_EQ(localizedText(error, "en"),
            "Bedrock export failed for model. Invalid Bedrock function name.");
  // The key of the reason is expected here, not the "worldError.export.failed" that every
  // UnsupportedBlock shares.
  EXPECT_EQ(failureKey(error), "worldError.export.name");
}

}  // namespace
}  // namespace Tessaria
