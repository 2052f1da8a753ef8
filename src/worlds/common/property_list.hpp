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

namespace Tessaria::PropertyList {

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

// A binary property list written as it is built, without a tree of nodes: for records that hold
// millions of objects. Objects are numbered in the order they are added; a container is added
// after its items, and a dictionary's key before its value (`entry`), so that a list built in
// the order encodeBinary walks a tree gives the same bytes. Scalars that encode alike are stored
// once; containers are not shared.
class BinaryBuilder {
 public:
  using Ref = std::uint64_t;

  BinaryBuilder();
  ~BinaryBuilder();
  BinaryBuilder(const BinaryBuilder&) = delete;
  BinaryBuilder& operator=(const BinaryBuilder&) = delete;

  Ref string(std::string_view text);
  // A text that stays unchanged while the builder lives (a literal, an interned block state),
  // looked up by its address before its bytes.
  Ref stable(const char* text);
  Ref stable(const std::string& text);
  Ref integer(std::int64_t value);
  Ref boolean(bool value);
  Ref real(double value);
  Ref data(std::string_view bytes);
  // Data that stays unchanged while the builder and the list's pieces live (the values of a
  // journal, each a whole undo record): not copied, and handed out as they are by finishInPieces.
  Ref keptData(std::string_view bytes);
  Ref date(double secondsSince1970);
  // A date as libplist keeps it: whole seconds and microseconds since 2001.
  Ref date(std::int32_t secondsSince2001, std::int32_t micros);
  Ref array(const std::vector<Ref>& items);

  // The entries of one dictionary, collected while its values are built.
  class Dictionary {
   public:
    explicit Dictionary(BinaryBuilder& builder);
    // Adds `key`, then the value `make` builds (a Ref from the builder).
    template <class F>
    void entry(std::string_view key, F&& make) {
      add(builder_.string(key), make);
    }
    // The same for a key that stays unchanged while the builder lives (a literal), looked up
    // by its address.
    template <class F>
    void entry(const char* key, F&& make) {
      add(builder_.stable(key), make);
    }

   private:
    template <class F>
    void add(Ref key, F& make) {
      builder_.pending(key);
      builder_.pending(make());
    }
   public:
    Ref finish();

   private:
    BinaryBuilder& builder_;
    std::size_t base_;
  };

  // Room for `objects` objects and `references` references, for a list whose size is known.
  void reserve(std::size_t objects, std::size_t references);

  // The list with `top` as its root; the builder is spent.
  std::string finish(Ref top);
  // The same list as the pieces that joined are `finish`'s bytes: the builder's own bytes in
  // `storage`, the kept data where its caller keeps it.
  std::vector<std::string_view> finishInPieces(Ref top, std::string& storage);

 private:
  struct State;
  Ref addScalar(std::string encoded);
  Ref stableText(const void* address, std::string_view text);
  void write(Ref top, std::string& out, std::vector<std::string_view>* pieces);
  void pending(Ref ref) { open_.push_back(static_cast<std::uint32_t>(ref)); }
  std::unique_ptr<State> state_;
  std::vector<std::uint32_t> open_;  // the references of the dictionaries being built
};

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

}  // namespace Tessaria::PropertyList
