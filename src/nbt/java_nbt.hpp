// The one in-memory form of NBT data: a compact tagged value (16 bytes a node) whose containers are
// exact-size arrays, and the single error type of all NBT code.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria {

// The binary tag id of each kind of value; a value's tag id is its case position counted from 1.
// `end` (0) has no value: it ends a compound and is the element tag of an untyped empty list.
// The C++ keywords among the names carry a trailing underscore.
enum class NBTTag : std::uint8_t {
  end = 0,
  byte = 1,
  short_ = 2,
  int_ = 3,
  long_ = 4,
  float_ = 5,
  double_ = 6,
  byteArray = 7,
  string = 8,
  list = 9,
  compound = 10,
  intArray = 11,
  longArray = 12,
};

// The largest valid tag id.
inline constexpr std::uint8_t nbtMaxTagID = 12;

// The one depth rule of all NBT code: the root compound is at depth 0, and a value at depth 64 or
// more is refused, by the binary reader and writer and by the SNBT parser and printer alike. A
// mixed list's wrapper compounds (see snbt.hpp) are levels of the tree like any other; the
// elements of byte, int and long arrays are no values of their own.
inline constexpr int nbtMaxDepth = 64;

namespace Detail {
class NBTArena;
class NBTTreeBuilder;
}  // namespace Detail

class JavaNBTCompound;

// What an accessor finds: a view (std::string_view or std::span) or nothing, used like a pointer to
// that view. Test it (`if (text)`, `text != nullptr`), then take `*text`, which gives the view by
// value (so `for (const JavaNBT& e : *value.listValue())` is safe), or `text->size()`. A found
// view equals a view of the same kind with the same contents; nothing equals nothing but nullptr.
template <typename View>
class NBTView {
 public:
  constexpr NBTView() noexcept = default;
  constexpr NBTView(std::nullptr_t) noexcept {}
  constexpr explicit NBTView(View view) noexcept : view_(view), found_(true) {}

  constexpr explicit operator bool() const noexcept { return found_; }
  constexpr View operator*() const noexcept { return view_; }
  constexpr const View* operator->() const noexcept { return &view_; }

  friend constexpr bool operator==(const NBTView& view, std::nullptr_t) noexcept {
    return !view.found_;
  }
  friend constexpr bool operator==(const NBTView& view,
                                   View other) noexcept requires std::equality_comparable<View> {
    return view.found_ && view.view_ == other;
  }

 private:
  View view_{};
  bool found_ = false;
};

// One NBT value. Numbers are held inline; texts, arrays, lists and compounds are held behind one
// pointer that stays null while the payload is empty, so an empty container allocates nothing.
// There is deliberately no equality: callers compare the payloads they need (or the sorted binary
// encoding, see nbt_writer.hpp).
//
// Values behave as plain values: a copy is independent of its original. Trees built by the
// readers live in one arena per read (see nbt_arena.hpp) and are never changed there: a copy of a
// compound from such a tree shares the arena, and the first change through a copy moves that
// compound's own level onto the heap.
//
// Strings are Unicode text held as valid UTF-8 (U+0000 allowed).
class JavaNBT {
 public:
  // An empty compound.
  JavaNBT() noexcept : tag_(NBTTag::compound) { payload_.data = nullptr; }
  JavaNBT(const JavaNBT& other);
  JavaNBT(JavaNBT&& other) noexcept
      : tag_(other.tag_),
        listElementTag_(other.listElementTag_),
        storage_(other.storage_),
        size_(other.size_),
        payload_(other.payload_) {
    other.storage_ = Storage::none;
    other.tag_ = NBTTag::byte;
    other.size_ = 0;
    other.payload_.integer = 0;
  }
  JavaNBT& operator=(const JavaNBT& other);
  JavaNBT& operator=(JavaNBT&& other) noexcept;
  ~JavaNBT() {
    if (storage_ == Storage::heap) release();
  }

