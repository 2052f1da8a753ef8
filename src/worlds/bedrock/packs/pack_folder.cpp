/*
 * Writes, recognises, unregisters and deletes the behaviour packs that carry edits into a world. A
 * job's folder is tied to its job by "job-id.txt": writePackManifest stores the id there, and
 * removePackFolder and installBehaviorPack compare those bytes before they treat a folder as the
 * program's own. unregisterPacks changes the registration through the journal first and deletes
 * folders afterwards. installBehaviorPack picks out the program's entries in a copied world and
 * hands them to unregisterPacks, together with the head key to remove.
 */
#include "worlds/bedrock/packs/pack_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

#include "core/random_uuid.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "platform/resources.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"
#include "worlds/common/own_leftovers.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

namespace CF = ConfinedFiles;

// 4 * 2^20 = 4,194,304 bytes. The limit applies to the script resource alone, before the request
// is added.
constexpr std::size_t maxScriptBytes = 4u << 20;
constexpr std::int64_t maxJobIDBytes = 256;

std::string lowerUUID() {
  std::string id = randomUUIDString();
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

// One write may take fewer bytes than asked, so the view shrinks by what was written: 10 bytes
// with 4 accepted leave the last 6 for the next round. An interrupted call is repeated, and other
// errors are thrown.
void writeAllBytes(const FileHandle& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw PosixError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void writeNew(const FileHandle& parent, const PathComponents& components, std::string_view bytes) {
  FileHandle file = CF::createFile(parent, components);
  writeAllBytes(file, bytes);
  file.close();
}

// Handed to readAll for an id file above the limit. removePackFolder catches the exception, so an
// oversized file means that the folder stays.
[[noreturn]] void noLimit() { throw PosixError(EFBIG); }

// Every path below `folder` (relative, "/"-joined), or false when a link, another kind of entry
// or a listing failure makes the folder unknown.
bool listTree(const FileHandle& folder, const std::string& prefix, std::vector<std::string>& paths) {
  for (const std::string& name : CF::listNames(folder)) {
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    const CF::EntryStatus status = CF::entryStatus(folder, name);
    // A folder is listed before its contents, so "structures" itself has to pass isOwnPackPath
    // too. On false the list is incomplete and must not be used.
    if (status.kind == CF::EntryKind::directory) {
      paths.push_back(path);
      if (!listTree(CF::openSubfolder(folder, name), path, paths)) return false;
    } else if (status.kind == CF::EntryKind::regularFile) {
      paths.push_back(path);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The pack's own uuid is the job id, which is what lets unregisterPacks match "pack_id" entries
// against job ids. The module ids are new on each call, so two manifests for one job differ.
nlohmann::json packManifest(std::string_view jobID) {
  using json = nlohmann::json;
  const json version = json::array({1, 0, 0});
  return {{"format_version", 2},
          {"header",
           {{"name", "Tessaria Build"},
            {"description", "Applies the confirmed Tessaria edit."},
            {"uuid", std::string(jobID)},
            {"version", version},
            {"min_engine_version", json::array({1, 26, 10})}}},
          {"modules", json::array({{{"type", "script"},
                                    {"language", "javascript"},
                                    {"entry", "scripts/main.js"},
                                    {"uuid", lowerUUID()},
                                    {"version", version}},
                                   {{"type", "data"}, {"uuid", lowerUUID()}, {"version", version}}})},
          {"dependencies", json::array({{{"module_name", std::string(BedrockJobScript::serverModule)},
                                         {"version", std::string(BedrockJobScript::serverModuleVersion)}}})}};
}

void writePackManifest(const BedrockCapturedEdit& edit, const std::filesystem::path& folder) {
  const auto resource = findResource(BedrockJobScript::resourceName, BedrockJobScript::resourceExtension,
                                     {"Core/Scripts", "Scripts", ""});
  if (!resource) throw Error("error.file.read");
  // The script is composed before anything is created, so a missing or oversized resource leaves
  // no half-written folder behind.
  const std::string script = BedrockJobScript::scriptText(
      readFileBytes(*resource, maxScriptBytes, FinalLink::refuse), edit.request);
  const FileHandle parent = CF::openDirectory(folder.parent_path());
  const std::string name = folder.filename().string();
  writeNew(parent, {name, "manifest.json"}, packManifest(edit.id).dump());
  writeNew(parent, {name, "scripts", "main.js"}, script);
  // Written last: a folder whose writing broke off earlier has no id file, and removePackFolder
  // leaves it alone.
  writeNew(parent, {name, "job-id.txt"}, edit.id);
}

// Accepts the fixed names and the structure files of this job. After "edit_<id>" comes either
// nothing or "_" and a whole number, so "edit_<id>.mcstructure" and "edit_<id>_2.mcstructure"
// pass, while "edit_<id>_.mcstructure" and "edit_<id>_2a.mcstructure" do not.
bool isOwnPackPath(std::string_view path, std::string_view jobID) {
  for (const std::string_view known : {"scripts", "scripts/main.js", "manifest.json", "job-id.txt",
                                       "structures", "structures/tessaria_capture"}) {
    if (path == known) return true;
  }
  const std::string prefix = "structures/tessaria_capture/edit_" + std::string(jobID);
  constexpr std::string_view suffix = ".mcstructure";
  // The size test rules out a path in which prefix and suffix overlap; without it the unsigned
  // subtraction below would wrap round.
  if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() < prefix.size() + suffix.size()) {
    return false;
  }
  std::string_view middle = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  if (middle.empty()) return true;
  if (middle.front() != '_') return false;
  middle.remove_prefix(1);
  // One sign is allowed before the digits, but a sign with nothing after it is refused by the next
  // test.
  if (!middle.empty() && (middle.front() == '+' || middle.front() == '-')) middle.remove_prefix(1);
  if (middle.empty()) return false;
  return std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void removePackFolder(std::string_view jobID, const std::filesystem::path& behaviorPacks) {
  try {
    const FileHandle packs = CF::openDirectory(behaviorPacks);
    const std::string name = std::string(jobPackFolderPrefix) + std::string(jobID);
    if (CF::entryStatus(packs, name).kind != CF::EntryKind::directory) return;
    const FileHandle folder = CF::openSubfolder(packs, name);
    const std::vector<std::uint8_t> id =
        CF::readAll(CF::openBeneath(folder, PathComponents{"job-id.txt"}, CF::Resolution::walk),
                    maxJobIDBytes, noLimit);
    // Compares the exact bytes, so an id file with a newline added at the end already counts as
    // foreign.
    if (std::string_view(reinterpret_cast<const char*>(id.data()), id.size()) != jobID) return;
    // The whole tree is listed and judged before the first deletion, so one unknown file keeps the
    // complete folder and not just itself.
    std::vector<std::string> paths;
    if (!listTree(folder, "", paths)) return;
    for (const std::string& path : paths) {
      if (!isOwnPackPath(path, jobID)) return;
    }
    // The contents have to go first, because unlinkat with AT_REMOVEDIR removes empty folders
    // only.
    removeFolderContents(folder);
    ::unlinkat(packs.get(), name.c_str(), AT_REMOVEDIR);
  } catch (const std::exception&) {
    // A folder that cannot be judged stays where it is.
  }
}

// `jobIDs` must be in lower case: the ids read from the registration are lowered before the
// lookup, and the same strings name the folders to delete.
void unregisterPacks(const std::set<std::string>& jobIDs, const std::filesystem::path& worldFolder,
                     const std::map<std::string, std::string>& keysToSet,
                     const std::vector<std::string>& keysToRemove) {
  const std::filesystem::path registration = worldFolder / BedrockPackJournal::registrationFileName;
  const std::filesystem::path packs = worldFolder / "behavior_packs";
  if (std::filesystem::is_symlink(registration) || std::filesystem::is_symlink(packs)) {
    throwWorldFault(WorldFault::symbolicLink);
  }
  // Stays empty when there is no registration, so the journal is told of a missing file and not of
  // one holding "[]", although both are parsed as an empty list.
  std::optional<std::string> expected;
  if (std::filesystem::exists(registration)) {
    expected = readFileBytes(registration, BedrockPackJournal::maxFileBytes, FinalLink::refuse);
  }
  const nlohmann::json entries = nlohmann::json::parse(expected ? *expected : std::string("[]"));
  if (!entries.is_array()) throwWorldFault(WorldFault::packRegistration);
  nlohmann::json kept = nlohmann::json::array();
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) throwWorldFault(WorldFault::packRegistration);
    // An entry without a text "pack_id" keeps this empty id and stays registered, unless the set
    // itself holds an empty string.
    std::string id;
    if (const auto found = entry.find("pack_id"); found != entry.end() && found->is_string()) {
      id = found->get<std::string>();
      std::transform(id.begin(), id.end(), id.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    // The entry is kept as it was read; the lowered id serves the comparison alone.
    if (!jobIDs.contains(id)) kept.push_back(entry);
  }
  BedrockPackJournal::write(worldFolder, expected, kept.dump(), keysToSet, keysToRemove);
  // Runs after the journal write has returned. If that write throws, no folder has been deleted
  // and the packs still registered keep their files.
  for (const std::string& id : jobIDs) removePackFolder(id, packs);
}

void installBehaviorPack(const std::filesystem::path& copyFolder, BedrockLevelDB& db) {
  const std::filesystem::path registration = copyFolder / BedrockPackJournal::registrationFileName;
  const std::string text = std::filesystem::exists(registration)
                               ? readFileBytes(registration, BedrockPackJournal::maxFileBytes, FinalLink::refuse)
                               : std::string("[]");
  const nlohmann::json entries = nlohmann::json::parse(text);
  if (!entries.is_array()) throwWorldFault(WorldFault::packRegistration);
  std::set<std::string> own;
  for (const nlohmann::json& entry : entries) {
    const auto id = entry.is_object() ? entry.find("pack_id") : entry.end();
    // The order of the tests matters: `id` may be dereferenced only once the entry is known to be
    // an object that has the key.
    if (!entry.is_object() || id == entry.end() || !id->is_string()) throwWorldFault(WorldFault::packRegistration);
    std::string packID = id->get<std::string>();
    std::transform(packID.begin(), packID.end(), packID.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Stricter than unregisterPacks, which keeps entries without an id. The test also comes before
    // the id becomes part of a path below.
    if (!isUUIDText(packID)) throwWorldFault(WorldFault::packRegistration);
    // Three signs of ownership are tried in turn: the older build pack's fixed id, a job folder in
    // the copy whose id file matches, and a pack record in the database.
    bool belongs = packID == BedrockJobKeys::legacyBuildPackID;
    if (!belongs) {
      try {
        const std::filesystem::path idFile =
            copyFolder / "behavior_packs" / (std::string(jobPackFolderPrefix) + packID) / "job-id.txt";
        belongs = readFileBytes(idFile, maxJobIDBytes, FinalLink::refuse) == packID;
      } catch (const std::exception&) {
        // A missing or unreadable id file does not settle the matter; the pack record is asked
        // next.
        belongs = false;
      }
    }
    if (!belongs) belongs = db.get(packRecordKey(packID)).has_value();
    if (belongs) own.insert(packID);
  }
  const std::optional<std::string> head = BedrockJobs::headEditID(db);
  // A head without any own packs still needs the call, since the head key has to be removed. With
  // neither, the copy's registration and journal are left untouched.
  if (head || !own.empty()) {
    unregisterPacks(own, copyFolder, {}, {std::string(BedrockJobKeys::headKey)});
  }
}

}  // namespace Tessaria
