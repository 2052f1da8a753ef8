#include "core/block_id.hpp"

#include <array>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "core/geometry.hpp"
#include "core/json_coding.hpp"
#include "core/utf8.hpp"

namespace Tessaria {

namespace Detail {
struct InternedBlockState {
  std::string text;
  std::size_t hash;
};
}  // namespace Detail

namespace {

using Detail::InternedBlockState;

std::size_t hashText(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

// The empty text lives outside the pool so that a default BlockID needs no lock and no allocation.
const InternedBlockState* emptyState() noexcept {
  static const InternedBlockState empty{std::string(), hashText({})};
  return &empty;
}

// Sharded so that threads that make ids at the same time rarely wait for each other. Entries live
// in deques, whose elements never move, and are never removed.
class BlockStatePool {
 public:
  const InternedBlockState* intern(std::string_view text) {
    if (text.empty()) return emptyState();
    const std::size_t hash = hashText(text);
    Shard& shard = shards_[mix64(hash) % shards_.size()];
    const std::lock_guard lock(shard.mutex);
    const auto found = shard.index.find(Key{text, hash});
    if (found != shard.index.end()) return found->second;
    const InternedBlockState& stored =
        shard.storage.emplace_back(InternedBlockState{std::string(text), hash});
    shard.index.emplace(Key{stored.text, hash}, &stored);
    return &stored;
  }

 private:
  struct Key {
    std::string_view text;
    std::size_t hash;
    bool operator==(const Key& other) const noexcept { return text == other.text; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept { return key.hash; }
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<Key, const InternedBlockState*, KeyHash> index;
    std::deque<InternedBlockState> storage;
  };
  std::array<Shard, 32> shards_;
};

// Never destroyed: ids held by other statics stay readable while the process shuts down.
BlockStatePool& pool() {
  static BlockStatePool* const instance = new BlockStatePool();
  return *instance;
}

// name[key=value,...] of the entries in order, `pairOf` giving each entry's key and value as
// views; no entries give the name alone. Sized before writing, so the text allocates once.
template <class Entries, class PairOf>
std::string writeBlockState(std::string_view name, const Entries& entries, PairOf&& pairOf) {
  if (entries.empty()) return std::string(name);
  std::size_t length = name.size() + 2;
  for (const auto& entry : entries) {
    const auto [key, value] = pairOf(entry);
    length += key.size() + value.size() + 2;
  }
  std::string result;
  result.reserve(length);
  result.append(name);
  char separator = '[';
  for (const auto& entry : entries) {
    const auto [key, value] = pairOf(entry);
    result.push_back(separator);
    separator = ',';
    result.append(key).push_back('=');
    result.append(value);
  }
  result.push_back(']');
  return result;
}

}  // namespace

std::string withDefaultNamespace(std::string_view text) {
  if (hasNamespace(text)) return std::string(text);
  std::string namespaced;
  namespaced.reserve(defaultNamespace.size() + text.size());
  namespaced.append(defaultNamespace).append(text);
  return namespaced;
}

void addDefaultNamespace(std::string& text) {
  if (!hasNamespace(text)) text.insert(0, defaultNamespace);
}

std::string canonicalBlockName(std::string_view state) {
  std::string storage;
  const std::string_view name = canonicalBlockNameView(state, storage);
  // The storage holds the name exactly when the namespace was implied.
  return storage.empty() ? std::string(name) : storage;
}

std::string_view canonicalBlockNameView(std::string_view state, std::string& storage) {
  const std::string_view name = blockStateNameText(state);
  if (hasNamespace(state)) return name;
  storage.clear();
  storage.reserve(defaultNamespace.size() + name.size());
  storage.append(defaultNamespace).append(name);
  return storage;
}

BlockStateProperties parseBlockStateProperties(std::string_view state) {
  BlockStateProperties properties;
  forEachBlockStatePiece(state, [&](const BlockStatePiece& piece) {
    if (!piece.isPair()) return;
    const auto found = properties.find(piece.key);
    if (found != properties.end()) {
      found->second.assign(*piece.value);
    } else {
      properties.emplace(std::string(piece.key), std::string(*piece.value));
    }
  });
  return properties;
}

std::vector<std::string_view> blockStateKeyOrder(std::string_view state) {
  std::vector<std::string_view> keys;
  forEachBlockStatePiece(state, [&](const BlockStatePiece& piece) {
    if (!piece.key.empty()) keys.push_back(piece.key);
  });
  return keys;
}

std::string formatBlockState(std::string_view name, const BlockStateProperties& properties,
                             std::optional<std::string_view> referenceState) {
  if (properties.empty()) return std::string(name);
  std::vector<const BlockStateProperties::value_type*> ordered;
  ordered.reserve(properties.size());
  if (referenceState) {
    for (std::string_view key : blockStateKeyOrder(*referenceState)) {
      const auto found = properties.find(key);
      if (found == properties.end()) continue;
      bool seen = false;
      for (const auto* entry : ordered) seen = seen || entry == &*found;
      if (!seen) ordered.push_back(&*found);
    }
  }
  const std::size_t fromReference = ordered.size();
  for (const auto& entry : properties) {
    bool seen = false;
    for (std::size_t index = 0; index < fromReference; ++index) {
      seen = seen || ordered[index] == &entry;
    }
    if (!seen) ordered.push_back(&entry);
  }
  return writeBlockState(name, ordered, [](const BlockStateProperties::value_type* entry) {
    return std::pair<std::string_view, std::string_view>(entry->first, entry->second);
  });
}

std::string formatBlockStatePieces(std::string_view name, std::span<const BlockStatePiece> pieces) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  pairs.reserve(pieces.size());
  for (const BlockStatePiece& piece : pieces) {
    if (piece.isPair()) pairs.emplace_back(piece.key, *piece.value);
  }
  return writeBlockState(name, pairs, [](const auto& pair) { return pair; });
}

bool isBlockStateToken(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isASCIIControl(c) || c == '[' || c == ']' || c == ',' || c == '=') return false;
    // A lead byte C2 before a byte up to 9F: a C1 control, or no UTF-8 that reads back as itself.
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      return false;
    }
  }
  return true;
}

