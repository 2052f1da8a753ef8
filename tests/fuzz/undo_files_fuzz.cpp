// The undo and journal files of both editions, as the program reads them back after an edit:
// byte 0 picks the reader, the rest is its input.
//   0  a Java inverse list ("inverse.plist"): one that decodes encodes to bytes that decode to
//      the same cells.
//   1  a Java snapshot folder: sections (fuzz_sections.hpp) "file NAME" of the snapshot folder
//      ("manifest.json", "inverse.plist", "placed", "undone", backups) and "world NAME" of the
//      world it names; $WORLD and $SNAPSHOT in texts stand for the two folders. The load never
//      throws, returns only a snapshot of its own folder, and writes nowhere but the two folders.
//   2  a Bedrock pack journal: one that decodes encodes to bytes that decode to the same journal.
//   3  a Bedrock undo record: the quick read of its head agrees with the record's full decode.
// Every other fault is the readers' own error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"
#include "worlds/bedrock/undo/undo_header_reader.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"
#include "worlds/java/undo_snapshot.hpp"
#include "worlds/java/undo_store.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view snapshotID = "0B1C2D3E-4F50-4162-8374-95A6B7C8D9EA";

// Whether every absolute path among the texts of the document lies below `inside`: only then is
// a manifest loaded, since a load takes the world's lock and marks what it confirms.
bool pathsStayBelow(const nlohmann::json& value, const fs::path& inside) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text.front() != '/') return true;
    const fs::path relative = fs::path(text).lexically_normal().lexically_relative(inside);
    return !relative.empty() && *relative.begin() != "..";
  }
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (!pathsStayBelow(item, inside)) return false;
    }
    if (value.is_object()) {
      for (const auto& [key, item] : value.items()) {
        if (!key.empty() && key.front() == '/' && !pathsStayBelow(nlohmann::json(key), inside)) {
          return false;
        }
      }
    }
  }
  return true;
}

template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (a && b && std::isnan(*a) && std::isnan(*b)) return true;
  }
  return a == b;
}

void javaSnapshotFolder(std::string_view input) {
  using namespace Tessaria;
  static const fs::path scratch = Fuzz::scratchFolder("undo-files");
  const fs::path run = scratch / "run";
  std::error_code ignored;
  fs::remove_all(run, ignored);
  const fs::path store = run / "store";
  const fs::path snapshot = store / std::string(snapshotID);
  const fs::path world = run / "world";
  const fs::path outside = scratch / "outside";
  fs::create_directories(snapshot);
  fs::create_directories(world / "region");
  fs::create_directories(outside);
  const auto expand = [&](std::string_view text) {
    return Fuzz::replaced(Fuzz::replaced(text, "$WORLD", world.string()), "$SNAPSHOT",
                          snapshot.string());
  };
  std::string manifest;
  for (const Fuzz::Section& section : Fuzz::sections(input, 24)) {
    const std::string_view header = section.header;
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view kind = header.substr(0, space);
    const std::string_view name = header.substr(space + 1);
    if (!Fuzz::isPlainRelativePath(name, 4) || (kind != "file" && kind != "world")) continue;
    const fs::path path = (kind == "file" ? snapshot : world) / std::string(name);
    fs::create_directories(path.parent_path(), ignored);
    const std::string content = expand(section.content);
    Fuzz::writeFile(path, content);
    if (kind == "file" && name == "manifest.json") manifest = content;
  }
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(manifest);
  } catch (const nlohmann::json::exception&) {
    document = nullptr;
  }
  if (!pathsStayBelow(document, run)) return;
  const std::map<std::string, std::string> outsideBefore = Fuzz::itemsBelow(outside);
  const JavaUndoStore undoStore(store);
  const std::optional<MinecraftWorldUndoSnapshot> loaded = undoStore.load(snapshot);
  Fuzz::require(!loaded || loaded->id == snapshotID, "a loaded snapshot is that of its folder");
  for (const MinecraftWorldUndoSnapshot& listed : undoStore.loadUndoSnapshots()) {
    Fuzz::require(listed.id == snapshotID, "the store lists only its own snapshots");
  }
  Fuzz::require(Fuzz::itemsBelow(outside) == outsideBefore, "a load writes nothing outside");
}

void bedrockUndoRecord(std::string_view bytes) {
  using namespace Tessaria;
  std::optional<BedrockUndoHeader> quick = readBinaryUndoHeader(bytes);
  BedrockUndoRecord record;
  try {
    record = BedrockUndoRecord::decode(bytes);
  } catch (const Error&) {
    return;
  }
  try {
    const BedrockUndoRecord again = BedrockUndoRecord::decode(record.encode());
    Fuzz::require(again.cells == record.cells && again.dimension == record.dimension,
                  "an encoded record decodes to the same cells");
  } catch (const Error&) {
    // A record the encoder refuses (a value it cannot write back) is no fault of the reader's.
  }
  if (!quick) return;
  Fuzz::require(same(quick->parent, record.parent) && same(quick->inverseID, record.inverseID) &&
                    same(quick->createdAt, record.createdAt) &&
                    same(quick->blockCount, record.blockCount) &&
                    quick->modelInfo == record.modelInfo &&
                    same(quick->outsideCount, record.outsideCount) &&
                    same(quick->hasLiveCells, record.hasLiveCells) &&
                    same(quick->allowPartialRecovery, record.allowPartialRecovery),
                "the quick head read agrees with the full decode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const bool quiet = [] {
    setLogSink([](LogLevel, std::string_view) {});
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const std::string_view input = Fuzz::text(data + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0: {
        const auto cells = decodeInverseList(input);
        Fuzz::require(decodeInverseList(encodeInverseList(cells)) == cells,
                      "an encoded inverse list decodes to the same cells");
        break;
      }
      case 1:
        javaSnapshotFolder(input);
        break;
      case 2: {
        const BedrockPackJournal journal = BedrockPackJournal::decode(input);
        const BedrockPackJournal again = BedrockPackJournal::decode(journal.encode());
        Fuzz::require(again.previous == journal.previous && again.next == journal.next &&
                          again.activationDigest == journal.activationDigest,
                      "an encoded journal decodes to the same journal");
        break;
      }
      default:
        bedrockUndoRecord(input);
        break;
    }
  } catch (const Error&) {
  }
  return 0;
}
