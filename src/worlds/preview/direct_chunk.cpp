/*
 * Decodes the uncompressed NBT of one Java chunk in a single forward pass and answers block
 * lookups on the result. The static decode runs a Parser over the payload, which fills one set of
 * fields for the root compound and one for its "Level", and picks between them only once
 * everything is read, because the deciding tags may come in any order. Breaches of the
 * section-list and block-entity-list rules are therefore noted as flags and raised for the chosen
 * set, while broken NBT, palettes or indices throw at once. Lookups then go from chunk to section
 * to packedPaletteIndex, and fall back to air.
 */
#include "worlds/preview/direct_chunk.hpp"

#include <bit>
#include <algorithm>
#include <forward_list>
#include <exception>

#include "nbt/block_entity_nbt.hpp"
#include "nbt/nbt_reader.hpp"
#include "platform/cancellation.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"

namespace Tessaria {

namespace {

// NBT's own tag numbers. tagLongArray must stay the highest, since readListHead refuses an element
// tag above it.
constexpr std::uint8_t tagEnd = 0, tagByte = 1, tagShort = 2, tagInt = 3, tagLong = 4,
                       tagFloat = 5, tagDouble = 6, tagByteArray = 7, tagString = 8, tagList = 9,
                       tagCompound = 10, tagIntArray = 11, tagLongArray = 12;

// Block entities the preview draws with their data.
constexpr std::string_view keptEntityIDs[] = {"minecraft:decorated_pot", "minecraft:banner",
                                               "minecraft:skull", "minecraft:piston"};

// Built once on first use and shared by every lookup that falls back to air.
const BlockID& airBlock() {
  static const BlockID air("minecraft:air");
  return air;
}

// Reads one payload once. Views of names and keys point into the payload, so the payload must
// outlive the parser, and decodeRoot moves the parsed fields out, so a second call would not start
// from a fresh state.
class Parser {
 public:
  explicit Parser(std::string_view payload) : data_(payload) { keys_.reserve(64); }

  // After a throw this still tells where reading stopped, which decode puts into its error.
  std::size_t position() const noexcept { return pos_; }

