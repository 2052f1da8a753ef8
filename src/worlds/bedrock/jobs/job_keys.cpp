/*
 * Builds the database keys of a job and reads its state back from the receipt its script leaves.
 * Keys are a fixed prefix plus the job id, with a part suffix for later parts. For a state, the
 * DynamicProperties record is decoded and receiptIn picks the word out of one pack's compound,
 * accepting it only if the receipt names the job asked for. Nothing here writes to the database.
 */
#include "worlds/bedrock/jobs/job_keys.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "export/bedrock_manifest.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_reader.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid. "pending" is left out and isScriptWord adds it; the undo words are in neither.
const std::vector<std::string_view>& BedrockJobState::scriptWords() {
  static const std::vector<std::string_view> words = {
      loading, checking, started, uncertain, done, checkFailed, loadFailed, conflict,
      protectedTerrain, restored, failed};
  return words;
}

bool BedrockJobState::isScriptWord(std::string_view word) noexcept {
  const auto& words = scriptWords();
  return word == pending || std::find(words.begin(), words.end(), word) != words.end();
}

void BedrockJobState::throwUnknown(std::string_view word) {
  // The word comes from raw database bytes, so it goes through repairedUTF8 before it enters the
  // message.
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.unknownJobState",
                                                {repairedUTF8(word)});
}

std::string BedrockJobScript::scriptText(std::string_view resourceText,
                                         std::string_view requestJSON) {
  std::string text(resourceText);
  // The leading line feed keeps the call on its own line even if the resource ends in a line
  // comment. The request is inserted verbatim as the argument, so it must already be escaped for a
  // script.
  text += "\nscheduleEdit(";
  text += requestJSON;
  text += ");\n";
  return text;
}

bool isUUIDText(std::string_view text) noexcept {
  return ModelExportService::canonicalUUID(text).has_value();
}

std::string undoRecordKey(std::string_view id) {
  return std::string(BedrockJobKeys::undoRecordPrefix) + std::string(id);
}
std::string packRecordKey(std::string_view id) {
  return std::string(BedrockJobKeys::packRecordPrefix) + std::string(id);
}
// Gives the key of part 0, whose name is the bare id; for a later part, pass the result of
// partName.
std::string editTemplateKey(std::string_view id) {
  return std::string(BedrockJobKeys::editTemplatePrefix) + std::string(id);
}

std::string partName(std::string_view id, std::int64_t part) {
  std::string name(id);
  if (part != 0) {
    // Appended piece by piece: GCC 12 at -O3 takes "_" + text for an overlapping copy.
    name += '_';
    name += std::to_string(part);
  }
  return name;
}

namespace {

// The receipt word of job `id` in pack compound `pack` of the DynamicProperties root, if any.
std::optional<std::string> receiptIn(const JavaNBTCompound& root, std::string_view pack,
                                     std::string_view id) {
  const JavaNBT* entry = root.find(pack);
  const JavaNBTCompound* properties = entry ? entry->compoundValue() : nullptr;
  if (properties == nullptr) return std::nullopt;
  const auto receipt = properties->stringValue(BedrockJobKeys::receiptProperty);
  if (!receipt) return std::nullopt;
  const std::string_view text = *receipt;
  // The size test must come first, as it keeps text[id.size()] in range. With a 36-character id,
  // "|" sits at index 36 and the word starts at 37. The comparison is exact, so letter case
  // matters, and a receipt ending at "|" yields an empty word, not none.
  if (text.size() <= id.size() || !text.starts_with(id) || text[id.size()] != '|') {
    return std::nullopt;  // a receipt of another job
  }
  return std::string(text.substr(id.size() + 1));
}

}  // namespace

std::optional<std::string> BedrockJobs::headEditID(BedrockLevelDB& db) {
  const std::optional<std::string> head = db.get(BedrockJobKeys::headKey);
  if (!head) return std::nullopt;
  if (!isValidUTF8(*head) || !isUUIDText(*head)) throwWorldFault(WorldFault::recordID);
  return head;
}

std::optional<std::string> BedrockJobs::jobState(std::string_view id, BedrockLevelDB& db) {
  // The pack record decides first: without it a receipt still present for this id is ignored.
  if (!db.get(packRecordKey(id))) return std::nullopt;
  const std::optional<std::string> properties = db.get(BedrockJobKeys::dynamicPropertiesKey);
  if (!properties) return std::string(BedrockJobState::pending);
  const JavaNBTCompound root = NBTReader(*properties, true).readRootCompound();
  // The id serves twice: a job's pack has the job's own UUID, and the receipt inside repeats it.
  std::optional<std::string> word = receiptIn(root, id, id);
  if (!word) return std::string(BedrockJobState::pending);
  if (!BedrockJobState::isScriptWord(*word)) BedrockJobState::throwUnknown(*word);
  return word;
}

std::vector<std::string> BedrockJobs::jobKeys(std::string_view id, std::int64_t partCount) {
  if (!isUUIDText(id)) throwWorldFault(WorldFault::recordID);
  // Checked before the reserve below, where a negative count would turn into a huge size. Three
  // parts give 1 + 2 * 3 = 7 keys, and the upper limit gives 2,000,001.
  if (partCount < 1 || partCount > 1'000'000) throwWorldFault(WorldFault::editCount);
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(1 + 2 * partCount));
  keys.push_back(packRecordKey(id));
  for (std::int64_t part = 0; part < partCount; ++part) {
    const std::string name = partName(id, part);
    keys.push_back(std::string(BedrockJobKeys::editTemplatePrefix) + name);
    keys.push_back(std::string(BedrockJobKeys::undoTemplatePrefix) + name);
  }
  return keys;
}

std::optional<std::string> BedrockJobs::readReceipt(const std::optional<std::string>& id,
                                                    BedrockLevelDB& db) {
  if (!id || !isUUIDText(*id)) return std::nullopt;
  const std::optional<std::string> properties = db.get(BedrockJobKeys::dynamicPropertiesKey);
  if (!properties) return std::string(BedrockJobState::pending);
  const JavaNBTCompound root = NBTReader(*properties, true).readRootCompound();
  // The job's own pack is asked before the shared one. A shared pack may hold another job's
  // receipt, which receiptIn rejects, so the result is then "pending". Unlike jobState, this needs
  // no pack record and returns the word without checking it against scriptWords.
  for (const std::string_view pack : {std::string_view(*id), BedrockJobKeys::legacyBuildPackID}) {
    std::optional<std::string> word = receiptIn(root, pack, *id);
    if (word) return word;
  }
  return std::string(BedrockJobState::pending);
}

}  // namespace Tessaria