  static JavaNBT ofByte(std::int8_t value) noexcept;
  static JavaNBT ofShort(std::int16_t value) noexcept;
  static JavaNBT ofInt(std::int32_t value) noexcept;
  static JavaNBT ofLong(std::int64_t value) noexcept;
  static JavaNBT ofFloat(float value) noexcept;
  static JavaNBT ofDouble(double value) noexcept;
  static JavaNBT ofByteArray(std::span<const std::uint8_t> bytes);
  static JavaNBT ofByteArray(std::initializer_list<std::uint8_t> bytes) {
    return ofByteArray(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
  }
  // `text` must be valid UTF-8; the writers refuse anything else as malformed.
  static JavaNBT ofString(std::string_view text);
  // The element tag travels with the list, also when it is empty. Elements are not checked here:
  // the binary writer refuses a list whose elements do not all carry `elementTag`.
  static JavaNBT ofList(std::uint8_t elementTag, std::vector<JavaNBT> elements);
  static JavaNBT ofList(NBTTag elementTag, std::vector<JavaNBT> elements) {
    return ofList(static_cast<std::uint8_t>(elementTag), std::move(elements));
  }
  static JavaNBT ofCompound(JavaNBTCompound compound);
  static JavaNBT ofIntArray(std::span<const std::int32_t> values);
  static JavaNBT ofIntArray(std::initializer_list<std::int32_t> values) {
    return ofIntArray(std::span<const std::int32_t>(values.begin(), values.size()));
  }
  static JavaNBT ofLongArray(std::span<const std::int64_t> values);
  static JavaNBT ofLongArray(std::initializer_list<std::int64_t> values) {
    return ofLongArray(std::span<const std::int64_t>(values.begin(), values.size()));
  }

  NBTTag tag() const noexcept { return tag_; }
  // The binary tag id: 1 (byte) to 12 (longArray), never 0.
  std::uint8_t tagID() const noexcept { return static_cast<std::uint8_t>(tag_); }

  // byte, short, int and long sign-extended to 64 bits; none for every other case.
  std::optional<std::int64_t> integerValue() const noexcept;
  // The four integer cases and float converted to binary64 (a long rounds to nearest), a double
  // as it is; none for every other case.
  std::optional<double> doubleValue() const noexcept;
  // The text of a string, else none. Texts never convert to numbers or back. The view, like the
  // spans below, lives as long as this value and no change is made to it.
  NBTView<std::string_view> stringValue() const noexcept;
  // The map of a compound, else null.
  const JavaNBTCompound* compoundValue() const noexcept;
  JavaNBTCompound* compoundValue();

  // Exact-case accessors: the payload when the value is of that case, else none or null.
  std::optional<std::int8_t> byteValue() const noexcept;
  std::optional<std::int16_t> shortValue() const noexcept;
  std::optional<std::int32_t> intValue() const noexcept;
  std::optional<std::int64_t> longValue() const noexcept;
  std::optional<float> floatValue() const noexcept;
  std::optional<double> exactDoubleValue() const noexcept;
  NBTView<std::span<const std::uint8_t>> byteArrayValue() const noexcept;
  NBTView<std::span<const JavaNBT>> listValue() const noexcept;
  // The element tag of a list (0 for any other case).
  std::uint8_t listElementTag() const noexcept {
    return tag_ == NBTTag::list ? listElementTag_ : 0;
  }
  NBTView<std::span<const std::int32_t>> intArrayValue() const noexcept;
  NBTView<std::span<const std::int64_t>> longArrayValue() const noexcept;

 private:
  friend class JavaNBTCompound;
  friend class Detail::NBTTreeBuilder;

  // Where the payload lives: nowhere (numbers and empty containers), in a heap block this value
  // owns, or in an arena kept alive by the tree around it (never released by the value).
  enum class Storage : std::uint8_t { none, heap, arena };

  JavaNBT(NBTTag tag, std::uint8_t listElementTag, Storage storage, std::uint32_t size,
          const void* data) noexcept
      : tag_(tag), listElementTag_(listElementTag), storage_(storage), size_(size) {
    payload_.data = data;
  }
  static JavaNBT ofInteger(NBTTag tag, std::int64_t value) noexcept;
  static JavaNBT ofBytes(NBTTag tag, const void* data, std::size_t count, std::size_t width);

  void release() noexcept;
  template <typename T>
  std::span<const T> elements() const noexcept {
    return {static_cast<const T*>(payload_.data), size_};
  }

  NBTTag tag_;
  std::uint8_t listElementTag_ = 0;
  Storage storage_ = Storage::none;
  // The element count of a text (in bytes), array or list.
  std::uint32_t size_ = 0;
  union {
    std::int64_t integer;
    float single;
    double real;
    const void* data;
  } payload_;
};

static_assert(sizeof(JavaNBT) == 16, "a node must stay two words");

// A compound: entries kept sorted by key in the system's text order (Unicode scalars compared one
// by one after NFC normalisation, so plain byte order for ASCII), each key at most once. Keys that
// differ only in how an accented letter is composed are the same key; the spelling first stored is
// the one kept.
//
// A compound read from binary NBT or SNBT keeps its entries (keys included) in the arena of its
// tree; a copy shares them, and the first change moves this level's entries onto the heap, where
// the compound owns its keys. Views of keys and values live as long as the compound is neither
// changed nor destroyed.
class JavaNBTCompound {
 public:
  struct Entry {
    std::string_view name;
    JavaNBT value;
  };
  using const_iterator = const Entry*;
  using iterator = Entry*;

  JavaNBTCompound() noexcept = default;
  JavaNBTCompound(const JavaNBTCompound& other);
  JavaNBTCompound(JavaNBTCompound&& other) noexcept;
  JavaNBTCompound& operator=(const JavaNBTCompound& other);
  JavaNBTCompound& operator=(JavaNBTCompound&& other) noexcept;
  ~JavaNBTCompound() { destroy(); }

