/*
 * Wraps the marketplace client's codec for the server, turning its exceptions into
 * std::invalid_argument when writing a packet and into an empty optional when reading one.
 */
#include "face_packet.hpp"

#include <stdexcept>

#include "marketplace/client/marketplace_face_packet.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"

namespace Tessaria::StandIn {

std::string writeFacePacket(const MeshData& mesh) {
  try {
    return MarketplaceFacePacket::encode(mesh);
  } catch (const Error& error) {
    throw std::invalid_argument(error.key());
  } catch (const MarketplaceUploadLimits::Violation&) {
    throw std::invalid_argument("the mesh is past the packet's limits");
  }
}

std::optional<FacePacketCounts> facePacketCounts(std::string_view packet) {
  try {
    // Decodes the whole packet before counting, so a refused one yields no partial counts.
    const MeshData mesh = MarketplaceFacePacketReader::decode(packet);
    FacePacketCounts counts;
    counts.vertices = static_cast<std::int64_t>(mesh.positions.size());
    // Three indices make a triangle: 12 indices add 4.
    for (const MeshData::Submesh& submesh : mesh.submeshes)
      counts.triangles += static_cast<std::int64_t>(submesh.indices.size() / 3);
    return counts;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace Tessaria::StandIn
