/*
 * Finds the chunks of a binary glTF file and turns the scene it holds into triangle records.
 * load() runs the import in a fixed order: readContainerFile() opens the model and checks its
 * size, parseContainer() finds the JSON and BIN ranges without reading their contents, and only
 * then are the chunks read into memory. The JSON is parsed, its scene graph resolved and its
 * buffer layout validated before buildRecords() gets the buffers. A fault at a stage throws, so a
 * caller gets the finished records or an exception.
 */
#include "importers/scene/glb_loader.hpp"


#include "core/byte_cursor.hpp"
#include "importers/scene/gltf_import_validation.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/gltf_reader.hpp"

namespace Tessaria::GLBLoader {
namespace {

constexpr std::int64_t maxFileBytes = 500LL * 1024 * 1024;
constexpr std::int64_t maxChunks = 4096;
constexpr std::uint32_t jSONChunk = 0x4E4F534A;
constexpr std::uint32_t bINChunk = 0x004E4942;

const char* caseName(GLBLoaderError::Case which) {
  using Case = GLBLoaderError::Case;
  switch (which) {
    case Case::unsupportedVersion:
      return "glb.error.unsupportedVersion";
    case Case::invalidLayout:
      return "glb.error.invalidLayout";
    case Case::unsupportedAccessor:
      return "glb.error.unsupportedAccessor";
    case Case::notGLB:
      return "glb.error.notGLB";
    case Case::truncated:
      return "glb.error.truncated";
    case Case::missingJSON:
      return "glb.error.missingJSON";
    case Case::missingBIN:
      return "glb.error.missingBIN";
    case Case::invalidJSON:
      return "glb.error.invalidJSON";
    case Case::noTrianglesFound:
      return "glb.error.noTrianglesFound";
    case Case::dracoCompressed:
      return "glb.error.dracoCompressed";
  }
  // The switch has no default, so a compiler can warn when a case lacks a key; this line serves
  // values outside the enum.
  return "glb.error.invalidLayout";
}

std::vector<FormatArgument> detailArguments(std::string detail) {
  if (detail.empty()) return {};
  return {std::move(detail)};
}

[[noreturn]] void throwTruncated() { throw GLBLoaderError(GLBLoaderError::Case::truncated); }

}  // namespace

GLBLoaderError::GLBLoaderError(Case which, std::string detail)
    : Error(caseName(which), detailArguments(std::move(detail))), which_(which) {}

GLBLoaderError GLBLoaderError::unsupportedVersion(std::uint32_t version) {
  GLBLoaderError error(Case::unsupportedVersion, std::to_string(version));
  return error;
}

ContainerRanges parseContainer(std::int64_t size, const FileHandle& file) {
  using Case = GLBLoaderError::Case;
  if (size < 12) throwTruncated();
  const std::vector<std::uint8_t> header = ConfinedFiles::readRange(file, 0, 12, throwTruncated);
  // Compared as bytes: a magic that is no UTF-8 can never read as "glTF" either.
  if (header[0] != 'g' || header[1] != 'l' || header[2] != 'T' || header[3] != 'F')
    throw GLBLoaderError(Case::notGLB);
  const std::uint32_t version = loadLittleEndian<std::uint32_t>(header.data() + 4);
  if (version != 2) throw GLBLoaderError::unsupportedVersion(version);
  // The declared length, not the file size, bounds the chunks: bytes after it are ignored, while a
  // file shorter than it is truncated.
  const std::int64_t length = loadLittleEndian<std::uint32_t>(header.data() + 8);
  if (size < length) throwTruncated();
  // 20 bytes are the 12 of the header and the 8 of a first chunk header, so the first read in the
  // loop stays inside the length.
  if (length < 20) throw GLBLoaderError(Case::missingJSON);
  ContainerRanges ranges;
  bool seenJSON = false, seenBIN = false;
  std::int64_t chunks = 0;
  std::int64_t h = 12;
  for (;;) {
    if (chunks == maxChunks) GLTFPackageResources::throwResourceLimit();
    ++chunks;
    const std::vector<std::uint8_t> chunk =
        ConfinedFiles::readRange(file, h, h + 8, throwTruncated);
    const std::int64_t n = loadLittleEndian<std::uint32_t>(chunk.data());
    const std::uint32_t type = loadLittleEndian<std::uint32_t>(chunk.data() + 4);
    const std::int64_t d = h + 8;
    // The data must end within the declared length; d never exceeds it here, so the difference is
    // not negative.
    if (length - d < n) throwTruncated();
    if (type == bINChunk) {
      if (seenBIN || n > GLTFPackageResources::maxBufferBytes)
        GLTFPackageResources::throwResourceLimit();
      seenBIN = true;
      ranges.binStart = d;
      ranges.binEnd = d + n;
    } else if (type == jSONChunk) {
      if (seenJSON || n > GLTFPackageResources::maxJSONBytes)
        GLTFPackageResources::throwResourceLimit();
      seenJSON = true;
      ranges.jsonStart = d;
      ranges.jsonEnd = d + n;
    }
    // Chunks start on multiples of 4: data at 20 with 13 bytes ends at 33, so the next header is
    // at 36.
    const std::int64_t next = (d + n + 3) / 4 * 4;
    // Fewer than 8 bytes cannot hold another chunk header, so such a rest ends the walk without an
    // error.
    if (next + 8 > length) break;
    h = next;
  }
  if (!seenJSON) throw GLBLoaderError(Case::missingJSON);
  if (!seenBIN) throw GLBLoaderError(Case::missingBIN);
  return ranges;
}

ContainerData readContainerFile(bool withBIN, const GLTFPackageResources::Package& package) {
  const FileHandle file = package.openModel();
  const std::int64_t size = ConfinedFiles::fileSize(file);
  if (size > maxFileBytes) GLTFPackageResources::throwResourceLimit();
  // A BIN chunk is required even when `withBIN` is false, because parseContainer() throws without
  // one.
  const ContainerRanges ranges = parseContainer(size, file);
  ContainerData data;
  data.json = ConfinedFiles::readRange(file, ranges.jsonStart, ranges.jsonEnd, throwTruncated);
  if (withBIN)
    data.bin = ConfinedFiles::readRange(file, ranges.binStart, ranges.binEnd, throwTruncated);
  return data;
}

std::vector<PrimitiveSoup> load(const std::filesystem::path& file) {
  using namespace GLTFReading;
  const GLTFPackageResources::Package package(file);
  ContainerData container = readContainerFile(true, package);
  // The BIN bytes stay in memory while the records are built, so they come off the budget first: a
  // 56 MiB chunk leaves 200 MiB.
  GLTFImportValidation::GeometryBudget budget(256LL * 1024 * 1024 -
                                              static_cast<std::int64_t>(container.bin.size()));
  const GLTFJSON::Document parsed = parseDocument(container.json, Format::glb);
  // The parsed document keeps its own copy of the text, so the chunk's bytes can be freed before
  // the geometry is read.
  container.json = {};
  const GLTFJSON::Value& root = parsed.root();
  checkVersion(root, Format::glb);
  const Document document = documentLists(root);
  package.recordExternalImages(*document.images);
  if (document.meshes->empty()) fail(Format::glb, Fault::invalidLayout, "meshes[] fehlt/leer");
  const auto world = resolveSceneGraph(*document.nodes, sceneRoots(document));
  Buffers buffers;
  buffers.push_back(std::move(container.bin));
  validateBufferLayout(document, {static_cast<std::int64_t>(buffers.front().size())});
  return buildRecords(Format::glb, document, buffers, world, budget, package);
}

}  // namespace Tessaria::GLBLoader
