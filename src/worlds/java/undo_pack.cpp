/*
 * Turns a list of cells into a data pack whose functions check and then write the blocks, and puts
 * that pack into a world or takes it out. `install` builds everything in a staging folder through
 * `write`, which sorts the cells, cuts them into pages and lets a PageBuilder produce the
 * functions of each page. In the game, the tick function reads `phase` and `page` from the job's
 * command storage: all pages are checked first, then each is guarded again and written. A failed
 * test sets the phase to conflict, which no tick line matches, so the job stops there. The path
 * tests near the end mirror the file names `write` produces and must change together with them.
 */
#include "worlds/java/undo_pack.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_set>

#include "core/json_coding.hpp"
#include "core/random_uuid.hpp"
#include "export/bedrock_manifest.hpp"
#include "export/command_safety.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/nbt_reader.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/error.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/common/edit_steps.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria::JavaWorldUndoPack {
namespace fs = std::filesystem;

namespace {

// Both UUIDs are brought to one spelling, because owners are compared as text. Letters are
// converted by ASCII range, independent of the locale.
std::string upperUUID(const nlohmann::json& json, std::string_view key) {
  const std::string text = requireString(json, key);
  std::optional<std::string> canonical = ModelExportService::canonicalUUID(text);
  if (!canonical) throw JSONDecodingError(key);
  std::transform(canonical->begin(), canonical->end(), canonical->begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return *canonical;
}

bool isKnownDimension(std::string_view id) noexcept {
  return id == "minecraft:overworld" || id == "minecraft:the_nether" || id == "minecraft:the_end";
}

std::string positionText(const V3i& p) {
  return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
}

// Outside text (sign lines, book pages, names) must not reach a function file with a character
// that could end the line or hide part of it, even escaped.
bool hasControlCharacter(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // Bytes past the end read as 0, so a sequence cut off at the end of the text matches neither
    // pattern below.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
    const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0U;
    // UTF-8 for U+0080 to U+009F: C2 85 (next line) is caught, C2 A0 (no-break space) passes. The
    // line after it catches U+2028 and U+2029, the line and paragraph separators.
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    if (byte == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) return true;
  }
  return false;
}

// Walks the value recursively. Compound keys are tested as well as strings, since they too end up
// in the command text; numbers and numeric arrays carry no text and pass.
void refuseControlCharacters(const JavaNBT& value) {
  if (const auto text = value.stringValue()) {
    if (hasControlCharacter(*text)) {
      throw MinecraftNBTError::unsupportedLocalized("worldError.export.lineBreak");
    }
  } else if (const JavaNBTCompound* compound = value.compoundValue()) {
    for (const auto& entry : *compound) {
      if (hasControlCharacter(entry.name)) {
        throw MinecraftNBTError::unsupportedLocalized("worldError.export.lineBreak");
      }
      refuseControlCharacters(entry.value);
    }
  } else if (const auto list = value.listValue()) {
    for (const JavaNBT& element : *list) refuseControlCharacters(element);
  }
}

// A recorded entity that does not parse is reported as a fault of the record, not as a general NBT
// error. Exceptions of other types pass through unchanged.
JavaNBTCompound recordedEntity(const std::string& nbt) {
  NBTReader reader(std::string_view(nbt), false);
  try {
    return reader.readRootCompound();
  } catch (const MinecraftNBTError&) {
    throwWorldFault(WorldFault::recordedEntity);
  }
}

void writeBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only on closing, so the stream is tested afterwards; this
  // also catches a failed open. The stream need not set errno, and EIO keeps the error from
  // carrying code 0.
  out.close();
  if (!out) throw PosixError(errno != 0 ? errno : EIO);
}

// rename() would replace an empty folder at the target: an existing pack must stay as it is.
void moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // These two codes mean that the file system or the kernel lacks the flag, and only then is the
  // plain rename tried. Any other code, EEXIST among them, is final.
  if (errno != EINVAL && errno != ENOSYS) throw PosixError(errno);
  // The link itself is looked at, so even a dangling one counts as an occupied target.
  if (fs::exists(fs::symlink_status(to))) throw PosixError(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) throw PosixError(errno);
}