  // Builds a compound from entries in any order (their keys are copied); none when two keys are
  // the same key.
  static std::optional<JavaNBTCompound> fromEntries(std::vector<Entry> entries);

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // In ascending key order.
  const_iterator begin() const noexcept { return entries_; }
  const_iterator end() const noexcept { return entries_ + size_; }
  // Values may be changed in place; keys must not be.
  iterator begin();
  iterator end() { return begin() + size_; }
  std::span<const Entry> entries() const noexcept { return {entries_, size_}; }

  const JavaNBT* find(std::string_view name) const;
  JavaNBT* find(std::string_view name);
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // Inserts, or replaces the value of the existing same key (keeping that key's spelling).
  void set(std::string_view name, JavaNBT value);
  // Inserts only when the key is absent; false (and nothing changed) when present.
  bool insert(std::string_view name, JavaNBT value);
  // Removes the key; false when it was absent.
  bool erase(std::string_view name);

  // Typed look-ups: the value under `name` when present and of exactly that case.
  std::optional<std::int32_t> intValue(std::string_view name) const;
  NBTView<std::string_view> stringValue(std::string_view name) const;

 private:
  friend class JavaNBT;
  friend class Detail::NBTTreeBuilder;

  // A compound inside an arena: its entries lie in `arena`, which the tree around it keeps alive.
  JavaNBTCompound(Entry* entries, std::uint32_t size, Detail::NBTArena* arena) noexcept
      : entries_(entries), size_(size), arena_(arena) {}

  // Moves the entries onto the heap before a change. The arena reference this compound held is
  // handed to the caller, which releases it once the change is made (a key being set may still
  // point into the arena).
  Detail::NBTArena* detach();
  // A heap compound holding copies of `size` entries, with room for `capacity`.
  static JavaNBTCompound heapCopy(const Entry* entries, std::uint32_t size, std::uint32_t capacity);
  // Takes over what `other` holds; this compound holds nothing before.
  void adopt(JavaNBTCompound& other) noexcept;
  void destroy() noexcept;
  std::size_t lowerBound(std::string_view key) const;
  bool matches(std::size_t index, std::string_view key) const;
  void insertAt(std::size_t index, std::string_view name, JavaNBT value);

  Entry* entries_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
  // Non-null while the entries live in this arena; then `holdsArena_` says whether this compound
  // keeps a reference of its own (a standalone copy) or lives inside the arena itself.
  Detail::NBTArena* arena_ = nullptr;
  bool holdsArena_ = false;
};

// Orders two compound keys as the system's text order does: negative, zero (the same key under
// canonical equivalence) or positive.
int compareNBTKeys(std::string_view a, std::string_view b);

// The error of all NBT code. Every structural fault is `malformed` (no details, so a user sees one
// message for every kind of damaged data); `stringTooLong` is a text over 65,535 encoded bytes
// while writing binary NBT; `unsupported` is a recognised value the system does not handle, with
// its own message. Like every error it carries a key and raw arguments and is put into words only
// where it is shown (localizedText, errorDescription).
class MinecraftNBTError : public Error {
 public:
  enum class Case { unsupported, malformed, stringTooLong };

  static MinecraftNBTError malformed() {
    return MinecraftNBTError(Case::malformed, invalidKey, {});
  }
  static MinecraftNBTError stringTooLong() {
    return MinecraftNBTError(Case::stringTooLong, invalidKey, {});
  }
  // A recognised value that is not handled, with a message already in the user's words: the key
  // is the message itself, which the localiser shows unchanged.
  static MinecraftNBTError unsupported(std::string message) {
    return MinecraftNBTError(Case::unsupported, std::move(message), {});
  }
  // The same with the message of `messageKey` and its arguments, worded when it is shown.
  static MinecraftNBTError unsupportedLocalized(std::string messageKey,
                                                std::vector<FormatArgument> arguments = {}) {
    return MinecraftNBTError(Case::unsupported, std::move(messageKey), std::move(arguments));
  }

  Case errorCase() const noexcept { return case_; }
  bool isMalformed() const noexcept { return case_ == Case::malformed; }
  bool isStringTooLong() const noexcept { return case_ == Case::stringTooLong; }
  bool isUnsupported() const noexcept { return case_ == Case::unsupported; }
  // What `unsupported` carries, never worded: its message, or the key of a localised one. Empty
  // for the other cases.
  const std::string& message() const noexcept {
    static const std::string none;
    return case_ == Case::unsupported ? key() : none;
  }

  // The user text in the language of `languageCode` ("en" or "de"), computed anew on every call:
  // the message of `unsupported`, for the other two "worldError.nbt.invalid".
  std::string errorDescription(std::string_view languageCode) const;

  static constexpr const char* invalidKey = "worldError.nbt.invalid";
  static constexpr const char* numberKey = "worldError.nbt.number";

 private:
  MinecraftNBTError(Case errorCase, std::string key, std::vector<FormatArgument> arguments)
      : Error(std::move(key), std::move(arguments)), case_(errorCase) {}

  Case case_;
};

}  // namespace Tessaria
