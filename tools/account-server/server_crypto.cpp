/*
 * Makes and checks the server's secrets as printable text. Random bytes and SHA-256 digests pass
 * through as raw bytes and leave as base64url or hexadecimal. hashPassword packs the iteration
 * count, salt and hash into one string, and verifyPassword takes that string apart and repeats the
 * derivation with the same count and salt. Failures of OpenSSL's generator or key derivation are
 * thrown, while malformed stored or encoded text is an ordinary false or empty result.
 */
#include "server_crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace Tessaria::StandIn {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// The most iterations verifyPassword will run, which bounds the work a stored string can ask for.
// A hash written with more would be refused, so counts given to hashPassword must stay within it.
constexpr int kMaxIterations = 10'000'000;

std::vector<unsigned char> randomBytes(int count) {
  std::vector<unsigned char> bytes(static_cast<size_t>(count));
  // Throws instead of returning, as the buffer would otherwise still hold zeros and pass for a
  // secret.
  if (count > 0 && RAND_bytes(bytes.data(), count) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  return bytes;
}

// The result is 32 raw bytes that may include zeros, so it must be handled by length and not as a
// C string.
std::string sha256(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

std::string unbase64url(std::string_view text, bool& ok) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  ok = true;
  for (char c : text) {
    const auto index = kAlphabet.find(c);
    if (index == std::string_view::npos) {
      ok = false;
      return {};
    }
    // Bits already written out simply move off the top of `value`; only the low `bits` of it still
    // count. Those left at the end are dropped: 43 characters carry 258 bits, giving 32 bytes and
    // 2 spare bits.
    value = (value << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
  std::array<unsigned char, kHashBytes> out{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                        out.data()) != 1) {
    throw std::runtime_error("the password hash failed");
  }
  return {reinterpret_cast<const char*>(out.data()), out.size()};
}

}  // namespace

std::string base64url(std::string_view bytes) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    value = (value << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(value >> bits) & 0x3F]);
    }
  }
  // Fills the last group with zero bits on the right. The single byte 0xFF gives 63 and then
  // binary 11 shifted to 48, so "_w"; a 16-byte salt takes 22 characters.
  if (bits > 0) out.push_back(kAlphabet[(value << (6 - bits)) & 0x3F]);
  return out;
}

std::string randomToken(int bytes) {
  const auto data = randomBytes(bytes);
  return base64url({reinterpret_cast<const char*>(data.data()), data.size()});
}

std::string randomCode() {
  std::string code;
  while (code.size() < 6) {
    // 250 is the largest multiple of 10 below 256: rejecting the rest keeps digits uniform.
    for (unsigned char byte : randomBytes(8)) {
      // Eight bytes usually give six digits in one round, with the surplus ignored; a round with
      // too many rejected bytes is followed by another.
      if (byte < 250 && code.size() < 6) code.push_back(static_cast<char>('0' + byte % 10));
    }
  }
  return code;
}

std::string randomUUID() {
  auto bytes = randomBytes(16);
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
  // binary 10: 0xF3 turns into 0x43 in the first and 0xB3 in the second.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

std::string tokenDigest(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Taken as unsigned so that a byte from 0x80 up does not become a negative index into kHex.
  for (unsigned char c : sha256(text)) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
  }
  return out;
}

std::string pkceChallenge(std::string_view verifier) { return base64url(sha256(verifier)); }

std::string hashPassword(std::string_view password, int iterations) {
  const auto salt = randomBytes(kSaltBytes);
  const std::string saltText(reinterpret_cast<const char*>(salt.data()), salt.size());
  // '$' is outside the base64url alphabet, so it cannot occur inside the salt or hash and
  // verifyPassword can split on it.
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + base64url(saltText) + "$" +
         base64url(pbkdf2(password, saltText, iterations));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  constexpr std::string_view kScheme = "pbkdf2-sha256$";
  if (!stored.starts_with(kScheme)) return false;
  stored.remove_prefix(kScheme.size());
  const auto first = stored.find('$');
  if (first == std::string_view::npos) return false;
  const auto second = stored.find('$', first + 1);
  if (second == std::string_view::npos) return false;
  int iterations = 0;
  const auto digits = stored.substr(0, first);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                            iterations);
  // The whole field must be a number: "12x" stops before the end, and an empty or overflowing one
  // sets the error.
  if (error != std::errc{} || end != digits.data() + digits.size() || iterations < 1 ||
      iterations > kMaxIterations) {
    return false;
  }
  bool saltOK = false;
  bool hashOK = false;
  const auto salt = unbase64url(stored.substr(first + 1, second - first - 1), saltOK);
  const auto expected = unbase64url(stored.substr(second + 1), hashOK);
  // The length must be checked before the comparison, which reads kHashBytes from both strings.
  if (!saltOK || !hashOK || expected.size() != kHashBytes) return false;
  const auto actual = pbkdf2(password, salt, iterations);
  return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for every three bytes or part of them, plus one for the zero that
  // EVP_EncodeBlock writes at the end. Five bytes reserve 9 and keep 8, as `written` leaves the
  // zero out.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Checked here because EVP_DecodeBlock itself tolerates white space around the text. "TQ=="
  // passes, while "T=Q=" and "TQ=A" are refused.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    // Padding only in the last two places, and nothing but padding after it.
    const bool pad = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
    if (!alphabet && !pad) return std::nullopt;
  }
  // Past this point the text has at least four characters, which the looks at its last two rely
  // on.
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t size = static_cast<size_t>(written);
  // "TQ==" decodes to three bytes, and its two pads bring that down to the single byte "M".
  if (text.back() == '=') --size;
  if (text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

}  // namespace Tessaria::StandIn