// The storage's texts for one job.
struct JobNames {
  std::string ns;
  std::string storage;
  // Starts with a space because it is appended to an execute condition. Its `return` also ends the
  // calling function, so no later line of a guard or write function runs after a conflict.
  std::string conflict;  // " run return run function <ns>:conflict"
};

// The lines of one page, built cell by cell.
class PageBuilder {
 public:
  PageBuilder(const JobNames& names, bool forward, bool resumed)
      : names_(names), forward_(forward), resumed_(resumed) {}

  // Appends the guard and write lines of one cell. `index` is the cell's place in the whole sorted
  // pack, not in its page.
  void add(const JavaUndoCell& cell, std::int64_t index) {
    const std::string p = positionText(cell.position);
    // The guard expects the state the run starts from and setblock places the one it leads to, so
    // the two swap with the direction.
    const std::string& expected = forward_ ? cell.before.raw() : cell.after.raw();
    std::string target = forward_ ? cell.after.raw() : cell.before.raw();
    std::optional<std::string> recorded;
    if (cell.expectedEntity) {
      JavaNBTCompound entity = recordedEntity(*cell.expectedEntity);
      // Tested on the values before they become command text, where an escape could disguise such
      // a character.
      refuseControlCharacters(JavaNBT::ofCompound(entity));
      if (forward_) {
        // Only a forward run places the entity, so only there must it be placeable. Backward, its
        // text merely serves for comparison with what stands in the world.
        checkPlaceableBlockEntity(entity, cell.position);
        target += commandSNBT(entity);
      } else {
        recorded = commandSNBT(entity);
      }
    }

    // The shift rounds down, so x = -1 belongs to chunk -1 and x = 17 to chunk 1. Each chunk gets
    // one loaded test per page, placed before its first block test, which would mean nothing in an
    // unloaded chunk. Returning 0 leaves phase and page alone, so the page is tried again next
    // tick.
    const std::pair column{cell.position.x >> 4, cell.position.z >> 4};
    if (std::find(columns_.begin(), columns_.end(), column) == columns_.end()) {
      columns_.push_back(column);
      guard_.push_back("execute unless loaded " + p + " run return 0");
    }
    // On a resumed page a cell may already be back at `before`. This prefix makes its lines do
    // nothing then, where the plain test for `after` would report a conflict.
    const std::string skipRestored =
        "execute unless block " + p + " " + cell.before.raw() + " run ";
    const auto check = [&](std::string line) {
      guard_.push_back(resumed_ ? skipRestored + line : std::move(line));
    };
    const std::string& s = names_.storage;
    check("execute unless block " + p + " " + expected + names_.conflict);
    if (!recorded) {
      // Without a recorded entity to compare, the spot must hold no block entity at all, so a
      // container with contents is not overwritten unnoticed. This is the branch of every forward
      // cell.
      check("execute if data block " + p + " id" + names_.conflict);
    } else {
      check("execute unless data block " + p + " id" + names_.conflict);
      check("data modify storage " + s + " expected set value " + *recorded);
      // `data modify` succeeds only when it changes something. Copying the block's data over the
      // recorded compound therefore stores 0b when both are equal and 1b when any tag differs, is
      // missing or is extra.
      check("execute store success storage " + s + " different byte 1 run data modify storage " +
            s + " expected set from block " + p);
      check("data remove storage " + s + " expected");
      check("execute unless data storage " + s + " {different:0b}" + names_.conflict);
    }

    // `strict` places the block without setting off updates, so neighbours checked or written by
    // other lines do not react. Whether it worked goes into `written`.
    const std::string setblock = "execute store success storage " + s +
                                 " written byte 1 run setblock " + p + " " + target + " strict";
    if (resumed_) {
      // For a skipped cell the store never runs and `written` would keep an older value or be
      // absent; presetting 1b lets the cell pass the test below.
      write_.push_back("data modify storage " + s + " written set value 1b");
      write_.push_back(skipRestored + setblock);
    } else {
      write_.push_back(setblock);
    }
    write_.push_back("execute unless data storage " + s + " {written:1b}" + names_.conflict);
    if (forward_) {
      // Counts the cells done so far in pack order: after the first cell of page 1, index 64, the
      // value is 65. It is updated per cell, so it stays exact when a page stops halfway.
      write_.push_back("data modify storage " + s + " applied set value " +
                       std::to_string(index + 1));
    }
  }

