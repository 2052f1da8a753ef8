/*
 * Checks that taking long number lists out of the text given to expat changes nothing in what the
 * X3D reader returns. Small string builders assemble documents around two lists shared by the
 * tests, and outcome() turns a read into one comparable string, so records and errors go through
 * the same equality check. The first test reads each document with the three feeds and counts the
 * lifted values. The second calls the scan alone, on value bytes, lengths and offsets. The third
 * reads thousands of pieces in one document.
 */
#include "importers/mesh/x3d_attribute_scan.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

namespace Tessaria {
namespace {

using X3DLoader::XMLFeed;

// A strip of `count` points ("x y z, " each) and the triangles over it ("a b c -1 " each), both
// well above the length from which the scan lifts a value.
std::string stripPoints(int count) {
  // Writes for i = 5 the text "5 1 -1.75, ". The heights are multiples of a quarter, so two
  // decimals give them exactly. The second coordinate alternates between 0 and 1, which keeps
  // three successive points off one line and so gives every triangle of the strip an area.
  std::string out;
  char point[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(point, sizeof point, "%d %d %.2f, ", i, i % 2, 0.25 * i - 3);
    out += point;
  }
  return out;
}

std::string stripTriangles(int count) {
  std::string out;
  // A strip of `count` points has count - 2 triangles: 40 points give 38, the last "37 38 39 -1 ".
  // No index may reach `count`, since the reader drops a polygon that names a point the list does
  // not hold.
  for (int i = 0; i + 2 < count; ++i) {
    out += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " -1 ";
  }
  return out;
}

// 442 bytes of text with 120 numbers, so 40 points, or 40 colours where a case uses it as a colour
// list. Shortening it below liftedValueBytes would change the lifted counts of nearly every case.
const std::string points = stripPoints(40);
// 429 bytes for 38 triangles. It also serves as a colorIndex list, where entry j is the colour of
// polygon j: polygon 3 then gets the entry -1, which names no colour, and keeps the material's.
const std::string triangles = stripTriangles(40);

// The prolog stands between the XML declaration and the root element, where a DOCTYPE belongs; the
// declaration itself has to be the first thing in the text.
std::string document(const std::string& scene, const std::string& prolog = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog + "<X3D><Scene>" + scene +
         "</Scene></X3D>\n";
}

// The attribute arguments are pasted in as written, names, quotes and spacing included, so that a
// case can vary the syntax around a list as well as its numbers. `inner` follows the Coordinate
// inside the face set, the place where the reader looks for a Color child.
std::string shape(const std::string& faceSetAttributes, const std::string& coordinateAttributes,
                  const std::string& inner = "") {
  return "<Shape><Appearance><Material diffuseColor=\"0.5 0.25 1\"/></Appearance><IndexedFaceSet " +
         faceSetAttributes + "><Coordinate " + coordinateAttributes + "/>" + inner +
         "</IndexedFaceSet></Shape>";
}

std::string plainShape() {
  return shape("coordIndex=\"" + triangles + "\"", "point=\"" + points + "\"");
}

// The text with each space of the lists replaced by `separator`.
std::string separated(const std::string& list, const std::string& separator) {
  // Every space of the argument is replaced, so a whole attribute may be passed only if it has no
  // space outside its quotes. A separator with a comma can put two commas in a row (", " becomes
  // ", ,\t" with " ,\t"); the reader skips a run of separators as one and sees no empty number.
  std::string out;
  for (const char c : list) out += c == ' ' ? separator : std::string(1, c);
  return out;
}

// The records as text with every float's bits, or the error.
std::string outcome(const std::string& text, XMLFeed feed) {
  // The bits tell 0 from -0 and let a NaN equal itself, and they hide no rounding as printed
  // decimals could.
  const auto bits = [](float value) { return std::to_string(std::bit_cast<std::uint32_t>(value)); };
  try {
    // "ok" stands alone on the first line and the records follow on lines of their own, so a
    // caller can cut at the first line break to get the kind of result without its numbers.
    std::string out = "ok";
    for (const GLBLoader::PrimitiveSoup& record : X3DLoader::parsePrimitives(text, feed)) {
      ((out += "\nrecord ") += std::to_string(static_cast<int>(record.coloring))) += ':';
      for (const float c : record.baseColor) (out += ' ') += bits(c);
      for (const Vec3f& p : record.positions) {
        for (const float c : {p.x, p.y, p.z}) (out += ' ') += bits(c);
      }
      out += "\nindices:";
      for (const std::uint32_t i : record.indices) (out += ' ') += std::to_string(i);
      // The section is written only when the record has colours per triangle, so a record without
      // them differs from one whose colours happen to equal the base colour.
      if (record.triangleColors) {
        out += "\nfacets:";
        for (const ColorRGBA& color : *record.triangleColors) {
          for (const float c : color) (out += ' ') += bits(c);
        }
      }
    }
    return out;
  } catch (const X3DLoader::X3DLoaderError& error) {
    // An error has no line break and no records, so its key is the entire outcome. Exceptions of
    // other types are not caught here and fail the test.
    return error.key();
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "limit";
  }
}

// UTF-16LE with its byte-order mark, for ASCII text.
std::string utf16(const std::string& ascii) {
  // The zero bytes are part of the string's length, so the text must be passed on as a std::string
  // and not as a C string, which would end after the first character.
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// What the reader makes of a document with its long number lists kept from expat is what it makes
// of the document given to expat whole: the same records bit for bit, or the same error. Each case
// also states how many values the scan lifts, so that the table holds both paths.
TEST(X3DAttributeScanTest, LiftedListsReadAsTheWholeDocument) {
  const std::string list = "coordIndex=\"" + triangles + "\"";
  const std::string point = "point=\"" + points + "\"";
  // Eight bytes, one triangle. pad(256) appends 248 spaces, which are separators and add no
  // number, so the values on both sides of the threshold read as the same face.
  std::string padded = "0 1 2 -1";
  const auto pad = [&](std::size_t length) {
    return "coordIndex=\"" + padded + std::string(length - padded.size(), ' ') + "\"";
  };
  const std::string shortPoint = "point=\"0 0 0 1 0 0 0 1 0\"";
  // The groups are left open on purpose: the depth limit has to stop the read among them, before
  // expat reaches the </Scene> that does not match and would call the document invalid.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<Group>";
  std::string many;
  // As many elements as the limit allows in total, so that together with X3D, Scene and the shape
  // before them they exceed it.
  for (std::size_t i = 0; i < X3DLoader::maxElements; ++i) many += "<a/>";
  const std::string truncated = document(plainShape());
  // `lifted` counts values and `expected` is the first line of the outcome. A plain shape gives 2,
  // and 1 where one of its lists must stay with expat while the scan goes on. A 0 for a document
  // with long lists under unprefixed names means that the scan gave up on all of it: cut inside
  // the point list, even the complete coordIndex before it is not lifted. The cases with empty
  // attributes matter because expat reports a lifted value as empty too, and only the tag's offset
  // and the name tell them apart.
  const struct {
    std::string name;
    std::string text;
    std::size_t lifted;
    std::string expected;
  } cases[] = {
      {"plain", document(plainShape()), 2, "ok"},
      {"tabs", document(shape(separated(list, "\t"), separated(point, "\t"))), 2, "ok"},
      {"line feeds", document(shape(separated(list, "\n"), separated(point, "\n"))), 2, "ok"},
      {"CRLF", document(shape(separated(list, "\r\n"), separated(point, "\r\n"))), 2, "ok"},
      {"lone CRs", document(shape(separated(list, "\r"), separated(point, "\r"))), 2, "ok"},
      {"commas and spaces", document(shape(separated(list, ", "), separated(point, " ,\t"))), 2,
       "ok"},
      {"white space around the equals sign",
       document(shape("coordIndex =\n\"" + triangles + "\"", "point\t= \"" + points + "\"")), 2,
       "ok"},
      {"single quotes", document(shape("coordIndex='" + triangles + "'", point)), 2, "ok"},
      {"short values", document(shape("coordIndex=\"0 1 2 -1\"", shortPoint)), 0, "ok"},
      {"a value one byte short of the threshold",
       document(shape(pad(X3DLoader::liftedValueBytes - 1), point)), 1, "ok"},
      {"a value exactly at the threshold", document(shape(pad(X3DLoader::liftedValueBytes), point)),
       2, "ok"},
      {"two lists of one tag",
       document(shape(list + " colorPerVertex=\"false\" colorIndex=\"" + triangles + "\"", point,
                      "<Color color=\"" + points + "\"/>")),
       4, "ok"},
      {"an empty value of a lifted name before and in the tag",
       document(shape("coordIndex=\"\"", shortPoint) +
                shape("colorIndex=\"\" " + list, point + " color=\"\"")),
       2, "ok"},
      {"an empty value of the lifted name after it",
       document(plainShape() + shape("coordIndex=\"\"", "point=\"\"")), 2, "ok"},
      {"lists in a comment",
       document("<!-- <Coordinate " + point + "/> -->" + plainShape() + "<!--" + list + "-->"), 2,
       "ok"},
      {"lists in CDATA",
       document("<Group><![CDATA[<Coordinate " + point + "/>]]></Group>" + plainShape()), 2, "ok"},
      {"lists in a processing instruction",
       document("<?notes <Coordinate " + point + "?>" + plainShape()), 2, "ok"},
      {"lists in the DOCTYPE's literals",
       document(plainShape(),
                "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.2//EN\" '<a " + point + ">'>\n"),
       2, "ok"},
      {"an internal DTD subset",
       document(plainShape(), "<!DOCTYPE X3D [<!ATTLIST Coordinate point NMTOKENS #IMPLIED>]>\n"),
       0, "ok"},
      {"an empty internal DTD subset", document(plainShape(), "<!DOCTYPE X3D [ ]>\n"), 0, "ok"},
      {"an entity declaration", document(plainShape(), "<!DOCTYPE X3D [<!ENTITY e \"1\">]>\n"), 0,
       "x3d.invalidXML"},
      {"a character reference in a list",
       document(shape("coordIndex=\"" + triangles + "&#x20;1\"", point)), 1, "ok"},
      {"a digit written as a character reference",
       document(shape("coordIndex=\"&#49;" + triangles + "\"", point)), 1, "ok"},
      {"an entity reference in a list",
       document(shape("coordIndex=\"" + triangles + "&lt;\"", point)), 1, "ok"},
      {"the other quote inside a list", document(shape("coordIndex='" + triangles + "\"'", point)),
       1, "ok"},
      {"words in a list", document(shape(list, "point=\"nan 0x10 " + points + "\"")), 1, "ok"},
      {"a name that is not a list's", document(shape(list, "points=\"" + points + "\"")), 1,
       "x3d.noTriangles"},
      {"a list name on an element the reader skips",
       document("<Normal vector=\"" + points + "\"/>" + plainShape()), 3, "ok"},
      {"prefixed elements",
       document("<x3d:Shape><x3d:IndexedFaceSet " + list + "><x3d:Coordinate " + point +
                "/></x3d:IndexedFaceSet></x3d:Shape>"),
       2, "ok"},
      {"prefixed attributes",
       document(shape("x3d:coordIndex=\"" + triangles + "\"", "x3d:point=\"" + points + "\"")), 0,
       "x3d.noTriangles"},
      {"nested shapes, transforms and a used coordinate node",
       document("<Transform translation=\"1 2 3\" scale=\"2 2 2\"><Group>" +
                shape(list, "DEF=\"c\" " + point) + "<Transform rotation=\"0 0 1 1.5707963\">" +
                shape(list, "USE=\"c\"", "<Color color=\"" + points + "\"/>") +
                "</Transform></Group></Transform>"),
       4, "ok"},
      {"'>' in a value before a list", document(shape(list, "DEF=\"a>b\" " + point)), 2, "ok"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + document(plainShape()), 2, "ok"},
      {"declared utf-8 in lower case",
       "<?xml version='1.0' encoding='utf-8' standalone='yes'?><X3D><Scene>" + plainShape() +
           "</Scene></X3D>",
       2, "ok"},
      {"text before the root element", "words<X3D><Scene>" + plainShape() + "</Scene></X3D>", 0,
       "x3d.invalidXML"},
      {"no XML declaration", "<X3D><Scene>" + plainShape() + "</Scene></X3D>", 2, "ok"},
      {"declared ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><X3D><Scene>" + plainShape() +
           "</Scene></X3D>",
       0, "ok"},
      {"UTF-16", utf16("<X3D><Scene>" + plainShape() + "</Scene></X3D>"), 0, "ok"},
      {"a NUL byte in a list",
       document(shape(list, "point=\"" + points + std::string(1, '\0') + "\"")), 1,
       "x3d.invalidXML"},
      {"'<' in a value", document(shape(list, "DEF=\"a<b\" " + point)), 2, "x3d.invalidXML"},
      {"no white space between attributes", document(shape(list, "DEF=\"a\"" + point)), 0,
       "x3d.invalidXML"},
      {"a repeated list attribute", document(shape(list + " " + list, point)), 3, "x3d.invalidXML"},
      {"markup after the lists that expat refuses", document(plainShape() + "<a></b>"), 2,
       "x3d.invalidXML"},
      {"cut after the lists", truncated.substr(0, truncated.find("</IndexedFaceSet>")), 2,
       "x3d.invalidXML"},
      {"cut in a list", truncated.substr(0, truncated.find(points) + 100), 0, "x3d.invalidXML"},
      {"cut in a tag after a list", truncated.substr(0, truncated.find(points) + points.size() + 1),
       0, "x3d.invalidXML"},
      {"cut in a comment after the lists", document(plainShape()) + "<!-- ", 0, "x3d.invalidXML"},
      {"cut in the XML declaration", "<?xml version=\"1.0\"", 0, "x3d.invalidXML"},
      {"a second XML declaration",
       document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + plainShape()), 2, "x3d.invalidXML"},
      {"markup the scan does not know", document("<!ELEMENT a ANY>" + plainShape()), 0,
       "x3d.invalidXML"},
      {"too deep after a list", document(plainShape() + deep), 2, "limit"},
      {"too many elements after a list", document(plainShape() + many), 2, "limit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(X3DLoader::liftedListValues(c.text).size(), c.lifted) << c.name;
    const std::string whole = outcome(c.text, XMLFeed::whole);
    EXPECT_EQ(whole.substr(0, whole.find('\n')), c.expected) << c.name;
    // This feed has no second read to fall back on. The next one reads a failed document again
    // whole, so by itself it would hide a value that was not put back.
    EXPECT_EQ(outcome(c.text, XMLFeed::liftedAlone), whole) << c.name;
    EXPECT_EQ(outcome(c.text, XMLFeed::liftingLongLists), whole) << c.name;
  }
}

// Every byte that is no list byte keeps a long value from being lifted, wherever it stands in the
// value (the first 64 bytes, a later block, the tail after the last whole block).
TEST(X3DAttributeScanTest, LiftsOnlyValuesOfListBytes) {
  // The NUL that ends the literal is not part of the string, so byte 0 counts as no list byte.
  const std::string listBytes = "0123456789+-.eE, \t\n\r";
  for (int byte = 0; byte < 256; ++byte) {
    const char b = static_cast<char>(byte);
    // The quote would end the value early, and XML does not allow a bare '<' in an attribute
    // value.
    if (b == '"' || b == '<') continue;
    // In blocks of 64 counted from the value's start, byte 5 is in the first, byte 130 in the
    // third (128 to 191) and byte 299 in the 44 bytes left after four whole blocks.
    for (const std::size_t at : {5, 130, 299}) {
      std::string value(300, '1');
      value[at] = b;
      const std::string text = "<X3D><Coordinate point=\"" + value + "\"/></X3D>";
      const bool listByte = listBytes.find(b) != std::string::npos;
      EXPECT_EQ(X3DLoader::liftedListValues(text).size(), listByte ? 1u : 0u)
          << "byte " << byte << " at " << at;
    }
  }
  // A value at the threshold is lifted and one a byte shorter is not, wherever it begins in the
  // text (the scan's first check goes by blocks of the text).
  for (std::size_t offset = 0; offset < 64; ++offset) {
    for (const std::size_t length :
         {X3DLoader::liftedValueBytes - 1, X3DLoader::liftedValueBytes}) {
      // The spaces inside the X3D tag shift the value: it begins at byte 24 + offset, so from 24
      // to 87, which covers each position within a 64-byte block once. The digits add up to
      // exactly `length` bytes.
      const std::string text = "<X3D" + std::string(offset, ' ') + "><Coordinate point=\"" +
                               std::string(length - 1, '1') + "2\"/></X3D>";
      EXPECT_EQ(X3DLoader::liftedListValues(text).size(),
                length >= X3DLoader::liftedValueBytes ? 1u : 0u)
          << offset << " " << length;
    }
  }
  // Where the scan found it: the start tag, the value between its quotes, the name as written.
  const std::string text = "<X3D>\n<Coordinate DEF='p' point = '" + points + "'/></X3D>";
  const auto lifted = X3DLoader::liftedListValues(text);
  ASSERT_EQ(lifted.size(), 1u);
  // "<X3D>" and the line feed take bytes 0 to 5.
  EXPECT_EQ(lifted[0].tag, 6u);
  EXPECT_EQ(text.substr(lifted[0].begin, lifted[0].end - lifted[0].begin), points);
  EXPECT_EQ(lifted[0].key, "point");
}

// Many lifted values, and a start tag whose long values come after a long value expat reads:
// the same records as the whole document.
TEST(X3DAttributeScanTest, ManyPiecesReadAsTheWholeDocument) {
  std::string shapes;
  for (int i = 0; i < 2000; ++i) shapes += plainShape();
  // The long DEF stays in what expat is given, in the same start tag as a lifted coordIndex. The
  // piece therefore ends inside an unfinished tag over 100,000 bytes long, and expat must still
  // report the offset of its '<' for the value to be put back.
  const std::string text = document(
      shapes + shape("DEF=\"" + std::string(100'000, 'n') + "\" coordIndex=\"" + triangles + "\"",
                     "point=\"" + points + "\""));
  // Two lists for each of the 2000 shapes and two for the last one; the DEF is long but is no
  // number list.
  EXPECT_EQ(X3DLoader::liftedListValues(text).size(), 4002u);
  const std::string whole = outcome(text, XMLFeed::whole);
  EXPECT_EQ(whole.substr(0, 2), "ok");
  // A match means that all 4002 values were put back, since a single one missing makes this read
  // fail as invalid XML.
  EXPECT_EQ(outcome(text, XMLFeed::liftedAlone), whole);
}

}  // namespace
}  // namespace Tessaria
