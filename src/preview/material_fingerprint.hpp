// One SHA-256 fingerprint of the look of a model node: every material of the node and its
// descendants, in scene order. Two renders with equal fingerprints used the same materials. The
// byte stream it hashes is described in the decision notes (scheme "tessaria-material-snapshot-v1").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/matrix4.hpp"
#include "platform/sha256.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

inline constexpr std::string_view materialFingerprintScheme = "tessaria-material-snapshot-v1";

// 64 lower-case hexadecimal digits.
std::string snapshotSceneMaterials(const RenderScene& scene, std::int32_t root);

// The shortest decimal text that reads back as the same double, with ".0" added to integral
// values ("1.0", "0.82", "1e-05").
std::string fingerprintNumber(double value);

// A matrix column by column, each element widened to double.
std::array<double, 16> matrixElements(const Matrix4f& matrix) noexcept;

}  // namespace Tessaria
