// Numbers written as text in mesh files, read the way the C library reads them in the "C" locale
// whatever the process locale is, and the one flattening of coloured triangle sets into the bare
// triangle soup of the geometry path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"

namespace tessaria {

// The whole text as strtof reads it in the "C" locale: an optional sign, then a decimal number
// with an optional exponent, a "0x" hexadecimal number, "inf", "infinity" or "nan". Nothing else
// may be in the text (no white space either). A value beyond the float range is infinite, as
// strtof makes it; callers that need finite values test for them.
std::optional<float> parseCFloat(std::string_view text) noexcept;

// parseCFloat, and only finite values.
std::optional<float> parseFiniteFloat(std::string_view text) noexcept;

// The records joined into one soup: positions concatenated in record order, each record's indices
// shifted by the positions before it (an index outside its record becomes one outside the
// joined positions), no triangle colours.
TriangleSoup joinSoups(const std::vector<TriangleSoup>& records);

// A soup of one polygon: its corners, the fan 0, i − 1, i, the colour, the legacy alpha mode.
GLBLoader::PrimitiveSoup polygonSoup(std::vector<Vec3f> corners, const ColorRGBA& color);

}  // namespace tessaria
