/*
 * Copies the model first, then parses the copy rather than the source to learn which buffers and
 * images to fetch. The source package opens each named file and the staging directory handle
 * receives it under the same path components. One running byte total, started by the model's own
 * size, spans both lists. The folder object owns the result until it moves into the returned
 * value.
 */
#include "importers/scene/gltf_staging.hpp"

#include <cerrno>
#include <set>

#include "core/ascii.hpp"
#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/gltf_reader.hpp"
#include "importers/scene/import_texture_decoder.hpp"

namespace Tessaria::GLTFPackageResources {
namespace {

constexpr std::int64_t maxTotalBytes = 500LL * 1024 * 1024;

}  // namespace

StagedModel stage(const std::filesystem::path& model, const std::filesystem::path& parent) {
  const Package source(model);
  ImportWorkFolder folder = ImportWorkFolder::create(parent, "TessariaGLTF");
  // From here on a failure drops `folder`, which removes it with everything in it.
  const FileHandle staging = ConfinedFiles::openDirectory(folder.path());
  const PathComponents modelName{model.filename().string()};
  const bool isGLB = lowerExtension(model) == "glb";
  const std::int64_t modelLimit = isGLB ? maxTotalBytes : maxJSONBytes;
  std::int64_t copiedModel = 0;
  {
    FileHandle destination = ConfinedFiles::createFile(staging, modelName);
    const FileHandle file = source.openModel();
    copiedModel = ConfinedFiles::copyAll(file, destination, modelLimit, throwResourceLimit);
    // Closed before the copy is opened again by path below.
    destination.close();
  }
  const std::filesystem::path stagedModel = folder.path() / model.filename();
  const Package staged(stagedModel);
  const std::vector<std::uint8_t> bytes =
      isGLB ? GLBLoader::readContainerFile(false, staged).json
            : ConfinedFiles::readAll(staged.openModel(), maxJSONBytes, throwResourceLimit);
  const GLTFJSON::Document parsed = [&] {
    try {
      return GLTFReading::parseDocument(
          bytes, isGLB ? GLTFReading::Format::glb : GLTFReading::Format::gltf);
    } catch (const Error& error) {
      // A document that is JSON but no object is refused as an invalid argument.
      if (error.key().ends_with("invalidJSON") && !bytes.empty() &&
          GLTFJSON::Document::accepts(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        // Only non-empty text that the JSON parser accepts gets here, such as a top-level `[]`;
        // malformed or empty input keeps the reader's error.
        throw PosixError(EINVAL);
      }
      throw;
    }
  }();
  const GLTFJSON::Value& document = parsed.root();
  std::int64_t totalRemaining = maxTotalBytes - copiedModel;
  std::int64_t buffersRemaining = maxBufferBytes;
  std::set<PathComponents> copied;
  for (const char* key : {"buffers", "images"}) {
    const bool images = std::string_view(key) == "images";
    const GLTFJSON::Value* list = document.find(key);
    if (list == nullptr || !list->isArray()) continue;
    // One entry that is no object skips the whole list, so nothing from it is copied.
    if (!std::all_of(list->begin(), list->end(),
                     [](const GLTFJSON::Value& e) { return e.isObject(); }))
      continue;
    if (list->size() > maxEntries) throwResourceLimit();
    for (const GLTFJSON::Value& entry : *list) {
      const GLTFJSON::Value* uri = entry.find("uri");
      if (uri == nullptr || !uri->isString()) continue;
      const std::string_view text = uri->string();
      if (text.starts_with("data:")) continue;
      PathComponents components = pathComponents(text);
      // Keyed on parsed components, so a repeated URI is copied and charged once. A name in both
      // lists is handled as a buffer, since buffers come first.
      if (!copied.insert(components).second) continue;
      const FileHandle file = source.openFile(components, images);
      // Recorded before the test below, so an absent file is recorded too.
      source.record(components, file);
      if (!file) continue;
      FileHandle out = ConfinedFiles::createFile(staging, components);
      std::int64_t limit;
      ErrorThrower limitError;
      if (images) {
        limit = std::min(totalRemaining, maxImageBytes);
        // The error names whichever bound is tighter: with 100 MiB left an image may take 32 MiB
        // and exceeding it is a texture limit; with 20 MiB left, the total runs out first.
        limitError = totalRemaining >= maxImageBytes ? throwTextureLimit : throwResourceLimit;
      } else {
        limit = std::min(buffersRemaining, totalRemaining);
        limitError = throwResourceLimit;
      }
      const std::int64_t written = ConfinedFiles::copyAll(file, out, limit, limitError);
      totalRemaining -= written;
      // Buffers draw on both budgets, images only on the total.
      if (!images) buffersRemaining -= written;
      out.close();
    }
  }
  return StagedModel(std::move(folder), stagedModel);
}

}  // namespace Tessaria::GLTFPackageResources
