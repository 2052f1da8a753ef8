// The geometry budget of one glTF or GLB import (64 bytes a vertex, 8 or 32 an index, and the
// decoded texture bytes) and the import's validation failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria::GLTFImportValidation {

// A glTF file that is too large for the preview or whose layout contradicts its data; the key
// says which ("gltf.geometry.tooLarge", "gltf.buffer.layout", "gltf.graph.*").
class Failure : public Error {
 public:
  using Error::Error;
};

// Shared by every primitive and the texture decoder of one import; not locked.
class GeometryBudget {
 public:
  explicit GeometryBudget(std::int64_t remainingBytes) noexcept : remainingBytes_(remainingBytes) {}

  // Charges `vertices` × 64 and `indices` × 8 bytes (× 32 when the indices are expanded from a
  // strip or fan). Throws Failure ("gltf.geometry.tooLarge") for a count of 0 or less or when the
  // budget cannot hold them.
  void reserveGeometry(std::int64_t vertices, std::int64_t indices, bool expanded);
  // Throws ImportTextureDecoder::Limit when fewer than `bytes` remain.
  void reserveTextureBytes(std::int64_t bytes);

  std::int64_t remainingBytes() const noexcept { return remainingBytes_; }

 private:
  std::int64_t remainingBytes_;
};

}  // namespace Tessaria::GLTFImportValidation
