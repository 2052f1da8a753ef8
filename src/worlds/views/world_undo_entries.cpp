/*
 * Builds what a list of undo entries shows and permits: stable ids, order, titles, summaries and
 * confirmation texts. An entry is a variant of a Java and a Bedrock record, so nearly every
 * function branches on the held type first and then reads the fields of that edition. Nothing is
 * stored between calls; functions that need to know about neighbours take the whole list, both to
 * tell worlds with the same name apart and to find which Java entry may act. That second use reads
 * the list's order, so the list should have gone through sort before canAct is asked. Texts come
 * from localization keys in the language given by code.
 */
#include "worlds/views/world_undo_entries.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria::WorldUndoEntries {
namespace {

using Status = JavaWorldUndoPack::Status;
using BedrockEntry = MinecraftBedrockWorldStore::SettingsUndoEntry;

std::string text(std::string_view key, std::vector<FormatArgument> arguments, std::string_view code) {
  return localizedString(key, arguments, code);
}

// The date an entry sorts and is titled by; the distant past for a Bedrock entry without one.
WorldTime orderingDate(const SettingsUndoSnapshot& entry) {
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
    // The precise time is preferred because it can separate entries that share a coarser
    // createdAt. If it is absent or cannot be converted, createdAt still gives the entry a date.
    if (java->snapshot.preciseCreatedAt) {
      if (const auto precise = worldTimeOfSeconds(*java->snapshot.preciseCreatedAt))
        return *precise;
    }
    return java->snapshot.createdAt;
  }
  const auto& bedrock = std::get<BedrockEntry>(entry);
  // Since newer dates sort first, the minimum puts undated entries at the end of the list.
  if (bedrock.createdAt) return worldTimeOfSeconds(*bedrock.createdAt).value_or(WorldTime::min());
  return WorldTime::min();
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string result;
  for (const std::string& part : parts) {
    // The separator depends on the text so far, not on the index: an empty first part leaves none
    // behind, while an empty later part would still add one. Callers therefore leave absent parts
    // out instead of pushing empty strings.
    if (!result.empty()) result += separator;
    result += part;
  }
  return result;
}

std::string worldName(const SettingsUndoSnapshot& entry) {
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) return java->snapshot.worldName;
  return std::get<BedrockEntry>(entry).world.displayName;
}

std::string worldPath(const SettingsUndoSnapshot& entry) {
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) return java->snapshot.worldPath;
  return std::get<BedrockEntry>(entry).world.folderURL.string();
}

bool isDamaged(const SettingsUndoSnapshot& entry) {
  const auto* java = std::get_if<JavaUndoEntry>(&entry);
  return java != nullptr && java->damaged;
}

// The folder that tells the entry's world apart from another world of the list with its name.
std::optional<std::string> distinguishingFolder(const SettingsUndoSnapshot& entry,
                                                const std::vector<SettingsUndoSnapshot>& list) {
  // A damaged entry neither gets a folder nor counts as a rival below, so its name and path never
  // influence how other worlds are shown.
  if (isDamaged(entry)) return std::nullopt;
  const std::string name = worldName(entry);
  const std::string path = worldPath(entry);
  std::vector<std::filesystem::path> others;
  for (const SettingsUndoSnapshot& other : list) {
    // Both conditions matter: several entries of one world share name and path and must not count
    // as rivals. With "Home" in /a twice and "Home" in /b once, the entries in /a see only /b as a
    // rival; without the one in /b no folder would be shown. Java and Bedrock worlds are compared
    // with each other too.
    if (!isDamaged(other) && worldName(other) == name && worldPath(other) != path) others.emplace_back(worldPath(other));
  }
  if (others.empty()) return std::nullopt;
  return distinguishingFolderPath(path, others);
}

// The world's name as the entry's texts show it: with its folder where that tells it apart.
std::string shownWorldName(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list,
                           std::string_view code) {
  const std::optional<std::string> folder = distinguishingFolder(entry, list);
  if (!folder) return worldName(entry);
  return text("worldAccess.entry.inFolder", {worldName(entry), *folder}, code);
}

// Returns a reference into the entry, so the result must not outlive it.
const std::optional<WorldUndoModel>& modelInfo(const SettingsUndoSnapshot& entry) {
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) return java->snapshot.modelInfo;
  return std::get<BedrockEntry>(entry).modelInfo;
}

}  // namespace

std::string id(const SettingsUndoSnapshot& entry) {
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
    // Upper-casing a copy makes Java ids that differ only in letter case equal, while the entry
    // keeps its own spelling. The Bedrock id below is used as it stands. The prefix keeps ids of
    // the two editions apart.
    std::string upper = java->snapshot.id;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "java/" + upper;
  }
  const auto& bedrock = std::get<BedrockEntry>(entry);
  return "bedrock/" + bedrock.world.id + "/" + bedrock.editID;
}

