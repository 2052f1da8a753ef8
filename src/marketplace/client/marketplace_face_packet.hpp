// The preview-mesh packet "TSF1": the compact form of a block model's render mesh that the
// marketplace stores with each model and the library keeps as its render cache.
//
// Container: "TSF1", the body's size as a little-endian 32-bit word (1 to 16 MiB), then the body
// as one zlib stream (level 3); 9 bytes to 8 MiB in all. Body: the varints vertex count V
// (1 to 400,000), flags (bit 0 normals, bit 1 texture coordinates) and submesh count S (1 to
// 4,096); the vertices in groups of four, each group raw (tag 0, absolute values), a new face
// template (tag 1: the zig-zag change of the origin, then the values relative to the group's
// first corner) or a reference to template tag - 2 (the origin change only); values are
// little-endian doubles, x y z [nx ny nz] [u v] per vertex. Then per submesh its material key
// (at most 640 bytes), a preview colour (at most 160 bytes, dropped by readers), the index count
// N (a positive multiple of 3; all together at most 600,000) and index entries: the zig-zag
// change of the first index, shifted left once, plus 1 when the entry stands for the quad
// a, a+1, a+2, a, a+2, a+3. Varints are at most 5 bytes and 32 bits; strings are a varint length
// and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/mesh_data.hpp"
#include "platform/error.hpp"

namespace Tessaria {

namespace MarketplaceFacePacket {

inline constexpr std::uint32_t maximumVertexCount = 400'000;
inline constexpr std::uint32_t maximumSubmeshCount = 4'096;
inline constexpr std::uint32_t maximumIndexCount = 600'000;
inline constexpr std::uint32_t maximumTemplateCount = 4'096;
inline constexpr std::size_t maximumMaterialKeyBytes = 640;
inline constexpr std::size_t maximumColorBytes = 160;

// A value of the mesh (a NaN or an infinity) that the packet cannot hold.
class InvalidValue : public Error {
 public:
  InvalidValue() : Error("market.packet.invalidValue") {}
};

// The packet of a mesh. Throws MarketplaceUploadLimits::Violation meshComplexity for a mesh
// beyond the counts above or with an index out of range, previewMesh for a body over 16 MiB or
// a packet over 8 MiB, InvalidValue for a value that is not finite, and CancellationError
// when the thread's stop token asks (checked every 4,096 vertices and 3,072 indices).
std::string encode(const MeshData& mesh);

}  // namespace MarketplaceFacePacket

namespace MarketplaceFacePacketReader {

// Any malformed packet.
class Invalid : public Error {
 public:
  Invalid() : Error("market.packet.invalid") {}
};

// The mesh of a packet, material keys trimmed ("default" for a blank one). Throws Invalid for
// bytes that break any rule of the format or its limits (nothing is allocated beyond what the
// declared counts, checked against the bytes present, admit), and CancellationError.
MeshData decode(std::string_view packet);

}  // namespace MarketplaceFacePacketReader

}  // namespace Tessaria
