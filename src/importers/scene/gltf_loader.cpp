/*
 * Turns a .gltf file into triangle records in a fixed order: the JSON is parsed and checked, the
 * scene graph resolved, the buffers fetched, and their layout validated before the records are
 * built. One package, opened for the model file, also serves the buffer files and the images. All
 * buffers draw on a single byte allowance, which loadBuffers sets up and loadBuffer reduces. The
 * size of the loaded buffers is then taken off the budget for geometry.
 */
#include "importers/scene/gltf_loader.hpp"

#include "importers/scene/gltf_import_validation.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/gltf_reader.hpp"

namespace Tessaria::GLTFLoader {
namespace {

using GLTFJSON::Value;

const char* caseName(GLTFLoaderError::Case which) {
  using Case = GLTFLoaderError::Case;
  switch (which) {
    case Case::invalidLayout:
      return "gltf.error.invalidLayout";
    case Case::unsupportedAccessor:
      return "gltf.error.unsupportedAccessor";
    case Case::missingBuffer:
      return "gltf.error.missingBuffer";
    case Case::truncated:
      return "gltf.error.truncated";
    case Case::invalidJSON:
      return "gltf.error.invalidJSON";
    case Case::noTrianglesFound:
      return "gltf.error.noTrianglesFound";
    case Case::unsupportedVersion:
      return "gltf.error.unsupportedVersion";
    case Case::dracoCompressed:
      return "gltf.error.dracoCompressed";
  }
  // Reached only for a value outside the enumerators, so that the function still returns a key.
  return "gltf.error.invalidLayout";
}

// `remaining` is both the limit for this buffer and the running balance: with 100 bytes left, a
// 30-byte buffer leaves 70 for the next. `index` serves only the error text.
std::vector<std::uint8_t> loadBuffer(std::size_t index, const Value& entry, std::int64_t& remaining,
                                     const GLTFPackageResources::Package& package) {
  using Case = GLTFLoaderError::Case;
  const Value* uri = entry.find("uri");
  // A uri that is no string is treated like a missing one and falls through to the byteLength
  // check.
  if (uri != nullptr && uri->isString()) {
    const std::string_view text = uri->string();
    std::vector<std::uint8_t> bytes;
    if (text.starts_with("data:")) {
      auto decoded = GLTFPackageResources::decodeDataURI(text, remaining,
                                                         GLTFPackageResources::throwResourceLimit);
      if (!decoded)
        throw GLTFLoaderError(Case::missingBuffer, "buffer[" + std::to_string(index) + "]");
      bytes = std::move(*decoded);
    } else {
      const FileHandle file =
          package.openRecordedFile(GLTFPackageResources::pathComponents(text), false);
      bytes = ConfinedFiles::readAll(file, remaining, GLTFPackageResources::throwResourceLimit);
    }
    // The bytes actually read are charged, not the byteLength the entry declares.
    remaining -= static_cast<std::int64_t>(bytes.size());
    return bytes;
  }
  const Value* length = entry.find("byteLength");
  // Without a uri only a buffer of length zero is accepted, as an empty one; a missing or
  // non-numeric byteLength throws like any other length.
  if (length != nullptr && length->isNumber() && length->number() == 0) return {};
  throw GLTFLoaderError(Case::missingBuffer, "buffer[" + std::to_string(index) +
                                                 "] ohne uri wird in .gltf nicht unterstützt");
}

GLTFReading::Buffers loadBuffers(const Value& entries,
                                 const GLTFPackageResources::Package& package) {
  // Checked before anything is loaded. Entries that are no array have no elements to index only if
  // they are no object either, since size() counts members too.
  if (entries.size() > GLTFPackageResources::maxEntries) GLTFPackageResources::throwResourceLimit();
  std::int64_t remaining = GLTFPackageResources::maxBufferBytes;
  GLTFReading::Buffers buffers;
  // Buffers are appended in document order, so each keeps the index by which the document refers
  // to it.
  for (std::size_t i = 0; i < entries.size(); ++i)
    buffers.push_back(loadBuffer(i, entries[i], remaining, package));
  return buffers;
}

}  // namespace

// An empty detail gives a message without arguments, not one with an empty argument.
GLTFLoaderError::GLTFLoaderError(Case which, std::string detail)
    : Error(caseName(which), detail.empty() ? std::vector<FormatArgument>{}
                                            : std::vector<FormatArgument>{std::move(detail)}),
      which_(which) {}

std::vector<GLBLoader::PrimitiveSoup> load(const std::filesystem::path& file) {
  using namespace GLTFReading;
  const GLTFPackageResources::Package package(file);
  const std::vector<std::uint8_t> bytes =
      ConfinedFiles::readAll(package.openModel(), GLTFPackageResources::maxJSONBytes,
                             GLTFPackageResources::throwResourceLimit);
  // `root` is a reference into `parsed`, so `parsed` has to live until the records are built.
  const GLTFJSON::Document parsed = parseDocument(bytes, Format::gltf);
  const Value& root = parsed.root();
  checkVersion(root, Format::gltf);
  const Document document = documentLists(root);
  if (document.meshes->empty()) fail(Format::gltf, Fault::invalidLayout, "meshes[] fehlt/leer");
  const std::vector<std::int64_t> roots = sceneRoots(document);
  package.recordExternalImages(*document.images);
  const auto world = resolveSceneGraph(*document.nodes, roots);
  const Buffers buffers = loadBuffers(*document.buffers, package);
  std::int64_t total = 0;
  std::vector<std::int64_t> lengths;
  for (const auto& buffer : buffers) {
    lengths.push_back(static_cast<std::int64_t>(buffer.size()));
    total += lengths.back();
  }
  // What the buffers already hold counts against 256 MiB: 56 MiB of buffers leave 200 MiB for the
  // geometry.
  GLTFImportValidation::GeometryBudget budget(256LL * 1024 * 1024 - total);
  // Uses the real buffer sizes, in the same order as `buffers`, and must come before buildRecords
  // reads from them.
  validateBufferLayout(document, lengths);
  return buildRecords(Format::gltf, document, buffers, world, budget, package);
}

}  // namespace Tessaria::GLTFLoader
