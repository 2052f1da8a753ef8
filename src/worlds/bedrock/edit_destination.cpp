/*
 * Opens access to a world folder, through the stored bookmarks when the services carry them and on
 * the plain path otherwise, and writes the empty first-use marker.
 */
#include "worlds/bedrock/edit_destination.hpp"

#include "platform/files.hpp"
#include "worlds/bedrock/bedrock_folder_access.hpp"

namespace tessaria {

FolderAccessScope worldFolderAccess(const std::filesystem::path& worldFolder,
                                    const BedrockEditServices& services) {
  if (services.bookmarks == nullptr) return FolderAccessScope(worldFolder);
  return FolderAccessScope(MinecraftBedrockWorldFolderProbe::scopedFolderURL(worldFolder, *services.bookmarks));
}

void writeFirstUseMarker(const std::filesystem::path& marker) { writeFileAtomically(marker, ""); }

}  // namespace tessaria
