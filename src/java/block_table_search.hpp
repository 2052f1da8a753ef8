// The search that every table loader of java/ runs, shared by the block tables and the state
// registry: candidates in order, each file read, parsed, decoded and checked, the first usable one
// taken and every refused one kept with its reason. Included by the loaders' sources only.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_coding.hpp"
#include "java/block_tables.hpp"
#include "platform/resources.hpp"

namespace Tessaria::BlockTableReading {

// Typed reads in the strict sense of the table formats: numbers must fit a 32-bit float, and no
// value converts into another JSON type. Each throws JSONDecodingError naming `key`.
float floatValue(const nlohmann::json& value, std::string_view key);
const nlohmann::json& arrayValue(const nlohmann::json& value, std::string_view key);
std::vector<std::string> stringArray(const nlohmann::json& value, std::string_view key);
BlockTableSet stringSet(const nlohmann::json& value, std::string_view key);

// An array of exactly N numbers.
template <std::size_t N>
std::array<float, N> floatArray(const nlohmann::json& value, std::string_view key) {
  if (arrayValue(value, key).size() != N) throw JSONDecodingError(key);
  std::array<float, N> result{};
  for (std::size_t i = 0; i < N; ++i) result[i] = floatValue(value[i], key);
  return result;
}

// Reads each candidate (at most maxBlockTableBytes) and hands its bytes to `take`, which keeps
// the table or throws (BlockTableError or another exception) to refuse the file; stops at the first
// file taken.
BlockTableStatus searchFiles(const BlockTableCandidates& candidates,
                             const std::function<void(std::string_view bytes)>& take);

// The BlockTableError of a decoding failure, naming the field.
BlockTableError decodingFailure(const JSONDecodingError& error);

// The table decoded by `decode` from the parsed bytes; a decoding failure becomes BlockTableError.
template <typename Decode>
auto decodeBytes(std::string_view bytes, Decode&& decode) {
  const nlohmann::json document = parseBlockTableJSON(bytes);
  try {
    return std::forward<Decode>(decode)(document);
  } catch (const JSONDecodingError& error) {
    throw decodingFailure(error);
  } catch (const nlohmann::json::exception& error) {
    throw BlockTableError(error.what());
  }
}

// The table of a loader type with `static Table fromJson(const nlohmann::json&)`, decoded from the
// bytes and passed through its `static void check(const Table&)` where it has one.
template <typename Loader>
typename Loader::Table decodeChecked(std::string_view bytes) {
  typename Loader::Table table = decodeBytes(bytes, &Loader::fromJson);
  if constexpr (requires { Loader::check(table); }) Loader::check(table);
  return table;
}

// The search over the candidates for a loader type that names its Table and has
// `static Table fromBytes(std::string_view)`.
template <typename Loader>
LoadedBlockTable<typename Loader::Table> search(const BlockTableCandidates& candidates) {
  LoadedBlockTable<typename Loader::Table> loaded;
  loaded.status = searchFiles(candidates, [&loaded](std::string_view bytes) {
    loaded.table.emplace(Loader::fromBytes(bytes));
  });
  return loaded;
}

// The process-wide table of a loader type that also names its `resourceName`: searched once in the
// resources' block folders, its absence logged once.
template <typename Loader>
const LoadedBlockTable<typename Loader::Table>& shared() {
  static const LoadedBlockTable<typename Loader::Table> loaded = [] {
    LoadedBlockTable<typename Loader::Table> result =
        search<Loader>(blockResourceCandidates(Loader::resourceName, "json"));
    logBlockTableStatus(Loader::resourceName, result.status);
    return result;
  }();
  return loaded;
}

}  // namespace Tessaria::BlockTableReading

namespace Tessaria {

template <typename Descriptor>
const std::optional<typename BlockTable<Descriptor>::Table>& BlockTable<Descriptor>::shared() {
  return BlockTableReading::shared<BlockTable>().table;
}

template <typename Descriptor>
const typename BlockTable<Descriptor>::Table& BlockTable<Descriptor>::sharedOrEmpty() {
  static const Table empty;
  const auto& table = shared();
  return table ? *table : empty;
}

template <typename Descriptor>
const BlockTableStatus& BlockTable<Descriptor>::sharedStatus() {
  return BlockTableReading::shared<BlockTable>().status;
}

template <typename Descriptor>
LoadedBlockTable<typename BlockTable<Descriptor>::Table> BlockTable<Descriptor>::search(
    const BlockTableCandidates& candidates) {
  return BlockTableReading::search<BlockTable>(candidates);
}

template <typename Descriptor>
std::optional<typename BlockTable<Descriptor>::Table> BlockTable<Descriptor>::loadFrom(
    const BlockTableCandidates& candidates) {
  return search(candidates).table;
}

template <typename Descriptor>
typename BlockTable<Descriptor>::Table BlockTable<Descriptor>::fromBytes(std::string_view bytes) {
  return BlockTableReading::decodeChecked<Descriptor>(bytes);
}

}  // namespace Tessaria
