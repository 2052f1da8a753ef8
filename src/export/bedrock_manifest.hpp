// The "manifest.json" of every Bedrock behaviour pack the program writes: the pack's header UUID
// (given or fresh), the module UUID derived from it, and the encoded file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria::ModelExportService {

// The version every pack and module is written with.
inline constexpr std::array<int, 3> packVersion{1, 0, 0};

struct BehaviorPackManifest {
  // The encoded manifest.json.
  std::string data;
  // The UUIDs as written, lower case.
  std::string headerUUID;
  std::string moduleUUID;
  std::array<int, 3> version = packVersion;
};

// The text in lower-case canonical form when it is a UUID in its 36-character form (8-4-4-4-12
// hexadecimal digits of either case with "-"); none otherwise.
std::optional<std::string> canonicalUUID(std::string_view text);

// A fresh random UUID in lower-case canonical form.
std::string freshUUID();

// The module UUID of a header UUID: the first character that is not "-" becomes "b" when it is
// "a", else "a"; the result in lower case when it is a UUID, else a fresh one. The same header
// always gives the same module UUID, and the two always differ.
std::string derivedModuleUUID(std::string_view headerUUID);

// The manifest: {"format_version": 2, "header": {"description", "min_engine_version": [1, 26, 50],
// "name", "uuid", "version": [1, 0, 0]}, "modules": [{"type": "data", "uuid", "version"}]},
// indented by two spaces with the keys sorted and "/" unescaped. The header UUID is the given one
// when it parses (written in lower case), else a fresh one. Throws MinecraftNBTError::malformed
// for a name or description that is not valid UTF-8.
BehaviorPackManifest makeBehaviorPackManifest(std::string_view name, std::string_view description,
                                              const std::optional<std::string>& headerUUID);

}  // namespace Tessaria::ModelExportService
