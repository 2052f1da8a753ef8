/*
 * Reads the summary fields of an undo record from a binary property list and leaves the cells
 * undecoded. The top dictionary is walked once, and a callback picks out the known keys and
 * converts their values. A callback returns false for a value it cannot use, and the whole read
 * then gives nullopt instead of a half-filled header.
 */
#include "worlds/bedrock/undo/undo_header_reader.hpp"

#include "worlds/common/binary_property_list.hpp"

namespace Tessaria {
namespace {

using PropertyList::BinaryObjects;

// An empty value means the key was present but its value did not convert. The field is left alone
// and false rejects the header; a key that is absent never gets here, so its field just stays
// unset.
template <class T>
bool take(std::optional<T>& field, const std::optional<T>& value) {
  if (!value) return false;
  field = value;
  return true;
}

}  // namespace

std::optional<BedrockUndoHeader> readBinaryUndoHeader(std::string_view bytes) noexcept {
  BinaryObjects objects;
  if (!objects.open(bytes)) return std::nullopt;
  BedrockUndoHeader header;
  const bool read = objects.dictionary(objects.top(), [&](std::string_view key, std::uint64_t value) {
    if (key == "parent") return take(header.parent, [&]() -> std::optional<std::string> {
      const auto text = objects.ascii(value);
      return text ? std::optional<std::string>(*text) : std::nullopt;
    }());
    if (key == "inverseID") return take(header.inverseID, [&]() -> std::optional<std::string> {
      const auto text = objects.ascii(value);
      return text ? std::optional<std::string>(*text) : std::nullopt;
    }());
    if (key == "createdAt") return take(header.createdAt, objects.date(value));
    if (key == "blockCount") return take(header.blockCount, objects.integer(value));
    if (key == "outsideCount") return take(header.outsideCount, objects.integer(value));
    if (key == "hasLiveCells") return take(header.hasLiveCells, objects.boolean(value));
    if (key == "allowPartialRecovery") return take(header.allowPartialRecovery, objects.boolean(value));
    if (key == "modelInfo") {
      // Built aside and moved into the header only once it is complete. The title is required, the
      // thumbnail may be missing, and a thumbnail that is not data rejects the header.
      WorldUndoModel model;
      bool hasTitle = false;
      const bool ok = objects.dictionary(value, [&](std::string_view field, std::uint64_t v) {
        if (field == "title") {
          const auto text = objects.ascii(v);
          if (!text) return false;
          model.title = std::string(*text);
          hasTitle = true;
        } else if (field == "thumbnail") {
          const auto bytes = objects.data(v);
          if (!bytes) return false;
          model.thumbnail = std::string(*bytes);
        }
        return true;
      });
      if (!ok || !hasTitle) return false;
      header.modelInfo = std::move(model);
      return true;
    }
    return true;  // "cells" and every other key: not the header's
  });
  if (!read) return std::nullopt;
  return header;
}

}  // namespace Tessaria
