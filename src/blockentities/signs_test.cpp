/*
 * Checks how sign text, colour, glow and wax pass between Java compounds, the BedrockSign value,
 * Bedrock compounds and the stored JSON form. Small builders assemble a sign that would be
 * accepted, so a table row states only what departs from it. Reading from Java is expected to
 * yield a value or refuse with one message key, writing to Bedrock fails as malformed, and reading
 * from Bedrock answers with an empty optional. One test carries a sign to Bedrock and back to tie
 * the directions together. Each test builds its own compounds, so their order does not matter.
 */
#include "blockentities/signs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::isMalformed;
using TestingSupport::javaEntity;
using TestingSupport::javaEntityCompound;
using TestingSupport::refusesWith;

// The refusals of BedrockSign::fromJava below are all checked against this one key, whether the
// cause lies in the text, the colour, the entity or the block.
constexpr std::string_view signTextKey = "worldError.bedrock.signText";

// Builds a list typed as string, the plain form of "messages". The line count is left unchecked so
// that rows can also build the refused lists of three and five lines.
JavaNBT strings(std::initializer_list<std::string_view> lines) {
  std::vector<JavaNBT> elements;
  for (const std::string_view line : lines) elements.push_back(JavaNBT::ofString(line));
  return JavaNBT::ofList(NBTTag::string, std::move(elements));
}

// For lines that are not plain strings. The caller names the element tag, which must fit the
// elements: compound for styled lines, int for the wrongly typed row.
JavaNBT listOf(std::vector<JavaNBT> elements, NBTTag tag) {
  return JavaNBT::ofList(tag, std::move(elements));
}

// The default block goes with the id "minecraft:sign". A compound with the hanging id needs a
// hanging block passed in, because the two are checked against each other.
BedrockSign signOf(const JavaNBTCompound& compound, std::string_view block = "minecraft:oak_sign") {
  return BedrockSign::fromJava(javaEntity(compound), block);
}

// Sets only "front_text", so it also relies on a sign without its back side being accepted.
BedrockSign::Side frontOf(TestingSupport::Entries side) {
  return signOf(javaEntityCompound("minecraft:sign", {{"front_text", compoundValue(side)}})).front;
}

// The expected numbers are opaque ARGB values read as signed 32-bit integers. Blue is 0xFF3C44AA:
// 0x3C44AA is 3,949,738, and less 16,777,216 that gives -12,827,478.
TEST(Signs, ColourTable) {
  const std::pair<std::string_view, std::int32_t> expected[] = {
      {"black", -16777216},      {"blue", -12827478},      {"brown", -8170446},
      {"cyan", -15295332},       {"gray", -12103854},      {"green", -10585066},
      {"light_blue", -12930086}, {"light_gray", -6447721}, {"lime", -8337633},
      {"magenta", -3715395},     {"orange", -425955},      {"pink", -816214},
      {"purple", -7785800},      {"red", -5231066},        {"white", -986896},
      {"yellow", -75715}};
  // Pins the table to exactly the sixteen dyes listed here, so a dye added to the table fails
  // until it gets an expected value as well.
  ASSERT_EQ(signTextColors().size(), 16U);
  for (const auto& [dye, argb] : expected) {
    BedrockSign::Side side;
    side.color = std::string(dye);
    // Looks the colour up through the side writer rather than the table itself, which also proves
    // the key and that the value is written as an int.
    EXPECT_EQ(bedrockSignSideCompound(side).intValue("SignTextColor"), argb) << dye;
  }
  // Dye names match by exact case: "light_blue" is in the table, this spelling is not.
  EXPECT_FALSE(signTextColor("Light_Blue"));
}

