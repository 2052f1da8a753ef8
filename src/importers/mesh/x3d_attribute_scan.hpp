// The long number lists of an X3D document's start tags (a face set's indices, a coordinate node's
// points), found by a scan of the text of the reader's own so that expat is given the document
// without them: it tokenises a value byte by byte and copies it, which for a mesh of one face set
// is most of the read. The X3D reader puts the bytes back where expat reports the attribute.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "importers/mesh/x3d_loader.hpp"

namespace Tessaria::X3DLoader {

// Shorter values are left to expat: taking them out would save less than the pieces cost.
inline constexpr std::size_t liftedValueBytes = 256;

// One value taken out of the text expat is given, as offsets into the document.
struct LiftedValue {
  std::size_t tag = 0;    // the '<' of its start tag
  std::size_t begin = 0;  // its first byte, just past the opening quote
  std::size_t end = 0;    // its closing quote
  std::string_view key;   // the attribute's name as written
};

// The values, in document order, of the attributes named for number lists (coordIndex, point,
// color, ... : names that the reader reads, if at all, only as lists of numbers) that are at least
// liftedValueBytes long and hold nothing but digits, signs, '.', 'e', 'E', commas and XML white
// space. Such a value reads as the same numbers whether or not expat has normalised its tabs, line
// breaks and carriage returns to spaces (all of them are list separators), and holds no reference
// or markup. The scan follows text, start and end tags, comments, CDATA sections, processing
// instructions and a DOCTYPE without an internal subset; it finds nothing (so that expat is given
// the document whole) for a document whose encoding it cannot be sure is UTF-8, a construct it
// does not know or that does not end, or a start tag it cannot follow.
std::vector<LiftedValue> liftedListValues(std::string_view document);

// How parsePrimitives gives the document to expat: without its lifted values, and whole again
// when that fails (what parsePrimitives of x3d_loader.hpp does); without them alone, for the tests
// that check that read by itself (a value not put back fails it as invalid XML); whole.
enum class XMLFeed : unsigned char { liftingLongLists, liftedAlone, whole };

// parsePrimitives of x3d_loader.hpp with the feed chosen: the same records or the same error
// with each.
std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view document, XMLFeed feed);

}  // namespace Tessaria::X3DLoader
