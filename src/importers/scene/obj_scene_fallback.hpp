// The OBJ reader's second chance: when its own parser finds no geometry in a file, the scene
// bridge reads the same bytes as a scene, one white record per mesh. Only the bytes are handed
// over, so no file (and no material library) is opened.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/import_types.hpp"

namespace tessaria::OBJLoader {

// The records the bridge reads from an OBJ file's bytes, in mesh order; none when the bridge
// reads nothing. Throws GLTFPackageResources::ResourceLimit past the scene reader's vertex and
// face budgets, and CancellationError.
std::vector<GLBLoader::PrimitiveSoup> readThroughSceneBridge(std::span<const std::uint8_t> bytes);

// Installs readThroughSceneBridge as the OBJ reader's fallback (idempotent, any thread).
void installSceneBridgeFallback() noexcept;

}  // namespace tessaria::OBJLoader
