// The entries of the world undo history: Java undo snapshots with the state of their undo pack and
// Bedrock undo entries in one list, newest first, with every rule the card derives from an entry:
// its identity, order, whether its button acts and whether that only discards a pending job, and
// all its texts. Plain C++: pure functions of the entry, the list and the language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/java/undo_snapshot.hpp"

namespace Tessaria {

struct JavaUndoEntry {
  MinecraftWorldUndoSnapshot snapshot;
  JavaWorldUndoPack::Status status = JavaWorldUndoPack::Status::unavailable;
  // The snapshot's folder holds no "forward-count.json" (read when the list was made).
  bool noForwardCount = true;
  // A snapshot folder that does not read as one: listed by its folder's name and date, titled
  // "settings.worldUndo.damagedTitle" in the language it is shown in, never acted on.
  bool damaged = false;
};

using SettingsUndoSnapshot = std::variant<JavaUndoEntry, MinecraftBedrockWorldStore::SettingsUndoEntry>;

namespace WorldUndoEntries {

// "java/" and the snapshot id in upper case, or "bedrock/", the world id, "/" and the edit id.
std::string id(const SettingsUndoSnapshot& entry);
// Newer first; equal dates by id, descending.
bool isOrderedBefore(const SettingsUndoSnapshot& a, const SettingsUndoSnapshot& b);
// Sorts stably by isOrderedBefore.
void sort(std::vector<SettingsUndoSnapshot>& entries);
bool discardsJob(const SettingsUndoSnapshot& entry);
// Only the newest listed Java snapshot of a world, and only the latest Bedrock edit, can act.
bool canAct(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list);

// The texts that name the entry's world take the list it is shown in: where another world of the
// list has the same name (the play copies of two worlds named alike), the world's folder is named
// too, as the world menu names it.
std::string rowTitle(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list,
                     std::string_view languageCode);
// The world's name under the title, when the title names the model.
std::optional<std::string> rowWorldName(const SettingsUndoSnapshot& entry,
                                        const std::vector<SettingsUndoSnapshot>& list, std::string_view languageCode);
std::optional<std::string> cover(const SettingsUndoSnapshot& entry);

std::optional<std::string> blockCountText(const SettingsUndoSnapshot& entry, std::string_view languageCode);
// The date, the counts and the state; its texts name the world as the game does, with its folder
// where another world of the list has its name (as the ready line of the placement screen).
std::string summaryText(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list,
                        std::string_view languageCode);
// The folder that tells the entry's world apart from another world of the list with its name
// (distinguishingFolderPath); none where no other has its name.
std::optional<std::string> worldFolder(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list);
std::string_view actionTitleKey(const SettingsUndoSnapshot& entry);
std::string confirmationTitle(const SettingsUndoSnapshot& entry, std::string_view languageCode);
std::string confirmationMessage(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list,
                                std::string_view languageCode);

}  // namespace WorldUndoEntries

}  // namespace Tessaria
