// Binary property lists for the world stores' own records (the Bedrock pack journal, the undo
// records of both editions): a small owning handle over libplist's nodes, typed readers that
// refuse a value of the wrong form, and the encoder. Records are written in the binary format;
// any format is read.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaria::plist {

// libplist's node, opaque here.
using Node = void*;

struct NodeDeleter {
  void operator()(Node node) const noexcept;
};
using Owned = std::unique_ptr<void, NodeDeleter>;

// Builders; each returns a new node that a dictionary or array takes over.
Owned dictionary();
Owned array();
Owned string(std::string_view text);
Owned integer(std::int64_t value);
Owned boolean(bool value);
Owned real(double value);
Owned data(std::string_view bytes);
// Seconds since 1970.
Owned date(double secondsSince1970);

void set(Node dictionary, const char* key, Owned value);
void append(Node array, Owned value);

// The binary property list of `root`.
std::string encodeBinary(Node root);

// Decodes a property list in any format. Throws MinecraftWorldError (propertyList) when the bytes are
// none, are larger than maxBytes or nest deeper than maxDepth.
inline constexpr std::size_t maxBytes = 256u << 20;  // the journal's own bound
inline constexpr int maxDepth = 64;
Owned decode(std::string_view bytes);

// Typed reads. `required` throws MinecraftWorldError (propertyList) for a missing key; every reader
// throws it for a value of another type.
Node find(Node dictionary, const char* key);  // null when absent
Node required(Node dictionary, const char* key);
bool isDictionary(Node node);
std::string stringValue(Node node);
std::int64_t integerValue(Node node);
bool booleanValue(Node node);
double realValue(Node node);  // a real, or an integer as a real
std::string dataValue(Node node);
double dateValue(Node node);  // seconds since 1970
std::vector<Node> arrayItems(Node node);
// The keys and values of a dictionary, in the file's order.
std::vector<std::pair<std::string, Node>> dictionaryItems(Node node);

std::optional<std::string> optionalString(Node dictionary, const char* key);
std::optional<std::int64_t> optionalInteger(Node dictionary, const char* key);
std::optional<bool> optionalBoolean(Node dictionary, const char* key);

}  // namespace tessaria::plist
