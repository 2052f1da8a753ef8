// The OBJ reader's second chance: when its own parser finds no geometry in a file, the scene
// bridge reads the same bytes as a scene, one record per mesh with the name of its material (the
// OBJ reader colours it from its own reading of the libraries). Only the bytes are handed over,
// so no file (and no material library) is opened here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/import_types.hpp"
#include "importers/mesh/obj_assembly.hpp"

namespace Tessaria::OBJLoader {

// The records the bridge reads from an OBJ file's bytes, in mesh order, each white with its
// material's name; none when the bridge reads nothing. Throws GLTFPackageResources::ResourceLimit
// past the scene reader's vertex and face budgets, and CancellationError.
std::vector<SceneFallbackPart> readThroughSceneBridge(std::span<const std::uint8_t> bytes);

// Installs readThroughSceneBridge as the OBJ reader's fallback (idempotent, any thread).
void installSceneBridgeFallback() noexcept;

}  // namespace Tessaria::OBJLoader
