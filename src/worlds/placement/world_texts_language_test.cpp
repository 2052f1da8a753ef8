// The texts the world code hands to the placement screen carry keys, and each is worded in the
// language its caller asks for, whatever the language of the process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "java/java_state_registry.hpp"
#include "localization/localizer.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/user_defaults.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/transfer/change_tally.hpp"

namespace Tessaria {
namespace {

// Builds several kinds of text once per language, English and then German, without switching any
// process-wide setting in between. A text fixed in one language when its error or result is
// created would fail one of the two comparisons.
TEST(WorldTextsLanguageTest, EachTextIsWordedInTheLanguageTheCallerPasses) {
  TestingSupport::ScratchFolder scratch{"world-texts"};
  UserDefaults defaults{scratch.path() / "defaults.json"};
  // The folder is left empty, so the scan finds no world in it and answers with a hint. Its name
  // has to appear unchanged in both languages.
  std::filesystem::create_directories(scratch.path() / "Spiele");
  // Scanned once, before a language is chosen; both wordings come from this one result, which the
  // case below captures by reference.
  const MinecraftBedrockWorldFolderProbe::Result scanned =
      MinecraftBedrockWorldFolderProbe::scanSelectedFolder(scratch.path() / "Spiele", defaults);

  using Words = std::function<std::string(std::string_view languageCode)>;
  const struct {
    std::string name;
    Words words;
    std::string english;
    std::string german;
  } cases[] = {
      {"state validation",
       [](std::string_view code) {
         // The reason is itself a key with an argument, so it must be worded in the same language
         // as the sentence around it. Joining reason() and localizedText() checks that both routes
         // give the same text.
         const MinecraftJavaStateRegistry::ValidationError error(
             "1.21.10", {"worldError.state.unknownBlock", {std::string("minecraft:nope")}});
         return error.reason(code) + " | " + localizedText(error, code);
       },
       "Invalid block state for Java 1.21.10: Unknown block: minecraft:nope | Invalid block state "
       "for Java 1.21.10: Unknown block: minecraft:nope",
       "Ungültiger Blockzustand für Java 1.21.10: Unbekannter Block: minecraft:nope | Ungültiger "
       "Blockzustand für Java 1.21.10: Unbekannter Block: minecraft:nope"},
      {"NBT data",
       [](std::string_view code) { return MinecraftNBTError::malformed().errorDescription(code); },
       "The Minecraft NBT data is invalid or cannot be represented without data loss.",
       "Ungültige oder nicht verlustfrei darstellbare Minecraft-NBT-Daten."},
      {"world write with its reason",
       [](std::string_view code) {
         // The reason is passed as a key and has to come out as a translated sentence inside the
         // outer one.
         return MinecraftWorldError::worldWriteFailed("worldError.java.worldOpen")
             .errorDescription(code);
       },
       "Could not change the world: The world is open in Minecraft or another editor.",
       "Die Welt konnte nicht geändert werden: Die Welt ist in Minecraft oder einem anderen Editor "
       "geöffnet."},
      {"Bedrock folder scan",
       [&scanned](std::string_view code) { return scanned.messageText(code); },
       "Selected: Spiele\nChoose a Minecraft world, the Java saves folder, or the Bedrock "
       "minecraftWorlds folder.",
       "Auswahl: Spiele\nWähle eine Minecraft-Welt, den Java-Ordner saves oder den Bedrock-Ordner "
       "minecraftWorlds."},
      {"structure change tally",
       [](std::string_view code) {
         // The first half contains a word to translate, the second is a plain pair of block names
         // that must pass through unchanged in both languages.
         return MinecraftModelTransfer::changeText(
                    MinecraftModelTransfer::appearanceChange("minecraft:chest"), code) +
                " | " + MinecraftModelTransfer::changeText("minecraft:a \u2192 minecraft:b", code);
       },
       "minecraft:chest \u2192 appearance | minecraft:a \u2192 minecraft:b",
       "minecraft:chest \u2192 Darstellung | minecraft:a \u2192 minecraft:b"},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the case name
    // tells which text differed.
    EXPECT_EQ(c.words("en"), c.english) << c.name;
    EXPECT_EQ(c.words("de"), c.german) << c.name;
  }
}

}  // namespace
}  // namespace Tessaria
