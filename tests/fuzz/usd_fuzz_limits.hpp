// The stage budgets of the USD fuzz targets: small, so that each input is fast; the readers check
// them before they allocate.
#pragma once

#include "importers/usd/usd_scene_reader.hpp"

namespace tessaria::fuzz {

inline USD::StageLimits smallStageLimits() {
  USD::StageLimits limits;
  limits.layer.maxArrayElements = 1 << 20;
  limits.layer.maxTotalArrayElements = 1 << 22;
  limits.layer.maxDecompressedBytes = 64 << 20;
  limits.layer.maxRecords = 1 << 16;
  limits.maxPrims = 1 << 16;
  limits.maxCompositionWork = 1 << 20;
  limits.maxPoints = 1 << 20;
  limits.maxFaceVertexIndices = 1 << 22;
  return limits;
}

}  // namespace tessaria::fuzz
