// Collada documents as platform scenes: the file is read and checked under the limits of the
// scene-file reader, imported by Assimp from memory (triangulated, the node tree kept with its
// local transforms, nothing opened beside it), and turned into the platform scene model. Each
// node's meshes become one geometry: the meshes' vertices one after another in float sources
// (positions; colours and texture-coordinate sets where every mesh has them), and per mesh one
// element of its triangles (and one of its lines and of its points, where it has them) with the
// mesh's material. Materials keep their lighting model and their diffuse, specular and emission
// colours or textures: an embedded texture as its encoded bytes, an external one as the URL of a
// file beneath the model's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "importers/scene_model/scene_model.hpp"

namespace Tessaria {

namespace GLTFPackageResources {
class Package;
}

namespace ColladaScene {

// Reads the Collada file at `url` whole (at most SceneFileLoader::maxFileBytes) and checks it
// (SceneFileLoader::validateCollada). Throws SceneFileLoader::Unsupported for a document that
// the check or Assimp refuses, or whose numbers are not finite; GLTFPackageResources::ResourceLimit
// past the reader's byte, vertex, face and embedded-texture budgets; the errors of opening and
// reading the file; CancellationError.
PlatformScene::Scene readColladaScene(const std::filesystem::path& url);

// The import of a checked document held in memory; external textures are looked up beneath the
// folder of `package`. Throws as readColladaScene, but for the file errors.
PlatformScene::Scene sceneFromCollada(std::span<const std::uint8_t> bytes,
                                      const GLTFPackageResources::Package& package);

}  // namespace ColladaScene
}  // namespace Tessaria
