// The stand-in server's secrets: random tokens and codes, salted password hashes, token digests
// and the PKCE check, all on OpenSSL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tessaria::StandIn {

// `bytes` random bytes from OpenSSL's generator, written as base64url without padding.
std::string randomToken(int bytes = 32);
// A six-digit code, every digit equally likely.
std::string randomCode();
// A random version-4 UUID in lower case.
std::string randomUUID();

// Lower-case hexadecimal SHA-256 of `text`: how tokens are kept in the database.
std::string tokenDigest(std::string_view text);
// base64url without padding of SHA-256 of `verifier`: the S256 code challenge.
std::string pkceChallenge(std::string_view verifier);

// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (base64url) of a fresh 16-byte salt.
std::string hashPassword(std::string_view password, int iterations);
// Whether `password` matches a stored hash; false for a malformed hash. Constant time in the
// hash bytes.
bool verifyPassword(std::string_view password, std::string_view stored);

// Base64url without padding, and back (nothing for text outside the alphabet).
std::string base64url(std::string_view bytes);

// Standard base64 with padding, and back: nothing for text that is not exactly that (line breaks,
// a missing pad or a character outside the alphabet).
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace Tessaria::StandIn
