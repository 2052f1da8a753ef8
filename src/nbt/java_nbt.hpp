// The one in-memory form of NBT data: a compact tagged value (16 bytes a node) whose containers are
// contiguous vectors, and the single error type of all NBT code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace tessaria {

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
inline constexpr std::uint8_t kNBTMaxTagId = 12;

class JavaNBTCompound;

// One NBT value. Numbers are held inline; texts, arrays, lists and compounds are held behind one
// owned pointer that stays null while the payload is empty, so an empty container allocates
// nothing. Copies are deep and independent. There is deliberately no equality: callers compare the
// payloads they need (or the sorted binary encoding, see nbt_writer.hpp).
//
// Strings are Unicode text held as valid UTF-8 (U+0000 allowed).
class JavaNBT {
 public:
  // An empty compound.
  JavaNBT() noexcept : tag_(NBTTag::compound) { payload_.pointer = nullptr; }
  JavaNBT(const JavaNBT& other);
  JavaNBT(JavaNBT&& other) noexcept : tag_(other.tag_), listElementTag_(other.listElementTag_) {
    payload_ = other.payload_;
    other.tag_ = NBTTag::byte;
    other.payload_.integer = 0;
  }
  JavaNBT& operator=(const JavaNBT& other);
  JavaNBT& operator=(JavaNBT&& other) noexcept;
  ~JavaNBT() { release(); }

  static JavaNBT ofByte(std::int8_t value) noexcept;
  static JavaNBT ofShort(std::int16_t value) noexcept;
  static JavaNBT ofInt(std::int32_t value) noexcept;
  static JavaNBT ofLong(std::int64_t value) noexcept;
  static JavaNBT ofFloat(float value) noexcept;
  static JavaNBT ofDouble(double value) noexcept;
  static JavaNBT ofByteArray(std::vector<std::uint8_t> bytes);
  // `text` must be valid UTF-8; the writers refuse anything else as malformed.
  static JavaNBT ofString(std::string text);
  // The element tag travels with the list, also when it is empty. Elements are not checked here:
  // the binary writer refuses a list whose elements do not all carry `elementTag`.
  static JavaNBT ofList(std::uint8_t elementTag, std::vector<JavaNBT> elements);
  static JavaNBT ofList(NBTTag elementTag, std::vector<JavaNBT> elements) {
    return ofList(static_cast<std::uint8_t>(elementTag), std::move(elements));
  }
  static JavaNBT ofCompound(JavaNBTCompound compound);
  static JavaNBT ofIntArray(std::vector<std::int32_t> values);
  static JavaNBT ofLongArray(std::vector<std::int64_t> values);

  NBTTag tag() const noexcept { return tag_; }
  // The binary tag id: 1 (byte) to 12 (longArray), never 0.
  std::uint8_t tagId() const noexcept { return static_cast<std::uint8_t>(tag_); }

  // byte, short, int and long sign-extended to 64 bits; none for every other case.
  std::optional<std::int64_t> integerValue() const noexcept;
  // The four integer cases and float converted to binary64 (a long rounds to nearest), a double
  // as it is; none for every other case.
  std::optional<double> doubleValue() const noexcept;
  // The text of a string, else null. Texts never convert to numbers or back.
  const std::string* stringValue() const noexcept;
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
  const std::vector<std::uint8_t>* byteArrayValue() const noexcept;
  const std::vector<JavaNBT>* listValue() const noexcept;
  std::vector<JavaNBT>* listValue();
  // The element tag of a list (0 for any other case).
  std::uint8_t listElementTag() const noexcept {
    return tag_ == NBTTag::list ? listElementTag_ : 0;
  }
  const std::vector<std::int32_t>* intArrayValue() const noexcept;
  const std::vector<std::int64_t>* longArrayValue() const noexcept;

 private:
  // The value of an integer tag, and of a tag whose payload lives behind the pointer (left null
  // for an empty payload).
  static JavaNBT ofInteger(NBTTag tag, std::int64_t value) noexcept;
  template <typename Payload>
  static JavaNBT ofHeld(NBTTag tag, Payload payload);

  void release() noexcept;
  void copyFrom(const JavaNBT& other);
  template <typename T>
  T* heap() const noexcept {
    return static_cast<T*>(payload_.pointer);
  }
  template <typename T>
  T& mutableHeap();

