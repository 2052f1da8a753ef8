#include "marketplace/client/marketplace_face_packet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "marketplace/client/marketplace_upload_limits.hpp"
#include "marketplace/client/material_preview_color.hpp"
#include "platform/cancellation.hpp"
#include "platform/compression.hpp"

namespace Tessaria {
namespace {

using Violation = MarketplaceUploadLimits::Violation;
using Invalid = MarketplaceFacePacketReader::Invalid;

// The quad of a block's top face at (x, y, z), with normals and texture coordinates.
void addQuad(MeshData& mesh, float x, float y, float z, bool withAttributes = true) {
  const auto first = static_cast<std::uint32_t>(mesh.positions.size());
  for (const auto& [dx, dz] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) {
    mesh.positions.push_back({x + dx, y, z + dz});
    if (withAttributes) {
      mesh.normals.push_back({0, 1, 0});
      mesh.uvs.push_back({dx, dz});
    }
  }
  if (mesh.submeshes.empty()) mesh.submeshes.push_back({MaterialKey::parse("minecraft:stone"), {}});
  auto& indices = mesh.submeshes.back().indices;
  indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

// The packet's body, inflated.
std::string bodyOf(const std::string& packet) {
  return inflateData(std::string_view(packet).substr(8), CompressionFormat::zlib, 1u << 24);
}

// A packet around a body written by hand.
std::string packetOf(const std::string& body) {
  std::string packet = "TSF1";
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int shift = 0; shift < 32; shift += 8) packet.push_back(static_cast<char>(size >> shift));
  return packet + deflateData(body, CompressionFormat::zlib, 3);
}

Violation::Kind violationOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Violation& violation) {
    return violation.kind();
  }
  ADD_FAILURE() << "no Violation";
  return Violation::Kind::artifact;
}

TEST(MarketplaceFacePacketTest, StoresFacesAsTemplatesAndQuadEntries) {
  MeshData quad;
  addQuad(quad, 3, 4, 5);
  const std::string packet = MarketplaceFacePacket::encode(quad);
  EXPECT_EQ(packet.substr(0, 4), "TSF1");
  EXPECT_NO_THROW(MarketplaceUploadLimits::validatePacket(packet));
  const std::string body = bodyOf(packet);
  // V 4, flags 3, S 1; tag 1 and the origin 3, 4, 5 as zig-zag 6, 8, 10; 32 doubles.
  EXPECT_EQ(body.substr(0, 7), std::string("\x04\x03\x01\x01\x06\x08\x0A", 7));
  const std::string color = materialPreviewColor("minecraft:stone");
  const std::size_t submeshAt = 7 + 32 * 8;
  EXPECT_EQ(body.substr(submeshAt), std::string("\x0Fminecraft:stone") + char(color.size()) + color +
                                        std::string("\x06\x01", 2));
  EXPECT_EQ(MarketplaceFacePacketReader::decode(packet), quad);

  // The same face one block further on is a reference with one origin change and no values.
  MeshData two = quad;
  addQuad(two, 4, 4, 5);
  const std::string twoBody = bodyOf(MarketplaceFacePacket::encode(two));
  EXPECT_EQ(twoBody.substr(7 + 32 * 8, 4), std::string("\x02\x02\x00\x00", 4));
  EXPECT_EQ(MarketplaceFacePacketReader::decode(MarketplaceFacePacket::encode(two)), two);
}

// A mesh whose texture coordinates are planes over its positions goes out as the same packet as
// the mesh with those coordinates stored quad by quad.
TEST(MarketplaceFacePacketTest, WritesTexturePlanesOutAsStoredCoordinates) {
  MeshData planar;
  MeshData stored;
  for (const float x : {3.f, 4.f, 9.f}) {
    addQuad(planar, x, 4, 5, false);
    addQuad(stored, x, 4, 5, false);
    for (const auto& [du, dv] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) {
      stored.uvs.push_back({du, dv});
    }
  }
  planar.submeshes.back().texturePlanes = TexturePlanes{{1, 0, 0, 0}, {0, 0, 1, 0}};
  EXPECT_EQ(MarketplaceFacePacket::encode(planar), MarketplaceFacePacket::encode(stored));
}

