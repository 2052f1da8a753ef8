// The preview-mesh packet the marketplace serves ("TSF1"), through the client's own codec: the
// writer of the seeded models' meshes, and the check of an uploaded packet that also counts its
// vertices and triangles for the model record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/mesh_data.hpp"

namespace Tessaria::StandIn {

inline constexpr std::size_t kMaxPacketBytes = 8u << 20;
inline constexpr std::size_t kMaxPacketBodyBytes = 16u << 20;

// The packet of a mesh: quads of whole-numbered corners share face templates, each quad's two
// triangles one index entry. Throws std::invalid_argument for a mesh past the format's limits
// (1 to 400,000 vertices, 1 to 4,096 submeshes, 600,000 indices, non-finite values).
std::string writeFacePacket(const MeshData& mesh);

struct FacePacketCounts {
  std::int64_t vertices = 0;
  std::int64_t triangles = 0;
};

// The counts of a packet that is whole by the format's rules (magic, sizes, every group, string
// and index entry in range, nothing left over); none for anything else.
std::optional<FacePacketCounts> facePacketCounts(std::string_view packet);

}  // namespace Tessaria::StandIn
