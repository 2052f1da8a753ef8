/*
 * Pins the edges of what a gateway may hold and the error key for each way of failing. Exits are
 * tried just inside and just outside their limits, Java blocks run through a table of states and
 * entities, and one written Bedrock compound is altered entry by entry to see which changes stop
 * it from being read. The last test sends values through preview text and JSON and back. The key
 * matters as much as the refusal, since it shows which check was reached first.
 */
#include "blockentities/end_portals.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/family_json.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::javaEntity;
using TestingSupport::javaEntityCompound;
using TestingSupport::refusesWith;
using Portal = BedrockEndPortal;

// The general key, which is also the default for the rows of FromJava.
constexpr std::string_view data = "worldError.bedrock.portalData";
constexpr std::string_view gatewayExitKey = "worldError.bedrock.gatewayExit";
constexpr std::string_view exact = "worldError.bedrock.gatewayExact";
constexpr std::string_view gatewayName = "minecraft:end_gateway";

TEST(EndPortals, Exits) {
  struct Case {
    std::array<std::int32_t, 3> exit;
    std::string_view key;  // empty: accepted
  };
  // The accepted rows sit on the limits: 30000000, 319 and -64 are all allowed, and one step
  // further is not. {0, -64, 1} shows that a zero is fine as long as not all three are.
  const Case cases[] = {
      {{0, 0, 0}, gatewayExitKey}, {{30000000, 319, -30000000}, ""}, {{0, 320, 0}, data},
      {{0, -65, 0}, data},         {{30000001, 64, 0}, data},        {{0, -64, 1}, ""},
  };
  for (const Case& c : cases) {
    if (c.key.empty()) {
      EXPECT_NO_THROW(validateGatewayExit(c.exit));
    } else {
      // Prints y on failure, the value that tells most of these rows apart.
      EXPECT_TRUE(refusesWith([&] { validateGatewayExit(c.exit); }, c.key)) << c.exit[1];
    }
  }
  // Two values are a malformed exit and get the general key, not the one for a missing exit.
  EXPECT_TRUE(refusesWith([] { validateGatewayExit(std::array<std::int32_t, 2>{1, 2}); }, data));
  // Sub-chunks -4 to 19 span y from -64 to 319: 319 >> 4 is 19 and 320 >> 4 is 20, while -64 >> 4
  // is -4 and -65 >> 4 is -5.
  const auto check = [](std::int64_t y) { Portal::gateway(0, {1, y, 1}).validateExit(-4, 19); };
  EXPECT_NO_THROW(check(319));
  EXPECT_TRUE(refusesWith([&] { check(320); }, data));
  EXPECT_NO_THROW(check(-64));
  EXPECT_TRUE(refusesWith([&] { check(-65); }, data));
  // A portal has no exit, so even the narrow range 0 to 0 cannot fail.
  EXPECT_NO_THROW(Portal::portal().validateExit(0, 0));
}