  // Writes the four functions of a page and links it to the next. With three pages the job runs
  // check_0, check_1, check_2, then apply_0, apply_1, apply_2; the last check turns the phase to
  // apply and sets the page back to 0.
  void finish(std::size_t page, bool last, const fs::path& folder) {
    const std::string k = std::to_string(page);
    const std::string& ns = names_.ns;
    const std::string& s = names_.storage;
    // Reached only when no line above returned; the callers' `execute if function` passes on this
    // non-zero value.
    guard_.push_back("return 1");
    writeFunction("guard_" + k, guard_, folder);
    const std::string next = std::to_string(page + 1);
    const std::string check = "execute if function " + ns + ":guard_" + k +
                              " run data merge storage " + s +
                              (last ? " {phase:\"apply\",page:0}" : " {page:" + next + "}");
    writeFunction("check_" + k, std::span(&check, 1), folder);
    // The guard runs again right before the writing, because blocks may have changed in the ticks
    // since the check.
    const std::string apply =
        "execute if function " + ns + ":guard_" + k + " run function " + ns + ":write_" + k;
    writeFunction("apply_" + k, std::span(&apply, 1), folder);
    // Goes in front of the first setblock. If the page breaks off, the storage keeps `busy`, which
    // no tick line matches, together with the number of the page that had begun.
    write_.insert(write_.begin(),
                  "data merge storage " + s + " {phase:\"busy\",attempted:" + k + "}");
    write_.push_back("data merge storage " + s +
                     (last ? " {phase:\"done\"}" : " {phase:\"apply\",page:" + next + "}"));
    writeFunction("write_" + k, write_, folder);
  }

 private:
  // Held by reference: the names must outlive the builder.
  const JobNames& names_;
  bool forward_;
  bool resumed_;
  std::vector<std::string> guard_;
  std::vector<std::string> write_;
  std::vector<std::pair<std::int64_t, std::int64_t>> columns_;
};

}  // namespace

Owner Owner::fromJson(const nlohmann::json& json) {
  Owner owner;
  owner.snapshot = upperUUID(json, "snapshot");
  owner.attempt = upperUUID(json, "attempt");
  if (const nlohmann::json* forward = optionalMember(json, "forward")) {
    if (!forward->is_boolean()) throw JSONDecodingError("forward");
    // A stored false leaves the member empty, so such an owner equals one read without the key.
    if (forward->get<bool>()) owner.forward = true;
  }
  return owner;
}

nlohmann::json toJson(const Owner& owner) {
  nlohmann::json json{{"snapshot", owner.snapshot}, {"attempt", owner.attempt}};
  if (owner.forward) json["forward"] = *owner.forward;
  return json;
}

