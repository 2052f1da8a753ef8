// The preview-mesh packet reader: any input is a mesh within the format's limits or the
// reader's own refusal, and a mesh read is written again and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "marketplace/client/marketplace_face_packet.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  MeshData mesh;
  try {
    mesh = MarketplaceFacePacketReader::decode(packet);
  } catch (const MarketplaceFacePacketReader::Invalid&) {
    return 0;
  }
  Fuzz::require(!mesh.positions.empty() &&
                    mesh.positions.size() <= MarketplaceFacePacket::maximumVertexCount,
                "the vertex count is within the limit");
  Fuzz::require(mesh.normals.empty() || mesh.normals.size() == mesh.positions.size(),
                "one normal per vertex or none");
  for (const MeshData::Submesh& submesh : mesh.submeshes) {
    Fuzz::require(!submesh.materialKey.text().empty(), "every material has a key");
    for (const std::uint32_t index : submesh.indices) {
      Fuzz::require(index < mesh.positions.size(), "every index names a vertex");
    }
  }
  std::string again;
  try {
    again = MarketplaceFacePacket::encode(mesh);
  } catch (const MarketplaceUploadLimits::Violation& violation) {
    // The writer's preview colours may make a body at the limit a little longer.
    Fuzz::require(violation.kind() == MarketplaceUploadLimits::Violation::Kind::previewMesh,
                  "a mesh read is within the writer's counts");
    return 0;
  }
  Fuzz::require(MarketplaceFacePacketReader::decode(again) == mesh,
                "a mesh written again reads back unchanged");
  return 0;
}
