// Fixture block entities for the export tests: records built from NBT compounds the way a
// conversion stores them (data version 5023, big-endian root).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "core/json_coding.hpp"
#include "export/block_archive.hpp"
#include "localization/localizer.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::TestingSupport {

// The German text of the unsupported MinecraftNBTError `run` throws: "malformed" for the other
// cases, "" when it throws none.
inline std::string unsupportedMessage(const std::function<void()>& run) {
  try {
    run();
  } catch (const MinecraftNBTError& error) {
    return error.isUnsupported() ? localizedText(error, "de") : "malformed";
  }
  return "";
}

// How reading or writing an archive in `run` fails: the archive error's German text, the key of a
// budget error, or the kind of any other error ("syntax", "decoding", "nbt", "cancelled"); "" when
// it does not fail.
inline std::string archiveFailure(const std::function<void()>& run) {
  try {
    run();
  } catch (const BlockArchiveCodec::ArchiveError& error) {
    return localizedText(error, "de");
  } catch (const BlockArchiveCodec::ArchiveSyntaxError&) {
    return "syntax";
  } catch (const LimitError& error) {
    return error.key();
  } catch (const JSONDecodingError&) {
    return "decoding";
  } catch (const MinecraftNBTError&) {
    return "nbt";
  } catch (const CancellationError&) {
    return "cancelled";
  }
  return "";
}

// The key of the MinecraftNBTError `run` throws, "" when it throws none.
inline std::string errorKey(const std::function<void()>& run) {
  try {
    run();
  } catch (const MinecraftNBTError& error) {
    return error.key();
  }
  return "";
}

inline JavaNBTCompound entityCompound(std::string id, const V3i& cell) {
  JavaNBTCompound compound;
  compound.set("id", JavaNBT::ofString(std::move(id)));
  compound.set("x", JavaNBT::ofInt(static_cast<std::int32_t>(cell.x)));
  compound.set("y", JavaNBT::ofInt(static_cast<std::int32_t>(cell.y)));
  compound.set("z", JavaNBT::ofInt(static_cast<std::int32_t>(cell.z)));
  return compound;
}

inline MinecraftBlockEntityData record(const JavaNBTCompound& compound) {
  return MinecraftBlockEntityData{5023, NBTWriter::encodeRoot(compound, false), 0};
}

// An empty chest's data.
inline MinecraftBlockEntityData chestData(const V3i& cell) {
  JavaNBTCompound chest = entityCompound("minecraft:chest", cell);
  chest.set("Items", JavaNBT::ofList(NBTTag::compound, {}));
  return record(chest);
}

// One side of a sign: four lines, each a plain string or a text component compound.
inline JavaNBT signSide(std::vector<JavaNBT> messages) {
  JavaNBTCompound side;
  side.set("color", JavaNBT::ofString("black"));
  side.set("has_glowing_text", JavaNBT::ofByte(0));
  const NBTTag tag = messages.empty() ? NBTTag::string : messages.front().tag();
  side.set("messages", JavaNBT::ofList(tag, std::move(messages)));
  return JavaNBT::ofCompound(std::move(side));
}

inline JavaNBT plainLines(const std::string& first) {
  return signSide({JavaNBT::ofString(first), JavaNBT::ofString(""), JavaNBT::ofString(""),
                   JavaNBT::ofString("")});
}

// A text component {"text": text, "click_event": {"action": action, "command": command}}.
inline JavaNBT clickText(const std::string& text, const std::string& action,
                         const std::string& command) {
  JavaNBTCompound event;
  event.set("action", JavaNBT::ofString(action));
  event.set("command", JavaNBT::ofString(command));
  JavaNBTCompound component;
  component.set("text", JavaNBT::ofString(text));
  component.set("click_event", JavaNBT::ofCompound(std::move(event)));
  return JavaNBT::ofCompound(std::move(component));
}

inline JavaNBT plainText(const std::string& text) {
  JavaNBTCompound component;
  component.set("text", JavaNBT::ofString(text));
  return JavaNBT::ofCompound(std::move(component));
}

// A sign's data with the given front side and an empty back.
inline MinecraftBlockEntityData signData(const V3i& cell, JavaNBT front) {
  JavaNBTCompound sign = entityCompound("minecraft:sign", cell);
  sign.set("front_text", std::move(front));
  sign.set("back_text", plainLines(""));
  sign.set("is_waxed", JavaNBT::ofByte(0));
  return record(sign);
}

}  // namespace Tessaria::TestingSupport