  void decodeRoot(MinecraftDirectChunk& chunk) {
    if (readByte() != tagCompound) throwWorldFault(WorldFault::chunkData);
    checkText(readStringView());
    // Reads the whole root, "Level" included, before anything is judged.
    parseChunkFields(0);

    // The store reads a chunk of the older layout by its "Level" compound's fields alone, the
    // root's "DataVersion" before its own, and a newer chunk by its root's, whatever "Level" holds.
    const bool inLevel = keepsDataInLevel(rootFields_.dataVersion, level_);
    // The rules below are applied to the chosen compound alone, so a refused list in the other one
    // does not damage the chunk.
    Fields& fields = inLevel ? levelFields_ : rootFields_;
    // The store's rules of the section list (SectionListCheck) and of the block-entity list.
    if (fields.sectionFault || (!inLevel && !fields.sectionList)) throwWorldFault(WorldFault::chunkSections);
    if (fields.blockEntityFault) throwWorldFault(WorldFault::blockEntities);
    dataVersion_ = effectiveDataVersion();
    // The palette entry form depends on the data version, which is certain only now, so
    // parsePalette merely notes what it saw.
    requirePaletteEntryForm(fields.namedPaletteEntry, dataVersion_);
    chunk.sections = std::move(fields.sections);
    chunk.dataVersion = dataVersion_;
    chunk.statedX = fields.xPos;
    chunk.statedZ = fields.zPos;
    chunk.blockEntityChunk = fields.blockEntityList.chunk();
    chunk.requiresModernPaletteWriter = fields.modernPalette;
    surface_ = std::move(fields.surface);
    haveSurface_ = fields.haveSurface;
    entities_ = std::move(fields.entities);
    yPos_ = fields.yPos;
    noYPos_ = fields.noYPos;
    // A stated yPos counts in sections: -4 gives a minY of -64. Without it the lowest section that
    // has a palette decides, but never above 0: a lowest section of -4 gives -64, one of 2 gives
    // 0.
    if (!noYPos_) {
      chunk.minY = yPos_ * 16;
    } else {
      std::optional<std::int64_t> lowest;
      // The map runs in ascending height, so the first section with a palette is the lowest.
      for (const auto& [y, section] : chunk.sections) {
        if (!section.palette.empty()) {
          lowest = y;
          break;
        }
      }
      chunk.minY = lowest ? std::min<std::int64_t>(*lowest, 0) * 16 : 0;
    }
    // The last row of the highest section: section 19 ends at 319. A chunk without sections counts
    // as ending at section 15, so at 255.
    chunk.maxY = (chunk.sections.empty() ? 15 : chunk.sections.rbegin()->first) * 16 + 15;
    if (haveSurface_ && !surface_.empty()) {
      chunk.heights.resize(256);
      // 256 heights of 9 bits fill exactly 36 words when values may cross words. Padded words hold
      // 7 values each and need 37, so the length alone tells the layouts apart.
      const bool padded = surface_.size() > 36;
      for (std::int64_t i = 0; i < 256; ++i) {
        const auto value = packedPaletteIndex(i, 9, surface_, padded);
        // An array too short for all 256 columns damages the chunk instead of leaving some columns
        // without a height.
        if (!value) throwWorldFault(WorldFault::chunkData);
        // The stored value counts from minY to one above the top block: 129 with a minY of -64
        // gives 64. A stored 0 gives minY - 1, which topBlockY takes as an empty column.
        chunk.heights[static_cast<std::size_t>(i)] = *value + chunk.minY - 1;
      }
    }
    // An entity that can't be read back or lacks a coordinate is left out of the preview without
    // damaging the chunk. Of two at one position the later one stays.
    for (std::string& raw : entities_) {
      MinecraftBlockEntityData data{chunk.dataVersion, std::move(raw), 0};
      try {
        const JavaNBTCompound root = blockEntityRootCompound(data);
        const auto x = root.intValue("x"), y = root.intValue("y"), z = root.intValue("z");
        if (!x || !y || !z) continue;
        chunk.previewBlockEntities.insert_or_assign(V3i{*x, *y, *z}, std::move(data));
      } catch (const MinecraftNBTError&) {
        continue;
      }
    }
    // An estimate of the memory held: 8 bytes for each height and index word, the entity bytes,
    // and each state's text plus a flat 32.
    std::int64_t cost = 8 * static_cast<std::int64_t>(chunk.heights.size());
    for (const auto& [position, data] : chunk.previewBlockEntities) {
      cost += static_cast<std::int64_t>(data.nbt.size());
    }
    for (const auto& [y, section] : chunk.sections) {
      cost += 8 * static_cast<std::int64_t>(section.words.size());
      for (const BlockID& state : section.palette) {
        cost += static_cast<std::int64_t>(state.raw().size()) + 32;
      }
    }
    chunk.byteCost = cost;
  }

 private:
  // The fields of one compound that holds a chunk's data: the root, or its "Level".
  struct Fields {
    // Ordered by section height: decodeRoot takes the lowest from the front and the highest from
    // the back, and topBlockY walks it downwards.
    std::map<std::int64_t, MinecraftDirectSection> sections;
    std::vector<std::uint64_t> surface;
    bool haveSurface = false;
    // Each entry is a complete NBT document of its own, see parseBlockEntities.
    std::vector<std::string> entities;
    BlockEntityListCheck blockEntityList;
    // A block-entity list the store refuses: no list, or entries against its rule.
    bool blockEntityFault = false;
    // Whether a section list was seen, and one the store refuses: no list, or entries against its
    // rule (sectionChecks).
    bool sectionList = false;
    SectionListCheck sectionChecks;
    bool sectionFault = false;
    // A palette entry was a compound with "Name", which the palettes of some versions never hold.
    bool namedPaletteEntry = false;
    std::int64_t yPos = 0;
    bool noYPos = true;
    // Stays empty when the tag is missing or is no integer, so an unstated position differs from
    // 0.
    std::optional<std::int64_t> xPos;
    std::optional<std::int64_t> zPos;
    std::optional<std::int64_t> dataVersion;
    bool modernPalette = false;
  };

