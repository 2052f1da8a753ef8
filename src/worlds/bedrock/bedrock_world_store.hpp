// The one object through which the program touches a Bedrock world: it copies the world's
// database, reads the copy, and reads back what the game did with the edits handed to it. It
// never writes the world's database. Operations run one at a time (a mutex), and each opens and
// closes its own database copy.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "worlds/bedrock/database_copy.hpp"
#include "worlds/bedrock/jobs/edit_destination.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

struct BedrockAreaExpansion;
struct BedrockAreaEnvironment;
struct BedrockAreaRead;
struct BedrockCapturedEdit;
struct BlockGrid;
struct WorldCarveShape;

// What an undo request did.
enum class BedrockUndoOutcome {
  queued,     // an undo job was written; the game applies it when the world is next opened
  cancelled,  // a job that had not done its work was withdrawn
  completed,  // nothing was left to restore; the edit's records were removed
};

class MinecraftBedrockWorldStore {
 public:
  using UndoOutcome = BedrockUndoOutcome;
  using UndoCell = BedrockUndoCell;
  using UndoRecord = BedrockUndoRecord;
  using UndoHeader = BedrockUndoHeader;
  using PreviewCopy = BedrockPreviewCopy;

  // One row of the settings card's undo list.
  struct SettingsUndoEntry {
    MinecraftWorldDescriptor world;
    std::string editID;
    std::optional<double> createdAt;
    std::optional<std::int64_t> blockCount;
    std::optional<WorldUndoModel> modelInfo;
    std::optional<std::int64_t> outsideCount;
    bool countsAreExact = false;
    bool isLatest = false;
    std::optional<std::string> inverseID;
    bool discardsJob = false;

    // The world's id, "/" and the edit id.
    std::string id() const { return world.id + "/" + editID; }
  };

  // A store whose jobs go through `services`; by default the world code's safety copies, with
  // the world folders themselves as granted folders. The program makes one store, with the
  // granted folders of its user defaults' bookmarks, and hands it to the screens that need it.
  explicit MinecraftBedrockWorldStore(BedrockEditServices services = defaultBedrockEditServices(nullptr));

  PreviewCopy makePreviewCopy(const MinecraftWorldDescriptor& world);

  // The edits of `world` that can be undone, newest first, from a copy of its database; reused
  // while the world's name, database files, journal and registration file are unchanged.
  std::vector<SettingsUndoEntry> undoHistory(const MinecraftWorldDescriptor& world);

  // The area read, the planning of a placement and the carve (area_read.hpp, edit_capture.hpp),
  // one at a time with the store's other operations.
  BedrockAreaRead readArea(const PreviewCopy& copy, std::int64_t radius,
                           const BedrockAreaExpansion& expansion, const V3i& modelSize,
                           bool includeCopyTime);
  BedrockCapturedEdit capturePlacement(const BlockGrid& grid, const BedrockAreaEnvironment& snapshot);
  BedrockCapturedEdit carve(const WorldCarveShape& shape, const V3i& origin, std::int64_t quarterTurns,
                            const BedrockAreaEnvironment& snapshot);

  // Replaces the safety copies and bookmarks the store's jobs go through. A job asked for while
  // either operation is missing is refused (MinecraftWorldError::malformed).
  void setEditServices(BedrockEditServices services);

  // Writes a planned edit as a job (edit_job.hpp), one at a time with the store's other
  // operations; answers the target that received it.
  BedrockEditTarget submitEdit(const BedrockCapturedEdit& edit, const BedrockAreaEnvironment& snapshot,
                               bool keepCopy);

  // The settings card's undo of an entry of undoHistory (undo_requests.hpp), one at a time with
  // the store's other operations; answers the outcome and the world the undo went to.
  std::pair<UndoOutcome, MinecraftWorldDescriptor> requestUndo(const SettingsUndoEntry& entry, bool makeCopy);

  // How many database copies undoHistory made (a cached answer makes none).
  std::size_t historyCopyCount() const;

 private:
  struct CachedHistory {
    std::string name;
    DatabaseStamps files;
    std::vector<SettingsUndoEntry> entries;
  };
  mutable std::mutex mutex_;
  std::map<std::string, CachedHistory> settingsHistoryCache_;
  std::size_t historyCopies_ = 0;
  BedrockEditServices services_;

  const BedrockEditServices& editServices() const;
};

// The states of the latest effective edit whose job the undo would discard.
bool bedrockStateDiscardsJob(std::string_view state) noexcept;

}  // namespace Tessaria
