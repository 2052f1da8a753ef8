// Helpers shared by the block-entity tests: compounds written as lists of entries, Java entity
// records of the current data version, structure files read back, and refusals by key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/block_entity_data.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria::TestingSupport {

using Entries = std::initializer_list<std::pair<std::string_view, JavaNBT>>;

inline JavaNBTCompound compoundOf(Entries entries) {
  JavaNBTCompound compound;
  for (const auto& [key, value] : entries) compound.set(key, value);
  return compound;
}

inline JavaNBT compoundValue(Entries entries) { return JavaNBT::ofCompound(compoundOf(entries)); }

// A copy of the compound with `key` set to `value`, or removed when no value is given.
inline JavaNBTCompound withEntry(JavaNBTCompound compound, std::string_view key,
                                 std::optional<JavaNBT> value) {
  if (value) {
    compound.set(key, std::move(*value));
  } else {
    compound.erase(key);
  }
  return compound;
}

// An entity compound {"id", "x", "y", "z"} at the given cell with `extra` entries set over it.
inline JavaNBTCompound entityCompoundAt(std::string_view id, std::int32_t x, std::int32_t y,
                                        std::int32_t z, Entries extra) {
  JavaNBTCompound compound = compoundOf({{"id", JavaNBT::ofString(id)},
                                         {"x", JavaNBT::ofInt(x)},
                                         {"y", JavaNBT::ofInt(y)},
                                         {"z", JavaNBT::ofInt(z)}});
  for (const auto& [key, value] : extra) compound.set(key, value);
  return compound;
}

// A Java entity compound {"id", "x" 1, "y" 2, "z" 3} with `extra` entries set over it.
inline JavaNBTCompound javaEntityCompound(std::string_view id, Entries extra = {}) {
  return entityCompoundAt(id, 1, 2, 3, extra);
}

// A Bedrock block-entity compound {"id", "x" 0, "y" 0, "z" 0} with `extra` entries set over it.
inline JavaNBTCompound bedrockEntityCompound(std::string_view id, Entries extra = {}) {
  return entityCompoundAt(id, 0, 0, 0, extra);
}

// `levels` compounds inside each other under "key".
inline JavaNBT nested(int levels) {
  JavaNBT value;
  for (int i = 0; i < levels; ++i) value = JavaNBT::ofCompound(compoundOf({{"key", value}}));
  return value;
}

// The data version of the 26.3 registry that the conversions accept.
inline std::int64_t currentDataVersion() {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr) {
    ADD_FAILURE() << "the 26.3 Java state registry did not load (TESSARIA_RESOURCES)";
    return 0;
  }
  return registry->dataVersion;
}

// A Java block-entity record of the compound, big-endian as records store it.
inline MinecraftBlockEntityData javaEntity(const JavaNBTCompound& compound,
                                           std::int64_t dataVersion = currentDataVersion()) {
  return MinecraftBlockEntityData{dataVersion, NBTWriter::encodeRoot(compound, false), 0};
}

// The root of a structure file as the project's reader reads it; the tree read back must encode
// to exactly the same bytes.
inline JavaNBTCompound readBackStructure(const std::string& bytes) {
  NBTReader reader(std::string_view(bytes), true);
  JavaNBTCompound root = reader.readRootCompound();
  EXPECT_EQ(NBTWriter::encodeRoot(root, true), bytes) << "the tree read back differs";
  return root;
}

// The payload of `key`, which must be a compound.
inline const JavaNBTCompound& childCompound(const JavaNBTCompound& compound, std::string_view key) {
  static const JavaNBTCompound none;
  const JavaNBT* value = compound.find(key);
  if (value == nullptr || value->compoundValue() == nullptr) {
    ADD_FAILURE() << "no compound under " << key;
    return none;
  }
  return *value->compoundValue();
}

// Whether `run` refuses with MinecraftNBTError::unsupported carrying `key`.
inline ::testing::AssertionResult refusesWith(const std::function<void()>& run,
                                              std::string_view key) {
  try {
    run();
  } catch (const MinecraftNBTError& error) {
    if (error.isUnsupported() && error.key() == key) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "refused with " << error.key();
  }
  return ::testing::AssertionFailure() << "accepted";
}

// Whether `run` fails with MinecraftNBTError::malformed.
inline ::testing::AssertionResult isMalformed(const std::function<void()>& run) {
  try {
    run();
  } catch (const MinecraftNBTError& error) {
    if (error.isMalformed()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed with " << error.key();
  }
  return ::testing::AssertionFailure() << "accepted";
}

}  // namespace Tessaria::TestingSupport
