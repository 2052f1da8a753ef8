/*
 * Checks the derivation of head keys from the outside in: whole block entities first, then URLs
 * and property values, then the key grammar with its helpers, and last a grid with several heads.
 * The helpers at the top build their input in layers, a skin URL inside a Base64 textures value
 * inside an SNBT property inside an encoded skull entity. The cases are tables, and where an
 * outcome is none the row usually differs from a good one in a single point, so that the rule
 * behind the refusal can be told from the row.
 */
#include "catalog/player_head_keys.hpp"

#include <gtest/gtest.h>

#include "nbt/block_entity_nbt.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"

namespace Tessaria {
namespace {

// 64 hex digits, the longest hash a key may have. The cases cut it with substr to reach the lower
// limit of 32, or append a digit to pass the upper one.
const std::string sampleHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A skull entity whose extra SNBT entries (owner data) follow the required fields.
MinecraftBlockEntityData skull(const std::string& extra) {
  // The extra entries are joined with a comma only if there are any; an empty text gives a skull
  // without an owner.
  const std::string snbt =
      "{id:\"minecraft:skull\",x:0,y:0,z:0" + (extra.empty() ? std::string() : "," + extra) + "}";
  return {4189, NBTWriter::encodeRoot(parseSNBT(snbt), false), 0};
}

// Wraps the URL as {"textures":{"SKIN":{"url":"..."}}} and encodes it. The URL goes in unescaped,
// so it must not contain quotes or backslashes.
std::string texturesValue(const std::string& url) {
  return encodeBase64(R"({"textures":{"SKIN":{"url":")" + url + R"("}}})");
}

std::string skinURL(const std::string& hash = sampleHash) {
  return "http://textures.minecraft.net/texture/" + hash;
}

// One entry of a profile's properties list, in SNBT. The legacy form has no name entry and spells
// "Value" with a capital, so its case below is written out by hand.
std::string property(const std::string& url) {
  return "{name:\"textures\",value:\"" + texturesValue(url) + "\"}";
}

TEST(PlayerHeadKeysTest, KeysOfBlockEntities) {
  // The int array and the text are the same id: each element becomes eight digits, and -4 in two's
  // complement is fffffffc.
  const std::string id = "[I;1,2,3,-4]";
  const std::string idHex = "uuid_000000010000000200000003fffffffc";
  std::string thirtyTwoOthers;
  // Fills the 32 entries that headKey examines, so that a good textures property placed after them
  // is the 33rd and isn't seen. Each entry ends in a comma, ready for the next.
  for (int i = 0; i < 32; ++i) thirtyTwoOthers += "{name:\"other\",value:\"x\"},";
  struct Case {
    const char* name;
    std::string extra;
    std::optional<std::string> key;
  };
  // The rows pair the two owner forms to show where they part. Id and name together give none in a
  // profile but the id in a SkullOwner; properties of the wrong kind refuse a profile but are
  // passed over in the legacy form. A refused textures URL doesn't fall back to the id beside it.
  const Case cases[] = {
      {"legacy name", "SkullOwner:\"Player_01\"", "name_player_01"},
      {"legacy name with a blank", "SkullOwner:\"Player 01\"", std::nullopt},
      {"legacy name of 17", "SkullOwner:\"abcdefghijklmnopq\"", std::nullopt},
      {"profile name text", "profile:\"Steve\"", "name_steve"},
      {"profile id and name", "profile:{id:" + id + ",name:\"Player_01\"}", std::nullopt},
      {"profile id", "profile:{id:" + id + "}", idHex},
      {"profile name", "profile:{name:\"Player_01\"}", "name_player_01"},
      {"profile wins over SkullOwner", "profile:{name:\"A\"},SkullOwner:\"B\"", "name_a"},
      {"profile textures", "profile:{properties:[" + property(skinURL()) + "]}",
       "texture_" + sampleHash},
      {"textures beat id and name",
       "profile:{id:" + id + ",name:\"X\",properties:[" + property(skinURL()) + "]}",
       "texture_" + sampleHash},
      {"textures with a query",
       "profile:{id:" + id + ",properties:[" + property(skinURL() + "?a=1") + "]}", std::nullopt},
      {"textures with a port",
       "profile:{properties:[" +
           property("http://textures.minecraft.net:80/texture/" + sampleHash) + "]}",
       std::nullopt},
      {"textures of another host",
       "profile:{properties:[" + property("http://example.com/texture/" + sampleHash) + "]}",
       std::nullopt},
      {"properties without textures",
       "profile:{id:" + id + ",properties:[{name:\"other\",value:\"x\"}]}", std::nullopt},
      {"properties not a list", "profile:{id:" + id + ",properties:{a:1}}", std::nullopt},
      {"empty properties list", "profile:{id:" + id + ",properties:[]}", idHex},
      {"textures at position 33",
       "profile:{properties:[" + thirtyTwoOthers + property(skinURL()) + "]}", std::nullopt},
      {"owner with texture", "profile:{texture:\"x\",name:\"A\"}", std::nullopt},
      {"dashed upper-case id", "profile:{id:\"00000001-0000-0002-0000-0003FFFFFFFC\"}", idHex},
      {"plain id", "profile:{id:\"000000010000000200000003fffffffc\"}", idHex},
      {"36 characters, no UUID", "profile:{id:\"000000010000000200000003fffffffc----\"}",
       std::nullopt},
      {"bad id spoils a name", "profile:{id:[I;1,2,3],name:\"A\"}", std::nullopt},
      {"bad name spoils an id", "SkullOwner:{Id:" + id + ",Name:\"a b\"}", std::nullopt},
      {"legacy id and name", "SkullOwner:{Id:" + id + ",Name:\"A\"}", idHex},
      {"legacy name", "SkullOwner:{Name:\"Alex\"}", "name_alex"},
      {"legacy textures",
       "SkullOwner:{Id:" + id + ",Properties:{textures:[{Value:\"" + texturesValue(skinURL()) +
           "\"}]}}",
       "texture_" + sampleHash},
      {"legacy textures not a list", "SkullOwner:{Id:" + id + ",Properties:{textures:{}}}", idHex},
      {"owner of another kind", "SkullOwner:5", std::nullopt},
      {"no owner", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlayerHeadTextures::headKey(skull(c.extra)), c.key);
  }
  // An absent entity and bytes that can't be read must end in none; an exception that got out of
  // headKey would fail the test.
  EXPECT_FALSE(PlayerHeadTextures::headKey(std::nullopt));
  EXPECT_FALSE(PlayerHeadTextures::headKey(MinecraftBlockEntityData{0, skull("").nbt, 0}));
  EXPECT_FALSE(PlayerHeadTextures::headKey(MinecraftBlockEntityData{4189, "garbage", 0}));
}

TEST(PlayerHeadKeysTest, TextureKeysFromURLsAndPropertyValues) {
  struct Case {
    std::string url;
    bool key;
  };
  // The rows change one part of the URL at a time: letter case, hash length (31 and 65 digits
  // fail, 32 and 64 pass), what follows the hash, the scheme, the user part, the path. Scheme and
  // host may be in upper case, and "/textures/" is not "/texture/".
  const Case cases[] = {
      {skinURL(), true},
      {"HTTPS://TEXTURES.MINECRAFT.NET/texture/" + sampleHash, true},
      {skinURL(sampleHash.substr(0, 32)), true},
      {skinURL(sampleHash.substr(0, 31)), false},
      {skinURL(sampleHash + "0"), false},
      {skinURL() + "/", false},
      {skinURL(sampleHash.substr(0, 40)) + "/x", false},
      {skinURL() + "#", false},
      {skinURL() + "?", false},
      {"ftp://textures.minecraft.net/texture/" + sampleHash, false},
      {"http://user@textures.minecraft.net/texture/" + sampleHash, false},
      {"http://user:pw@textures.minecraft.net/texture/" + sampleHash, false},
      {"http://textures.minecraft.net/textures/" + sampleHash, false},
      {"http://textures.minecraft.net/texture/%30" + sampleHash.substr(1), false},
      {"textures.minecraft.net/texture/" + sampleHash, false},
      {"http://textures.minecraft.net/texture/" + std::string(218, 'a'), false},  // 256 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<std::string> key = PlayerHeadTextures::textureKeyFromURL(c.url);
    EXPECT_EQ(key.has_value(), c.key);
    if (key) {
      EXPECT_TRUE(key->starts_with("texture_"));
      // Ties the two functions together: a key taken from a URL must also be well formed by the
      // key grammar.
      EXPECT_TRUE(PlayerHeadTextures::parseKey(*key));
    }
  }
  // The first six digits are replaced by upper-case ones, which must come out in lower case.
  EXPECT_EQ(PlayerHeadTextures::textureKeyFromURL("http://textures.minecraft.net/texture/ABCDEF" +
                                                  sampleHash.substr(6)),
            "texture_abcdef" + sampleHash.substr(6));
  EXPECT_EQ(PlayerHeadTextures::textureKeyFromTexturesValue(texturesValue(skinURL())),
            "texture_" + sampleHash);
  // These five values stop at different steps: the Base64 decoding, the test for an object at the
  // top, the type of "textures", the JSON parser and the type of "url".
  EXPECT_FALSE(PlayerHeadTextures::textureKeyFromTexturesValue("not base64!"));
  EXPECT_FALSE(PlayerHeadTextures::textureKeyFromTexturesValue(encodeBase64("[1]")));
  EXPECT_FALSE(PlayerHeadTextures::textureKeyFromTexturesValue(encodeBase64("{\"textures\":1}")));
  EXPECT_FALSE(PlayerHeadTextures::textureKeyFromTexturesValue(encodeBase64("{bad json")));
  EXPECT_FALSE(PlayerHeadTextures::textureKeyFromTexturesValue(
      encodeBase64(R"({"textures":{"SKIN":{"url":5}}})")));
  // A value over 32,768 bytes is refused before it is decoded.
  const std::string padded =
      encodeBase64(R"({"pad":")" + std::string(24400, 'x') + R"(","textures":{"SKIN":{"url":")" +
                   skinURL() + R"("}}})");
  // The JSON is 24,543 bytes long, 24,400 of them padding. Base64 writes four characters for three
  // bytes, which gives 32,724, just within the limit. The assertion makes sure that the case stays
  // on this side if the helpers change.
  ASSERT_LE(padded.size(), 32768u);
  EXPECT_TRUE(PlayerHeadTextures::textureKeyFromTexturesValue(padded));
  const std::string tooLong =
      encodeBase64(R"({"pad":")" + std::string(24440, 'x') + R"(","textures":{"SKIN":{"url":")" +
                   skinURL() + R"("}}})");
  // Forty more bytes of padding make 24,583, about 32,780 characters once encoded. The content is
  // otherwise as good as before, so the length alone decides.
  ASSERT_GT(tooLong.size(), 32768u);
  EXPECT_FALSE(PlayerHeadTextures::textureKeyFromTexturesValue(tooLong));
}

