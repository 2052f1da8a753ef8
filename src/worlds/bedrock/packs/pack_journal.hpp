// The pack journal ".tessaria-journal.plist" beside a world's "world_behavior_packs.json": the
// store's own records of a world as virtual keys, and the one change that spans the journal and
// the pack registration made atomic by writing the journal in two phases. Whichever registration
// content is on disk decides which set of keys is in force.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "worlds/bedrock/bedrock_level_db.hpp"

namespace Tessaria {

struct BedrockPackJournal {
  using Overlay = BedrockJournalOverlay;

  Overlay previous;
  std::optional<Overlay> next;
  std::optional<std::string> activationDigest;  // lower-case SHA-256 of the registration content

  static constexpr const char* fileName = ".tessaria-journal.plist";
  static constexpr const char* registrationFileName = "world_behavior_packs.json";
  // The most bytes the journal and the registration file are read with. The journal holds every
  // undo record of the world (a record of the largest edit, half a million cells, takes tens of
  // megabytes), so the bound is generous.
  static constexpr std::size_t maxFileBytes = 256u << 20;

  // The journal's path in `worldFolder`. Throws MinecraftWorldError::malformed when it is a
  // symbolic link.
  static std::filesystem::path journalURL(const std::filesystem::path& worldFolder);

  // The overlay in force: empty without a journal; `next` when the registration file's digest is
  // the activation digest, else `previous`. Throws the file and decoding failures.
  static Overlay read(const std::filesystem::path& worldFolder);

  // Sets `keysToSet` and removes `keysToRemove` (removals first; keys without the "tessaria:"
  // prefix are ignored there and refused in `keysToSet`) and puts `newRegistration` in place,
  // when the registration on disk is still `expectedRegistration` (else
  // MinecraftWorldError::malformed and nothing is written). A registration that changes is switched
  // together with the keys: staged journal, registration, plain journal.
  static void write(const std::filesystem::path& worldFolder,
                    const std::optional<std::string>& expectedRegistration,
                    const std::string& newRegistration,
                    const std::map<std::string, std::string>& keysToSet,
                    const std::vector<std::string>& keysToRemove);

  // The property-list form: {"previous", "next"?, "activationDigest"?}.
  std::string encode() const;
  static BedrockPackJournal decode(std::string_view bytes);
};

}  // namespace Tessaria