  // Compares with the bytes left instead of adding to pos_, so a huge count can't wrap around.
  // Each read goes through this or an equal check, which keeps pos_ within the payload.
  void need(std::size_t count) const {
    if (count > data_.size() - pos_) throwWorldFault(WorldFault::chunkData);
  }
  std::uint8_t readByte() {
    need(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  // NBT is big-endian: the bytes 01 00 give 256. Bytes are taken as unsigned so that one of 80 or
  // above does not spread its sign over the result.
  std::uint16_t readU16() {
    need(2);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 2;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  }
  // Put together as unsigned, so that the top byte can reach the sign bit without overflow, then
  // converted: FF FF FF FE gives -2.
  std::int32_t readInt() {
    need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 4;
    return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
  }
  // Each element a list or array may hold takes at least one byte (an empty compound is its end
  // tag), so a count above the payload's size can't be true. This also bounds what callers reserve
  // and loop over; the exact check comes as the elements are read.
  std::size_t readCount() {
    const std::int32_t count = readInt();
    if (count < 0 || static_cast<std::size_t>(count) > data_.size()) throwWorldFault(WorldFault::chunkData);
    return static_cast<std::size_t>(count);
  }
  // The length counts bytes, not characters. The result is a view into the payload and is not yet
  // checked as text.
  std::string_view readStringView() {
    const std::size_t length = readU16();
    need(length);
    const std::string_view text = data_.substr(pos_, length);
    pos_ += length;
    return text;
  }
  // The store's reader refuses a chunk with any text that is not modified UTF-8, and so does this.
  static void checkText(std::string_view bytes) {
    // Plain text skips the decoding. Other text is decoded only to see whether it throws, and the
    // reader's error becomes the world fault to which decode adds its position.
    if (isPlainModifiedUTF8(bytes)) return;
    try {
      (void)decodeModifiedUTF8(bytes);
    } catch (const MinecraftNBTError&) {
      throwWorldFault(WorldFault::chunkData);
    }
  }
  // A string value, checked.
  std::string_view readText() {
    const std::string_view text = readStringView();
    checkText(text);
    return text;
  }
  // Skipped text is checked too, so a bad string damages the chunk even in a field the preview has
  // no use for.
  void skipString() { (void)readText(); }

  // The keys of the compounds being read, each open compound's from its mark on: as the store's
  // reader, a compound holding one key twice (the same after NFC, compareNBTKeys) is refused.
  struct Key {
    std::string_view text;  // UTF-8
    bool plain;             // of the bytes 01 … 7F alone, so the same key only as the same bytes
  };
  // The mark is the height of the key stack. Inner compounds push above it and cut back to their
  // own mark on closing, so an outer mark stays valid across nested reads.
  std::size_t openCompound() const noexcept { return keys_.size(); }
  // Returns the raw bytes, which is enough for comparing with the ASCII names used here, while the
  // stack keeps the decoded form for the duplicate check. Each call belongs between openCompound
  // and closeCompound.
  std::string_view readKey() {
    const std::string_view raw = readStringView();
    if (isPlainModifiedUTF8(raw)) {
      keys_.push_back({raw, true});
      return raw;
    }
    checkText(raw);
    decodedKeys_.push_front(decodeModifiedUTF8(raw));
    keys_.push_back({decodedKeys_.front(), false});
    return raw;
  }
  // Must be called once for each mark, after the end tag. With fewer than two keys nothing can
  // repeat, so the check is skipped.
  void closeCompound(std::size_t mark) {
    if (keys_.size() - mark < 2) {
      keys_.resize(mark);
      return;
    }
    checkKeysSince(mark);
  }
  void checkKeysSince(std::size_t mark) {
    const std::span<const Key> keys(keys_.data() + mark, keys_.size() - mark);
    bool unique = true;
    // Up to 16 keys are compared pair by pair, at most 120 comparisons and no allocation. Two
    // plain keys need only their bytes compared.
    if (keys.size() <= 16) {
      for (std::size_t i = 1; i < keys.size() && unique; ++i) {
        for (std::size_t j = 0; j < i && unique; ++j) {
          unique = keys[i].plain && keys[j].plain ? keys[i].text != keys[j].text
                                                  : compareNBTKeys(keys[i].text, keys[j].text) != 0;
        }
      }
    } else {
      // Sorting brings equal keys next to each other, so one pass over neighbours finds a repeat
      // among many keys.
      std::vector<std::string_view> sorted;
      sorted.reserve(keys.size());
      for (const Key& key : keys) sorted.push_back(key.text);
      std::sort(sorted.begin(), sorted.end(),
                [](std::string_view a, std::string_view b) { return compareNBTKeys(a, b) < 0; });
      for (std::size_t i = 1; i < sorted.size() && unique; ++i) unique = compareNBTKeys(sorted[i - 1], sorted[i]) != 0;
    }
    // Cuts the stack only after the last use of the span above, which points into it.
    keys_.resize(mark);
    if (!unique) throwWorldFault(WorldFault::chunkData);
  }

  void skip(std::size_t count) {
    need(count);
    pos_ += count;
  }
  std::int64_t readLong() {
    need(8);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 8;
    std::uint64_t word = 0;
    for (int b = 0; b < 8; ++b) word = (word << 8) | p[b];
    return static_cast<std::int64_t>(word);
  }
  // The value of an integer tag (byte, short, int, long); another tag is skipped and gives none.
  std::optional<std::int64_t> readInteger(std::uint8_t tag, int depth) {
    // The narrow casts keep the sign: the byte FC is -4, as the heights of sections below 0 need.
    switch (tag) {
      case tagByte: return static_cast<std::int8_t>(readByte());
      case tagShort: return static_cast<std::int16_t>(readU16());
      case tagInt: return readInt();
      case tagLong: return readLong();
      // The value is still consumed, so that the next read starts at a tag.
      default: skipPayload(tag, depth); return std::nullopt;
    }
  }
  std::vector<std::uint64_t> readLongArray() {
    const std::size_t count = readCount();
    // Dividing the bytes left avoids an overflowing product, and checking before the allocation
    // means a false count reserves nothing.
    if ((data_.size() - pos_) / 8 < count) throwWorldFault(WorldFault::chunkData);
    std::vector<std::uint64_t> words(count);
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    for (std::size_t i = 0; i < count; ++i, p += 8) {
      std::uint64_t word = 0;
      for (int b = 0; b < 8; ++b) word = (word << 8) | p[b];
      words[i] = word;
    }
    pos_ += 8 * count;
    return words;
  }
  // A list's element tag and count, refused where the store's reader refuses them: an unknown
  // element tag (even for no elements), elements of no tag.
  std::pair<std::uint8_t, std::size_t> readListHead() {
    const std::uint8_t element = readByte();
    const std::size_t count = readCount();
    if (element > tagLongArray || (element == tagEnd && count != 0)) throwWorldFault(WorldFault::chunkData);
    return {element, count};
  }

  // Skips the payload of a value at nesting `depth` (the root compound at 0), checked as the
  // store's reader checks it.
  void skipPayload(std::uint8_t tag, int depth) {
    // Bounds the recursion, so deeply nested lists end in a fault and not in a stack overflow.
    if (depth >= nbtMaxDepth) throwWorldFault(WorldFault::chunkData);
    switch (tag) {
      case tagByte: skip(1); return;
      case tagShort: skip(2); return;
      case tagInt:
      case tagFloat: skip(4); return;
      case tagLong:
      case tagDouble: skip(8); return;
      case tagString: skipString(); return;
      case tagByteArray: skip(readCount()); return;
      case tagIntArray: {
        const std::size_t count = readCount();
        if ((data_.size() - pos_) / 4 < count) throwWorldFault(WorldFault::chunkData);
        skip(4 * count);
        return;
      }
      case tagLongArray: {
        const std::size_t count = readCount();
        if ((data_.size() - pos_) / 8 < count) throwWorldFault(WorldFault::chunkData);
        skip(8 * count);
        return;
      }
      case tagList: {
        const auto [element, count] = readListHead();
        for (std::size_t i = 0; i < count; ++i) {
          // Asks at the first element and then at every 1024th, so a long list can be cancelled at
          // little cost.
          if (i % 1024 == 0) checkCancellation();
          skipPayload(element, depth + 1);
        }
        return;
      }
      case tagCompound: {
        const std::size_t mark = openCompound();
        for (;;) {
          const std::uint8_t child = readByte();
          if (child == tagEnd) break;
          // The name is pushed although the value is skipped, because a repeated key damages the
          // chunk at any level.
          readKey();
          skipPayload(child, depth + 1);
        }
        closeCompound(mark);
        return;
      }
      // An unknown tag has no known length, so there is no way to find what follows it.
      default: throwWorldFault(WorldFault::chunkData);
    }
  }

  // The root's version wins over the one in "Level", and 0 stands for none. During the pass this
  // is only what has been read so far, which parseSection has to allow for.
  std::int64_t effectiveDataVersion() const noexcept {
    return rootFields_.dataVersion.value_or(levelFields_.dataVersion.value_or(0));
  }

  // The fields of the compound at nesting `depth`: the root (0), whose "Level" compound is read
  // into fields of its own, or that "Level" (1).
  void parseChunkFields(int depth) {
    checkCancellation();
    Fields& fields = depth == 0 ? rootFields_ : levelFields_;
    const int child = depth + 1;
    const std::size_t mark = openCompound();
    for (;;) {
      const std::uint8_t tag = readByte();
      if (tag == tagEnd) break;
      const std::string_view name = readKey();
      // Only the root's "Level" is entered; one nested inside it is skipped like any unknown
      // field.
      if (depth == 0 && name == "Level" && tag == tagCompound) {
        // This compound does not pass through skipPayload, so the depth limit is checked here.
        if (child >= nbtMaxDepth) throwWorldFault(WorldFault::chunkData);
        level_ = true;
        parseChunkFields(child);
      } else if (name == "yPos" && tag == tagInt) {
        fields.yPos = readInt();
        fields.noYPos = false;
      } else if (name == "DataVersion") {
        fields.dataVersion = readInteger(tag, child);
      } else if (name == "xPos") {
        fields.xPos = readInteger(tag, child);
      } else if (name == "zPos") {
        fields.zPos = readInteger(tag, child);
      } else if (name == "block_entities" || name == "TileEntities") {
        if (tag == tagList) {
          parseBlockEntities(fields, child);
        } else {
          // Noted and skipped, not thrown: this compound may turn out not to be the one that holds
          // the chunk's data.
          fields.blockEntityFault = true;
          skipPayload(tag, child);
        }
      } else if ((name == "Heightmaps" || name == "heightmaps") && tag == tagCompound) {
        parseHeightmaps(fields, child);
      } else if (name == "sections" || name == "Sections") {
        fields.sectionList = true;
        if (tag != tagList) {
          fields.sectionFault = true;
          skipPayload(tag, child);
          continue;
        }
        const auto [element, count] = readListHead();
        // An empty list is accepted whatever element tag it states, since some writers give it the
        // end tag.
        if (element != tagCompound && count != 0) {
          fields.sectionFault = true;
          for (std::size_t i = 0; i < count; ++i) skipPayload(element, child + 1);
          continue;
        }
        for (std::size_t i = 0; i < count; ++i) parseSection(fields, child + 1);
      } else {
        skipPayload(tag, child);
      }
      checkCancellation();
    }
    closeCompound(mark);
  }

  // The list at nesting `depth`.
  void parseBlockEntities(Fields& fields, int depth) {
    const auto [element, count] = readListHead();
    if (element != tagCompound && count != 0) {
      fields.blockEntityFault = true;
      for (std::size_t i = 0; i < count; ++i) skipPayload(element, depth + 1);
      return;
    }
    // The list is at depth, its entries one below it and their values two below.
    const int entryDepth = depth + 2;
    for (std::size_t i = 0; i < count; ++i) {
      checkCancellation();
      // Compounds in a list have neither tag nor name, so the entry's bytes begin straight with
      // its first field.
      const std::size_t start = pos_;
      bool kept = false;
      std::optional<std::int64_t> coordinates[3];
      bool hasTextID = false;
      const std::size_t mark = openCompound();
      for (;;) {
        const std::uint8_t tag = readByte();
        if (tag == tagEnd) break;
        const std::string_view name = readKey();
        if (name == "id" && tag == tagString) {
          hasTextID = true;
          const std::string_view id = readText();
          for (const std::string_view keptID : keptEntityIDs) kept = kept || id == keptID;
        } else if (name.size() == 1 && (name[0] == 'x' || name[0] == 'y' || name[0] == 'z')) {
          // Maps x, y and z to slots 0, 1 and 2.
          coordinates[name[0] - 'x'] = readInteger(tag, entryDepth);
        } else {
          skipPayload(tag, entryDepth);
        }
      }
      closeCompound(mark);
      // The store's rule of the list: a chunk it refuses is damaged here too.
      try {
        // Runs for each entry, drawn or not, because the rule covers the whole list.
        fields.blockEntityList.add(coordinates[0], coordinates[1], coordinates[2], hasTextID);
      } catch (const MinecraftWorldError&) {
        fields.blockEntityFault = true;
      }
      // The size includes the end tag. An entry over the limit is merely not drawn; the chunk
      // stays sound.
      if (kept && pos_ - start <= maxBlockEntityNBTBytes) {
        // A compound tag and an empty name in front turn the copied fields into a root that can be
        // read alone. The length of 3 is needed because a plain C string would end at the first
        // zero byte.
        std::string raw("\x0A\x00\x00", 3);
        raw.append(data_.substr(start, pos_ - start));
        fields.entities.push_back(std::move(raw));
      }
    }
  }

  // The compound at nesting `depth`.
  void parseHeightmaps(Fields& fields, int depth) {
    const std::size_t mark = openCompound();
    for (;;) {
      const std::uint8_t tag = readByte();
      if (tag == tagEnd) break;
      const std::string_view name = readKey();
      if (tag == tagLongArray && name == "WORLD_SURFACE") {
        fields.surface = readLongArray();
        fields.haveSurface = true;
      } else {
        skipPayload(tag, depth + 1);
      }
    }
    closeCompound(mark);
  }

  // The section compound at nesting `depth`.
  void parseSection(Fields& fields, int depth) {
    MinecraftDirectSection section;
    std::optional<std::int64_t> y;
    // Tells a compound without any field from one that merely lacks "Y" for the section check
    // below.
    bool empty = true;
    const std::size_t mark = openCompound();
    for (;;) {
      const std::uint8_t tag = readByte();
      if (tag == tagEnd) break;
      empty = false;
      const std::string_view name = readKey();
      if (name == "Y") {
        y = readInteger(tag, depth + 1);
      } else if (name == "block_states" && tag == tagCompound) {
        parseBlockStates(fields, section, depth + 1);
      } else if (name == "Palette" && tag == tagList) {
        section.palette = parsePalette(fields, depth + 1);
      } else if (name == "BlockStates" && tag == tagLongArray) {
        section.words = readLongArray();
      } else {
        skipPayload(tag, depth + 1);
      }
    }
    closeCompound(mark);
    // Above this version the words are padded. Otherwise, also when no version has been read yet,
    // the length decides: a palette of 20 needs 5 bits, so 12 indices to a padded word and 342
    // words, but 320 when indices cross words. At 4 bits both layouts are the same 256 words.
    if (effectiveDataVersion() > 2528) {
      section.padded = true;
    } else {
      // Taking at least 2 keeps an empty palette from wrapping below zero.
      const std::size_t n = std::max<std::size_t>(section.palette.size(), 2) - 1;
      const std::size_t bits = n < 8 ? 4 : static_cast<std::size_t>(std::bit_width(n));
      const std::size_t perWord = 64 / bits;
      section.padded = section.words.size() >= (4096 + perWord - 1) / perWord;
    }
    // Needs the layout settled above as well as the palette and words, which may come in either
    // order.
    checkPackedIndices(section);
    try {
      section.y = fields.sectionChecks.add(!empty, y);
    } catch (const MinecraftWorldError&) {
      // The refused section is dropped and reading goes on, so that the rest of the compound is
      // still checked.
      fields.sectionFault = true;
      return;
    }
    // If a section of this height is already there, emplace keeps the earlier one.
    fields.sections.emplace(section.y, std::move(section));
  }

  // A palette of two or more entries needs its indices: exactly the words of its layout, each
  // index inside the palette. A section without them would read as air where the world holds
  // blocks, so its chunk is damaged (a one-entry palette needs no words).
  static void checkPackedIndices(const MinecraftDirectSection& section) {
    const std::size_t count = section.palette.size();
    if (count < 2) return;
    const int bits = blockStateBits(count);
    const std::size_t wanted = section.padded ? paddedWordCount(bits) : spanningWordCount(bits);
    if (section.words.size() != wanted) throwWorldFault(WorldFault::sectionBlocks);
    if (section.padded) {
      if (!paddedIndicesBelow(section.words, bits, count)) throwWorldFault(WorldFault::sectionBlocks);
      return;
    }
    // The bits can hold more than the palette does: 5 bits reach 31 where a palette of 20 ends at
    // 19, so each of the 4096 indices is checked.
    for (std::int64_t i = 0; i < 4096; ++i) {
      const auto index = packedPaletteIndex(i, bits, section.words, false);
      if (!index || static_cast<std::size_t>(*index) >= count) throwWorldFault(WorldFault::sectionBlocks);
    }
  }

  // The compound at nesting `depth`.
  void parseBlockStates(Fields& fields, MinecraftDirectSection& section, int depth) {
    const std::size_t mark = openCompound();
    for (;;) {
      const std::uint8_t tag = readByte();
      if (tag == tagEnd) break;
      const std::string_view name = readKey();
      if ((name == "palette" || name == "Palette") && tag == tagList) {
        section.palette = parsePalette(fields, depth + 1);
      } else if ((name == "data" || name == "Data") && tag == tagLongArray) {
        section.words = readLongArray();
      } else {
        skipPayload(tag, depth + 1);
      }
    }
    closeCompound(mark);
  }

  // The list at nesting `depth`.
  std::vector<BlockID> parsePalette(Fields& fields, int depth) {
    const auto [element, count] = readListHead();
    // Checked before any memory is reserved for the entries.
    if (count > directPaletteLimit) throwWorldFault(WorldFault::sectionPalette);
    std::vector<BlockID> palette;
    // A palette of bare strings holds whole block states, so there are no properties to gather.
    if (element == tagString) {
      fields.modernPalette = true;
      palette.reserve(count);
      for (std::size_t i = 0; i < count; ++i) palette.emplace_back(readText());
      return palette;
    }
    if (element != tagCompound && count != 0) throwWorldFault(WorldFault::sectionPalette);
    palette.reserve(count);
    const int entryDepth = depth + 2;
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view entryName;
      BlockStateProperties properties;
      const std::size_t mark = openCompound();
      for (;;) {
        const std::uint8_t tag = readByte();
        if (tag == tagEnd) break;
        const std::string_view name = readKey();
        if (name == "Name") fields.namedPaletteEntry = true;
        if (tag == tagString && (name == "Name" || name == "name" || name == "id" || name.empty())) {
          entryName = readText();
          if (name == "id" || name.empty()) fields.modernPalette = true;
        } else if (tag == tagCompound && (name == "Properties" || name == "properties")) {
          // If both spellings occur in one entry, the later compound replaces the earlier one
          // instead of mixing with it.
          properties.clear();
          const std::size_t propertiesMark = openCompound();
          for (;;) {
            const std::uint8_t child = readByte();
            if (child == tagEnd) break;
            if (child != tagString) throwWorldFault(WorldFault::sectionPalette);
            const std::string_view key = readKey();
            properties.insert_or_assign(std::string(key), std::string(readText()));
          }
          closeCompound(propertiesMark);
        } else {
          skipPayload(tag, entryDepth);
        }
      }
      closeCompound(mark);
      // Reached when no name field was a string or the name was empty; without a name there is no
      // block to stand for the index.
      if (entryName.empty()) throwWorldFault(WorldFault::sectionPalette);
      palette.emplace_back(formatBlockState(entryName, properties));
    }
    return palette;
  }

  std::string_view data_;
  // The next unread byte; never past the end of data_.
  std::size_t pos_ = 0;
  Fields rootFields_;
  Fields levelFields_;
  bool level_ = false;
  std::int64_t dataVersion_ = 0;
  std::vector<std::uint64_t> surface_;
  bool haveSurface_ = false;
  std::vector<std::string> entities_;
  std::int64_t yPos_ = 0;
  bool noYPos_ = true;
  // One stack for all open compounds, so nested reads need no key list of their own.
  std::vector<Key> keys_;
  // Keys decoded from modified UTF-8 (rare), where their views stay put.
  std::forward_list<std::string> decodedKeys_;
};

}  // namespace

// Reads one index from packed words, or nothing when it lies outside them. With 5 bits, index 13
// is at word 1, bit 5 when padded (12 to a word), and at word 1, bit 1 when indices cross words
// (13 * 5 = 65).
std::optional<std::int64_t> packedPaletteIndex(std::int64_t index, int bitsPerEntry,
                                               std::span<const std::uint64_t> words, bool padded) {
  // The lower bound on the bits prevents a division by zero, and the upper one keeps the shifts
  // below within 64 bits.
  if (index < 0 || bitsPerEntry < 1 || bitsPerEntry > 31) return std::nullopt;
  const auto bits = static_cast<std::uint64_t>(bitsPerEntry);
  const auto i = static_cast<std::uint64_t>(index);
  std::uint64_t word = 0;
  std::uint64_t bit = 0;
  if (padded) {
    const std::uint64_t perWord = 64 / bits;
    word = i / perWord;
    bit = (i % perWord) * bits;
  } else {
    const std::uint64_t p = i * bits;
    word = p / 64;
    bit = p % 64;
  }
  if (word >= words.size()) return std::nullopt;
  std::uint64_t value = words[word] >> bit;
  // Index 12 at 5 bits starts at bit 60: four bits come from this word and the fifth from the
  // next, shifted up by 4. Crossing implies that bit is above 0, so the shift is never by a full
  // 64.
  if (!padded && bit + bits > 64) {
    if (word + 1 >= words.size()) return std::nullopt;
    value |= words[word + 1] << (64 - bit);
  }
  return static_cast<std::int64_t>(value & ((std::uint64_t{1} << bits) - 1));
}

// Bits for each index of a palette: the width of its highest index, but at least 4. So 2 to 16
// entries take 4 bits, 17 take 5 and 257 take 9. The count must be at least 1, or the subtraction
// wraps; the callers here pass two or more.
int blockStateBits(std::size_t count) noexcept {
  const std::size_t n = count - 1;
  return n < 8 ? 4 : static_cast<int>(std::bit_width(n));
}

bool isAirKind(const BlockID& block) noexcept {
  static const BlockID cave("minecraft:cave_air");
  static const BlockID voidAir("minecraft:void_air");
  return block == airBlock() || block == cave || block == voidAir;
}

// Takes chunk or world coordinates, as only the low four bits of each are used: -1 becomes 15. A
// missing or out-of-range index reads as air.
BlockID MinecraftDirectSection::block(std::int64_t x, std::int64_t y, std::int64_t z) const {
  if (palette.empty()) return airBlock();
  // A single entry fills the whole section and needs no words.
  if (palette.size() == 1) return palette.front();
  x &= 15;
  y &= 15;
  z &= 15;
  std::int64_t slot = 0;
  // These slots run y fastest, then z, then x, while the packed words run x fastest, then z, then
  // y. For x 1, y 2, z 3 that is slot 306 here and index 561 below.
  if (bedrockSlots) {
    if (bedrockSlots->size() != 4096) return airBlock();
    slot = (*bedrockSlots)[static_cast<std::size_t>(x * 256 + z * 16 + y)];
  } else {
    const auto index = packedPaletteIndex(y * 256 + z * 16 + x, blockStateBits(palette.size()),
                                          words, padded);
    if (!index) return airBlock();
    slot = *index;
  }
  return slot < static_cast<std::int64_t>(palette.size()) ? palette[static_cast<std::size_t>(slot)]
                                                          : airBlock();
}

MinecraftDirectChunk MinecraftDirectChunk::decode(std::string_view payload) {
  // Lives outside the try block so that the handler can still ask for its position.
  Parser parser(payload);
  MinecraftDirectChunk chunk;
  try {
    parser.decodeRoot(chunk);
  } catch (const CancellationError&) {
    // Cancelling says nothing about the data, so it passes on unchanged ahead of the handler for
    // damaged chunks.
    throw;
  } catch (const MinecraftWorldError& error) {
    // The reason stays (a damaged palette is named as such); the detail says where reading
    // stopped.
    throwWorldFault(error.reason(), "NBT byte " + std::to_string(parser.position()) + "/" +
                                               std::to_string(payload.size()) + ": " +
                                               error.errorDescription("en"));
  }
  return chunk;
}

BlockID MinecraftDirectChunk::block(std::int64_t x, std::int64_t y, std::int64_t z) const {
  // The shift rounds down, so y -1 falls in section -1, where a division by 16 would give section
  // 0.
  const auto found = sections.find(y >> 4);
  return found == sections.end() ? airBlock() : found->second.block(x, y, z);
}

// The height of the top block of a column, or nothing for an empty one. It uses the decoded height
// map when there is one and otherwise searches the sections from the top.
std::optional<std::int64_t> MinecraftDirectChunk::topBlockY(std::int64_t localX,
                                                            std::int64_t localZ) const {
  const std::int64_t x = localX & 15, z = localZ & 15;
  if (heights.size() == 256) {
    const std::int64_t h = heights[static_cast<std::size_t>(z * 16 + x)];
    // A height below minY is how decodeRoot leaves a column whose stored value was 0.
    return h >= minY ? std::optional(h) : std::nullopt;
  }
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    const MinecraftDirectSection& section = it->second;
    bool allAir = true;
    // A palette that is empty or holds only kinds of air can't contain the top block, so its 16
    // lookups are saved.
    for (const BlockID& state : section.palette) allAir = allAir && isAirKind(state);
    if (allAir) continue;
    for (std::int64_t y = 15; y >= 0; --y) {
      if (!isAirKind(section.block(x, y, z))) return it->first * 16 + y;
    }
  }
  return std::nullopt;
}

}  // namespace Tessaria
