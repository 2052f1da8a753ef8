// Test helpers of the importers: ZIP archives built in memory with every field under the test's
// control (so that faulty archives can be made as easily as good ones), scratch folders, and the
// fixture folder.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaria::importers_test {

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

// Raw deflate (no header) at the given level.
inline std::string rawDeflate(const std::string& data, int level = 6) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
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
        (entry.method == 8 ? rawDeflate(entry.data) : entry.data) + entry.trailing;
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
    put16(directory, 20);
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
    put32(directory, 0);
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

// A fresh folder under the system's temporary folder, removed with the value.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessaria-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern)
                                                 : std::filesystem::path();
    EXPECT_FALSE(path_.empty());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "importers" / name;
}

// Bytes that deflate poorly, so that archives of them span many chunks.
inline std::string noise(std::size_t size, std::uint32_t seed = 7) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>("abcdefghij \n0123"[random() % 16]);
  return out;
}

}  // namespace tessaria::importers_test
