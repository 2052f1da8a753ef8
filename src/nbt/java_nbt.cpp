#include "nbt/java_nbt.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "localization/language_store.hpp"
#include "localization/localizer.hpp"

namespace tessaria {

namespace {

using ByteArray = std::vector<std::uint8_t>;
using List = std::vector<JavaNBT>;
using IntArray = std::vector<std::int32_t>;
using LongArray = std::vector<std::int64_t>;

bool isASCII(std::string_view text) noexcept {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

const icu::Normalizer2& nfc() {
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
  }();
  return *instance;
}

// `text` in NFC: the text itself when it already is (always for ASCII), else its normal form
// written into `buffer`.
std::string_view nfcForm(std::string_view text, std::string& buffer) {
  if (isASCII(text)) return text;
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  if (nfc().isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return text;
  status = U_ZERO_ERROR;
  buffer.clear();
  icu::StringByteSink<std::string> sink(&buffer);
  nfc().normalizeUTF8(0, piece, sink, nullptr, status);
  if (U_FAILURE(status)) return text;
  return buffer;
}

}  // namespace

int compareNBTKeys(std::string_view a, std::string_view b) {
  if (isASCII(a) && isASCII(b)) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  std::string bufferA;
  std::string bufferB;
  const std::string_view left = nfcForm(a, bufferA);
  const std::string_view right = nfcForm(b, bufferB);
  // UTF-8 byte order is Unicode scalar order, a prefix coming first.
  const int order = left.compare(right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// ---- JavaNBT ----

template <typename T>
T& JavaNBT::mutableHeap() {
  if (payload_.pointer == nullptr) payload_.pointer = new T();
  return *static_cast<T*>(payload_.pointer);
}

void JavaNBT::release() noexcept {
  switch (tag_) {
    case NBTTag::byteArray:
      delete heap<ByteArray>();
      break;
    case NBTTag::string:
      delete heap<std::string>();
      break;
    case NBTTag::list:
      delete heap<List>();
      break;
    case NBTTag::compound:
      delete heap<JavaNBTCompound>();
      break;
    case NBTTag::intArray:
      delete heap<IntArray>();
      break;
    case NBTTag::longArray:
      delete heap<LongArray>();
      break;
    default:
      break;
  }
}

void JavaNBT::copyFrom(const JavaNBT& other) {
  tag_ = other.tag_;
  listElementTag_ = other.listElementTag_;
  payload_ = other.payload_;
  const auto clone = [this]<typename T>(const T* source) {
    payload_.pointer = source == nullptr ? nullptr : new T(*source);
  };
  switch (tag_) {
    case NBTTag::byteArray:
      clone(other.heap<ByteArray>());
      break;
    case NBTTag::string:
      clone(other.heap<std::string>());
      break;
    case NBTTag::list:
      clone(other.heap<List>());
      break;
    case NBTTag::compound:
      clone(other.heap<JavaNBTCompound>());
      break;
    case NBTTag::intArray:
      clone(other.heap<IntArray>());
      break;
    case NBTTag::longArray:
      clone(other.heap<LongArray>());
      break;
    default:
      break;
  }
}

JavaNBT::JavaNBT(const JavaNBT& other) : tag_(NBTTag::byte) {
  payload_.integer = 0;
  copyFrom(other);
}

JavaNBT& JavaNBT::operator=(const JavaNBT& other) {
  if (this != &other) {
    JavaNBT copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JavaNBT& JavaNBT::operator=(JavaNBT&& other) noexcept {
  if (this != &other) {
    release();
    tag_ = other.tag_;
    listElementTag_ = other.listElementTag_;
    payload_ = other.payload_;
    other.tag_ = NBTTag::byte;
    other.payload_.integer = 0;
  }
  return *this;
}

JavaNBT JavaNBT::ofInteger(NBTTag tag, std::int64_t value) noexcept {
  JavaNBT result;
  result.tag_ = tag;
  result.payload_.integer = value;
  return result;
}

template <typename Payload>
JavaNBT JavaNBT::ofHeld(NBTTag tag, Payload payload) {
  JavaNBT result;
  result.tag_ = tag;
  if (!payload.empty()) result.payload_.pointer = new Payload(std::move(payload));
  return result;
}

JavaNBT JavaNBT::ofByte(std::int8_t value) noexcept { return ofInteger(NBTTag::byte, value); }

JavaNBT JavaNBT::ofShort(std::int16_t value) noexcept { return ofInteger(NBTTag::short_, value); }

JavaNBT JavaNBT::ofInt(std::int32_t value) noexcept { return ofInteger(NBTTag::int_, value); }

JavaNBT JavaNBT::ofLong(std::int64_t value) noexcept { return ofInteger(NBTTag::long_, value); }

JavaNBT JavaNBT::ofFloat(float value) noexcept {
  JavaNBT result;
  result.tag_ = NBTTag::float_;
  result.payload_.integer = 0;
  result.payload_.single = value;
  return result;
}

JavaNBT JavaNBT::ofDouble(double value) noexcept {
  JavaNBT result;
  result.tag_ = NBTTag::double_;
  result.payload_.real = value;
  return result;
}

JavaNBT JavaNBT::ofByteArray(std::vector<std::uint8_t> bytes) {
  return ofHeld(NBTTag::byteArray, std::move(bytes));
}

JavaNBT JavaNBT::ofString(std::string text) { return ofHeld(NBTTag::string, std::move(text)); }

JavaNBT JavaNBT::ofList(std::uint8_t elementTag, std::vector<JavaNBT> elements) {
  JavaNBT result = ofHeld(NBTTag::list, std::move(elements));
  result.listElementTag_ = elementTag;
  return result;
}

JavaNBT JavaNBT::ofCompound(JavaNBTCompound compound) {
  return ofHeld(NBTTag::compound, std::move(compound));
}

JavaNBT JavaNBT::ofIntArray(std::vector<std::int32_t> values) {
  return ofHeld(NBTTag::intArray, std::move(values));
}

JavaNBT JavaNBT::ofLongArray(std::vector<std::int64_t> values) {
  return ofHeld(NBTTag::longArray, std::move(values));
}

std::optional<std::int64_t> JavaNBT::integerValue() const noexcept {
  switch (tag_) {
    case NBTTag::byte:
    case NBTTag::short_:
    case NBTTag::int_:
    case NBTTag::long_:
      return payload_.integer;
    default:
      return std::nullopt;
  }
}

std::optional<double> JavaNBT::doubleValue() const noexcept {
  switch (tag_) {
    case NBTTag::byte:
    case NBTTag::short_:
    case NBTTag::int_:
    case NBTTag::long_:
      return static_cast<double>(payload_.integer);
    case NBTTag::float_:
      return static_cast<double>(payload_.single);
    case NBTTag::double_:
      return payload_.real;
    default:
      return std::nullopt;
  }
}

namespace {
const std::string kEmptyString;
const ByteArray kEmptyByteArray;
const List kEmptyList;
const JavaNBTCompound kEmptyCompound;
const IntArray kEmptyIntArray;
const LongArray kEmptyLongArray;
}  // namespace

const std::string* JavaNBT::stringValue() const noexcept {
  if (tag_ != NBTTag::string) return nullptr;
  const auto* text = heap<std::string>();
  return text != nullptr ? text : &kEmptyString;
}

const JavaNBTCompound* JavaNBT::compoundValue() const noexcept {
  if (tag_ != NBTTag::compound) return nullptr;
  const auto* compound = heap<JavaNBTCompound>();
  return compound != nullptr ? compound : &kEmptyCompound;
}

JavaNBTCompound* JavaNBT::compoundValue() {
  if (tag_ != NBTTag::compound) return nullptr;
  return &mutableHeap<JavaNBTCompound>();
}

std::optional<std::int8_t> JavaNBT::byteValue() const noexcept {
  if (tag_ != NBTTag::byte) return std::nullopt;
  return static_cast<std::int8_t>(payload_.integer);
}

std::optional<std::int16_t> JavaNBT::shortValue() const noexcept {
  if (tag_ != NBTTag::short_) return std::nullopt;
  return static_cast<std::int16_t>(payload_.integer);
}

std::optional<std::int32_t> JavaNBT::intValue() const noexcept {
  if (tag_ != NBTTag::int_) return std::nullopt;
  return static_cast<std::int32_t>(payload_.integer);
}

std::optional<std::int64_t> JavaNBT::longValue() const noexcept {
  if (tag_ != NBTTag::long_) return std::nullopt;
  return payload_.integer;
}

std::optional<float> JavaNBT::floatValue() const noexcept {
  if (tag_ != NBTTag::float_) return std::nullopt;
  return payload_.single;
}

std::optional<double> JavaNBT::exactDoubleValue() const noexcept {
  if (tag_ != NBTTag::double_) return std::nullopt;
  return payload_.real;
}

const std::vector<std::uint8_t>* JavaNBT::byteArrayValue() const noexcept {
  if (tag_ != NBTTag::byteArray) return nullptr;
  const auto* bytes = heap<ByteArray>();
  return bytes != nullptr ? bytes : &kEmptyByteArray;
}

const std::vector<JavaNBT>* JavaNBT::listValue() const noexcept {
  if (tag_ != NBTTag::list) return nullptr;
  const auto* list = heap<List>();
  return list != nullptr ? list : &kEmptyList;
}

std::vector<JavaNBT>* JavaNBT::listValue() {
  if (tag_ != NBTTag::list) return nullptr;
  return &mutableHeap<List>();
}

const std::vector<std::int32_t>* JavaNBT::intArrayValue() const noexcept {
  if (tag_ != NBTTag::intArray) return nullptr;
  const auto* values = heap<IntArray>();
  return values != nullptr ? values : &kEmptyIntArray;
}

const std::vector<std::int64_t>* JavaNBT::longArrayValue() const noexcept {
  if (tag_ != NBTTag::longArray) return nullptr;
  const auto* values = heap<LongArray>();
  return values != nullptr ? values : &kEmptyLongArray;
}

// ---- JavaNBTCompound ----

namespace {

// Keys compared once in NFC: the entries' keys are normalised on the fly (a scan, no copy, for
// keys that already are NFC, which includes all ASCII keys).
struct KeyLess {
  bool operator()(const JavaNBTCompound::Entry& entry, std::string_view key) const {
    return compareNBTKeys(entry.name, key) < 0;
  }
};

}  // namespace

std::optional<JavaNBTCompound> JavaNBTCompound::fromEntries(std::vector<Entry> entries) {
  JavaNBTCompound result;
  // Readers and writers mostly see keys in ascending order already: then nothing is sorted.
  bool sorted = true;
  for (std::size_t i = 1; i < entries.size() && sorted; ++i) {
    sorted = compareNBTKeys(entries[i - 1].name, entries[i].name) < 0;
  }
  if (sorted) {
    result.entries_ = std::move(entries);
    return result;
  }
  // Keys are normalised once each for the sort rather than once per comparison.
  std::vector<std::string> forms(entries.size());
  std::vector<std::uint32_t> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string buffer;
    const std::string_view form = nfcForm(entries[i].name, buffer);
    if (form.data() == buffer.data()) forms[i] = std::move(buffer);
    order[i] = static_cast<std::uint32_t>(i);
  }
  const auto formOf = [&](std::uint32_t i) -> std::string_view {
    return forms[i].empty() ? std::string_view(entries[i].name) : std::string_view(forms[i]);
  };
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return formOf(a) < formOf(b); });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (formOf(order[i - 1]) == formOf(order[i])) return std::nullopt;
  }
  result.entries_.reserve(entries.size());
  for (const std::uint32_t i : order) result.entries_.push_back(std::move(entries[i]));
  return result;
}

const JavaNBT* JavaNBTCompound::find(std::string_view name) const {
  std::string buffer;
  const std::string_view key = nfcForm(name, buffer);
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess{});
  if (it == entries_.end() || compareNBTKeys(it->name, key) != 0) return nullptr;
  return &it->value;
}

JavaNBT* JavaNBTCompound::find(std::string_view name) {
  return const_cast<JavaNBT*>(std::as_const(*this).find(name));
}

void JavaNBTCompound::set(std::string name, JavaNBT value) {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), std::string_view(name), KeyLess{});
  if (it != entries_.end() && compareNBTKeys(it->name, name) == 0) {
    it->value = std::move(value);
    return;
  }
  entries_.insert(it, Entry{std::move(name), std::move(value)});
}

