/*
 * Connects the Bedrock store to the shared safety-copy code. The default services wrap target
 * preparation and named copies in callbacks, and folder access goes through the saved bookmarks
 * when there are some.
 */
#include "worlds/bedrock/jobs/edit_destination.hpp"

#include "platform/files.hpp"
#include "worlds/bedrock/bedrock_folder_access.hpp"
#include "worlds/bedrock/packs/pack_folder.hpp"
#include "worlds/common/edit_destination.hpp"

namespace Tessaria {

FolderAccessScope worldFolderAccess(const std::filesystem::path& worldFolder,
                                    const BedrockEditServices& services) {
  if (services.bookmarks == nullptr) return FolderAccessScope(worldFolder);
  return FolderAccessScope(MinecraftBedrockWorldFolderProbe::scopedFolderURL(worldFolder, *services.bookmarks));
}

BedrockEditServices defaultBedrockEditServices(const UserDefaults* bookmarks,
                                               std::function<std::string()> languageCode) {
  BedrockEditServices services;
  // The shared target type is repacked into the Bedrock one; its fields are moved because the
  // local is not used again.
  services.prepareTarget = [](const MinecraftWorldDescriptor& world,
                              const std::function<void()>& pendingCheck) {
    MinecraftWorldEditDestination::Target target =
        MinecraftWorldEditDestination::prepareTarget(world, pendingCheck);
    return BedrockEditTarget{std::move(target.world), std::move(target.firstUseMarker)};
  };
  // The language is asked for at each copy, not when the services are built, so a later change
  // takes effect.
  services.createCopy = [languageCode = std::move(languageCode)](
                             const std::filesystem::path& worldFolder,
                             const std::string& displayName, JavaWorldSessionLock& lock,
                             BedrockLevelDB& db) {
    return MinecraftWorldEditDestination::createBedrockCopy(
        worldFolder, displayName, lock, db, languageCode ? languageCode() : std::string("en"));
  };
  // Only the pointer is kept, so the bookmarks must outlive the services.
  services.bookmarks = bookmarks;
  return services;
}

std::filesystem::path MinecraftWorldEditDestination::createBedrockCopy(
    const std::filesystem::path& worldFolder, std::string_view displayName,
    const JavaWorldSessionLock& lock, BedrockLevelDB& db, std::string_view languageCode) {
  // The clearing step runs inside the shared copy routine and uses `db` by reference, so the
  // database must stay open until this returns.
  return createCheckpointCopy(worldFolder, displayName, MinecraftWorldDescriptor::Edition::bedrock,
                              lock, languageCode,
                              [&db](const std::filesystem::path& copy) { installBehaviorPack(copy, db); });
}

}  // namespace Tessaria
