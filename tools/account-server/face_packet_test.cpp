// The stand-in's preview-mesh packets: what the writer lays down for block faces, and the check
// of uploaded packets against truncated, padded, forged and oversized ones.
#include "face_packet.hpp"

#include <gtest/gtest.h>

#include "platform/compression.hpp"

namespace Tessaria {
namespace {

using namespace StandIn;

// Two unit quads one block apart along x, with normals and texture coordinates.
MeshData twoQuads() {
  MeshData mesh;
  for (float x : {0.0f, 1.0f}) {
    for (const auto& [y, z] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}) {
      mesh.positions.push_back({x, y, z});
      mesh.normals.push_back({1, 0, 0});
      mesh.uvs.push_back({y, z});
    }
  }
  mesh.submeshes.push_back({MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}});
  return mesh;
}

std::string bodyOf(const std::string& packet) {
  return inflateData(std::string_view(packet).substr(8), CompressionFormat::zlib, 1 << 20);
}

TEST(FacePacket, SharesFaceTemplatesAndWritesEachQuadAsOneEntry) {
  const auto packet = writeFacePacket(twoQuads());
  ASSERT_EQ(packet.substr(0, 4), "TSF1");
  const auto body = bodyOf(packet);
  // Header 8 vertices, both flags, one submesh; then a new template (tag 1) at the origin with
  // its 32 values, and the same face again (tag 2) one block along x, without values.
  EXPECT_EQ(body.substr(0, 7), std::string("\x08\x03\x01\x01\x00\x00\x00", 7));
  EXPECT_EQ(body.substr(7 + 32 * 8, 4), std::string("\x02\x02\x00\x00", 4));
  // The index list as its count and two quad entries.
  const auto indices = body.substr(body.size() - 3);
  EXPECT_EQ(indices, std::string("\x0c\x01\x11", 3));
  const auto counts = facePacketCounts(packet);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->vertices, 8);
  EXPECT_EQ(counts->triangles, 4);

  // A corner off the grid makes its group raw, and the packet stays whole.
  auto offGrid = twoQuads();
  offGrid.positions[5].y = 0.5f;
  EXPECT_EQ(bodyOf(writeFacePacket(offGrid))[7 + 32 * 8 + 3], '\0');
  EXPECT_TRUE(facePacketCounts(writeFacePacket(offGrid)));
}

TEST(FacePacket, RefusesMeshesPastItsLimits) {
  auto empty = twoQuads();
  empty.positions.clear();
  auto badIndex = twoQuads();
  badIndex.submeshes[0].indices[0] = 8;
  auto partialTriangle = twoQuads();
  partialTriangle.submeshes[0].indices.pop_back();
  auto notFinite = twoQuads();
  notFinite.normals[0].x = std::numeric_limits<float>::infinity();
  for (const auto* mesh : {&empty, &badIndex, &partialTriangle, &notFinite}) {
    EXPECT_THROW(writeFacePacket(*mesh), std::invalid_argument);
  }
}

TEST(FacePacket, CountsOnlyWholePackets) {
  const auto good = writeFacePacket(twoQuads());
  const auto body = bodyOf(good);
  const auto repack = [](const std::string& raw, std::uint32_t declared) {
    std::string packet = "TSF1";
    for (int i = 0; i < 4; ++i) packet.push_back(static_cast<char>((declared >> (8 * i)) & 0xFF));
    return packet + deflateData(raw, CompressionFormat::zlib, 3);
  };
  const auto size = static_cast<std::uint32_t>(body.size());
  struct Case {
    const char* what;
    std::string packet;
  };
  const Case cases[] = {
      {"eight bytes", good.substr(0, 8)},
      {"truncated stream", good.substr(0, good.size() - 3)},
      {"a byte after the stream", good + "x"},
      {"another magic", "TSF2" + good.substr(4)},
      {"a raw length of 0", repack(body, 0)},
      {"a raw length past 16 MiB", repack(body, (16u << 20) + 1)},
      {"a raw length not the body's", repack(body, size + 1)},
      {"a byte after the last submesh", repack(body + "x", size + 1)},
      {"the body cut short", repack(body.substr(0, body.size() - 1), size - 1)},
      {"a six-byte varint", repack("\x88\x80\x80\x80\x80\x00" + body.substr(1), size + 5)},
      {"a fifth varint byte past 15", repack("\x88\x80\x80\x80\x10" + body.substr(1), size + 4)},
      {"flags past 3", repack(body.substr(0, 1) + "\x04" + body.substr(2), size)},
      {"a template not yet made", repack(body.substr(0, 3) + "\x05" + body.substr(4), size)},
      {"a packet past 8 MiB", good + std::string(8u << 20, '\0')},
  };
  for (const auto& c : cases) EXPECT_FALSE(facePacketCounts(c.packet)) << c.what;
  // A body that claims more vertices than it has bytes for is refused before any reading.
  EXPECT_FALSE(facePacketCounts(repack(std::string("\x80\xb5\x18\x03\x01", 5), 5)));
}

}  // namespace
}  // namespace Tessaria
