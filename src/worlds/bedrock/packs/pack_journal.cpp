/*
 * Stores the overlay of virtual keys as a binary property list and switches it in step with the
 * pack registration. A write reads the overlay in force, applies removals and then settings in
 * memory, and only then touches the disk. When the registration changes, the journal first holds
 * both overlays and the digest of the new content, so a read at any moment can tell by hashing the
 * registration which one counts. Large values are never joined into a tree on the way: the pieces
 * view them in the old overlay and in the caller's map, which must both outlive the last journal
 * write.
 */
#include "worlds/bedrock/packs/pack_journal.hpp"

#include <set>
#include <system_error>

#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/atomic_write_leftovers.hpp"
#include "platform/files.hpp"
#include "preview/material_fingerprint.hpp"
#include "worlds/common/property_list.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Written straight into the binary list, the values (whole undo records) kept where they are.
// `Values` maps a key to its bytes, held or viewed.
template <class Values>
PropertyList::BinaryBuilder::Ref encodeOverlay(PropertyList::BinaryBuilder& b, const Values& values,
                                               const std::set<std::string>& removedKeys) {
  PropertyList::BinaryBuilder::Dictionary dictionary(b);
  dictionary.entry("values", [&] {
    PropertyList::BinaryBuilder::Dictionary entries(b);
    // Map and set iterate in key order, so equal overlays give equal bytes however they were built
    // up.
    for (const auto& [key, value] : values) {
      entries.entry(std::string_view(key), [&] { return b.keptData(value); });
    }
    return entries.finish();
  });
  dictionary.entry("removed", [&] {
    std::vector<PropertyList::BinaryBuilder::Ref> removed;
    for (const std::string& key : removedKeys) removed.push_back(b.string(key));
    return b.array(removed);
  });
  return dictionary.finish();
}

PropertyList::BinaryBuilder::Ref encodeOverlay(PropertyList::BinaryBuilder& b,
                                               const BedrockJournalOverlay& overlay) {
  return encodeOverlay(b, overlay.values, overlay.removed);
}

// An overlay changed by a write: its values are the earlier overlay's or the new keys', viewed
// where they are held.
struct UpdatedOverlay {
  // The views point into the overlay that was read and into the caller's `keysToSet`. The keys are
  // strings of their own, because repairing their UTF-8 can produce new text.
  std::map<std::string, std::string_view> values;
  std::set<std::string> removed;
};

PropertyList::BinaryBuilder::Ref encodeOverlay(PropertyList::BinaryBuilder& b,
                                               const UpdatedOverlay& overlay) {
  return encodeOverlay(b, overlay.values, overlay.removed);
}

// The journal {"previous", "next"?, "activationDigest"?} in pieces that view the overlays' values.
template <class Previous, class Next>
std::vector<std::string_view> journalPieces(const Previous& previous, const Next* next,
                                            const std::optional<std::string>& activationDigest,
                                            std::string& storage) {
  // The builder dies with this function, so the bytes it makes itself go into the caller's
  // `storage`. The pieces are usable only while both `storage` and the overlays live.
  PropertyList::BinaryBuilder b;
  PropertyList::BinaryBuilder::Dictionary root(b);
  root.entry("previous", [&] { return encodeOverlay(b, previous); });
  // A null `next` leaves the key out altogether; its presence is what tells a staged journal from
  // a plain one.
  if (next) root.entry("next", [&] { return encodeOverlay(b, *next); });
  if (activationDigest) root.entry("activationDigest", [&] { return b.string(*activationDigest); });
  return b.finishInPieces(root.finish(), storage);
}

// Both keys are required: an overlay without "removed" fails to decode and is not read as one that
// removes nothing.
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
  // symlink_status examines the entry itself, so a dangling link counts as present and goes on to
  // the read instead of passing for an absent file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
  // The limit is 256 << 20, which is 268,435,456 bytes.
  return readFileBytes(path, BedrockPackJournal::maxFileBytes);
}

}  // namespace

std::string BedrockPackJournal::encode() const {
  std::string storage;
  const std::vector<std::string_view> pieces =
      journalPieces(previous, next ? &*next : nullptr, activationDigest, storage);
  std::string bytes;
  // The sizes are added up first so that a journal of many megabytes is allocated once.
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  bytes.reserve(size);
  for (const std::string_view piece : pieces) bytes += piece;
  return bytes;
}