// Function namespaces allow lower-case letters only, while the attempt is kept in upper case.
std::string jobID(const Owner& owner) {
  std::string id;
  for (const char c : owner.attempt) {
    if (c == '-') continue;
    id.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return id;
}

std::string namespaceName(const Owner& owner) { return "ts_undo_" + jobID(owner); }
std::string storageID(const Owner& owner) { return namespaceName(owner) + ":job"; }

std::optional<std::array<int, 2>> packFormat(std::int64_t dataVersion) noexcept {
  // Exact matches, no ranges: 4557 has no format and is refused by `write`.
  if (dataVersion == 4556) return std::array{88, 0};
  if (dataVersion == 5023) return std::array{121, 0};
  return std::nullopt;
}

fs::path packFolder(const fs::path& worldFolder) {
  ensureNotSymbolicLink(worldFolder);
  const fs::path datapacks = worldFolder / "datapacks";
  const fs::path pack = datapacks / packFolderName;
  // What stands where a folder of the pack's path belongs, a link among them, is named.
  for (const fs::path& folder : {datapacks, pack}) {
    std::error_code error;
    // Does not follow links, so a link to a folder is refused like any other non-folder. A path
    // that does not exist passes, as `install` creates it.
    const fs::file_status status = fs::symlink_status(folder, error);
    if (!fs::exists(status) || fs::is_directory(status)) continue;
    const LocalizedArgument kind = fs::is_regular_file(status) ? LocalizedArgument{"worldSafety.fileKind.file", {}}
                                                               : nonRegularFileKind(folder);
    throw MinecraftWorldError::worldWriteFailed("worldSafety.notFolder",
                                                {folder.lexically_relative(worldFolder).string(), kind});
  }
  return pack;
}

void writeFunction(std::string_view name, std::span<const std::string> lines,
                   const fs::path& folder) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  if (lines.empty()) text = "\n";
  writeBytes(folder / (std::string(name) + ".mcfunction"), text);
}

// Whole chunks come first, which keeps a page within few of them: (15, 70, 0) precedes (16, 60, 0)
// although it lies higher. Cells at the same position compare as equal. The `applied` count refers
// to this order, so changing it changes which cells a saved count stands for.
bool precedesInPackOrder(const JavaUndoCell& a, const JavaUndoCell& b) noexcept {
  const V3i& p = a.position;
  const V3i& q = b.position;
  if ((p.x >> 4) != (q.x >> 4)) return (p.x >> 4) < (q.x >> 4);
  if ((p.z >> 4) != (q.z >> 4)) return (p.z >> 4) < (q.z >> 4);
  if (p.y != q.y) return p.y < q.y;
  if (p.x != q.x) return p.x < q.x;
  return p.z < q.z;
}