std::optional<std::string_view> blockStateValue(std::string_view key, std::string_view state) {
  // A key holding "=" can never be a piece's key, which ends at the piece's first "=".
  if (key.empty() || key.find('=') != std::string_view::npos) return std::nullopt;
  const std::optional<std::string_view> text = blockStatePropertyText(state);
  if (!text) return std::nullopt;
  // One pass over the pieces without splitting them into pairs: a piece matches when, after its
  // leading "=", it starts with the key followed by "=".
  std::optional<std::string_view> value;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    while (!piece.empty() && piece.front() == '=') piece.remove_prefix(1);
    if (piece.size() > key.size() + 1 && piece[key.size()] == '=' && piece.starts_with(key)) {
      value = piece.substr(key.size() + 1);
    }
  }
  return value;
}

BlockID::BlockID() noexcept : state_(emptyState()) {}

BlockID::BlockID(std::string_view text)
    : state_(hasNamespace(text) ? pool().intern(text) : pool().intern(withDefaultNamespace(text))) {
}

BlockID BlockID::fromRaw(std::string_view raw) { return BlockID(pool().intern(raw)); }

const std::string& BlockID::raw() const noexcept { return state_->text; }

std::size_t BlockID::hash() const noexcept { return state_->hash; }

bool BlockID::isAir() const noexcept {
  static const InternedBlockState* const air = pool().intern(airBlockNames[0]);
  return state_ == air;
}

BlockID BlockID::fromJson(const nlohmann::json& json) {
  return fromRaw(requireString(json, "raw"));
}

nlohmann::json toJson(const BlockID& id) { return nlohmann::json{{"raw", id.raw()}}; }

}  // namespace Tessaria
