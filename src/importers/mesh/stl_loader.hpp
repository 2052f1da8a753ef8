// The STL reader: ASCII and binary files (with the two colour conventions of binary facets) into
// one triangle record, in the soup's axes (Y up). Pure functions of the file's bytes; they never
// throw for bad data, and a file too short for what it declares gives an empty record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/triangle_soup.hpp"

namespace Tessaria::STLLoader {

// Whether the first 2,048 bytes, decoded and lower-cased, begin with "solid" and hold "facet".
bool isASCIISTL(std::string_view data);
// At least 84 bytes, a triangle count n at offset 80 that is not zero, and room for n facets.
bool isBinarySTLSize(std::string_view data);
// Exactly 84 + 50 n bytes for the count n at offset 80, n not zero: no text file has that size
// by chance, so such a file is binary whatever its header says ("solid", "facet").
bool isExactBinarySTLSize(std::string_view data);

// A file vertex (x, y, z) becomes the soup position (x, z, −y): the file's Z axis becomes the
// soup's up axis Y by a rotation, so a right-handed model stays right-handed.
Vec3f stlPosition(float x, float y, float z) noexcept;

// The vertex lines ("vertex x y z", any letter case, first three numbers) in groups of three;
// facet, loop and solid lines play no part, a number that does not parse counts as 0. Never has
// triangle colours.
TriangleSoup readASCIISTL(std::string_view data);
// The facets of a binary file; a file too short for its count gives an empty soup. Triangle
// colours come from the attribute words (white for a facet without one) when any facet has one.
TriangleSoup readBinarySTL(std::string_view data);
// The reader every caller chooses: binary for an exact binary size; otherwise ASCII when
// isASCIISTL holds or the binary size does not fit, binary when it does.
TriangleSoup readSTL(std::string_view data);

// The colour of a facet's attribute word: with the header marker "COLOR=", red in bits 0 to 4,
// green 5 to 9, blue 10 to 14; without it only words with bit 15 set, blue in bits 0 to 4, red in
// 10 to 14. A word of 0 has no colour either way.
std::optional<ColorRGBA> facetColor(std::uint16_t attribute, bool headerHasColorMarker) noexcept;

}  // namespace Tessaria::STLLoader