TEST(MarketplaceFacePacketTest, KeepsGroupsRawWhereTheyAreNotWholeOrPartial) {
  struct Case {
    float corner;
    bool whole;
  };
  const Case cases[] = {{0.5f, false}, {1'048'576.f, true}, {1'048'577.f, false}, {-3.f, true}};
  for (const Case& c : cases) {
    MeshData mesh;
    addQuad(mesh, 0, 0, 0, false);
    mesh.positions[0].x = c.corner;
    const std::string packet = MarketplaceFacePacket::encode(mesh);
    EXPECT_EQ(bodyOf(packet)[3], c.whole ? '\x01' : '\x00') << c.corner;
    EXPECT_EQ(MarketplaceFacePacketReader::decode(packet), mesh) << c.corner;
  }
  // Six vertices: the second group is partial, so raw even at whole corners.
  MeshData six;
  addQuad(six, 0, 0, 0, false);
  six.positions.push_back({7, 7, 7});
  six.positions.push_back({8, 7, 7});
  six.submeshes[0].indices.insert(six.submeshes[0].indices.end(), {4, 5, 0});
  const std::string body = bodyOf(MarketplaceFacePacket::encode(six));
  EXPECT_EQ(body[3 + 1 + 3 + 12 * 8], '\x00');
  EXPECT_EQ(MarketplaceFacePacketReader::decode(MarketplaceFacePacket::encode(six)), six);
}

