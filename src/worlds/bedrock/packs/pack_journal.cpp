#include "worlds/bedrock/packs/pack_journal.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/files.hpp"
#include "preview/material_fingerprint.hpp"
#include "worlds/common/property_list.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Written straight into the binary list: the values hold whole undo records.
PropertyList::BinaryBuilder::Ref encodeOverlay(PropertyList::BinaryBuilder& b, const BedrockJournalOverlay& overlay) {
  PropertyList::BinaryBuilder::Dictionary dictionary(b);
  dictionary.entry("values", [&] {
    PropertyList::BinaryBuilder::Dictionary values(b);
    for (const auto& [key, value] : overlay.values) {
      values.entry(std::string_view(key), [&] { return b.data(value); });
    }
    return values.finish();
  });
  dictionary.entry("removed", [&] {
    std::vector<PropertyList::BinaryBuilder::Ref> removed;
    for (const std::string& key : overlay.removed) removed.push_back(b.string(key));
    return b.array(removed);
  });
  return dictionary.finish();
}

BedrockJournalOverlay decodeOverlay(PropertyList::Node node) {
  BedrockJournalOverlay overlay;
  for (const auto& [key, value] : PropertyList::dictionaryItems(PropertyList::required(node, "values"))) {
    overlay.values[key] = PropertyList::dataValue(value);
  }
  for (PropertyList::Node key : PropertyList::arrayItems(PropertyList::required(node, "removed"))) {
    overlay.removed.insert(PropertyList::stringValue(key));
  }
  return overlay;
}

std::optional<std::string> readIfPresent(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
  return readFileBytes(path, BedrockPackJournal::maxFileBytes);
}

}  // namespace

std::string BedrockPackJournal::encode() const {
  PropertyList::BinaryBuilder b;
  PropertyList::BinaryBuilder::Dictionary root(b);
  root.entry("previous", [&] { return encodeOverlay(b, previous); });
  if (next) root.entry("next", [&] { return encodeOverlay(b, *next); });
  if (activationDigest) root.entry("activationDigest", [&] { return b.string(*activationDigest); });
  return b.finish(root.finish());
}

BedrockPackJournal BedrockPackJournal::decode(std::string_view bytes) {
  const PropertyList::Owned root = PropertyList::decode(bytes);
  BedrockPackJournal journal;
  journal.previous = decodeOverlay(PropertyList::required(root.get(), "previous"));
  if (PropertyList::Node next = PropertyList::find(root.get(), "next")) journal.next = decodeOverlay(next);
  journal.activationDigest = PropertyList::optionalString(root.get(), "activationDigest");
  return journal;
}

std::filesystem::path BedrockPackJournal::journalURL(const std::filesystem::path& worldFolder) {
  const std::filesystem::path path = worldFolder / fileName;
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
    throwWorldFault(WorldFault::symbolicLink);
  }
  return path;
}

BedrockJournalOverlay BedrockPackJournal::read(const std::filesystem::path& worldFolder) {
  const std::optional<std::string> bytes = readIfPresent(journalURL(worldFolder));
  if (!bytes) return {};
  BedrockPackJournal journal = decode(*bytes);
  if (!journal.next) return journal.previous;
  const std::optional<std::string> registration =
      readIfPresent(worldFolder / registrationFileName);
  if (!registration || !journal.activationDigest) return journal.previous;
  return *journal.activationDigest == sha256Hex(*registration) ? *journal.next : journal.previous;
}

void BedrockPackJournal::write(const std::filesystem::path& worldFolder,
                               const std::optional<std::string>& expectedRegistration,
                               const std::string& newRegistration,
                               const std::map<std::string, std::string>& keysToSet,
                               const std::vector<std::string>& keysToRemove) {
  const std::filesystem::path journalPath = journalURL(worldFolder);
  const std::filesystem::path registrationPath = worldFolder / registrationFileName;
  const std::optional<std::string> current = readIfPresent(registrationPath);
  if (current != expectedRegistration) throwWorldFault(WorldFault::packRegistrationChanged);

  const BedrockJournalOverlay old = read(worldFolder);
  BedrockJournalOverlay updated = old;
  for (const std::string& key : keysToRemove) {
    const std::string text = repairedUTF8(key);
    if (!text.starts_with(bedrockVirtualKeyPrefix)) continue;
    updated.values.erase(text);
    updated.removed.insert(text);
  }
  for (const auto& [key, value] : keysToSet) {
    const std::string text = repairedUTF8(key);
    if (!text.starts_with(bedrockVirtualKeyPrefix)) throwWorldFault(WorldFault::journalKey);
    updated.values[text] = value;
    updated.removed.erase(text);
  }
  const std::string plain = BedrockPackJournal{updated, std::nullopt, std::nullopt}.encode();
  if (current && *current == newRegistration) {
    writeFileAtomically(journalPath, plain);
    return;
  }
  const std::string staged = BedrockPackJournal{old, updated, sha256Hex(newRegistration)}.encode();
  writeFileAtomically(journalPath, staged);
  writeFileAtomically(registrationPath, newRegistration);
  try {
    writeFileAtomically(journalPath, plain);
  } catch (const Error&) {
    // The staged journal stays; the registration on disk already selects the new keys.
  }
}

}  // namespace Tessaria