// Newest first. Equal dates fall back to descending id, so "java/B" comes before "java/A", and a
// Java entry before a Bedrock one. Entries with equal date and id compare false both ways, as a
// strict ordering for the sort requires.
bool isOrderedBefore(const SettingsUndoSnapshot& a, const SettingsUndoSnapshot& b) {
  const WorldTime da = orderingDate(a);
  const WorldTime db = orderingDate(b);
  if (da != db) return da > db;
  return id(b) < id(a);
}

void sort(std::vector<SettingsUndoSnapshot>& entries) { std::stable_sort(entries.begin(), entries.end(), isOrderedBefore); }

// True where acting on the entry drops a pending job instead of restoring blocks. The same five
// Java statuses are grouped in actionTitleKey and confirmationMessage, so a change here has to be
// carried over to both, or button, question and risk line will disagree.
bool discardsJob(const SettingsUndoSnapshot& entry) {
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
    switch (java->status) {
      case Status::placing:
      case Status::placementStopped:
      case Status::queued:
      case Status::conflict:
      case Status::interrupted: return true;
      default: return false;
    }
  }
  return std::get<BedrockEntry>(entry).discardsJob;
}

bool canAct(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list) {
  const auto* java = std::get_if<JavaUndoEntry>(&entry);
  // A Bedrock entry carries its own answer, so the list matters only for Java.
  if (java == nullptr) return std::get<BedrockEntry>(entry).isLatest;
  if (java->damaged || java->status == Status::done || java->status == Status::unavailable) return false;
  for (const SettingsUndoSnapshot& other : list) {
    const auto* listed = std::get_if<JavaUndoEntry>(&other);
    if (listed == nullptr || listed->snapshot.worldPath != java->snapshot.worldPath) continue;
    // The first listed entry of the same world decides, and the loop ends there. With X before Y
    // for one world, X may act and Y may not. The status of the listed entry is not looked at, so
    // a finished one in front also holds back those behind it.
    return id(other) == id(entry);
  }
  return false;
}

std::string rowTitle(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list,
                     std::string_view code) {
  if (isDamaged(entry)) return text("settings.worldUndo.damagedTitle", {}, code);
  if (const auto& model = modelInfo(entry)) return model->title;
  return shownWorldName(entry, list, code);
}

// Complements rowTitle: once a model supplies the title, the world needs a place of its own.
// Without a model the result is empty.
std::optional<std::string> rowWorldName(const SettingsUndoSnapshot& entry,
                                        const std::vector<SettingsUndoSnapshot>& list, std::string_view code) {
  if (modelInfo(entry)) return shownWorldName(entry, list, code);
  return std::nullopt;
}

std::optional<std::string> cover(const SettingsUndoSnapshot& entry) {
  if (const auto& model = modelInfo(entry)) return model->thumbnail;
  return std::nullopt;
}

// Empty for a damaged Java entry and for a Bedrock entry without a count. Every other Java entry
// yields a text, which summaryText relies on.
std::optional<std::string> blockCountText(const SettingsUndoSnapshot& entry, std::string_view code) {
  std::int64_t count = 0;
  std::optional<std::int64_t> outside;
  bool exact = true;
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
    if (java->damaged) return std::nullopt;
    count = java->snapshot.writtenBlockCount;
    outside = java->snapshot.outsideCount;
    // A missing gamePlacement counts as false and leaves the count exact. When it is true, the
    // count is exact only for a ready entry with noForwardCount set; otherwise it is worded as an
    // upper limit.
    if (java->snapshot.gamePlacement.value_or(false)) exact = java->status == Status::ready && java->noForwardCount;
  } else {
    const auto& bedrock = std::get<BedrockEntry>(entry);
    if (!bedrock.blockCount) return std::nullopt;
    count = *bedrock.blockCount;
    outside = bedrock.outsideCount;
    exact = bedrock.countsAreExact;
  }
  std::string result = text(exact ? "settings.worldUndo.blocks" : "settings.worldUndo.upTo", {count}, code);
  // "up to 0 outside the model" would say that there are none in a roundabout way: it says
  // nothing.
  if (!outside || (!exact && *outside <= 0)) return result;
  // An exact zero is still shown: count 120 with outside 0 gives both parts when exact, but only
  // the first when it is an upper limit.
  return result + " · " + text(exact ? "settings.worldUndo.outside" : "settings.worldUndo.outsideMax", {*outside}, code);
}

std::optional<std::string> worldFolder(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list) {
  return distinguishingFolder(entry, list);
}

