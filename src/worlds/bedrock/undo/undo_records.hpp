// The undo record of each Bedrock edit job, kept as a binary property list under a virtual key of
// the pack journal: per touched cell the blocks before and after and the block data the job
// writes; the head key and the parent chain between records; the state of an edit including its
// undo; and one block of the game's undo capture templates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blockentities/banners.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/signs.hpp"
#include "blockentities/skulls.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/common/world_undo_model.hpp"

namespace Tessaria {

// An optional value that few cells hold, kept off the cell: an edit copies and walks its cells
// by the million. Read and set as a std::optional; copies copy the value.
template <class T>
class BedrockRareData {
 public:
  BedrockRareData() noexcept = default;
  BedrockRareData(std::nullopt_t) noexcept {}
  BedrockRareData(T value) : value_(std::make_unique<T>(std::move(value))) {}
  BedrockRareData(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
  BedrockRareData(const BedrockRareData& other) : BedrockRareData(other.optional()) {}
  BedrockRareData(BedrockRareData&&) noexcept = default;
  BedrockRareData& operator=(const BedrockRareData& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  BedrockRareData& operator=(BedrockRareData&&) noexcept = default;
  ~BedrockRareData() = default;

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const T& operator*() const noexcept { return *value_; }
  T& operator*() noexcept { return *value_; }
  const T* operator->() const noexcept { return value_.get(); }
  T* operator->() noexcept { return value_.get(); }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  std::optional<T> optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const BedrockRareData& a, const BedrockRareData& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  std::unique_ptr<T> value_;
};

struct BedrockUndoCell {
  V3i p;
  BlockID before;
  BlockID fluidBefore;
  BlockID after;
  BlockID fluidAfter;
  std::optional<std::int64_t> liveTerrainPart;
  std::optional<bool> outsideModel;
  std::optional<std::int8_t> note;
  BedrockRareData<BedrockSign> sign;
  BedrockRareData<BedrockBanner> banner;
  BedrockRareData<BedrockFrame> frame;
  std::optional<BedrockSkull> skull;
  std::optional<std::int8_t> bedColor;
  std::optional<BedrockFlowerPot> pot;
  std::optional<BedrockSignalActor> signal;
  BedrockRareData<BedrockEndPortal> portal;
  std::optional<BedrockStatuePose> statuePose;
  std::optional<BedrockEnchantingActor> enchanting;
  std::optional<bool> campfireSignal;
  std::optional<std::int8_t> shulkerFacing;
  std::optional<bool> pistonExtended;
  std::optional<BedrockChestHalf> chestHalf;
  std::optional<std::int16_t> crafterMask;
  BedrockRareData<BedrockPotSherds> potSherds;
  std::optional<std::int32_t> shelfSlot;
  BedrockRareData<BedrockSign> expectedSign;
  bool operator==(const BedrockUndoCell&) const = default;

  // The cell changes something in the world.
  bool changes() const noexcept { return before != after || fluidBefore != fluidAfter; }
};

struct BedrockUndoRecord {
  std::optional<std::string> parent;
  std::optional<double> createdAt;  // seconds since 1970
  std::optional<std::int64_t> blockCount;
  std::string dimension;
  std::vector<BedrockUndoCell> cells;
  std::optional<std::int64_t> templateCount;
  std::optional<WorldUndoModel> modelInfo;
  std::optional<std::int64_t> outsideCount;
  std::optional<bool> hasLiveCells;
  std::optional<std::string> inverseID;
  std::optional<std::int64_t> inverseParts;
  std::optional<bool> allowPartialRecovery;
  bool operator==(const BedrockUndoRecord&) const = default;

  // The binary property list; optional fields only when present.
  std::string encode() const;
  // The same with `recordCells` in place of `cells` (which then stays empty), so that a large
  // edit's cells are not copied into the record.
  std::string encode(const std::vector<BedrockUndoCell>& recordCells) const;
  // Any property list. Throws MinecraftWorldError::malformed for a missing "dimension" or "cells",
  // a value of the wrong type or out of its range.
  static BedrockUndoRecord decode(std::string_view bytes);
};

// The head of a record without its cells.
struct BedrockUndoHeader {
  std::optional<std::string> parent;
  std::optional<std::string> inverseID;
  std::optional<double> createdAt;
  std::optional<std::int64_t> blockCount;
  std::optional<WorldUndoModel> modelInfo;
  std::optional<std::int64_t> outsideCount;
  std::optional<bool> hasLiveCells;
  std::optional<bool> allowPartialRecovery;
  bool operator==(const BedrockUndoHeader&) const = default;

  // Reads the head straight from a binary property list where it can, without the cells; else
  // decodes the whole list.
  static BedrockUndoHeader decode(std::string_view bytes);
};

struct BedrockLatestEdit {
  std::optional<std::string> currentID;
  std::optional<std::string> currentInverseID;
  std::optional<std::string> currentState;
  std::optional<std::string> headState;
  bool operator==(const BedrockLatestEdit&) const = default;
};

namespace BedrockUndo {

// The record stored under undoRecordKey(editID). Throws MinecraftWorldError::malformed for an id
// that is no UUID text (before any read) or a missing record, and the decoder's errors.
BedrockUndoRecord loadRecord(std::string_view editID, BedrockLevelDB& db);
BedrockUndoHeader loadHeader(std::string_view editID, BedrockLevelDB& db);

// The state of an edit with its undo: the undo job's state mapped to "undoDone", "undoPending",
// "undoInterrupted" or "undoFailed" when an undo was queued; "undoInterrupted" for a record that
// allows partial recovery; else the edit job's own state.
std::optional<std::string> editState(std::string_view editID, const BedrockUndoHeader& header,
                                     BedrockLevelDB& db);

// The head, or its parent when the head edit was undone completely (one step only).
BedrockLatestEdit latestEffectiveEdit(BedrockLevelDB& db);

// One block of a capture template layer (a list of integer tags or an int array of exactly
// `expectedLength`): -1 is air, else the palette entry as a Bedrock state. Throws
// MinecraftWorldError::malformed for a bad layer, element or index; the palette entry's errors pass.
BlockID structureLayerBlock(std::size_t index, const JavaNBT& layer, std::size_t expectedLength,
                            const JavaNBT& palette);

}  // namespace BedrockUndo

}  // namespace Tessaria
