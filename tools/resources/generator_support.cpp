/*
 * Reads and writes the generator's files and turns values into the bytes the tables hold: compact
 * JSON text, gzip streams, hex digests and big-endian NBT. The NBT half works in two stages: the
 * NBTNode factories only record a type and a value, and encodeNBTRoot later walks the finished
 * tree, where putCompound and putPayload call each other down to the leaves. Byte widths and
 * length prefixes are decided in that second stage. Nothing here keeps state between calls, and
 * the output depends on the arguments alone apart from the file reads.
 */
#include "generator_support.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Tessaria::Resources {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw GeneratorError("cannot read " + path.string());
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rethrows the parser's error as a GeneratorError that names the file, which the parser itself
// does not know.
nlohmann::json readJSON(const std::filesystem::path& path) {
  try {
    return nlohmann::json::parse(readFile(path));
  } catch (const nlohmann::json::exception& error) {
    throw GeneratorError("malformed JSON in " + path.string() + ": " + error.what());
  }
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw GeneratorError("cannot write " + path.string());
  }
}

// An indent of -1 puts everything on one line, and the key order comes from the library's sorted
// object type. The strict handler throws on invalid UTF-8 instead of replacing it, so raw binary
// has to be encoded as text before it goes into a table.
std::string dumpJSON(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
}

std::string gzipDeterministic(std::string_view data) {
  z_stream stream{};
  // The window argument 31 is 15 for the largest window plus 16 for a gzip wrapper instead of a
  // zlib one. gunzip passes the same value and so accepts gzip data only.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw GeneratorError("deflateInit2 failed");
  }
  gz_header header{};
  header.time = 0;
  header.os = 255;
  // Has to come after deflateInit2 and before the first deflate call, since the header is written
  // with the first output.
  deflateSetHeader(&stream, &header);
  // deflateBound gives the worst-case size, so a single Z_FINISH call can complete the stream
  // without an output loop. The surplus is cut off by the resize below.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const auto written = stream.total_out;
  deflateEnd(&stream);
  // Checked only after deflateEnd, so that the stream's memory is released on failure too.
  if (result != Z_STREAM_END) {
    throw GeneratorError("deflate failed");
  }
  out.resize(written);
  return out;
}

std::string gunzip(std::string_view data) {
  z_stream stream{};
  if (inflateInit2(&stream, 31) != Z_OK) {
    throw GeneratorError("inflateInit2 failed");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  std::array<char, 65536> buffer{};
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    // Input that ends before the gzip trailer lands here as well: once inflate can make no more
    // progress it returns Z_BUF_ERROR, which keeps the loop from spinning.
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&stream);
      throw GeneratorError("gzip stream does not inflate");
    }
    // avail_out is the part of the buffer left unused, so the difference is what this round
    // produced.
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw GeneratorError("SHA-256 failed");
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 0xf];
  }
  return out;
}

double roundCoordinate(double value) {
  const double rounded = std::round(value * 1e6) / 1e6;
  // Negative zero compares equal to 0.0 and is replaced by the positive literal. For example,
  // -1e-9 scales to -0.001, rounds to -0.0 and comes out as 0.0, which keeps "-0.0" out of the
  // JSON.
  return rounded == 0.0 ? 0.0 : rounded;
}

namespace {
NBTNode integerTag(NBTNode::Type type, std::int64_t value) {
  NBTNode tag;
  tag.type = type;
  tag.integer = value;
  return tag;
}
}  // namespace

NBTNode NBTNode::byteValue(std::int8_t value) { return integerTag(Type::byteTag, value); }
NBTNode NBTNode::shortValue(std::int16_t value) { return integerTag(Type::shortTag, value); }
NBTNode NBTNode::intValue(std::int32_t value) { return integerTag(Type::intTag, value); }
NBTNode NBTNode::longValue(std::int64_t value) { return integerTag(Type::longTag, value); }
NBTNode NBTNode::floatValue(float value) {
  NBTNode tag;
  tag.type = Type::floatTag;
  tag.real = value;
  return tag;
}
NBTNode NBTNode::string(std::string value) {
  NBTNode tag;
  tag.type = Type::stringTag;
  tag.text = std::move(value);
  return tag;
}
NBTNode NBTNode::emptyList() {
  NBTNode tag;
  tag.type = Type::listTag;
  return tag;
}
NBTNode NBTNode::stringList(const std::vector<std::string>& values) {
  NBTNode tag;
  tag.type = Type::listTag;
  tag.listType = Type::stringTag;
  for (const auto& value : values) {
    tag.list.push_back(string(value));
  }
  return tag;
}
NBTNode NBTNode::intArray(std::vector<std::int64_t> values) {
  NBTNode tag;
  tag.type = Type::intArray;
  tag.numbers = std::move(values);
  return tag;
}
// The map sits behind a shared pointer, so copies of the tag refer to the same entries. putPayload
// dereferences that pointer unchecked, so compound tags should be made here and not by setting the
// type alone.
NBTNode NBTNode::compoundValue(NBTNodeCompound value) {
  NBTNode tag;
  tag.type = Type::compoundTag;
  tag.compound = std::make_shared<NBTNodeCompound>(std::move(value));
  return tag;
}