TEST(EndPortals, FromJava) {
  // Builds an entity with the gateway's id and the given extra entries, so each row lists only
  // what it is about.
  const auto gatewayEntity = [](TestingSupport::Entries extra) {
    return javaEntity(javaEntityCompound(gatewayName, extra));
  };
  const JavaNBT exit = JavaNBT::ofIntArray({100, 64, -20});
  struct Case {
    std::string block;
    std::optional<MinecraftBlockEntityData> entity;
    std::optional<Portal> portal;
    // Used only by rows without a portal; those name a key when they expect something other than
    // the general one.
    std::string_view key = data;
  };
  // The two literals join to end in "100:64:-20".
  const std::string preview =
      "minecraft:end_gateway[preview_bedrock_gateway_age=5,preview_bedrock_gateway_exit=100:64:-"
      "20]";
  // Rows without an entity test the preview text: a leading plus is read as a positive number,
  // while an empty piece, two numbers, a negative age or an exit without an age are refused. Rows
  // with an entity test the entry types: "Age" must be a long, so an int 5 fails where a long 7
  // works, and "exit_portal" must be an int array, not a list. With both, the ages must agree, so
  // a preview of 5 accepts an entity with 5 and refuses one with 6. The portal refuses "Age"
  // altogether.
  const Case cases[] = {
      {std::string(gatewayName), std::nullopt, std::nullopt, gatewayExitKey},
      {"minecraft:end_portal", std::nullopt, Portal::portal()},
      {preview, std::nullopt, Portal::gateway(5, {100, 64, -20})},
      {"minecraft:end_gateway[preview_bedrock_gateway_age=5,preview_bedrock_gateway_exit=1::2:3]",
       std::nullopt, std::nullopt},
      {"minecraft:end_gateway[preview_bedrock_gateway_age=5,preview_bedrock_gateway_exit=1:2]",
       std::nullopt, std::nullopt},
      {"minecraft:end_gateway[preview_bedrock_gateway_age=5,preview_bedrock_gateway_exit=+5:70:-5]",
       std::nullopt, Portal::gateway(5, {5, 70, -5})},
      {"minecraft:end_gateway[preview_bedrock_gateway_age=-1,preview_bedrock_gateway_exit=5:70:5]",
       std::nullopt, std::nullopt},
      {"minecraft:end_gateway[preview_bedrock_gateway_exit=5:70:5]", std::nullopt, std::nullopt},
      {"minecraft:end_portal[preview_bedrock_gateway_age=5]", std::nullopt, std::nullopt},
      {"minecraft:end_portal[preview_bedrock_water=true]", std::nullopt, std::nullopt},
      {std::string(gatewayName),
       gatewayEntity({{"exit_portal", exit}, {"ExactTeleport", JavaNBT::ofByte(1)}}), std::nullopt,
       exact},
      {std::string(gatewayName),
       gatewayEntity({{"exit_portal", exit}, {"ExactTeleport", JavaNBT::ofByte(0)}}),
       Portal::gateway(0, {100, 64, -20})},
      {std::string(gatewayName), gatewayEntity({{"exit_portal", exit}, {"Age", JavaNBT::ofInt(5)}}),
       std::nullopt},
      {std::string(gatewayName),
       gatewayEntity({{"exit_portal", exit}, {"Age", JavaNBT::ofLong(7)}}),
       Portal::gateway(7, {100, 64, -20})},
      {std::string(gatewayName),
       gatewayEntity(
           {{"exit_portal", JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofInt(2),
                                                           JavaNBT::ofInt(3)})}}),
       std::nullopt},
      {std::string(gatewayName), gatewayEntity({}), std::nullopt, gatewayExitKey},
      {preview, gatewayEntity({{"exit_portal", exit}, {"Age", JavaNBT::ofLong(5)}}),
       Portal::gateway(5, {100, 64, -20})},
      {preview, gatewayEntity({{"exit_portal", exit}, {"Age", JavaNBT::ofLong(6)}}), std::nullopt},
      {"minecraft:end_portal", javaEntity(javaEntityCompound("minecraft:end_portal")),
       Portal::portal()},
      {"minecraft:end_portal",
       javaEntity(javaEntityCompound("minecraft:end_portal", {{"Age", JavaNBT::ofLong(1)}})),
       std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.portal) {
      EXPECT_EQ(Portal::fromJava(c.block, c.entity), *c.portal) << c.block;
    } else {
      EXPECT_TRUE(refusesWith([&] { Portal::fromJava(c.block, c.entity); }, c.key)) << c.block;
    }
  }
}

