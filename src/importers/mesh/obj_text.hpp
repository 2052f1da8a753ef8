// The text and path rules of the OBJ family (the OBJ and MTL parsers, the texture search and the
// bundle staging): bytes to text, logical lines with backslash continuation, quoted tokens,
// material library names, vertex colours, face corners, numbers, the folders searched for an
// image, compact names, relevant image names and the file-name order. None of them keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "importers/mesh/import_text.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/mesh/obj_records.hpp"

namespace Tessaria::OBJLoader {

// The text of the bytes in the first encoding that takes all of them: UTF-8 (ASCII is part of
// it), Shift JIS, ISO Latin 1. Never fails; the result is UTF-8.
std::string decodeText(std::string_view bytes);

// Records the file with the thread's dependency recorder, then reads it below `root` (at most
// `limit` bytes, else GLTFPackageResources::ResourceLimit) and decodes it; none when it cannot be
// read.
std::optional<std::string> readTextFile(const std::filesystem::path& file, const ModelRoot& root,
                                        std::int64_t limit);

// Records a file or folder with the thread's dependency recorder, when one is installed.
void recordDependency(const std::filesystem::path& path) noexcept;

// The logical lines of a text, one at a time and without copying: every newline character
// (U+000A to U+000D, U+0085, U+2028, U+2029) ends a line, so CR LF gives an empty line between;
// a line that ends in a backslash (white space around it ignored) is joined to the next with one
// blank. A UTF-8 byte-order mark at the start is skipped. A line handed out stays valid until
// the next call.
class LogicalLines {
 public:
  explicit LogicalLines(std::string_view text) noexcept : rest_(withoutByteOrderMark(text)) {}
  // The next logical line; false after the last.
  bool next(std::string_view& line);

 private:
  std::string_view rest_;
  bool done_ = false;
  std::string pending_;
  std::string joined_;
};

// All logical lines, copied.
std::vector<std::string> logicalLines(std::string_view text);

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool isOBJSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
std::string_view trimmedOBJ(std::string_view text) noexcept;
// The text cut at its first "#", then trimmed.
std::string_view statementText(std::string_view line) noexcept;
// The words of a text (runs of non-white-space) into `words`, which is cleared first; its storage
// is reused from line to line. At most `maxWords` words are taken; the rest are left out.
void splitOBJWords(std::string_view text, std::vector<std::string_view>& words,
                   std::size_t maxWords = SIZE_MAX);

// Splits at white space outside double quotes; quotes are dropped, and a closing quote ends a
// token.
std::vector<std::string> quotedTokens(std::string_view text);

// The material library names of the rest of an "mtllib" statement: the whole text when a file or
// folder stands at it (below `root`), several names when they all end in ".mtl", else the whole
// text when it ends in ".mtl", else its quoted tokens.
std::vector<std::string> materialLibraryArguments(std::string_view rest,
                                                  const std::filesystem::path& baseFolder,
                                                  const ModelRoot& root);

// Trims white space, then double quotes at either end, and turns backslashes into "/".
std::string normalizedReference(std::string_view reference);
// The reference as a path: absolute when it begins with "/", else below `baseFolder`.
std::filesystem::path referencePath(const std::string& normalized,
                                    const std::filesystem::path& baseFolder);

// A 32-bit float that takes the whole word: an optional sign, decimal or hexadecimal ("0x")
// notation, "inf", "infinity" and "nan" in any case.
std::optional<float> parseFloatWord(std::string_view word) noexcept;

// The colour of the values after a vertex position: three numbers and an optional alpha (1 when it
// is missing or no number); a component above 1 becomes min(c / 255, 1), one below 0 becomes 0.
std::optional<ColorRGBA> parseVertexColor(std::span<const std::string_view> values) noexcept;

// The indices of one face corner "v", "v/t", "v//n" or "v/t/n" as written: a positive index counts
// from the start (1-based), a negative one back from the end, and 0 stands for an index that is
// absent, not a decimal integer, or beyond any count a text can reach.
struct OBJCornerReference {
  std::int32_t vertex = 0;
  std::int32_t texcoord = 0;
  std::int32_t normal = 0;
};
OBJCornerReference parseCornerReference(std::string_view corner) noexcept;

// The 0-based index a written one names among `count` elements, else -1.
inline std::int32_t elementIndex(std::int32_t written, std::size_t count) noexcept {
  const auto total = static_cast<std::int64_t>(count);
  if (written > 0) return written <= total ? written - 1 : -1;
  if (written < 0) return -written <= total ? static_cast<std::int32_t>(total + written) : -1;
  return -1;
}

// The corner against the counts read before its face: none for a bad vertex index; a bad texture
// or normal index only drops that index. Inline: every corner of a model passes through it.
inline std::optional<OBJFaceVertex> resolveCorner(const OBJCornerReference& corner,
                                                  std::size_t vertexCount,
                                                  std::size_t texcoordCount,
                                                  std::size_t normalCount) noexcept {
  OBJFaceVertex vertex;
  vertex.vertexIndex = elementIndex(corner.vertex, vertexCount);
  if (vertex.vertexIndex < 0) return std::nullopt;
  vertex.texcoordIndex = elementIndex(corner.texcoord, texcoordCount);
  vertex.normalIndex = elementIndex(corner.normal, normalCount);
  return vertex;
}

// One face corner against the counts read so far (parseCornerReference, then resolveCorner).
std::optional<OBJFaceVertex> parseFaceVertex(std::string_view corner, std::size_t vertexCount,
                                             std::size_t texcoordCount,
                                             std::size_t normalCount) noexcept;

// The second to fourth words as numbers; none with fewer than four words or a word that is not a
// number.
std::optional<Vec3f> parseThreeFloats(std::span<const std::string_view> words) noexcept;

// The folders searched for an image named `name`: the start folder and up to three ancestors,
// each itself, then its "textures" and "source" subfolders, the name appended, no path twice.
std::vector<std::filesystem::path> textureSearchCandidates(std::string_view name,
                                                           const std::filesystem::path& start);
// A folder, its parent and its grandparent (fewer at the file-system root).
std::vector<std::filesystem::path> folderAndAncestors(const std::filesystem::path& folder);

// Simple Unicode lower-casing, code point by code point.
std::string lowercased(std::string_view text);
// The runs of letters (Alphabetic) and numbers (any numeric type) of a text, in order.
std::vector<std::string> splitAlphanumericWords(std::string_view text);
// Lower-cased, letters and numbers only: "Chair_Wood-01" gives "chairwood01".
std::string compactName(std::string_view name);

// Whether an image's name belongs to the model whose compact names are `keys` (see the texture
// search): its compact base name is a key, or its words hold a colour-map word and what remains
// after dropping noise words, digit-only words and resolution tags is empty or a key.
bool isRelevantTextureName(const std::filesystem::path& image, const std::set<std::string>& keys,
                           std::span<const std::string_view> colorMapWords,
                           std::span<const std::string_view> noiseWords);

// Orders by last path component, case-insensitively in the user's locale; stable.
void sortByFileName(std::vector<std::filesystem::path>& files);

// Face indices per material name, in reading order.
std::unordered_map<std::string, std::vector<std::uint32_t>> groupFacesByMaterial(
    const OBJRawModel& model);

// Adds every material of `parsed` to `table`; a name already there is replaced.
void mergeMaterials(MaterialTable& table, MaterialTable parsed);

}  // namespace Tessaria::OBJLoader
