// ZIP archives built in memory for the importers' tests and benchmarks, with every field under
// the caller's control, so that faulty archives are as easy to make as good ones.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/compression.hpp"

namespace Tessaria::TestingSupport {

// One entry of a test archive; the optional fields replace what the builder would write.
struct ZipEntry {
  ZipEntry(std::string entryName, std::string entryData = "", int entryMethod = 8)
      : name(std::move(entryName)), data(std::move(entryData)), method(entryMethod) {}

  std::string name;
  std::string data;
  // 0 stored, 8 deflated, anything else written as given (with the data stored).
  int method = 8;
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> compressedSize;
  std::optional<std::uint32_t> expandedSize;
  std::optional<std::uint16_t> localMethod;
  // "Version made by" (its high byte names the host) and the external attributes of the
  // directory record.
  std::uint16_t madeBy = 20;
  std::uint32_t externalAttributes = 0;
  // Bytes after the entry's compressed data (counted in its compressed size).
  std::string trailing;
};

struct ZipOptions {
  std::string comment;
  std::optional<std::uint16_t> totalEntries;
  std::optional<std::uint32_t> directoryOffset;
  std::uint16_t disk = 0;
};

inline void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

inline std::uint32_t crcOf(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The end record alone: no entries, the directory at `offset`.
inline std::string endRecord(std::uint16_t entries, std::uint32_t size, std::uint32_t offset,
                             const std::string& comment = "") {
  std::string out;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, entries);
  put16(out, entries);
  put32(out, size);
  put32(out, offset);
  put16(out, static_cast<std::uint32_t>(comment.size()));
  out += comment;
  return out;
}

inline std::string zipArchive(const std::vector<ZipEntry>& entries,
                              const ZipOptions& options = {}) {
  std::string out;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    const std::string packed =
        (entry.method == 8 ? deflateData(entry.data, CompressionFormat::raw) : entry.data) +
        entry.trailing;
    const std::uint32_t crc = entry.crc.value_or(crcOf(entry.data));
    const std::uint32_t compressed =
        entry.compressedSize.value_or(static_cast<std::uint32_t>(packed.size()));
    const std::uint32_t expanded =
        entry.expandedSize.value_or(static_cast<std::uint32_t>(entry.data.size()));
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, entry.flags);
    put16(out, entry.localMethod.value_or(static_cast<std::uint16_t>(entry.method)));
    put32(out, 0);
    put32(out, crc);
    put32(out, compressed);
    put32(out, expanded);
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, 0);
    out += entry.name;
    out += packed;

    put32(directory, 0x02014B50);
    put16(directory, entry.madeBy);
    put16(directory, 20);
    put16(directory, entry.flags);
    put16(directory, static_cast<std::uint32_t>(entry.method));
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, compressed);
    put32(directory, expanded);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, entry.externalAttributes);
    put32(directory, offset);
    directory += entry.name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  std::string end =
      endRecord(options.totalEntries.value_or(static_cast<std::uint16_t>(entries.size())),
                static_cast<std::uint32_t>(directory.size()),
                options.directoryOffset.value_or(directoryOffset), options.comment);
  end[4] = static_cast<char>(options.disk & 0xFF);
  out += end;
  return out;
}

}  // namespace Tessaria::TestingSupport