TEST(PlayerHeadKeysTest, KeyGrammar) {
  struct Case {
    std::string key;
    bool valid;
  };
  // Both ends of each length range are covered: 32 and 64 digits for a texture, exactly 32 for an
  // id, 1 to 16 bytes for a name (the refused one has 17). "Name_abc" fails because prefixes are
  // case-sensitive.
  const Case cases[] = {
      {"texture_" + sampleHash, true},
      {"texture_" + sampleHash + "0", false},
      {"texture_" + sampleHash.substr(0, 32), true},
      {"texture_" + sampleHash.substr(0, 31), false},
      {"texture_ABCDEF" + sampleHash.substr(0, 30), true},
      {"uuid_" + sampleHash.substr(0, 32), true},
      {"uuid_" + sampleHash.substr(0, 33), false},
      {"uuid_" + sampleHash.substr(0, 31) + "g", false},
      {"name_", false},
      {"name_Player_01", true},
      {"name_abcdefghijklmnopq", false},
      {"name_a-b", false},
      {"Name_abc", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayerHeadTextures::parseKey(c.key), c.valid) << c.key;
  EXPECT_TRUE(isPlayerHeadBlockName("minecraft:player_head"));
  EXPECT_TRUE(isPlayerHeadBlockName("minecraft:player_wall_head"));
  // The function does no clean-up of its own: a missing namespace or trailing block states make
  // the name a different one. headKeys therefore passes it canonical names.
  EXPECT_FALSE(isPlayerHeadBlockName("player_head"));
  EXPECT_FALSE(isPlayerHeadBlockName("minecraft:player_head[rotation=4]"));
  EXPECT_FALSE(isPlayerHeadBlockName("minecraft:zombie_head"));
  EXPECT_EQ(PlayerHeadTextures::normalizedHex("ABC", 1, 3), "abc");
  EXPECT_FALSE(PlayerHeadTextures::normalizedHex("ABCD", 1, 3));
  // Small elements are padded to eight digits and -1 becomes ffffffff, so four elements make 32
  // digits whatever their values.
  EXPECT_EQ(PlayerHeadTextures::uuidHex(JavaNBT::ofIntArray({-1, 0, 255, 16})),
            "ffffffff00000000000000ff00000010");
  EXPECT_FALSE(PlayerHeadTextures::uuidHex(JavaNBT::ofInt(5)));
}

TEST(PlayerHeadKeysTest, AGridYieldsEachHeadKeyOnceInOrder) {
  BlockGrid grid;
  // Puts a skull at x. A null block leaves the entity there without a block under it.
  const auto head = [&](std::int64_t x, const char* block, const std::string& owner) {
    if (block != nullptr) grid.setBlock({x, 0, 0}, BlockID(block));
    grid.blockEntities.insertOrAssign({x, 0, 0}, skull(owner));
  };
  head(0, "minecraft:player_head", "SkullOwner:\"Zed\"");
  head(1, "player_wall_head[facing=north]", "SkullOwner:\"Zed\"");
  head(2, "minecraft:player_head[rotation=3]", "SkullOwner:\"Amy\"");
  head(3, "minecraft:zombie_head", "SkullOwner:\"Bob\"");
  head(4, nullptr, "SkullOwner:\"Cat\"");
  head(5, "minecraft:player_head", "");
  // Of six entities two keys remain. The two heads of "Zed" share one, and "Amy" comes first
  // although it was added later. The zombie head, the entity without a block and the head without
  // an owner give nothing.
  EXPECT_EQ(PlayerHeadTextures::headKeys(grid), (std::vector<std::string>{"name_amy", "name_zed"}));
}

}  // namespace
}  // namespace Tessaria