TEST(Signs, JavaSides) {
  // Filler for compound-typed lists. An NBT list holds a single element type, so a row that tries
  // out one compound line needs compounds for the other three as well.
  const JavaNBT emptyCompound = compoundValue({{"", JavaNBT::ofString("")}});
  // Four lines joined by three line feeds: 4 × 16,383 + 3 bytes is the limit, one more byte is
  // over.
  const std::string quarter(16383, 'a');
  // The joined text the reader must return for the accepted row. 65,535 is the most a 16-bit
  // length can state, and the limit applies to the joined text, since no single line comes near
  // it.
  const std::string limit = quarter + "\n" + quarter + "\n" + quarter + "\n" + quarter;
  // An engaged but empty text means the side is accepted and has nothing written on it, which is
  // not the same as a refusal.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string_view, JavaNBT>> side;
    std::optional<std::string> text;  // none: refused
  };
  // Exactly four lines are required once "messages" is present. Joining drops empty lines at the
  // end but keeps those in between, so a, empty, b, empty becomes "a\n\nb". A compound line passes
  // only as bare text. "filtered_messages" must equal the messages byte for byte: U+00E9 and e
  // followed by U+0301 look alike but are encoded differently, so that row is refused. The colour
  // and glow rows that pass expect empty text, as they carry no messages.
  const Case cases[] = {
      {"no messages", {}, ""},
      {"Hello and three empty", {{"messages", strings({"Hello", "", "", ""})}}, "Hello"},
      {"four empty", {{"messages", strings({"", "", "", ""})}}, ""},
      {"a, empty, b, empty", {{"messages", strings({"a", "", "b", ""})}}, "a\n\nb"},
      {"three lines", {{"messages", strings({"a", "", ""})}}, std::nullopt},
      {"five lines", {{"messages", strings({"a", "", "", "", ""})}}, std::nullopt},
      {"type and text",
       {{"messages", listOf({compoundValue({{"type", JavaNBT::ofString("text")},
                                            {"text", JavaNBT::ofString("Hi")}}),
                             compoundValue({{"text", JavaNBT::ofString("Hi")}}),
                             compoundValue({{"", JavaNBT::ofString("Hi")}}),
                             compoundValue({{"", JavaNBT::ofString("Hi")}})},
                            NBTTag::compound)}},
       "Hi\nHi\nHi\nHi"},
      {"a styling key",
       {{"messages",
         listOf({compoundValue({{"text", JavaNBT::ofString("Hi")}, {"bold", JavaNBT::ofByte(1)}}),
                 emptyCompound, emptyCompound, emptyCompound},
                NBTTag::compound)}},
       std::nullopt},
      {"another type",
       {{"messages", listOf({compoundValue({{"type", JavaNBT::ofString("translatable")},
                                            {"text", JavaNBT::ofString("Hi")}}),
                             emptyCompound, emptyCompound, emptyCompound},
                            NBTTag::compound)}},
       std::nullopt},
      {"empty key and a second key",
       {{"messages",
         listOf({compoundValue({{"", JavaNBT::ofString("Hi")}, {"x", JavaNBT::ofString("y")}}),
                 emptyCompound, emptyCompound, emptyCompound},
                NBTTag::compound)}},
       std::nullopt},
      {"an empty compound",
       {{"messages", listOf({compoundValue({}), emptyCompound, emptyCompound, emptyCompound},
                            NBTTag::compound)}},
       std::nullopt},
      {"an int line",
       {{"messages",
         listOf({JavaNBT::ofInt(1), JavaNBT::ofInt(1), JavaNBT::ofInt(1), JavaNBT::ofInt(1)},
                NBTTag::int_)}},
       std::nullopt},
      {"a section sign", {{"messages", strings({"\u00a7cRed", "", "", ""})}}, std::nullopt},
      {"a tab", {{"messages", strings({"a\tb", "", "", ""})}}, std::nullopt},
      {"a line feed inside a line", {{"messages", strings({"a\nb", "", "", ""})}}, std::nullopt},
      {"a zero-width joiner (Cf)", {{"messages", strings({"a\u200db", "", "", ""})}}, std::nullopt},
      {"a right-to-left override (Cf)",
       {{"messages", strings({"a\u202eb", "", "", ""})}},
       std::nullopt},
      {"JSON-looking text is literal",
       {{"messages",
         strings({R"({"text":"x","clickEvent":{"action":"run_command"}})", "", "", ""})}},
       R"({"text":"x","clickEvent":{"action":"run_command"}})"},
      {"equal filtered lines",
       {{"messages", strings({"a", "", "", ""})},
        {"filtered_messages", strings({"a", "", "", ""})}},
       "a"},
      {"different filtered lines",
       {{"messages", strings({"a", "", "", ""})},
        {"filtered_messages", strings({"b", "", "", ""})}},
       std::nullopt},
      {"filtered as another composition",
       {{"messages", strings({"\u00e9", "", "", ""})},
        {"filtered_messages", strings({"e\u0301", "", "", ""})}},
       std::nullopt},
      {"light_blue", {{"color", JavaNBT::ofString("light_blue")}}, ""},
      {"a colour in capitals", {{"color", JavaNBT::ofString("Light_Blue")}}, std::nullopt},
      {"an unknown colour", {{"color", JavaNBT::ofString("teal")}}, std::nullopt},
      {"an int colour", {{"color", JavaNBT::ofInt(3)}}, std::nullopt},
      {"an extra side key", {{"style", JavaNBT::ofString("x")}}, std::nullopt},
      {"glow as int 1", {{"has_glowing_text", JavaNBT::ofInt(1)}}, std::nullopt},
      {"glow as byte 2", {{"has_glowing_text", JavaNBT::ofByte(2)}}, std::nullopt},
      {"65,535 bytes", {{"messages", strings({quarter, quarter, quarter, quarter})}}, limit},
      {"65,536 bytes",
       {{"messages", strings({quarter + "a", quarter, quarter, quarter})}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    JavaNBTCompound side;
    for (const auto& [key, value] : c.side) side.set(key, value);
    const JavaNBTCompound compound =
        javaEntityCompound("minecraft:sign", {{"front_text", JavaNBT::ofCompound(side)}});
    // The two outcomes need different checks: an accepted row compares the joined text, a refused
    // one must throw inside the lambda, where the returned sign is of no interest.
    if (c.text) {
      EXPECT_EQ(signOf(compound).front.text, *c.text) << c.what;
    } else {
      EXPECT_TRUE(refusesWith([&] { signOf(compound); }, signTextKey)) << c.what;
    }
  }
  // The table compares text only, so a row with a colour merely proves acceptance. That the glow
  // and colour actually reach the side is checked here.
  const BedrockSign::Side glowing = frontOf(
      {{"has_glowing_text", JavaNBT::ofByte(1)}, {"color", JavaNBT::ofString("light_blue")}});
  EXPECT_TRUE(glowing.glowing);
  EXPECT_EQ(glowing.color, "light_blue");
}

// Covers what surrounds the text: the entity id, the block it sits on, wax and the other keys of
// the entity.
TEST(Signs, JavaEntities) {
  // A bare entity must equal a default sign, so absent sides and absent wax are read as defaults
  // and not refused.
  EXPECT_EQ(signOf(javaEntityCompound("minecraft:sign")), BedrockSign{});
  EXPECT_TRUE(
      signOf(javaEntityCompound("minecraft:sign", {{"is_waxed", JavaNBT::ofByte(1)}})).waxed);
  // A hanging sign gives the same value as a standing one. BedrockSign does not record the kind,
  // which is why the writer takes the block state again.
  EXPECT_EQ(signOf(javaEntityCompound("minecraft:hanging_sign"), "minecraft:oak_hanging_sign"),
            BedrockSign{});
  // The block is part of each row because some refusals come from the pair of id and block, though
  // each would be fine with another partner.
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::string block;
  };
  // The first two rows swap id and block, and the third has a block that takes no sign entity. The
  // others keep a matching pair and spoil one entry, so the refusal can only come from that entry.
  // Wax has to be a byte here, although the value 1 is right.
  const Case refused[] = {
      {"a hanging sign with the sign id", javaEntityCompound("minecraft:sign"),
       "minecraft:oak_hanging_sign"},
      {"a sign with the hanging id", javaEntityCompound("minecraft:hanging_sign"),
       "minecraft:oak_sign"},
      {"a block without sign entity", javaEntityCompound("minecraft:sign"), "minecraft:stone"},
      {"a custom name",
       javaEntityCompound("minecraft:sign", {{"CustomName", JavaNBT::ofString("x")}}),
       "minecraft:oak_sign"},
      {"non-empty components",
       javaEntityCompound("minecraft:sign",
                          {{"components", compoundValue({{"a", JavaNBT::ofByte(1)}})}}),
       "minecraft:oak_sign"},
      {"waxed as int", javaEntityCompound("minecraft:sign", {{"is_waxed", JavaNBT::ofInt(1)}}),
       "minecraft:oak_sign"},
  };
  for (const Case& c : refused) {
    EXPECT_TRUE(refusesWith([&] { signOf(c.compound, c.block); }, signTextKey)) << c.what;
  }
  // The compound and block are those of the accepted bare sign. Only the second argument of
  // javaEntity differs, and that alone must bring the refusal.
  EXPECT_TRUE(refusesWith(
      [] {
        BedrockSign::fromJava(javaEntity(javaEntityCompound("minecraft:sign"), 1),
                              "minecraft:oak_sign");
      },
      signTextKey));
  // The counterpart of the "non-empty components" row: the key itself is tolerated as long as its
  // compound has no entries.
  EXPECT_TRUE(
      refusesWith(
          [] {
            signOf(javaEntityCompound("minecraft:sign", {{"components", compoundValue({})}}));
          },
          signTextKey) == false);
}