TEST(MarketplaceFacePacketTest, WritesShapesBeyondTheTableRaw) {
  // 4,097 distinct shapes (quads of growing height), then a repeat of the first one far away:
  // the last new shape is raw, and the repeat continues from the last templated origin.
  MeshData mesh;
  mesh.submeshes.push_back({MaterialKey::parse("minecraft:stone"), {}});
  for (int shape = 0; shape < 4'097; ++shape) {
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    const auto h = static_cast<float>(shape + 1);
    mesh.positions.insert(mesh.positions.end(), {{0, 0, 0}, {1, 0, 0}, {1, h, 0}, {0, h, 0}});
    mesh.submeshes[0].indices.insert(mesh.submeshes[0].indices.end(),
                                     {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  mesh.positions.insert(mesh.positions.end(), {{9, 0, 0}, {10, 0, 0}, {10, 1, 0}, {9, 1, 0}});
  mesh.submeshes[0].indices.insert(mesh.submeshes[0].indices.end(), {0, 1, 2});
  const std::string packet = MarketplaceFacePacket::encode(mesh);
  EXPECT_EQ(MarketplaceFacePacketReader::decode(packet), mesh);
  const std::string body = bodyOf(packet);
  // After the header (V takes three bytes) and 4,096 templates (4 bytes and 12 values each): the
  // raw group, then the reference to template 0 with the origin change 9 (zig-zag 18).
  const std::size_t raw = 5 + 4'096 * (4 + 12 * 8);
  EXPECT_EQ(body[raw], '\x00');
  EXPECT_EQ(body.substr(raw + 1 + 12 * 8, 4), std::string("\x02\x12\x00\x00", 4));
}

TEST(MarketplaceFacePacketTest, CodesIndicesAsQuadsOnlyWhenAllSixArePresent) {
  MeshData mesh;
  addQuad(mesh, 0, 0, 0);
  addQuad(mesh, 2, 0, 0);
  // A quad, then a step back, then five quad indices and an unrelated one: single entries.
  mesh.submeshes[0].indices = {4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 5};
  mesh.submeshes.push_back({MaterialKey::parse("  minecraft:glass  "), {0, 1, 2, 0, 2, 3}});
  mesh.submeshes.push_back({MaterialKey::parse(" \t"), {1, 2, 3}});
  const std::string packet = MarketplaceFacePacket::encode(mesh);
  const MeshData decoded = MarketplaceFacePacketReader::decode(packet);
  ASSERT_EQ(decoded.submeshes.size(), 3U);
  EXPECT_EQ(decoded.submeshes[0].indices, mesh.submeshes[0].indices);
  EXPECT_EQ(decoded.submeshes[1], (MeshData::Submesh{MaterialKey::parse("minecraft:glass"), {0, 1, 2, 0, 2, 3}}));
  EXPECT_EQ(decoded.submeshes[2].materialKey.text(), "default");
  const std::string body = bodyOf(packet);
  // First submesh: count 12, the quad at 4 (2 * zig-zag 8 + 1), then single entries of the
  // changes -4, +1, +1, -2, +2, +3 (2 * zig-zag: 14, 4, 4, 6, 8, 12).
  const std::string first = std::string("\x0C\x11\x0E\x04\x04\x06\x08\x0C", 8);
  EXPECT_NE(body.find(first), std::string::npos);
}

TEST(MarketplaceFacePacketTest, RefusesMeshesBeyondItsLimits) {
  const auto withCounts = [](std::size_t vertices, std::size_t submeshes, std::size_t indices) {
    MeshData mesh;
    mesh.positions.assign(vertices, Vec3f{0.5f, 0, 0});
    mesh.submeshes.assign(submeshes, MeshData::Submesh{MaterialKey::parse("k"), {}});
    mesh.submeshes[0].indices.assign(indices - 3 * (submeshes - 1), 0);
    for (std::size_t s = 1; s < submeshes; ++s) mesh.submeshes[s].indices = {0, 0, 0};
    return mesh;
  };
  const MeshData largest = withCounts(400'000, 4'096, 600'000);
  EXPECT_EQ(MarketplaceFacePacketReader::decode(MarketplaceFacePacket::encode(largest)).positions.size(),
            400'000U);
  MeshData uneven = withCounts(4, 1, 3);
  uneven.normals.assign(3, Vec3f{});
  MeshData longKey = withCounts(4, 1, 3);
  longKey.submeshes[0].materialKey = MaterialKey::parse(std::string(641, 'k'));
  MeshData outOfRange = withCounts(4, 1, 3);
  outOfRange.submeshes[0].indices = {0, 1, 4};
  MeshData notTriangles = withCounts(4, 1, 3);
  notTriangles.submeshes[0].indices = {0, 1};
  const MeshData refused[] = {
      withCounts(400'001, 1, 3), withCounts(4, 4'097, 4'097 * 3), withCounts(4, 2, 600'003),
      MeshData{}, uneven, longKey, outOfRange, notTriangles,
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(violationOf([&] { MarketplaceFacePacket::encode(refused[i]); }),
              Violation::Kind::meshComplexity)
        << i;
  }
  MeshData keyOf640 = withCounts(4, 1, 3);
  keyOf640.submeshes[0].materialKey = MaterialKey::parse(std::string(640, 'k'));
  EXPECT_EQ(MarketplaceFacePacketReader::decode(MarketplaceFacePacket::encode(keyOf640)), keyOf640);

  for (const float bad : {NAN, INFINITY}) {
    MeshData mesh = withCounts(4, 1, 3);
    mesh.positions[2].y = bad;
    EXPECT_THROW(MarketplaceFacePacket::encode(mesh), MarketplaceFacePacket::InvalidValue);
  }
  // Noise does not compress: 400,000 vertices of distinct values pass 8 MiB as a packet.
  MeshData noise = withCounts(400'000, 1, 3);
  noise.normals.resize(400'000);
  std::uint32_t state = 1;
  const auto next = [&state] {
    state = state * 1'664'525u + 1'013'904'223u;
    return static_cast<float>(state >> 8) / 65'536.f;
  };
  for (std::size_t i = 0; i < noise.positions.size(); ++i) {
    noise.positions[i] = {next(), next(), next()};
    noise.normals[i] = {next(), next(), next()};
  }
  EXPECT_EQ(violationOf([&] { MarketplaceFacePacket::encode(noise); }), Violation::Kind::previewMesh);
}

TEST(MarketplaceFacePacketTest, RefusesMalformedPackets) {
  MeshData quad;
  addQuad(quad, 1, 2, 3);
  const std::string good = MarketplaceFacePacket::encode(quad);
  const std::string body = bodyOf(good);
  const auto withRaw = [&](std::uint32_t raw) {
    std::string packet = good;
    for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<char>(raw >> (8 * i));
    return packet;
  };
  std::string wrongMagic = good;
  wrongMagic[3] = '2';
  const std::string refused[] = {
      good.substr(0, 8),
      good.substr(0, good.size() - 1),
      good + '\0',
      wrongMagic,
      withRaw(0),
      withRaw(16'777'217),
      withRaw(static_cast<std::uint32_t>(body.size() + 1)),
      withRaw(static_cast<std::uint32_t>(body.size() - 1)),
      packetOf(body + '\0'),
      packetOf(body.substr(0, body.size() - 1)),
      packetOf(std::string("\x04\x04\x01", 3) + body.substr(3)),  // flags 4
      packetOf(std::string("\x00\x00\x01", 3)),                   // no vertices
      packetOf(std::string("\x04\x03\x00", 3) + body.substr(3)),  // no submeshes
      packetOf(std::string("\x04\x03\x01\x03", 4) + body.substr(4)),  // template 1 of none
      packetOf(std::string("\xFF\xFF\xFF\xFF\x10\x00\x01", 7)),  // five-byte varint over 32 bits
      packetOf(std::string("\x84\x80\x80\x80\x80\x00\x00\x01", 8)),  // six-byte varint
      packetOf(std::string("\x03\x00\x01\x01", 4) + std::string(72, '\0')),  // partial templated
      std::string(MarketplaceUploadLimits::maximumPacketBytes + 1, 'T'),
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_THROW(MarketplaceFacePacketReader::decode(refused[i]), Invalid) << i;
  }
  // A huge declared vertex count with a tiny body is refused before anything is reserved.
  EXPECT_THROW(MarketplaceFacePacketReader::decode(packetOf(std::string("\x80\xB5\x18\x00\x01", 5))),
               Invalid);
}

TEST(MarketplaceFacePacketTest, StopsWhenAskedTo) {
  MeshData quad;
  addQuad(quad, 0, 0, 0);
  const std::string packet = MarketplaceFacePacket::encode(quad);
  std::stop_source stop;
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  EXPECT_THROW(MarketplaceFacePacket::encode(quad), CancellationError);
  EXPECT_THROW(MarketplaceFacePacketReader::decode(packet), CancellationError);
}

TEST(MaterialPreviewColorTest, ColoursByKeywordElseByHashedHue) {
  const std::pair<const char*, const char*> cases[] = {
      {"minecraft:redstone_block", "#b8324a"},
      {"minecraft:red_sandstone", "#d8c27a"},
      {"|MINECRAFT:Glass|water", "#9dd8ff"},
      {"minecraft:oak_planks[axis=y]", "#9a6a3a"},
      {"a", "hsl(97 38% 58%)"},
      {"||", "hsl(8 38% 58%)"},
  };
  for (const auto& [key, color] : cases) EXPECT_EQ(materialPreviewColor(key), color) << key;
  // A hash that wraps into the negative half gives the hue of its magnitude.
  EXPECT_EQ(materialPreviewColor(std::string(16, 'x')), "hsl(40 38% 58%)");
}

}  // namespace
}  // namespace Tessaria