std::string summaryText(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list,
                        std::string_view code) {
  std::vector<std::string> parts;
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
    parts.push_back(formattedDate(java->snapshot.createdAt, true, code));
    if (java->damaged) {
      parts.push_back(text("settings.worldUndo.damaged", {}, code));
      return joined(parts, " · ");
    }
    // Dereferenced without a check because the damaged case, the only one without a text for Java,
    // has returned above.
    parts.push_back(*blockCountText(entry, code));
    switch (java->status) {
      case Status::placing:
        if (const std::optional<std::string> folder = distinguishingFolder(entry, list)) {
          parts.push_back(text("worldPreview.readyInFolder", {java->snapshot.worldName, *folder}, code));
        } else {
          parts.push_back(text("worldPreview.copyStatus.pending", {java->snapshot.worldName}, code));
        }
        break;
      case Status::placementStopped:
      case Status::conflict:
      case Status::interrupted: parts.push_back(text("settings.worldUndo.stopped", {}, code)); break;
      case Status::queued: parts.push_back(text("settings.worldUndo.waiting", {}, code)); break;
      case Status::legacy: parts.push_back(text("settings.worldUndo.legacyJava", {}, code)); break;
      case Status::unavailable: parts.push_back(text("settings.worldUndo.unavailable", {}, code)); break;
      // These two add no note. The switch has no default, so a new status would add none either
      // until it gets a case.
      case Status::ready:
      case Status::done: break;
    }
    return joined(parts, " · ");
  }
  const auto& bedrock = std::get<BedrockEntry>(entry);
  // Stays empty when the stored seconds cannot be converted, so the summary omits the date instead
  // of showing a substitute.
  const std::optional<WorldTime> created =
      bedrock.createdAt ? worldTimeOfSeconds(*bedrock.createdAt) : std::nullopt;
  if (created) parts.push_back(formattedDate(*created, true, code));
  const std::optional<std::string> count = blockCountText(entry, code);
  if (count) parts.push_back(*count);
  // At most one note is added, and the first match wins: an entry that is not the latest says only
  // that, even if it has an inverse. The legacy note needs both date and count to be missing; a
  // count alone is shown without a note.
  if (!bedrock.isLatest) {
    parts.push_back(text("settings.worldUndo.newerFirst", {}, code));
  } else if (bedrock.inverseID) {
    parts.push_back(text("settings.worldUndo.hasInverse", {}, code));
  } else if (!created && !count) {
    parts.push_back(text("settings.worldUndo.legacyBedrock", {}, code));
  }
  return joined(parts, " · ");
}

// Returns a localization key, not a text. The keys are string literals, so the view stays valid
// after the call.
std::string_view actionTitleKey(const SettingsUndoSnapshot& entry) {
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
    switch (java->status) {
      case Status::placing:
      case Status::placementStopped: return "worldPreview.cancelJob";
      case Status::queued:
      case Status::conflict:
      case Status::interrupted: return "worldPreview.cancelUndo";
      default: return "settings.worldUndo.restore";
    }
  }
  const auto& bedrock = std::get<BedrockEntry>(entry);
  if (!bedrock.discardsJob) return "worldPreview.undo";
  return bedrock.inverseID ? "worldPreview.cancelUndo" : "worldPreview.cancelJob";
}

std::string confirmationTitle(const SettingsUndoSnapshot& entry, std::string_view code) {
  const std::string action = text(actionTitleKey(entry), {}, code);
  // Without createdAt, orderingDate would return the minimum time, which serves sorting only, so
  // the title is the bare action.
  if (const auto* bedrock = std::get_if<BedrockEntry>(&entry); bedrock != nullptr && !bedrock->createdAt) {
    return action;
  }
  return text("settings.worldUndo.datedAction", {action, formattedDate(orderingDate(entry), true, code)}, code);
}

// One line per fact, then the question. A ready Java entry without a model gives four lines:
// world, block count, the runJava question and the risk. A queued one gives three, ending with
// stopJava.
std::string confirmationMessage(const SettingsUndoSnapshot& entry, const std::vector<SettingsUndoSnapshot>& list,
                                std::string_view code) {
  std::vector<std::string> lines;
  if (const auto& model = modelInfo(entry)) lines.push_back(model->title);
  lines.push_back(shownWorldName(entry, list, code));
  if (const auto count = blockCountText(entry, code)) lines.push_back(*count);
  std::string_view confirm;
  if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
    switch (java->status) {
      case Status::placing:
      case Status::placementStopped: confirm = "worldSafety.stopPlacement"; break;
      case Status::queued:
      case Status::conflict:
      case Status::interrupted: confirm = "settings.worldUndo.stopJava"; break;
      default: confirm = "settings.worldUndo.runJava"; break;
    }
  } else {
    const auto& bedrock = std::get<BedrockEntry>(entry);
    confirm = !bedrock.discardsJob ? "worldPreview.undoConfirm"
              : bedrock.inverseID  ? "worldPreview.cancelUndoConfirm"
                                   : "worldPreview.cancelJobConfirm";
  }
  lines.push_back(text(confirm, {}, code));
  // The risk line belongs to restoring, so it is left out when the action only discards a job.
  if (!discardsJob(entry)) lines.push_back(text("worldSafety.risk", {}, code));
  return joined(lines, "\n");
}

}  // namespace Tessaria::WorldUndoEntries