// Writes one sign for two blocks, inspects the keys, then reads the result back through Java.
TEST(Signs, BedrockCompound) {
  BedrockSign sign;
  sign.front.text = "a\n\nb";
  sign.front.color = "light_blue";
  sign.front.glowing = true;
  sign.waxed = true;
  // The id follows from the block name: the same sign value becomes "HangingSign" here and "Sign"
  // for the wall block below.
  const JavaNBTCompound hanging = sign.blockEntityCompound({1, 2, 3}, "minecraft:oak_hanging_sign");
  EXPECT_EQ(hanging.stringValue("id"), "HangingSign");
  // Pins the number of entries, so a key added to or dropped from the written compound is noticed
  // even if it is not looked up below.
  EXPECT_EQ(hanging.size(), 8U);
  // The state carries a property in brackets, so the writer has to recognise the block by its name
  // alone.
  const JavaNBTCompound wall =
      sign.blockEntityCompound({1, 2, 3}, "minecraft:wall_sign[facing_direction=2]");
  EXPECT_EQ(wall.stringValue("id"), "Sign");
  EXPECT_EQ(wall.find("IsWaxed")->byteValue(), 1);
  const JavaNBTCompound& front = TestingSupport::childCompound(wall, "FrontText");
  // Bedrock keeps a side as one string, so the empty middle line survives as two line feeds in a
  // row instead of as a list element.
  EXPECT_EQ(front.stringValue("Text"), "a\n\nb");
  EXPECT_EQ(front.intValue("SignTextColor"), -12930086);
  EXPECT_EQ(front.find("IgnoreLighting")->byteValue(), 1);
  // This key and the next one are written with fixed values; nothing set on the sign above feeds
  // them.
  EXPECT_EQ(front.find("PersistFormatting")->byteValue(), 1);
  EXPECT_EQ(front.find("HideGlowOutline")->byteValue(), 0);
  EXPECT_EQ(front.stringValue("TextOwner"), "");
  // Writing fails as malformed and not with the refusal key used for Java input. This case has a
  // block that is no sign; the next has a coordinate of 2 to the power of 40, which does not fit a
  // 32-bit position.
  EXPECT_TRUE(isMalformed([&] { sign.blockEntityCompound({0, 0, 0}, "minecraft:stone"); }));
  EXPECT_TRUE(isMalformed([&] {
    sign.blockEntityCompound({1LL << 40, 0, 0}, "minecraft:wall_sign");
  }));
  // A colour name outside the dye table has no number to write. Placing it on the back shows that
  // both sides are converted, not just the front.
  BedrockSign teal;
  teal.back.color = "teal";
  EXPECT_TRUE(isMalformed([&] { teal.blockEntityCompound({0, 0, 0}, "minecraft:wall_sign"); }));

  // a, line feed, line feed, b goes to Bedrock and back as the four messages a, "", b, "".
  const std::optional<JavaNBTCompound> java = javaSignCompoundFromBedrock(wall, "minecraft:sign");
  ASSERT_TRUE(java);
  const JavaNBTCompound& javaFront = TestingSupport::childCompound(*java, "front_text");
  // Only these three keys are expected on the Java side; the fixed Bedrock entries such as
  // "PersistFormatting" have no counterpart. The light blue number has turned back into its dye
  // name.
  EXPECT_TRUE(
      sameEncodedCompound(javaFront, compoundOf({{"messages", strings({"a", "", "b", ""})},
                                                 {"color", JavaNBT::ofString("light_blue")},
                                                 {"has_glowing_text", JavaNBT::ofByte(1)}})));
  EXPECT_EQ(java->find("is_waxed")->byteValue(), 1);
  // The converted compound has no position of its own, so x, y and z are added before it is read
  // as a placed entity. The four messages join to "a\n\nb" again and the front equals the one the
  // test started with.
  EXPECT_EQ(signOf(TestingSupport::withEntry(
                       TestingSupport::withEntry(
                           TestingSupport::withEntry(*java, "x", JavaNBT::ofInt(0)), "y",
                           JavaNBT::ofInt(0)),
                       "z", JavaNBT::ofInt(0)))
                .front,
            sign.front);
}

