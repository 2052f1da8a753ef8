// Jobs: an edit handed to the game as a behaviour pack, identified by its lower-case UUID. The
// virtual keys the store keeps about jobs, the database records a job leads the game to write,
// the receipt the job script leaves in "DynamicProperties", and the words of job states.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "worlds/bedrock/bedrock_level_db.hpp"

namespace Tessaria {

namespace BedrockJobKeys {

inline constexpr std::string_view headKey = "tessaria:world_edit_head_v1";
inline constexpr std::string_view undoRecordPrefix = "tessaria:world_edit_v1/";
inline constexpr std::string_view packRecordPrefix = "tessaria:world_edit_pack/";
inline constexpr std::string_view editTemplatePrefix = "structuretemplate_tessaria_capture:edit_";
inline constexpr std::string_view undoTemplatePrefix = "structuretemplate_tessaria_capture:undo_";
inline constexpr std::string_view dynamicPropertiesKey = "DynamicProperties";
// The dynamic property of a job's pack that holds its receipt: job id, "|", state word.
inline constexpr std::string_view receiptProperty = "tessaria_capture:editReceipt";
// The value of a pack record.
inline constexpr std::string_view packRecordValue = "\x01";

// The pack UUID of the older shared build pack ("behavior_packs/tessaria_build"), under which
// its script stores its receipts. Chosen once and never changed: play copies and receipts of
// worlds edited by earlier versions carry it.
inline constexpr std::string_view legacyBuildPackID = "5d3c8e1a-7b64-4f2e-9a0d-3c6b1e8f4a27";

}  // namespace BedrockJobKeys

// The words a job's receipt can hold, as the job script writes them, and the edit words derived
// from an edit's undo state.
namespace BedrockJobState {
inline constexpr std::string_view pending = "pending";
inline constexpr std::string_view loading = "loading";
inline constexpr std::string_view checking = "checking";
inline constexpr std::string_view started = "started";
inline constexpr std::string_view uncertain = "uncertain";
inline constexpr std::string_view done = "done";
inline constexpr std::string_view checkFailed = "checkFailed";
inline constexpr std::string_view loadFailed = "loadFailed";
inline constexpr std::string_view conflict = "conflict";
inline constexpr std::string_view protectedTerrain = "protectedTerrain";
inline constexpr std::string_view restored = "restored";
inline constexpr std::string_view failed = "failed";
inline constexpr std::string_view undoPending = "undoPending";
inline constexpr std::string_view undoDone = "undoDone";
inline constexpr std::string_view undoInterrupted = "undoInterrupted";
inline constexpr std::string_view undoFailed = "undoFailed";

// Every word the job script may write into a receipt ("pending" stands for no receipt).
const std::vector<std::string_view>& scriptWords();
bool isScriptWord(std::string_view word) noexcept;

// The refusal of a receipt word the script never writes: MinecraftNBTError::unsupported with
// "worldError.bedrock.unknownJobState" and the word, so that it reads as what it is and not as
// damaged data.
[[noreturn]] void throwUnknown(std::string_view word);
}  // namespace BedrockJobState

// What the job script is handed and must leave behind (the script is an application resource).
namespace BedrockJobScript {
inline constexpr std::string_view resourceName = "bedrock_capture_edit";
inline constexpr std::string_view resourceExtension = "txt";
inline constexpr std::string_view serverModule = "@minecraft/server";
inline constexpr std::string_view serverModuleVersion = "2.6.0";
// The resource's text, a line feed, "scheduleEdit(", the request JSON, ");" and a line feed.
std::string scriptText(std::string_view resourceText, std::string_view requestJSON);
}  // namespace BedrockJobScript

// True for a UUID in text form, either letter case.
bool isUUIDText(std::string_view text) noexcept;

std::string undoRecordKey(std::string_view id);
std::string packRecordKey(std::string_view id);
std::string editTemplateKey(std::string_view id);
// s for part 0, s + "_" + part otherwise.
std::string partName(std::string_view id, std::int64_t part);

namespace BedrockJobs {

// The head edit id, as stored. Throws MinecraftWorldError::malformed for a head that is not UTF-8
// UUID text.
std::optional<std::string> headEditID(BedrockLevelDB& db);

// The state word of job `id`: none without its pack record, "pending" without a receipt, else the
// receipt's word (throwUnknown for a word the script never writes).
std::optional<std::string> jobState(std::string_view id, BedrockLevelDB& db);

// The pack record key, then the edit and undo template keys of every part. Throws
// MinecraftWorldError::malformed for an id that is no UUID or a count outside 1 … 1,000,000.
std::vector<std::string> jobKeys(std::string_view id, std::int64_t partCount);

// The state of the older shared build pack's job `id` (from a preview copy's legacyJobID): the
// receipt under the job id's pack compound, else under legacyBuildPackID; "pending" without one;
// none for an absent or non-UUID id.
std::optional<std::string> readReceipt(const std::optional<std::string>& id, BedrockLevelDB& db);

}  // namespace BedrockJobs

}  // namespace Tessaria