TEST(EndPortals, BedrockCompounds) {
  const Portal gateway = Portal::gateway(5, {100, 64, -20});
  // Serves as the starting point for the altered compounds and the matches checks below.
  const JavaNBTCompound written = gateway.blockEntityCompound({1, 2, 3}, gatewayName);
  EXPECT_EQ(written.stringValue("id"), "EndGateway");
  // The Bedrock reader accepts a fixed set of keys without this one, so writing it would make the
  // compound unreadable.
  EXPECT_FALSE(written.contains("ExactTeleport"));
  EXPECT_EQ(Portal::fromBedrockCompound(written, gatewayName), gateway);
  // Five entries: the id, the three coordinates and "isMovable".
  EXPECT_EQ(Portal::portal().blockEntityCompound({0, 0, 0}, "minecraft:end_portal").size(), 5U);
  EXPECT_TRUE(refusesWith(
      [&] {
        gateway.blockEntityCompound({0, 0, 0}, "minecraft:end_portal");
      },
      data));
  // The factory takes any exit; the refusal comes from writing it.
  EXPECT_TRUE(refusesWith(
      [] {
        Portal::gateway(0, {0, 0, 0}).blockEntityCompound({0, 0, 0}, gatewayName);
      },
      gatewayExitKey));
  // The low 32 bits of 1 << 40 are all zero, so narrowing it first would give (0, 0, 0) and the
  // missing-exit key. The general key shows that the range is checked before the cast.
  EXPECT_TRUE(refusesWith(
      [] {
        Portal::gateway(0, {1LL << 40, 0, 0}).blockEntityCompound({0, 0, 0}, gatewayName);
      },
      data));

  // `written` is const, so each call alters a copy and the checks do not affect one another.
  const auto with = [&](std::string_view key, JavaNBT value) {
    return TestingSupport::withEntry(written, key, std::move(value));
  };
  EXPECT_FALSE(Portal::fromBedrockCompound(
      with("ExitPortal", JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofInt(2),
                                                        JavaNBT::ofInt(3), JavaNBT::ofInt(4)})),
      gatewayName));
  EXPECT_FALSE(Portal::fromBedrockCompound(with("Age", JavaNBT::ofInt(-1)), gatewayName));
  // The exit check throws on (0, 0, 0), but the reader has to turn that into an empty result.
  EXPECT_FALSE(Portal::fromBedrockCompound(
      with("ExitPortal", JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(0), JavaNBT::ofInt(0),
                                                        JavaNBT::ofInt(0)})),
      gatewayName));
  // Three ints in an int array are the Java form and are not read as a Bedrock list.
  EXPECT_FALSE(
      Portal::fromBedrockCompound(with("ExitPortal", JavaNBT::ofIntArray({1, 2, 3})), gatewayName));
  EXPECT_FALSE(Portal::fromBedrockCompound(written, "minecraft:end_portal"));

  // A gateway ages in the world, so a found age of 1200 still matches a planned 0 while the exit
  // is the same. The next check differs only in z, -19 against -20, and fails.
  EXPECT_TRUE(
      Portal::gateway(0, {100, 64, -20}).matches(with("Age", JavaNBT::ofInt(1200)), gatewayName));
  EXPECT_FALSE(
      Portal::gateway(0, {100, 64, -19}).matches(with("Age", JavaNBT::ofInt(1200)), gatewayName));
  // The age may only grow: the compound holds 5, less than the planned 6.
  EXPECT_FALSE(Portal::gateway(6, {100, 64, -20}).matches(written, gatewayName));
  EXPECT_FALSE(Portal::portal().matches(written, gatewayName));
}

TEST(EndPortals, PreviewsAndStoredForm) {
  const Portal gateway = Portal::gateway(5, {100, 64, -20});
  EXPECT_EQ(gateway.previewBlock(),
            "minecraft:end_gateway[preview_bedrock_gateway_age=5,preview_bedrock_gateway_exit=100:"
            "64:-20]");
  // The preview text alone, without an entity, is enough to rebuild the gateway.
  EXPECT_EQ(Portal::fromJava(gateway.previewBlock(), std::nullopt), gateway);
  EXPECT_EQ(Portal::portal().previewBlock(), "minecraft:end_portal");
  EXPECT_EQ(
      toJson(gateway),
      (nlohmann::json{{"gateway", {{"age", 5}, {"exit", {{"x", 100}, {"y", 64}, {"z", -20}}}}}}));
  EXPECT_EQ(toJson(Portal::portal()), (nlohmann::json{{"portal", nlohmann::json::object()}}));
  EXPECT_EQ(bedrockEndPortalFromJson(toJson(gateway)), gateway);
  EXPECT_EQ(bedrockEndPortalFromJson(toJson(Portal::portal())), Portal::portal());
  EXPECT_THROW(bedrockEndPortalFromJson(nlohmann::json::object()), CaseCountDecodingError);
  // The payload 1 is not a valid gateway either, but the number of cases is checked first and
  // decides the error.
  EXPECT_THROW(bedrockEndPortalFromJson(
                   nlohmann::json{{"portal", nlohmann::json::object()}, {"gateway", 1}}),
               CaseCountDecodingError);
  // Equal values must hash alike even when one was built from JSON.
  EXPECT_EQ(std::hash<Portal>{}(bedrockEndPortalFromJson(toJson(gateway))),
            std::hash<Portal>{}(gateway));
}

}  // namespace
}  // namespace Tessaria