bool JavaNBTCompound::insert(std::string name, JavaNBT value) {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), std::string_view(name), KeyLess{});
  if (it != entries_.end() && compareNBTKeys(it->name, name) == 0) return false;
  entries_.insert(it, Entry{std::move(name), std::move(value)});
  return true;
}

bool JavaNBTCompound::erase(std::string_view name) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), name, KeyLess{});
  if (it == entries_.end() || compareNBTKeys(it->name, name) != 0) return false;
  entries_.erase(it);
  return true;
}

std::optional<std::int32_t> JavaNBTCompound::intValue(std::string_view name) const {
  const JavaNBT* value = find(name);
  return value != nullptr ? value->intValue() : std::nullopt;
}

const std::string* JavaNBTCompound::stringValue(std::string_view name) const {
  const JavaNBT* value = find(name);
  return value != nullptr ? value->stringValue() : nullptr;
}

// ---- MinecraftNBTError ----

MinecraftNBTError MinecraftNBTError::unsupportedLocalized(std::string messageKey,
                                                          std::vector<FormatArgument> arguments) {
  std::string message =
      localizedString(messageKey, arguments, AppLanguageStore::currentLanguageCode());
  return MinecraftNBTError(Case::unsupported, std::move(messageKey), std::move(arguments),
                           std::move(message));
}

std::string MinecraftNBTError::errorDescription() const {
  if (case_ == Case::unsupported) return message_;
  return localizedString(invalidKey, {}, AppLanguageStore::currentLanguageCode());
}

std::string MinecraftNBTError::errorDescription(std::string_view languageCode) const {
  if (case_ == Case::unsupported) return message_;
  return localizedString(invalidKey, {}, languageCode);
}

}  // namespace tessaria
