// Debug single-block records: records whose source name is "block-debug-single/minecraft:"
// followed by one block state, kept so that their covers show how the preview draws that block.
// Their covers are drawn again whenever the design of their block family moves on: each family
// has a design-render version, and the flag key of a record names that version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/saved_model_record.hpp"

namespace Tessaria::DebugRecords {

inline constexpr std::string_view debugPrefix = "block-debug-single/minecraft:";

// Whether a source name takes part in the design renders.
bool isDesignRenderCandidate(std::string_view sourceName);
// The block families with fluid and dripleaf renders of their own (properties ignored).
bool isWaterDebugRecord(std::string_view sourceName);
bool isLavaDebugRecord(std::string_view sourceName);
bool isDripleafDebugRecord(std::string_view sourceName);

// The design-render version of a block name without namespace and properties.
std::int64_t designRenderVersion(std::string_view blockName);

// "Tessaria.design-render-v<version>.<owner key>.<record id>"; none for a record that is no
// debug single-block record taking part.
std::optional<std::string> designRenderFlagKey(const SavedModelRecord& record,
                                               std::string_view ownerKey);

}  // namespace Tessaria::DebugRecords
