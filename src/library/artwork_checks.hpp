// The small tests and the one writer that the re-rendering of old covers relies on: whether a
// block is a chest, whether a stored cover came out bright and flat, and the writing of a
// record's render cache. None of them touches library state; all may run off the UI thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace Tessaria::ArtworkChecks {

// The block name of the state (properties cut, "minecraft:" put in front of a bare name) is
// one of the eleven chests (plain, trapped, ender and the copper chests).
bool isChestBlock(std::string_view state);

// A 32-pixel thumbnail of the cover, over black where it is transparent: its mean luminance is
// above 215, more than three quarters of its pixels lie within 24 (R, G and B distances added) of
// the first pixel, and its luminance varies by less than 18 (standard deviation). A cover that
// cannot be read (or lies outside `folder`, see CoverStore::readThumbnail) is never low-contrast.
bool isLowContrastCover(const std::filesystem::path& cover, const std::filesystem::path& folder);

// Writes the render cache atomically, then removes the mesh cache of earlier versions beside it
// (the name with "tsmesh.json" for its last extension). Throws the write's error, which leaves
// the old mesh cache alone.
void writeRenderCache(std::string_view bytes, const std::filesystem::path& renderCache);

}  // namespace Tessaria::ArtworkChecks
