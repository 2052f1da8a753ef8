#include "export/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "core/utf8.hpp"
#include "platform/error.hpp"

namespace Tessaria::ModelExportService {
namespace {

constexpr std::uint64_t below32Bits = std::uint64_t{1} << 32;

void putU16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putU32(std::string& out, std::uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out, value >> 16);
}

[[noreturn]] void tooLarge() { throw LimitError("export.zip.tooLarge"); }

std::uint32_t crcOf(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  // zlib takes 32-bit lengths; entries are below 2^32 bytes, but feed in pieces all the same.
  while (left > 0) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1U << 30));
    crc = crc32(crc, data, piece);
    data += piece;
    left -= piece;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second) noexcept {
  if (year > 2107) {
    year = 2107;
    month = 12;
    day = 31;
    hour = 23;
    minute = 59;
    second = 59;
  }
  const auto date = static_cast<std::uint32_t>(((std::max(year, 1980) - 1980) << 9) |
                                               (std::max(month, 1) << 5) | std::max(day, 1));
  const auto time = static_cast<std::uint32_t>(
      (std::max(hour, 0) << 11) | (std::max(minute, 0) << 5) | (std::max(second, 0) / 2));
  return (date << 16) | time;
}

std::uint32_t dosDateTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return dosDateTime(1980, 1, 1, 0, 0, 0);
  return dosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

bool isSafeEntryName(std::string_view name) noexcept {
  if (name.empty() || name.front() == '/' || !isValidUTF8(name)) return false;
  if (name.find('\\') != std::string_view::npos || containsASCIIControl(name)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (startsC1Control(name, i)) return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string packageArchive(const std::vector<ArchiveEntry>& entries) {
  for (const ArchiveEntry& entry : entries) {
    if (!isSafeEntryName(entry.path)) throw Error("export.zip.entryName");
  }
  return zipArchive(entries);
}

std::string zipArchive(const std::vector<ArchiveEntry>& entries) {
  return zipArchive(entries, dosDateTimeNow());
}

namespace {

// The local header of an entry and its central directory record.
struct EntryHeaders {
  std::string local;
  std::string central;
};

EntryHeaders entryHeaders(std::string_view path, std::string_view bytes, std::uint32_t stamp,
                          std::uint32_t offset) {
  const std::uint32_t time = stamp & 0xFFFF;
  const std::uint32_t date = stamp >> 16;
  const std::uint32_t crc = crcOf(bytes);
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const auto nameLength = static_cast<std::uint32_t>(path.size());
  // Bit 11: the name is UTF-8, so that other tools do not read it in an old code page.
  const bool ascii = std::all_of(path.begin(), path.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::uint32_t flags = ascii ? 0 : 0x0800;

  EntryHeaders headers;
  std::string& out = headers.local;
  putU32(out, 0x04034B50);
  putU16(out, 20);  // version needed to extract
  putU16(out, flags);
  putU16(out, 0);  // stored
  putU16(out, time);
  putU16(out, date);
  putU32(out, crc);
  putU32(out, size);
  putU32(out, size);
  putU16(out, nameLength);
  putU16(out, 0);  // extra field length
  out += path;

  std::string& directory = headers.central;
  putU32(directory, 0x02014B50);
  // Made by Unix, format 2.0: with MS-DOS as the host, Info-ZIP's unzip ignores the UTF-8 flag
  // and converts names through a DOS code page. A Unix host needs the file mode in the upper
  // half of the external attributes (a regular file, rw-r--r--).
  putU16(directory, (3 << 8) | 20);
  putU16(directory, 20);
  putU16(directory, flags);
  putU16(directory, 0);
  putU16(directory, time);
  putU16(directory, date);
  putU32(directory, crc);
  putU32(directory, size);
  putU32(directory, size);
  putU16(directory, nameLength);
  putU16(directory, 0);  // extra field length
  putU16(directory, 0);  // comment length
  putU16(directory, 0);  // disk number start
  putU16(directory, 0);  // internal attributes
  putU32(directory, std::uint32_t{0100644} << 16);  // external attributes
  putU32(directory, offset);
  directory += path;
  return headers;
}

std::string endRecord(std::size_t count, std::size_t directorySize, std::uint64_t directoryStart) {
  std::string out;
  putU32(out, 0x06054B50);
  putU16(out, 0);
  putU16(out, 0);
  putU16(out, static_cast<std::uint32_t>(count));
  putU16(out, static_cast<std::uint32_t>(count));
  putU32(out, static_cast<std::uint32_t>(directorySize));
  putU32(out, static_cast<std::uint32_t>(directoryStart));
  putU16(out, 0);
  return out;
}

}  // namespace

std::string zipArchive(const std::vector<ArchiveEntry>& entries, std::uint32_t stamp) {
  if (entries.size() > maxZipEntries) tooLarge();
  std::uint64_t nameBytes = 0;
  std::uint64_t dataBytes = 0;
  for (const ArchiveEntry& entry : entries) {
    if (entry.path.size() > maxZipNameBytes || entry.bytes.size() >= below32Bits) tooLarge();
    nameBytes += entry.path.size();
    dataBytes += entry.bytes.size();
  }
  const std::uint64_t count = entries.size();
  const std::uint64_t directorySize = nameBytes + 46 * count;
  const std::uint64_t directoryOffset = nameBytes + 30 * count + dataBytes;
  // Every local header offset is below the directory's offset, so checking it checks them all.
  if (directoryOffset >= below32Bits || directorySize >= below32Bits) tooLarge();

  std::string out;
  out.reserve(static_cast<std::size_t>(directoryOffset + directorySize + 22));
  ZipStreamWriter writer([&out](std::string_view bytes) { out += bytes; }, stamp);
  for (const ArchiveEntry& entry : entries) writer.add(entry.path, entry.bytes);
  writer.finish();
  return out;
}

ZipStreamWriter::ZipStreamWriter(Sink sink, std::uint32_t stamp)
    : sink_(std::move(sink)), stamp_(stamp) {}

void ZipStreamWriter::add(std::string_view path, std::string_view bytes) {
  if (finished_) throw Error("export.zip.tooLarge");
  if (count_ + 1 > maxZipEntries || path.size() > maxZipNameBytes || bytes.size() >= below32Bits) {
    tooLarge();
  }
  // The next offset (the directory's, in the end) and the directory stay below 2^32.
  const std::uint64_t end = offset_ + 30 + path.size() + bytes.size();
  const std::uint64_t directorySize = directory_.size() + 46 + path.size();
  if (end >= below32Bits || directorySize >= below32Bits) {
    tooLarge();
  }
  EntryHeaders headers = entryHeaders(path, bytes, stamp_, static_cast<std::uint32_t>(offset_));
  finished_ = true;  // spent unless both writes succeed
  sink_(headers.local);
  sink_(bytes);
  finished_ = false;
  offset_ = end;
  directory_ += headers.central;
  ++count_;
}

void ZipStreamWriter::finish() {
  if (finished_) throw Error("export.zip.tooLarge");
  finished_ = true;
  sink_(directory_);
  sink_(endRecord(count_, directory_.size(), offset_));
  offset_ += directory_.size() + 22;
}

}  // namespace Tessaria::ModelExportService
