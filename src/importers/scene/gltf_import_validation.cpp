/*
 * Charges each request against the bytes left and throws before a charge that does not fit.
 */
#include "importers/scene/gltf_import_validation.hpp"

#include "importers/scene/import_texture_decoder.hpp"

namespace Tessaria::GLTFImportValidation {

void GeometryBudget::reserveGeometry(std::int64_t vertices, std::int64_t indices, bool expanded) {
  const auto tooLarge = [] { return Failure("gltf.geometry.tooLarge"); };
  // Dividing the budget instead of multiplying the count keeps a huge count from overflowing; 128
  // bytes left admit 2 vertices.
  if (vertices <= 0 || remainingBytes_ / 64 < vertices) throw tooLarge();
  remainingBytes_ -= 64 * vertices;
  const std::int64_t cost = expanded ? 32 : 8;
  if (indices <= 0 || remainingBytes_ / cost < indices) throw tooLarge();
  remainingBytes_ -= cost * indices;
}

void GeometryBudget::reserveTextureBytes(std::int64_t bytes) {
  if (remainingBytes_ < bytes) throw ImportTextureDecoder::Limit();
  remainingBytes_ -= bytes;
}

}  // namespace Tessaria::GLTFImportValidation