void write(std::span<const JavaUndoCell> cells, const Owner& owner, std::string_view dimensionID,
           const MinecraftJavaStateRegistry& registry, std::int64_t dataVersion,
           std::optional<std::int64_t> resumePage, const fs::path& root) {
  // Version and dimension are settled before any folder is created.
  const auto format = packFormat(dataVersion);
  // The dimension becomes part of a command line: only the three ids the game always has.
  if (!format) throwWorldFault(WorldFault::packVersion);
  if (!isKnownDimension(dimensionID)) throwWorldFault(WorldFault::packDimension);
  const bool forward = owner.isForward();
  JobNames names;
  names.ns = namespaceName(owner);
  names.storage = storageID(owner);
  names.conflict = " run return run function " + names.ns + ":conflict";
  const std::string& s = names.storage;
  const std::string ns = names.ns;
  const std::string d(dimensionID);

  const fs::path functions = root / "data" / ns / "function";
  const fs::path tags = root / "data" / "minecraft" / "tags" / "function";
  fs::create_directories(functions);
  fs::create_directories(tags);

  // The same pair serves as lower and upper bound, so the pack declares exactly one format.
  const nlohmann::json formatJson = nlohmann::json::array({(*format)[0], (*format)[1]});
  writeBytes(root / "pack.mcmeta", nlohmann::json{{"pack",
                                                   {{"description", "Tessaria Undo"},
                                                    {"min_format", formatJson},
                                                    {"max_format", formatJson}}}}
                                       .dump());
  // The game runs every function in this tag once per tick; the tag lives in the minecraft
  // namespace, the function in the job's own.
  writeBytes(tags / "tick.json", nlohmann::json{{"values", {ns + ":tick"}}}.dump());
  // A storage without a phase starts the job at page 0. The check line uses `return`, so the tick
  // that finishes the last check does not also write the first page. Both dispatch lines run in
  // the job's dimension, since the positions carry none.
  const std::string tick[] = {
      "execute unless data storage " + s + " phase run data merge storage " + s +
          " {phase:\"check\",page:0}",
      "execute if data storage " + s + " {phase:\"check\"} in " + d + " run return run function " +
          ns + ":dispatch_check with storage " + s,
      "execute if data storage " + s + " {phase:\"apply\"} in " + d + " run function " + ns +
          ":dispatch_apply with storage " + s,
  };
  writeFunction("tick", tick, functions);
  // The leading $ makes this a macro line: with page 2 in the storage it calls check_2.
  const std::string dispatchCheck = "$function " + ns + ":check_$(page)";
  writeFunction("dispatch_check", std::span(&dispatchCheck, 1), functions);
  const std::string dispatchApply = "$function " + ns + ":apply_$(page)";
  writeFunction("dispatch_apply", std::span(&dispatchApply, 1), functions);
  // Returning 0 makes the guard that called this fail, so the page is neither advanced nor
  // written.
  const std::string conflict[] = {"data modify storage " + s + " phase set value \"conflict\"",
                                  "return 0"};
  writeFunction("conflict", conflict, functions);

  std::vector<JavaUndoCell> sorted(cells.begin(), cells.end());
  std::stable_sort(sorted.begin(), sorted.end(), precedesInPackOrder);
  // Remembers states already looked up, so a large area of one block asks the registry once.
  std::unordered_set<std::string> validated;
  const auto validate = [&](const BlockID& state) {
    if (!validated.insert(state.raw()).second) return;
    // The text goes into the commands as it stands and must therefore already be in normalised
    // form; a state that normalises to something else is refused, not corrected.
    if (registry.normalizedState(state.raw()) != state.raw()) throwWorldFault(WorldFault::recordedState);
  };
  // Rounds up: 130 cells give (130 + 63) / 64 = 3 pages of 64, 64 and 2 cells.
  const std::size_t pages = (sorted.size() + pageSize - 1) / pageSize;
  for (std::size_t page = 0; page < pages; ++page) {
    checkCancellation();
    // With a resume page of 2, pages 0 to 2 tolerate cells already restored; from page 3 on every
    // cell must still show the state the run starts from.
    const bool resumed = resumePage && static_cast<std::int64_t>(page) <= *resumePage;
    PageBuilder builder(names, forward, resumed);
    const std::size_t first = page * pageSize;
    const std::size_t end = std::min(sorted.size(), first + pageSize);
    for (std::size_t i = first; i < end; ++i) {
      validate(sorted[i].before);
      validate(sorted[i].after);
      builder.add(sorted[i], static_cast<std::int64_t>(i));
    }
    builder.finish(page, page + 1 == pages, functions);
  }
}

