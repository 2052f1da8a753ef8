#include "conversion/model_readers.hpp"

#include <utility>

#include "importers/mesh/amf_loader.hpp"
#include "importers/mesh/obj_assembly.hpp"
#include "importers/mesh/off_loader.hpp"
#include "importers/mesh/ply_loader.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/x3d_loader.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_loader.hpp"
#include "importers/scene/obj_scene_fallback.hpp"
#include "importers/scene/usd_loader.hpp"

namespace Tessaria::ModelExportService {
namespace {

using Kind = InputSource::Kind;

// The budgets the conversion reads FBX files with.
constexpr FBXLoader::ImportLimits fbxImportLimits{134'217'728, 33'554'432, 67'108'864, 201'326'592,
                                                  268'435'456, 100'000,    64};

}  // namespace

ModelReaderTable::ModelReaderTable() {
  // The bridge is the fallback of every OBJ reading of the process; setting it again is harmless.
  OBJLoader::installSceneBridgeFallback();
  readers_[Kind::glb] = [](const std::filesystem::path& url) { return GLBLoader::load(url); };
  readers_[Kind::gltf] = [](const std::filesystem::path& url) { return GLTFLoader::load(url); };
  readers_[Kind::off] = [](const std::filesystem::path& url) {
    return OFFLoader::loadPrimitives(url, false);
  };
  readers_[Kind::amf] = [](const std::filesystem::path& url) {
    return AMFLoader::loadPrimitives(url);
  };
  readers_[Kind::x3d] = [](const std::filesystem::path& url) {
    return X3DLoader::loadPrimitives(url);
  };
  readers_[Kind::obj] = [](const std::filesystem::path& url) {
    return OBJLoader::loadPrimitives(url);
  };
  readers_[Kind::threeMF] = [](const std::filesystem::path& url) {
    return ThreeMFLoader::loadPrimitives(url);
  };
  readers_[Kind::fbx] = [](const std::filesystem::path& url) {
    return FBXLoader::loadPrimitives(url, fbxImportLimits);
  };
  readers_[Kind::ply] = [](const std::filesystem::path& url) {
    return PLYLoader::loadPrimitives(url);
  };
  // USD and Collada through the platform's scene reader; 3DS, Blender and Alembic, and Collada
  // files it cannot open, go on to the import bridge inside it.
  readers_[Kind::usd] = [](const std::filesystem::path& url) {
    return USDLoader::loadPrimitives(url);
  };
  readers_[Kind::sceneFile] = readers_[Kind::usd];
}

void ModelReaderTable::add(InputSource::Kind kind, ModelReader reader) {
  const std::lock_guard lock(mutex_);
  readers_[kind] = std::move(reader);
}

std::vector<TriangleSoup> ModelReaderTable::read(InputSource::Kind kind,
                                                 const std::filesystem::path& url) const {
  ModelReader reader;
  {
    const std::lock_guard lock(mutex_);
    const auto found = readers_.find(kind);
    if (found != readers_.end()) reader = found->second;
  }
  if (!reader) throw FormatUnavailable(inputKindName({kind, url}));
  return reader(url);
}

}  // namespace Tessaria::ModelExportService