  NBTTag tag_;
  std::uint8_t listElementTag_ = 0;
  union {
    std::int64_t integer;
    float single;
    double real;
    void* pointer;
  } payload_;
};

static_assert(sizeof(JavaNBT) == 16, "a node must stay two words");

// A compound: entries kept sorted by key in the system's text order (Unicode scalars compared one
// by one after NFC normalisation, so plain byte order for ASCII), each key at most once. Keys that
// differ only in how an accented letter is composed are the same key; the spelling first stored is
// the one kept.
class JavaNBTCompound {
 public:
  struct Entry {
    std::string name;
    JavaNBT value;
  };
  using const_iterator = std::vector<Entry>::const_iterator;
  using iterator = std::vector<Entry>::iterator;

  JavaNBTCompound() = default;
  // Builds a compound from entries in any order; none when two keys are the same key.
  static std::optional<JavaNBTCompound> fromEntries(std::vector<Entry> entries);

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // In ascending key order.
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  // Values may be changed in place; keys must not be.
  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }

  const JavaNBT* find(std::string_view name) const;
  JavaNBT* find(std::string_view name);
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // Inserts, or replaces the value of the existing same key (keeping that key's spelling).
  void set(std::string name, JavaNBT value);
  // Inserts only when the key is absent; false (and nothing changed) when present.
  bool insert(std::string name, JavaNBT value);
  // Removes the key; false when it was absent.
  bool erase(std::string_view name);

  // Typed look-ups: the value under `name` when present and of exactly that case.
  std::optional<std::int32_t> intValue(std::string_view name) const;
  const std::string* stringValue(std::string_view name) const;

 private:
  std::vector<Entry> entries_;
};

// Orders two compound keys as the system's text order does: negative, zero (the same key under
// canonical equivalence) or positive.
int compareNBTKeys(std::string_view a, std::string_view b);

// The error of all NBT code. Every structural fault is `malformed` (no details, so a user sees one
// message for every kind of damaged data); `stringTooLong` is a text over 65,535 encoded bytes
// while writing binary NBT; `unsupported` is a recognised value the system does not handle, with
// its own message.
class MinecraftNBTError : public Error {
 public:
  enum class Case { unsupported, malformed, stringTooLong };

  static MinecraftNBTError malformed() {
    return MinecraftNBTError(Case::malformed, invalidKey, {}, {});
  }
  static MinecraftNBTError stringTooLong() {
    return MinecraftNBTError(Case::stringTooLong, invalidKey, {}, {});
  }
  // A recognised value that is not handled, with a message already in the user's words. The base
  // key is the message itself, which the localiser shows unchanged.
  static MinecraftNBTError unsupported(std::string message) {
    std::string key = message;
    return MinecraftNBTError(Case::unsupported, std::move(key), {}, std::move(message));
  }
  // The same with the message of `messageKey` put into words now, in the current language
  // (AppLanguageStore::currentLanguageCode). The key and arguments stay in the base, so
  // localizedText() can show the error in another language later.
  static MinecraftNBTError unsupportedLocalized(std::string messageKey,
                                                std::vector<FormatArgument> arguments = {});

  Case errorCase() const noexcept { return case_; }
  bool isMalformed() const noexcept { return case_ == Case::malformed; }
  bool isStringTooLong() const noexcept { return case_ == Case::stringTooLong; }
  bool isUnsupported() const noexcept { return case_ == Case::unsupported; }
  // The carried message of `unsupported`; empty for the other cases.
  const std::string& message() const noexcept { return message_; }

  // The user text: the carried message for `unsupported`; for the other two the text of
  // "worldError.nbt.invalid" in the current language, computed anew on every call.
  std::string errorDescription() const;
  // The same in a given language ("en" or "de").
  std::string errorDescription(std::string_view languageCode) const;

  static constexpr const char* invalidKey = "worldError.nbt.invalid";
  static constexpr const char* numberKey = "worldError.nbt.number";

 private:
  MinecraftNBTError(Case errorCase, std::string key, std::vector<FormatArgument> arguments,
                    std::string message)
      : Error(std::move(key), std::move(arguments)),
        case_(errorCase),
        message_(std::move(message)) {}

  Case case_;
  std::string message_;
};

}  // namespace tessaria
