/*
 * Builds behavior pack manifests from a name, a description and an optional UUID, then checks the
 * UUIDs and the JSON text that come back. A usable UUID has to return in lower case as the header,
 * and the module UUID has to follow from that header. Where no usable UUID is given, two calls are
 * compared instead, because a fresh UUID has no expected value. The remaining tests cover the
 * derivation by itself, the exact bytes of the JSON and the refusal of bytes that are not UTF-8.
 */
#include "export/bedrock_manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "nbt/java_nbt.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;

TEST(BedrockManifestTest, GivenHeaderIsWrittenInLowerCaseAndDerivesTheModule) {
  struct Case {
    std::optional<std::string> given;
    std::string header;  // "" when a fresh one is expected
    std::string module;
  };
  // In the first three cases the module differs from the header in its first digit: 3 becomes a,
  // while a leading a becomes b. The other six, among them a UUID without hyphens, one in braces
  // and one ending in g, count as not given.
  const std::vector<Case> cases{
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
       "af2504e0-4f89-11d3-9a0c-0305e82c3301"},
      {"a0000000-0000-0000-0000-000000000000", "a0000000-0000-0000-0000-000000000000",
       "b0000000-0000-0000-0000-000000000000"},
      {"A1b2c3d4-0000-0000-0000-00000000000F", "a1b2c3d4-0000-0000-0000-00000000000f",
       "b1b2c3d4-0000-0000-0000-00000000000f"},
      {"model", "", ""},
      {"3f2504e04f8911d39a0c0305e82c3301", "", ""},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c330g", "", ""},
      {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", "", ""},
      {"", "", ""},
      {std::nullopt, "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.given.value_or("(none)"));
    const BehaviorPackManifest manifest = makeBehaviorPackManifest("Castle", "d", test.given);
    // Has to be an ASSERT, since the next line dereferences the same optional.
    ASSERT_TRUE(canonicalUUID(manifest.headerUUID));
    EXPECT_EQ(*canonicalUUID(manifest.headerUUID), manifest.headerUUID);
    if (!test.header.empty()) {
      EXPECT_EQ(manifest.headerUUID, test.header);
      EXPECT_EQ(manifest.moduleUUID, test.module);
    } else {
      // The same input is used twice, so a constant fallback UUID would fail here.
      EXPECT_NE(manifest.headerUUID, makeBehaviorPackManifest("Castle", "d", test.given).headerUUID);
    }
    EXPECT_EQ(manifest.moduleUUID, derivedModuleUUID(manifest.headerUUID));
    EXPECT_NE(manifest.moduleUUID, manifest.headerUUID);
    EXPECT_EQ(manifest.version, (std::array<int, 3>{1, 0, 0}));
  }
}

TEST(BedrockManifestTest, DerivationChangesOnlyTheFirstDigit) {
  // The digit test is case-sensitive: the leading A of the second case becomes a, which is just
  // the header in lower case. A module UUID that differs from its header therefore needs a header
  // already in lower case.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", "af2504e0-4f89-11d3-9a0c-0305e82c3301"},
      {"AF2504E0-4F89-11D3-9A0C-0305E82C3301", "af2504e0-4f89-11d3-9a0c-0305e82c3301"},
      {"b0000000-0000-0000-0000-000000000000", "a0000000-0000-0000-0000-000000000000"},
  };
  for (const auto& [header, module] : cases) EXPECT_EQ(derivedModuleUUID(header), module) << header;
  // Texts that stay no UUID after the change get a fresh one each time.
  for (const std::string text : {"", "----", "model", "-3f2504e0-4f89-11d3-9a0c-0305e82c3301"}) {
    // Even with its leading hyphen turned into a digit, the last text has nine characters before
    // the next hyphen and so stays no UUID.
    const std::string first = derivedModuleUUID(text);
    EXPECT_TRUE(canonicalUUID(first)) << text;
    EXPECT_NE(first, derivedModuleUUID(text)) << text;
  }
}

TEST(BedrockManifestTest, WritesSortedMembersWithSlashesUnescaped) {
  const BehaviorPackManifest manifest = makeBehaviorPackManifest(
      "Tower / Keep", "Built by A/B", std::string("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  // Compared byte by byte, so indentation, member order and the missing final newline are all
  // fixed here.
  EXPECT_EQ(manifest.data,
            "{\n"
            "  \"format_version\": 2,\n"
            "  \"header\": {\n"
            "    \"description\": \"Built by A/B\",\n"
            "    \"min_engine_version\": [\n      1,\n      26,\n      50\n    ],\n"
            "    \"name\": \"Tower / Keep\",\n"
            "    \"uuid\": \"3f2504e0-4f89-11d3-9a0c-0305e82c3301\",\n"
            "    \"version\": [\n      1,\n      0,\n      0\n    ]\n"
            "  },\n"
            "  \"modules\": [\n"
            "    {\n"
            "      \"type\": \"data\",\n"
            "      \"uuid\": \"af2504e0-4f89-11d3-9a0c-0305e82c3301\",\n"
            "      \"version\": [\n        1,\n        0,\n        0\n      ]\n"
            "    }\n"
            "  ]\n"
            "}");
  const nlohmann::json parsed = nlohmann::json::parse(manifest.data);
  EXPECT_EQ(parsed.size(), 3U);
  EXPECT_EQ(parsed["modules"].size(), 1U);
}

TEST(BedrockManifestTest, RefusesTextThatIsNoUTF8) {
  // The byte FF never occurs in UTF-8, and C3 below opens a two-byte sequence that is cut short.
  // The name and the description are each tried once.
  EXPECT_THROW(makeBehaviorPackManifest("a\xFF", "d", std::nullopt), MinecraftNBTError);
  EXPECT_THROW(makeBehaviorPackManifest("a", "\xC3", std::nullopt), MinecraftNBTError);
}

}  // namespace
}  // namespace Tessaria