namespace {

// Matches what `namespaceName` yields: the prefix and exactly 32 lower-case hexadecimal digits.
bool isJobNamespace(std::string_view name) {
  constexpr std::string_view prefix = "ts_undo_";
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 32) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isPageNumber(std::string_view text) {
  return !text.empty() && text.size() <= 12 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A function file that `write` makes: the fixed ones and the four of each page.
bool isJobFunction(std::string_view name) {
  constexpr std::string_view suffix = ".mcfunction";
  if (!name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  for (const std::string_view fixed : {"tick", "dispatch_check", "dispatch_apply", "conflict"}) {
    if (name == fixed) return true;
  }
  for (const std::string_view page : {"guard_", "check_", "apply_", "write_"}) {
    if (name.starts_with(page) && isPageNumber(name.substr(page.size()))) return true;
  }
  return false;
}

// Whether the path below a pack folder (its components) is a folder (`folder`) or file that
// `write` makes.
bool isPackPath(const std::vector<std::string>& parts, bool folder) {
  const std::size_t n = parts.size();
  if (n == 1) return folder ? parts[0] == "data" : parts[0] == "pack.mcmeta";
  if (parts[0] != "data") return false;
  if (parts[1] == "minecraft") {
    // The components after data and minecraft, hence the offset of 2 below. Folders may end
    // anywhere along this chain, a file only at its end.
    static const std::array<std::string_view, 3> chain{"tags", "function", "tick.json"};
    if (n > 5) return false;
    for (std::size_t i = 2; i < n; ++i) {
      if (parts[i] != chain[i - 2]) return false;
    }
    return folder ? n <= 4 : n == 5;
  }
  if (!isJobNamespace(parts[1])) return false;
  if (n == 2) return folder;
  if (parts[2] != "function" || n > 4) return false;
  return folder ? n == 3 : isJobFunction(parts[3]);
}

}  // namespace

bool isRemnantOfPack(const fs::path& pack) {
  // `install` moves a pack into place only after its owner file is written, so a folder that has
  // one is a real pack and no remnant. A link of that name counts as present too.
  if (fs::exists(fs::symlink_status(pack / ownerFileName))) return false;
  std::size_t entries = 0;
  for (fs::recursive_directory_iterator it(pack), end; it != end; ++it) {
    // Bounds the walk when the folder holds something else entirely.
    if (++entries > maxRemnantEntries) return false;
    const fs::file_status status = it->symlink_status();
    // Links, pipes and the like are never made by `write`, so one of them makes the folder
    // foreign.
    if (!fs::is_directory(status) && !fs::is_regular_file(status)) return false;
    std::vector<std::string> parts;
    for (const fs::path& part : it->path().lexically_relative(pack)) parts.push_back(part.string());
    if (!isPackPath(parts, fs::is_directory(status))) return false;
  }
  return true;
}

void removePack(const fs::path& worldFolder) {
  removeFolderThroughJournal(packFolder(worldFolder),
                             worldFolder / (std::string(stagingPrefix) + randomUUIDString()),
                             unfinishedCopiesJournal());
}

void removeRemnant(const fs::path& worldFolder) {
  const fs::path pack = packFolder(worldFolder);
  // The folder test comes first because listing a missing path would throw, and a world without a
  // pack must pass.
  if (fs::is_directory(fs::symlink_status(pack)) && isRemnantOfPack(pack)) removePack(worldFolder);
}

void install(std::span<const JavaUndoCell> cells, const Owner& owner, std::string_view dimensionID,
             const MinecraftJavaStateRegistry& registry, std::int64_t dataVersion,
             std::optional<std::int64_t> resumePage, const fs::path& worldFolder) {
  const fs::path pack = packFolder(worldFolder);
  // The staging folder is journaled: a failure removes it, and what an install that was killed
  // left goes at the next install, edit or scan. Folders of the same prefix that the journal does
  // not name are not ours.
  settleUnfinishedCopies(unfinishedCopiesJournal());
  // Lies inside the world folder, so the final move is a rename within one file system and the
  // pack appears whole or not at all.
  JournaledCopyFolder staging(
      fs::absolute(worldFolder / (std::string(stagingPrefix) + owner.attempt)).lexically_normal(),
      unfinishedCopiesJournal());
  write(cells, owner, dimensionID, registry, dataVersion, resumePage, staging.path());
  writeBytes(staging.path() / ownerFileName, toJson(owner).dump());
  fs::create_directories(worldFolder / "datapacks");
  // The last point at which cancelling leaves the world without the new pack.
  checkCancellation();
  EditSteps::reached("javaPack.staged");
  moveWithoutReplacing(staging.path(), pack);
  // After the move the staging path no longer exists, so the journal must stop tracking it. A
  // throw before this line still has the folder removed.
  staging.release();
}

}  // namespace Tessaria::JavaWorldUndoPack

namespace Tessaria::MinecraftWorldEditDestination {

Target prepareJavaTarget(const MinecraftWorldDescriptor& world, const std::function<void()>& check) {
  return prepareTarget(world, [&] {
    // Worlds of another edition hold no such data pack and go straight to `check`.
    if (world.edition == MinecraftWorldDescriptor::Edition::java) {
      JavaWorldUndoPack::ensureNoPendingJavaUndo(world.folderURL);
    }
    // Calling an empty std::function would throw, and the parameter is empty by default.
    if (check) check();
  });
}

}  // namespace Tessaria::MinecraftWorldEditDestination
