// The local transform of a composed prim from its transform operations ("xformOpOrder" with
// translate, scale, the rotations, orient and transform ops, their suffixes, inverted ops and
// "!resetXformStack!"), in 64-bit floats with the column-vector convention of the scene model.
#pragma once

#include <array>
#include <limits>
#include <optional>

#include "core/matrix4.hpp"
#include "importers/usd/usd_stage.hpp"

namespace Tessaria::USD {

struct PrimTransform {
  // From the prim's space to its parent's, or to the stage's when `resetsXformStack`.
  Matrix4d local = identityMatrix4d;
  bool resetsXformStack = false;
};

// The ops the prim's "xformOpOrder" lists, applied as USD applies them: the last op first. An op
// whose attribute is missing, has no value of the expected size, or names an unknown kind is
// left out, as is an inverted op without an inverse; ops before the last "!resetXformStack!" are
// left out and the transform then resets the stack.
PrimTransform primTransform(const StagePrim& prim);

}  // namespace Tessaria::USD