// Reads Bedrock compounds that may come from elsewhere, where anything that does not convert must
// end in an empty optional.
TEST(Signs, FromBedrock) {
  // Text and colour are taken as NBT values, not as a string and a number, so that rows can pass
  // the wrong type.
  const auto bedrockSign = [](std::string_view id, JavaNBT text, JavaNBT color,
                              TestingSupport::Entries extra = {}) {
    JavaNBTCompound side = compoundOf({{"Text", text}, {"SignTextColor", color}});
    // The back is always well formed, so a row that yields nothing does so because of its front or
    // its id.
    JavaNBTCompound back =
        compoundOf({{"Text", JavaNBT::ofString("")}, {"SignTextColor", JavaNBT::ofInt(0)}});
    JavaNBTCompound compound = compoundOf({{"id", JavaNBT::ofString(id)},
                                           {"FrontText", JavaNBT::ofCompound(side)},
                                           {"BackText", JavaNBT::ofCompound(back)}});
    // Applied last, so an extra entry can add to the compound built above or replace part of it.
    for (const auto& [key, value] : extra) compound.set(key, value);
    return compound;
  };
  // Returns the whole front side, not just its messages. The deduced return type drops the
  // reference, so the caller gets its own copy.
  const auto frontMessages = [](const JavaNBTCompound& java) {
    return TestingSupport::childCompound(java, "front_text");
  };
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::optional<std::string> color;  // none: no Java compound
  };
  // A colour must be a dye's exact number or zero, which reads as black; 16777215 is no dye, as
  // white is -986896. Longs are accepted only within 32 bits: 2 to the power of 33 has all its low
  // 32 bits clear, so mere truncation would give 0 and pass as black. At most four lines fit,
  // because Java has exactly four messages.
  const Case cases[] = {
      {"alpha black", bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofInt(-16777216)),
       "black"},
      {"zero", bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofInt(0)), "black"},
      {"FFFFFF", bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofInt(16777215)),
       std::nullopt},
      {"a long in range", bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofLong(-12930086)),
       "light_blue"},
      {"a long beyond 32 bits",
       bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofLong(1LL << 33)), std::nullopt},
      {"a float colour", bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofFloat(0)),
       std::nullopt},
      {"five lines", bedrockSign("Sign", JavaNBT::ofString("1\n2\n3\n4\n5"), JavaNBT::ofInt(0)),
       std::nullopt},
      {"four lines", bedrockSign("Sign", JavaNBT::ofString("1\n2\n3\n4"), JavaNBT::ofInt(0)),
       "black"},
      {"a section sign", bedrockSign("Sign", JavaNBT::ofString("\u00a7ka"), JavaNBT::ofInt(0)),
       std::nullopt},
      {"a tab", bedrockSign("Sign", JavaNBT::ofString("a\tb"), JavaNBT::ofInt(0)), std::nullopt},
      {"a carriage return", bedrockSign("Sign", JavaNBT::ofString("a\r\nb"), JavaNBT::ofInt(0)),
       std::nullopt},
      {"a bidi override", bedrockSign("Sign", JavaNBT::ofString("a\u202eb"), JavaNBT::ofInt(0)),
       std::nullopt},
      {"an over-long text",
       bedrockSign("Sign", JavaNBT::ofString(std::string(signTextByteLimit + 1, 'a')),
                   JavaNBT::ofInt(0)),
       std::nullopt},
      {"the hanging id for a sign",
       bedrockSign("HangingSign", JavaNBT::ofString("a"), JavaNBT::ofInt(0)), std::nullopt},
      {"a non-text Text", bedrockSign("Sign", JavaNBT::ofInt(1), JavaNBT::ofInt(0)), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<JavaNBTCompound> java =
        javaSignCompoundFromBedrock(c.compound, "minecraft:sign");
    // Must be an assertion that stops the test, because the colour check below needs both
    // optionals to agree.
    ASSERT_EQ(java.has_value(), c.color.has_value()) << c.what;
    if (java) {
      EXPECT_EQ(frontMessages(*java).stringValue("color"), *c.color) << c.what;
    }
  }
  // Compares the complete side for a minimal sign: the single line is padded to four messages, and
  // the glow, which the Bedrock side leaves out, is written as 0.
  const std::optional<JavaNBTCompound> one = javaSignCompoundFromBedrock(
      bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofInt(0)), "minecraft:sign");
  ASSERT_TRUE(one);
  EXPECT_TRUE(sameEncodedCompound(frontMessages(*one),
                                  compoundOf({{"messages", strings({"a", "", "", ""})},
                                              {"color", JavaNBT::ofString("black")},
                                              {"has_glowing_text", JavaNBT::ofByte(0)}})));
  // The same compound converts for "minecraft:sign", so here the target entity id alone decides.
  EXPECT_FALSE(javaSignCompoundFromBedrock(
      bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofInt(0)), "minecraft:banner"));
  // Dereferences without a check because odd wax must never cost the sign its text. Int 1 counts
  // as waxed, while byte 2 and a string fall back to 0; reading from Java is stricter and refuses
  // an int.
  const auto waxed = [&](JavaNBT value) {
    return javaSignCompoundFromBedrock(
               bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofInt(0), {{"IsWaxed", value}}),
               "minecraft:sign")
        ->find("is_waxed")
        ->byteValue();
  };
  EXPECT_EQ(waxed(JavaNBT::ofInt(1)), 1);
  EXPECT_EQ(waxed(JavaNBT::ofByte(2)), 0);
  EXPECT_EQ(waxed(JavaNBT::ofString("1")), 0);
  // Hostile: a side that is no compound, an empty side, a missing colour.
  JavaNBTCompound hostile = bedrockSign("Sign", JavaNBT::ofString("a"), JavaNBT::ofInt(0));
  // Each step replaces the back of the same compound while the front stays valid, so one
  // unreadable side is enough to lose the whole sign.
  hostile.set("BackText", JavaNBT::ofString("x"));
  EXPECT_FALSE(javaSignCompoundFromBedrock(hostile, "minecraft:sign"));
  hostile.set("BackText", compoundValue({}));
  EXPECT_FALSE(javaSignCompoundFromBedrock(hostile, "minecraft:sign"));
  // The text is present this time, which leaves the missing colour as the only cause.
  hostile.set("BackText", compoundValue({{"Text", JavaNBT::ofString("")}}));
  EXPECT_FALSE(javaSignCompoundFromBedrock(hostile, "minecraft:sign"));
}

