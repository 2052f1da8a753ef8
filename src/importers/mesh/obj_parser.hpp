// The OBJ statement parser: one pass over the logical lines of an OBJ text into an OBJRawModel
// (vertex data, faces with the grouping state current at each, the materials of every library
// named, diagnostics), and the rule that turns a file reference of an OBJ or MTL file into a file
// below the model's root. The parser is lenient: a malformed statement adds a warning and the
// file goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/mesh/obj_files.hpp"
#include "importers/mesh/obj_records.hpp"

namespace Tessaria::OBJLoader {

// Diagnostics kept per model; further warnings and unknown keywords are counted out, not kept, so a
// hostile file cannot grow them without bound.
inline constexpr std::size_t maxDiagnostics = 4096;
// Distinct material libraries one OBJ may name.
inline constexpr std::size_t maxMaterialLibraries = 256;
// Corners one face may have, which bounds what one statement holds while it is read and cut.
inline constexpr std::size_t maxFaceCorners = 65'535;

// The text of a piece of a parallel parse: a sixteenth of the text, from 64 KiB to a quarter of a
// MiB, so that a model file of a MiB is read in sixteen pieces (four of a quarter of a MiB left
// its threads waiting on the longest) and one of five in twenty.
inline constexpr std::size_t smallestPieceBytes = std::size_t{64} << 10;
inline constexpr std::size_t defaultPieceBytes = std::size_t{256} << 10;
inline constexpr std::size_t piecesOfText = 16;

// The material libraries one read of an OBJ names, each file read and parsed once (by its normal
// path), at most `limit` distinct ones.
class MaterialLibraryReads {
 public:
  explicit MaterialLibraryReads(std::size_t limit) : limit_(limit) {}
  // Merges the libraries that the rest of one `mtllib` statement names into `materials`, in
  // order, and returns their names as written (none when it names none). Throws
  // GLTFPackageResources::ResourceLimit for a library past the limit or over its size limit.
  std::vector<std::string> merge(std::string_view rest, const std::filesystem::path& baseFolder,
                                 const ModelRoot& root, MaterialTable& materials);

 private:
  std::size_t limit_;
  std::map<std::string, MaterialTable> tables_;
};

// Parses OBJ text whose file lies in `baseFolder`, in pieces of that size spread over the
// conversion's workers (the result does not depend on how it was cut); every library is looked for
// below `root`. Never fails except with GLTFPackageResources::ResourceLimit for more than
// maxMaterialLibraries distinct libraries, a library over its size limit, or a face of more than
// maxFaceCorners corners. A statement's words past the most a face may have are not read.
OBJRawModel parseStatements(std::string_view text, const std::filesystem::path& baseFolder,
                            const ModelRoot& root);
// The same for the bytes of an OBJ file, each piece checked to be UTF-8 before it is parsed, and
// calling beside() once while the pieces are parsed: first, on the calling thread unless a helper
// is quicker to take it, so that what it allocates comes from the caller's heap as the joined
// model's lists do. It must not throw. None when the bytes are not UTF-8 throughout (beside() has
// run all the same): the caller decodes them and parses the text.
std::optional<OBJRawModel> parseUTF8Statements(std::string_view bytes,
                                               const std::filesystem::path& baseFolder,
                                               const ModelRoot& root,
                                               const std::function<void()>& beside);

namespace Detail {
// The same in pieces of about `pieceBytes` (tests cut small texts finely); without
// `fastStatements` every line goes through the general statement parser, which the reader's fast
// path for vertex, texture coordinate, normal and face lines must agree with.
OBJRawModel parseStatements(std::string_view text, const std::filesystem::path& baseFolder,
                            const ModelRoot& root, std::size_t pieceBytes,
                            bool fastStatements = true);
}  // namespace Detail

// The file a reference names: the direct path when something stands there, else a file of that
// name in the texture search folders, else one found by name in the base folder, its parent or
// its grandparent (four levels deep); else the direct path, which may not exist. Only paths below
// `root` count as existing. A reference beginning with ".missing/" is never searched for.
std::filesystem::path resolveFileReference(std::string_view reference,
                                           const std::filesystem::path& baseFolder,
                                           const ModelRoot& root);

// The first item named exactly `name` in the tree of `folder` (hidden items skipped, at most
// `maximumDepth` levels below it, folders inside `root` only), or none.
std::optional<std::filesystem::path> findFileNamed(std::string_view name,
                                                   const std::filesystem::path& folder,
                                                   int maximumDepth, const ModelRoot& root);

}  // namespace Tessaria::OBJLoader