BedrockPackJournal BedrockPackJournal::decode(std::string_view bytes) {
  // `root` owns the tree and the nodes below only refer to it, so it has to stay alive until the
  // last field is copied out.
  const PropertyList::Owned root = PropertyList::decode(bytes);
  BedrockPackJournal journal;
  journal.previous = decodeOverlay(PropertyList::required(root.get(), "previous"));
  if (PropertyList::Node next = PropertyList::find(root.get(), "next")) journal.next = decodeOverlay(next);
  journal.activationDigest = PropertyList::optionalString(root.get(), "activationDigest");
  return journal;
}

// Both read and write take the path from here, so neither follows a link. A path where nothing
// exists yet passes.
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
  // A plain journal needs no decision, so the registration is not even read.
  if (!journal.next) return journal.previous;
  const std::optional<std::string> registration =
      readIfPresent(worldFolder / registrationFileName);
  if (!registration || !journal.activationDigest) return journal.previous;
  // The digests are compared as text, so upper-case hex does not match. Example: a journal staged
  // for "[2]" while "[1]" is still on disk gives `previous`; once "[2]" is in place, the same
  // journal gives `next`.
  return *journal.activationDigest == sha256Hex(*registration) ? *journal.next : journal.previous;
}

void BedrockPackJournal::write(const std::filesystem::path& worldFolder,
                               const std::optional<std::string>& expectedRegistration,
                               const std::string& newRegistration,
                               const std::map<std::string, std::string>& keysToSet,
                               const std::vector<std::string>& keysToRemove) {
  // Comes first so that a linked journal is refused before anything in the folder is touched.
  const std::filesystem::path journalPath = journalURL(worldFolder);
  const std::filesystem::path registrationPath = worldFolder / registrationFileName;
  // What a write of these two files killed on the way left beside them goes first: every such
  // write runs under the world's lock, which the caller holds.
  removeAtomicWriteLeftovers(worldFolder, [](std::string_view target) {
    return target == fileName || target == registrationFileName;
  });
  // An empty optional stands for no file: a caller that saw no registration is refused if one has
  // appeared since, and the other way round.
  const std::optional<std::string> current = readIfPresent(registrationPath);
  if (current != expectedRegistration) throwWorldFault(WorldFault::packRegistrationChanged);

  // This also resolves a staged journal that an interrupted write left: the overlay in force
  // becomes the base of the new one.
  const BedrockJournalOverlay old = read(worldFolder);
  UpdatedOverlay updated{{old.values.begin(), old.values.end()}, old.removed};
  for (const std::string& key : keysToRemove) {
    const std::string text = repairedUTF8(key);
    if (!text.starts_with(bedrockVirtualKeyPrefix)) continue;
    updated.values.erase(text);
    // Recorded even when the overlay had no value for the key.
    updated.removed.insert(text);
  }
  for (const auto& [key, value] : keysToSet) {
    const std::string text = repairedUTF8(key);
    // Thrown while only the maps in memory have changed, so both files keep their content.
    if (!text.starts_with(bedrockVirtualKeyPrefix)) throwWorldFault(WorldFault::journalKey);
    updated.values.insert_or_assign(text, std::string_view(value));
    // Undoes a removal of the same key from the loop above or from an earlier write, so a key is
    // never both set and removed.
    updated.removed.erase(text);
  }
  std::string plainStorage;
  const std::vector<std::string_view> plain = journalPieces(
      updated, static_cast<const UpdatedOverlay*>(nullptr), std::nullopt, plainStorage);
  // With the registration staying as it is there is nothing to switch, and one atomic write of the
  // journal is enough.
  if (current && *current == newRegistration) {
    writeFileAtomicallyFromPieces(journalPath, plain);
    return;
  }
  std::string stagedStorage;
  const std::vector<std::string_view> staged =
      journalPieces(old, &updated, sha256Hex(newRegistration), stagedStorage);
  // The staged journal has to be in place before the registration. A stop between the two writes
  // leaves a digest that does not match, and the old keys stay in force; in the reverse order the
  // new registration would stand beside a journal that knows nothing of the new keys.
  writeFileAtomicallyFromPieces(journalPath, staged);
  writeFileAtomically(registrationPath, newRegistration);
  try {
    writeFileAtomicallyFromPieces(journalPath, plain);
  } catch (const Error&) {
    // The staged journal stays; the registration on disk already selects the new keys.
  }
}

}  // namespace Tessaria
