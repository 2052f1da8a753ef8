#include "generator_support.hpp"

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tessaria::resources {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw GeneratorError("cannot read " + path.string());
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

nlohmann::json readJson(const std::filesystem::path& path) {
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

std::string dumpJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
}

std::string gzipDeterministic(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw GeneratorError("deflateInit2 failed");
  }
  gz_header header{};
  header.time = 0;
  header.os = 255;
  deflateSetHeader(&stream, &header);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const auto written = stream.total_out;
  deflateEnd(&stream);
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
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&stream);
      throw GeneratorError("gzip stream does not inflate");
    }
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

std::string base64Encode(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                   (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  if (i + 1 == bytes.size()) {
    const auto n = static_cast<unsigned char>(bytes[i]) << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                   (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

constexpr std::array<std::uint32_t, 64> sha256Constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t rotateRight(std::uint32_t value, int count) {
  return (value >> count) | (value << (32 - count));
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string message(bytes);
  const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) {
    message += '\0';
  }
  for (int shift = 56; shift >= 0; shift -= 8) {
    message += static_cast<char>((bitLength >> shift) & 0xff);
  }
  for (std::size_t chunk = 0; chunk < message.size(); chunk += 64) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(message.data() + chunk + 4 * i);
      w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
             (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    }
    for (int i = 16; i < 64; ++i) {
      const auto s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const auto s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto a = h;
    for (int i = 0; i < 64; ++i) {
      const auto s1 = rotateRight(a[4], 6) ^ rotateRight(a[4], 11) ^ rotateRight(a[4], 25);
      const auto choice = (a[4] & a[5]) ^ (~a[4] & a[6]);
      const auto t1 = a[7] + s1 + choice + sha256Constants[i] + w[i];
      const auto s0 = rotateRight(a[0], 2) ^ rotateRight(a[0], 13) ^ rotateRight(a[0], 22);
      const auto majority = (a[0] & a[1]) ^ (a[0] & a[2]) ^ (a[1] & a[2]);
      const auto t2 = s0 + majority;
      a[7] = a[6];
      a[6] = a[5];
      a[5] = a[4];
      a[4] = a[3] + t1;
      a[3] = a[2];
      a[2] = a[1];
      a[1] = a[0];
      a[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) {
      h[i] += a[i];
    }
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (auto word : h) {
    for (int shift = 28; shift >= 0; shift -= 4) {
      out += digits[(word >> shift) & 0xf];
    }
  }
  return out;
}

double roundCoordinate(double value) {
  const double rounded = std::round(value * 1e6) / 1e6;
  return rounded == 0.0 ? 0.0 : rounded;
}

namespace {
NbtTag integerTag(NbtTag::Type type, std::int64_t value) {
  NbtTag tag;
  tag.type = type;
  tag.integer = value;
  return tag;
}
}  // namespace

NbtTag NbtTag::byteValue(std::int8_t value) { return integerTag(Type::byteTag, value); }
NbtTag NbtTag::shortValue(std::int16_t value) { return integerTag(Type::shortTag, value); }
NbtTag NbtTag::intValue(std::int32_t value) { return integerTag(Type::intTag, value); }
NbtTag NbtTag::longValue(std::int64_t value) { return integerTag(Type::longTag, value); }
NbtTag NbtTag::floatValue(float value) {
  NbtTag tag;
  tag.type = Type::floatTag;
  tag.real = value;
  return tag;
}
NbtTag NbtTag::string(std::string value) {
  NbtTag tag;
  tag.type = Type::stringTag;
  tag.text = std::move(value);
  return tag;
}
NbtTag NbtTag::emptyList() {
  NbtTag tag;
  tag.type = Type::listTag;
  return tag;
}
NbtTag NbtTag::stringList(const std::vector<std::string>& values) {
  NbtTag tag;
  tag.type = Type::listTag;
  tag.listType = Type::stringTag;
  for (const auto& value : values) {
    tag.list.push_back(string(value));
  }
  return tag;
}
NbtTag NbtTag::intArray(std::vector<std::int64_t> values) {
  NbtTag tag;
  tag.type = Type::intArray;
  tag.numbers = std::move(values);
  return tag;
}
NbtTag NbtTag::compoundValue(NbtCompound value) {
  NbtTag tag;
  tag.type = Type::compoundTag;
  tag.compound = std::make_shared<NbtCompound>(std::move(value));
  return tag;
}

namespace {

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
  if (encoded.size() > 0xFFFF) {
    throw GeneratorError("NBT string too long");
  }
  putInteger(out, static_cast<std::int64_t>(encoded.size()), 2);
  out += encoded;
}

void putPayload(std::string& out, const NbtTag& tag);

void putCompound(std::string& out, const NbtCompound& compound) {
  for (const auto& [name, value] : compound) {
    out += static_cast<char>(value.type);
    putString(out, name);
    putPayload(out, value);
  }
  out += '\0';
}

void putPayload(std::string& out, const NbtTag& tag) {
  using Type = NbtTag::Type;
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

std::string encodeNbtRoot(const NbtCompound& root) {
  std::string out;
  out += static_cast<char>(NbtTag::Type::compoundTag);
  putString(out, "");
  putCompound(out, root);
  return out;
}

std::string formatState(std::string_view name, const StateProperties& properties) {
  std::string out(name);
  if (properties.empty()) {
    return out;
  }
  out += '[';
  bool first = true;
  for (const auto& [key, value] : properties) {
    if (!first) {
      out += ',';
    }
    first = false;
    out += key;
    out += '=';
    out += value;
  }
  out += ']';
  return out;
}

std::string stateName(std::string_view state) {
  return std::string(state.substr(0, state.find('[')));
}

StateProperties stateProperties(std::string_view state) {
  StateProperties out;
  const auto open = state.find('[');
  if (open == std::string_view::npos || state.size() < open + 2 || state.back() != ']') {
    return out;
  }
  std::string_view list = state.substr(open + 1, state.size() - open - 2);
  while (!list.empty()) {
    const auto comma = list.find(',');
    const auto pair = list.substr(0, comma);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos) {
      out[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
    }
    if (comma == std::string_view::npos) {
      break;
    }
    list.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace tessaria::resources
