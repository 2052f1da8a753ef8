// The chunk columns a game script saved as structure templates: the capture index and the probe
// manifest, both JSON texts in the world's script properties under two fixed pack ids, read into
// the templates ("tiles") that hold each column.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "worlds/bedrock/bedrock_level_db.hpp"

namespace Tessaria {

// A chunk column (chunk x, chunk z).
using BedrockColumnKey = std::pair<std::int32_t, std::int32_t>;

struct BedrockCaptureTile {
  std::string id;  // the structure template's name
  V3i from;        // lowest corner, inclusive
  V3i to;          // highest corner, inclusive
  bool operator==(const BedrockCaptureTile&) const = default;
};

using BedrockCapturedColumns = std::map<BedrockColumnKey, std::vector<BedrockCaptureTile>>;

// The pack ids whose script properties hold the capture index and the probe manifest.
inline constexpr std::string_view bedrockCapturePackUUID = "6f1c2a7e-3b9d-4e58-a0c4-5d2e8b17f9a3";
inline constexpr std::string_view bedrockProbePackUUID = "b83e5d10-7a4c-4f29-9e61-c2d04a6f8b57";
inline constexpr std::string_view captureIndexProperty = "tessaria_capture:columns";
inline constexpr std::string_view probeManifestProperty = "tessaria_probe:manifest";
// The longest capture index read, in UTF-8 bytes (the probe manifest has no bound of its own).
inline constexpr std::size_t maxCaptureTextBytes = 32767;

// The captured columns for a player in `dimension` ("minecraft:overworld", "minecraft:the_nether"
// or "minecraft:the_end"). The two lists stand apart: one that is missing, does not read (its
// JSON, a field that does not decode) or breaks its rules (its schema, its bounds, a probe not
// complete or not of the dimension) gives nothing, and the other is read all the same; a record
// whose NBT does not read holds no captures at all. A damaged capture thus hides only what it
// would have added, never the world. Only the database's read errors are thrown.
BedrockCapturedColumns readCaptures(BedrockLevelDB& db, std::string_view dimension);

}  // namespace Tessaria