TEST(Signs, NamesAndStoredForm) {
  // Bedrock has separate standing and wall blocks, and the plain names without a wood prefix count
  // too.
  for (const char* name :
       {"minecraft:standing_sign", "minecraft:wall_sign", "minecraft:birch_standing_sign",
        "minecraft:spruce_wall_sign", "minecraft:oak_hanging_sign"}) {
    EXPECT_TRUE(isBedrockSignBlock(name)) << name;
  }
  // This is the Java block name used with fromJava above; on the Bedrock side it names no sign
  // block.
  EXPECT_FALSE(isBedrockSignBlock("minecraft:oak_sign"));
  EXPECT_TRUE(isSignBlockEntityID("minecraft:hanging_sign"));
  EXPECT_FALSE(isSignBlockEntityID("minecraft:banner"));
  // An entity without an id is simply no sign, so callers can pass on an optional id unchecked.
  EXPECT_FALSE(isSignBlockEntityID(std::nullopt));

  BedrockSign sign;
  // Filled in the order text, colour, glow.
  sign.front = {"a\nb", "red", true};
  sign.waxed = true;
  const nlohmann::json json = toJson(sign);
  EXPECT_EQ(json["front"]["color"], "red");
  // Stored signs must come back equal and with an equal hash, or lookups keyed by a sign would
  // miss one loaded from storage.
  EXPECT_EQ(bedrockSignFromJson(json), sign);
  EXPECT_EQ(std::hash<BedrockSign>{}(bedrockSignFromJson(json)), std::hash<BedrockSign>{}(sign));
  // Removes a single nested key from the back. Decoding must throw instead of assuming a default,
  // so no key of the stored form is optional.
  nlohmann::json missing = json;
  missing["back"].erase("glowing");
  EXPECT_THROW(bedrockSignFromJson(missing), JSONDecodingError);
  nlohmann::json wrong = json;
  // The number 1 does not stand in for true, unlike "IsWaxed" in a Bedrock compound.
  wrong["waxed"] = 1;
  EXPECT_THROW(bedrockSignFromJson(wrong), JSONDecodingError);
}

}  // namespace
}  // namespace Tessaria