namespace {

// Writes the low bytes of the two's complement value, highest first: 800 in two bytes gives 03 20,
// and -1 gives FF FF.
void putInteger(std::string& out, std::int64_t value, int bytes) {
  const auto bits = static_cast<std::uint64_t>(value);
  for (int i = bytes - 1; i >= 0; --i) {
    out += static_cast<char>((bits >> (8 * i)) & 0xff);
  }
}

// Modified UTF-8: NUL as two bytes, characters beyond the BMP as two three-byte surrogates.
void putString(std::string& out, std::string_view text) {
  std::string encoded;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) {
      encoded += "\xC0\x80";
      ++i;
    } else if (c >= 0xF0 && i + 3 < text.size()) {
      std::uint32_t cp = ((c & 0x07u) << 18) |
                         ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                         ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                         (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      // U+1F600 leaves 0xF600 here, which splits into the units D83D and DE00 and is written as ED
      // A0 BD ED B8 80.
      cp -= 0x10000;
      for (std::uint32_t unit : {0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)}) {
        encoded += static_cast<char>(0xE0 | (unit >> 12));
        encoded += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        encoded += static_cast<char>(0x80 | (unit & 0x3F));
      }
      i += 4;
    } else {
      encoded += static_cast<char>(c);
      ++i;
    }
  }
  // The limit applies to the encoded length, because that is what the two-byte prefix counts and
  // encoding can lengthen the text: a NUL grows from one byte to two, a four-byte character to
  // six.
  if (encoded.size() > 0xFFFF) {
    throw GeneratorError("NBT string too long");
  }
  putInteger(out, static_cast<std::int64_t>(encoded.size()), 2);
  out += encoded;
}

void putPayload(std::string& out, const NBTNode& tag);

// Each entry is type, name, payload, and a zero byte ends the compound. The map supplies the names
// in sorted order, which keeps the bytes reproducible.
void putCompound(std::string& out, const NBTNodeCompound& compound) {
  for (const auto& [name, value] : compound) {
    out += static_cast<char>(value.type);
    putString(out, name);
    putPayload(out, value);
  }
  out += '\0';
}

// Writes the value alone, without type or name, because list elements carry neither.
void putPayload(std::string& out, const NBTNode& tag) {
  using Type = NBTNode::Type;
  switch (tag.type) {
    case Type::byteTag:
      putInteger(out, tag.integer, 1);
      break;
    case Type::shortTag:
      putInteger(out, tag.integer, 2);
      break;
    case Type::intTag:
      putInteger(out, tag.integer, 4);
      break;
    case Type::longTag:
      putInteger(out, tag.integer, 8);
      break;
    case Type::floatTag: {
      const float value = static_cast<float>(tag.real);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &value, 4);
      putInteger(out, bits, 4);
      break;
    }
    case Type::doubleTag: {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &tag.real, 8);
      putInteger(out, static_cast<std::int64_t>(bits), 8);
      break;
    }
    case Type::byteArray:
    case Type::intArray:
    case Type::longArray: {
      // The prefix counts elements, not bytes: four ints give 00 00 00 04 followed by sixteen
      // bytes.
      putInteger(out, static_cast<std::int64_t>(tag.numbers.size()), 4);
      const int width = tag.type == Type::byteArray ? 1 : tag.type == Type::intArray ? 4 : 8;
      for (auto number : tag.numbers) {
        putInteger(out, number, width);
      }
      break;
    }
    case Type::stringTag:
      putString(out, tag.text);
      break;
    // The element type is written once for the whole list, so each element must really have the
    // type in listType; nothing here compares them.
    case Type::listTag:
      // An empty list is written with the end tag as its element type, as the game does.
      out += tag.list.empty() ? '\0' : static_cast<char>(tag.listType);
      putInteger(out, static_cast<std::int64_t>(tag.list.size()), 4);
      for (const auto& element : tag.list) {
        putPayload(out, element);
      }
      break;
    case Type::compoundTag:
      putCompound(out, *tag.compound);
      break;
  }
}

}  // namespace

// An empty root encodes to four bytes: 0A for the compound, 00 00 for the name length and 00 for
// the end.
std::string encodeNBTRoot(const NBTNodeCompound& root) {
  std::string out;
  out += static_cast<char>(NBTNode::Type::compoundTag);
  putString(out, "");
  putCompound(out, root);
  return out;
}

}  // namespace Tessaria::Resources
