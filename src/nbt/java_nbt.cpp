/*
 * Implements NBT values and compounds with their copying, ownership and key order. A value keeps a
 * number in its payload, or points to a heap block it owns or to memory in an arena; storage_
 * tells which and decides whether anything is freed. A compound is an array of entries sorted by
 * compareNBTKeys, which lookups search by bisection. It either owns heap entries and their names
 * or shares entries in a reference-counted arena. Mutating methods call detach first so that
 * shared entries are not written, and ArenaRelease drops the old arena once the change is done.
 */
#include "nbt/java_nbt.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "localization/localizer.hpp"
#include "nbt/nbt_arena.hpp"

namespace Tessaria {

namespace {

using Detail::NBTArena;

bool isASCII(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  // memcpy allows any alignment, and the mask tests the top bit of eight bytes at once, so byte
  // order does not matter.
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

const icu::Normalizer2& nfc() {
  // Looked up once, on the first call. ICU owns the instance, so it must not be deleted.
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
  // The result views either text or buffer, so both must outlive it.
  if (isASCII(text)) return text;
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  if (nfc().isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return text;
  // ICU calls do nothing when handed a failed status, so an error from the check above must be
  // cleared first.
  status = U_ZERO_ERROR;
  // The sink appends, so leftovers in the buffer would end up in front of the result.
  buffer.clear();
  icu::StringByteSink<std::string> sink(&buffer);
  nfc().normalizeUTF8(0, piece, sink, nullptr, status);
  // When normalising fails, the key falls back to being compared by its raw bytes.
  if (U_FAILURE(status)) return text;
  return buffer;
}

// string_view::compare may return any magnitude; this reduces it to -1, 0 or 1.
int sign(int order) noexcept { return order < 0 ? -1 : (order > 0 ? 1 : 0); }

// Element counts are 32-bit; no reader produces more, and the writers could not write more.
std::uint32_t checkedCount(std::size_t count) {
  if (count > UINT32_MAX) throw MinecraftNBTError::malformed();
  return static_cast<std::uint32_t>(count);
}

// Bytes taken by one of the elements that size_ counts; strings and byte arrays share the default
// of 1.
std::size_t elementWidth(NBTTag tag) noexcept {
  switch (tag) {
    case NBTTag::intArray:
      return 4;
    case NBTTag::longArray:
      return 8;
    case NBTTag::list:
      return sizeof(JavaNBT);
    default:
      return 1;
  }
}

// A heap copy of a list's elements; nothing is left behind when a copy fails.
JavaNBT* copyElements(std::span<const JavaNBT> source) {
  // Raw storage with each copy constructed in place, the layout that JavaNBT::release takes apart
  // element by element.
  auto* elements = static_cast<JavaNBT*>(::operator new(source.size() * sizeof(JavaNBT)));
  std::size_t made = 0;
  try {
    for (; made < source.size(); ++made) new (elements + made) JavaNBT(source[made]);
  } catch (...) {
    while (made > 0) elements[--made].~JavaNBT();
    ::operator delete(elements);
    throw;
  }
  return elements;
}

// Keys of heap compounds are owned, each in a block of its own.
std::string_view ownedName(std::string_view name) {
  // An empty name gets no block, and freeName applies the same test, so the two must change
  // together.
  if (name.empty()) return {};
  char* copy = static_cast<char*>(::operator new(name.size()));
  std::memcpy(copy, name.data(), name.size());
  return {copy, name.size()};
}

void freeName(std::string_view name) noexcept {
  if (!name.empty()) ::operator delete(const_cast<char*>(name.data()));
}

// Releases an arena at the end of a change (see JavaNBTCompound::detach).
struct ArenaRelease {
  NBTArena* arena;
  // Runs at scope end, also when the change throws, so a key argument that points into the arena
  // stays readable until then.
  ~ArenaRelease() {
    if (arena != nullptr) arena->release();
  }
};

// Shared answer for compound values with a null payload, so that the const compoundValue needs no
// allocation.
const JavaNBTCompound& emptyCompound() {
  static const JavaNBTCompound empty;
  return empty;
}

}  // namespace

int compareNBTKeys(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  // Identical bytes have identical normal forms, so nothing needs normalising.
  if (i == a.size() && i == b.size()) return 0;
  // The first difference decides when both keys are ASCII up to one character past it: NFC leaves
  // such a start as it is, as no ASCII character composes with the character after it.
  const auto asciiAt = [](std::string_view text, std::size_t k) {
    return k >= text.size() || static_cast<unsigned char>(text[k]) < 0x80;
  };
  // The look one character ahead matters for "e" plus combining acute (U+0301) against "f": the
  // raw bytes put "e" first, yet the pair composes to U+00E9, which sorts after "f". Such keys go
  // on to the slow path below.
  if (asciiAt(a, i) && asciiAt(b, i) && asciiAt(a, i + 1) && asciiAt(b, i + 1) &&
      isASCII(a.substr(0, i))) {
    // One key is a prefix of the other: "id" against "idx" gives -1.
    if (i == common) return a.size() < b.size() ? -1 : 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  // Keys with different bytes can still compare equal from here on, such as a composed and a
  // decomposed accent, and then count as the same key.
  std::string bufferA;
  std::string bufferB;
  const std::string_view left = nfcForm(a, bufferA);
  const std::string_view right = nfcForm(b, bufferB);
  // UTF-8 byte order is Unicode scalar order, a prefix coming first.
  return sign(left.compare(right));
}

// ---- JavaNBT ----

void JavaNBT::release() noexcept {
  // Expects storage_ to be heap, which the move assignment tests first. Each case undoes its own
  // way of allocating: elements constructed in raw memory, one compound made with new, or plain
  // bytes. The fields are not reset.
  switch (tag_) {
    case NBTTag::list: {
      auto* elements = static_cast<JavaNBT*>(const_cast<void*>(payload_.data));
      for (std::uint32_t i = 0; i < size_; ++i) elements[i].~JavaNBT();
      ::operator delete(elements);
      break;
    }
    case NBTTag::compound:
      delete static_cast<const JavaNBTCompound*>(payload_.data);
      break;
    default:
      ::operator delete(const_cast<void*>(payload_.data));
      break;
  }
}

JavaNBT::JavaNBT(const JavaNBT& other)
    : tag_(other.tag_),
      listElementTag_(other.listElementTag_),
      storage_(Storage::none),
      size_(other.size_),
      payload_(other.payload_) {
  // Without storage the payload is the number itself or an empty value, and the member-wise copy
  // above is complete.
  if (other.storage_ == Storage::none) return;
  // From the heap or from an arena alike, the copy owns what it holds; a compound's copy shares
  // the arena of its entries, if any.
  switch (tag_) {
    case NBTTag::list:
      // Each element goes through this constructor again, so nested lists are copied level by
      // level.
      payload_.data = copyElements(other.elements<JavaNBT>());
      break;
    case NBTTag::compound:
      payload_.data =
          new JavaNBTCompound(*static_cast<const JavaNBTCompound*>(other.payload_.data));
      break;
    default: {
      // size_ counts elements: an int array of 3 takes 3 * 4 = 12 bytes.
      const std::size_t bytes = size_ * elementWidth(tag_);
      void* block = ::operator new(bytes);
      std::memcpy(block, other.payload_.data, bytes);
      payload_.data = block;
      break;
    }
  }
  storage_ = Storage::heap;
}

JavaNBT& JavaNBT::operator=(const JavaNBT& other) {
  if (this != &other) {
    // The copy is finished before anything is released: a failed allocation leaves this value as
    // it was, and the source may lie inside this value's own list.
    JavaNBT copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JavaNBT& JavaNBT::operator=(JavaNBT&& other) noexcept {
  if (this != &other) {
    if (storage_ == Storage::heap) release();
    tag_ = other.tag_;
    listElementTag_ = other.listElementTag_;
    storage_ = other.storage_;
    size_ = other.size_;
    payload_ = other.payload_;
    // The source becomes a byte 0 without storage, so the payload keeps a single owner.
    other.storage_ = Storage::none;
    other.tag_ = NBTTag::byte;
    other.size_ = 0;
    other.payload_.integer = 0;
  }
  return *this;
}

// Stores the four integer tags alike, sign-extended to 64 bits, which lets integerValue read them
// without looking at the width.
JavaNBT JavaNBT::ofInteger(NBTTag tag, std::int64_t value) noexcept {
  JavaNBT result;
  result.tag_ = tag;
  result.payload_.integer = value;
  return result;
}

JavaNBT JavaNBT::ofBytes(NBTTag tag, const void* data, std::size_t count, std::size_t width) {
  JavaNBT result(tag, 0, Storage::none, 0, nullptr);
  // Zero elements mean a null payload and no storage, so neither release nor copying has a block
  // to handle.
  if (count == 0) return result;
  // Checked before allocating, so the throw leaves no block behind.
  const std::uint32_t size = checkedCount(count);
  void* block = ::operator new(count* width);
  std::memcpy(block, data, count * width);
  result.storage_ = Storage::heap;
  result.size_ = size;
  result.payload_.data = block;
  return result;
}

JavaNBT JavaNBT::ofByte(std::int8_t value) noexcept { return ofInteger(NBTTag::byte, value); }

JavaNBT JavaNBT::ofShort(std::int16_t value) noexcept { return ofInteger(NBTTag::short_, value); }

JavaNBT JavaNBT::ofInt(std::int32_t value) noexcept { return ofInteger(NBTTag::int_, value); }

JavaNBT JavaNBT::ofLong(std::int64_t value) noexcept { return ofInteger(NBTTag::long_, value); }

JavaNBT JavaNBT::ofFloat(float value) noexcept {
  JavaNBT result;
  result.tag_ = NBTTag::float_;
  // The float covers only part of the payload, so the wider integer clears the rest first.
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

JavaNBT JavaNBT::ofByteArray(std::span<const std::uint8_t> bytes) {
  return ofBytes(NBTTag::byteArray, bytes.data(), bytes.size(), 1);
}

JavaNBT JavaNBT::ofString(std::string_view text) {
  return ofBytes(NBTTag::string, text.data(), text.size(), 1);
}

JavaNBT JavaNBT::ofIntArray(std::span<const std::int32_t> values) {
  return ofBytes(NBTTag::intArray, values.data(), values.size(), 4);
}

JavaNBT JavaNBT::ofLongArray(std::span<const std::int64_t> values) {
  return ofBytes(NBTTag::longArray, values.data(), values.size(), 8);
}

JavaNBT JavaNBT::ofList(std::uint8_t elementTag, std::vector<JavaNBT> elements) {
  // The element tag is kept even without elements, so an empty list of compounds still reports
  // compound.
  JavaNBT result(NBTTag::list, elementTag, Storage::none, 0, nullptr);
  if (elements.empty()) return result;
  const std::uint32_t size = checkedCount(elements.size());
  auto* block = static_cast<JavaNBT*>(::operator new(elements.size() * sizeof(JavaNBT)));
  for (std::size_t i = 0; i < elements.size(); ++i) new (block + i) JavaNBT(std::move(elements[i]));
  result.storage_ = Storage::heap;
  result.size_ = size;
  result.payload_.data = block;
  return result;
}

JavaNBT JavaNBT::ofCompound(JavaNBTCompound compound) {
  // An empty compound needs no box, as compoundValue reads a null payload as the empty compound.
  // For a filled one size_ stays 0, because the box counts its own entries.
  if (compound.empty()) return JavaNBT();
  auto* box = new JavaNBTCompound(std::move(compound));
  return JavaNBT(NBTTag::compound, 0, Storage::heap, 0, box);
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
      // Large longs lose precision: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(payload_.integer);
    case NBTTag::float_:
      return static_cast<double>(payload_.single);
    case NBTTag::double_:
      return payload_.real;
    default:
      return std::nullopt;
  }
}

NBTView<std::string_view> JavaNBT::stringValue() const noexcept {
  if (tag_ != NBTTag::string) return nullptr;
  // An empty string has a null payload yet still returns a view, of length 0; nullptr is kept for
  // other tags.
  return NBTView<std::string_view>({static_cast<const char*>(payload_.data), size_});
}

const JavaNBTCompound* JavaNBT::compoundValue() const noexcept {
  if (tag_ != NBTTag::compound) return nullptr;
  if (payload_.data == nullptr) return &emptyCompound();
  return static_cast<const JavaNBTCompound*>(payload_.data);
}

JavaNBTCompound* JavaNBT::compoundValue() {
  if (tag_ != NBTTag::compound) return nullptr;
  // Only values of the builder lie in an arena; a change goes to a copy of its own.
  if (storage_ == Storage::arena) *this = JavaNBT(static_cast<const JavaNBT&>(*this));
  // Turns the implicit empty compound into a real box, because the caller may add entries through
  // the pointer.
  if (payload_.data == nullptr) {
    payload_.data = new JavaNBTCompound();
    storage_ = Storage::heap;
  }
  return static_cast<JavaNBTCompound*>(const_cast<void*>(payload_.data));
}

// This and the following scalar readers match one tag and never convert: an int holding 2 has no
// byteValue, though integerValue returns 2.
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

NBTView<std::span<const std::uint8_t>> JavaNBT::byteArrayValue() const noexcept {
  if (tag_ != NBTTag::byteArray) return nullptr;
  return NBTView(elements<std::uint8_t>());
}

// The span points into this value, so it lasts only until the payload is replaced or released.
NBTView<std::span<const JavaNBT>> JavaNBT::listValue() const noexcept {
  if (tag_ != NBTTag::list) return nullptr;
  return NBTView(elements<JavaNBT>());
}

NBTView<std::span<const std::int32_t>> JavaNBT::intArrayValue() const noexcept {
  if (tag_ != NBTTag::intArray) return nullptr;
  return NBTView(elements<std::int32_t>());
}

NBTView<std::span<const std::int64_t>> JavaNBT::longArrayValue() const noexcept {
  if (tag_ != NBTTag::longArray) return nullptr;
  return NBTView(elements<std::int64_t>());
}

// ---- JavaNBTCompound ----

namespace {

using Entry = JavaNBTCompound::Entry;

// Memory for capacity entries, none constructed yet. The owner constructs them in place and tracks
// them with size_.
Entry* allocateEntries(std::size_t capacity) {
  return static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
}

// Keys compared once in NFC: the entries' keys are normalised on the fly (a scan, no copy, for
// keys that already are NFC, which includes all ASCII keys).
struct KeyLess {
  bool operator()(const Entry& entry, std::string_view key) const {
    return compareNBTKeys(entry.name, key) < 0;
  }
};

}  // namespace

// Sorts in place and returns false when two keys are equal in NFC. The entries may be reordered by
// then, but all are still present, so the owner can destroy them as usual.
bool Detail::sortEntries(Entry* first, Entry* last) {
  const auto count = static_cast<std::size_t>(last - first);
  // Compounds written by the program (and every compound built key by key) are in order already.
  std::size_t i = 1;
  for (; i < count; ++i) {
    const int order = compareNBTKeys(first[i - 1].name, first[i].name);
    if (order == 0) return false;
    if (order > 0) break;
  }
  // The scan reached the end without a step down; counts 0 and 1 also end here, as i starts at 1.
  if (i >= count) return true;
  if (count <= 16) {
    // The game writes small compounds in hash order: insertion sort moves little.
    for (; i < count; ++i) {
      // Entries before i are already sorted. With c, a, b the scan stops at a; a moves before c,
      // then b passes c and stops at a, giving a, b, c.
      Entry moving = std::move(first[i]);
      std::size_t j = i;
      // Ends at 0 only when the walk stops at an equal key, not when it reaches the front.
      int order = 1;
      while (j > 0 && (order = compareNBTKeys(first[j - 1].name, moving.name)) > 0) {
        first[j] = std::move(first[j - 1]);
        --j;
      }
      first[j] = std::move(moving);
      // Tested after the entry is back in place. Returning earlier could leave one name in two
      // slots, and destroy would then free it twice.
      if (order == 0) return false;
    }
    return true;
  }
  std::sort(first, last,
            [](const Entry& a, const Entry& b) { return compareNBTKeys(a.name, b.name) < 0; });
  // std::sort does not report equal keys, but it leaves them side by side.
  for (std::size_t k = 1; k < count; ++k) {
    if (compareNBTKeys(first[k - 1].name, first[k].name) == 0) return false;
  }
  return true;
}

// capacity must be at least size; anything above it is spare room, such as the extra slot detach
// asks for.
JavaNBTCompound JavaNBTCompound::heapCopy(const Entry* entries, std::uint32_t size,
                                          std::uint32_t capacity) {
  JavaNBTCompound copy;
  if (capacity == 0) return copy;
  copy.entries_ = allocateEntries(capacity);
  copy.capacity_ = capacity;
  // size_ counts what is made, so the copy's destructor cleans up after a failure.
  for (; copy.size_ < size; ++copy.size_) {
    const std::string_view name = ownedName(entries[copy.size_].name);
    // The name belongs to no entry until construction succeeds and size_ grows, so a failure has
    // to free it here.
    try {
      new (copy.entries_ + copy.size_) Entry{name, entries[copy.size_].value};
    } catch (...) {
      freeName(name);
      throw;
    }
  }
  return copy;
}

JavaNBTCompound::JavaNBTCompound(const JavaNBTCompound& other) {
  if (other.arena_ != nullptr) {
    // Arena entries are never changed: the copy shares them until its first change.
    entries_ = other.entries_;
    size_ = other.size_;
    arena_ = other.arena_;
    arena_->retain();
    holdsArena_ = true;
    return;
  }
  // A failure while copying is cleaned up by the local's destructor; adopt then takes over the
  // finished entries.
  JavaNBTCompound copy = heapCopy(other.entries_, other.size_, other.size_);
  adopt(copy);
}

// Overwrites the fields without freeing anything, so this compound must own nothing, or its old
// arena reference must be kept elsewhere, as detach does.
void JavaNBTCompound::adopt(JavaNBTCompound& other) noexcept {
  entries_ = other.entries_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  arena_ = other.arena_;
  holdsArena_ = other.holdsArena_;
  if (arena_ != nullptr && !holdsArena_) {
    // A compound inside an arena stays as it is; this one shares the arena.
    arena_->retain();
    holdsArena_ = true;
    return;
  }
  // The source is emptied so that the entries and any arena reference have a single owner.
  other.entries_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
  other.arena_ = nullptr;
  other.holdsArena_ = false;
}

JavaNBTCompound::JavaNBTCompound(JavaNBTCompound&& other) noexcept { adopt(other); }

JavaNBTCompound& JavaNBTCompound::operator=(const JavaNBTCompound& other) {
  if (this != &other) {
    JavaNBTCompound copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JavaNBTCompound& JavaNBTCompound::operator=(JavaNBTCompound&& other) noexcept {
  if (this != &other) {
    destroy();
    adopt(other);
  }
  return *this;
}

void JavaNBTCompound::destroy() noexcept {
  if (arena_ != nullptr) {
    // Arena entries are not destroyed one by one; they belong to the arena, and only a reference
    // held here is given back.
    if (holdsArena_) arena_->release();
  } else if (entries_ != nullptr) {
    for (std::uint32_t i = 0; i < size_; ++i) {
      freeName(entries_[i].name);
      entries_[i].~Entry();
    }
    ::operator delete(entries_);
  }
  // Leaves a valid empty compound, which adopt can then fill.
  entries_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  arena_ = nullptr;
  holdsArena_ = false;
}

std::optional<JavaNBTCompound> JavaNBTCompound::fromEntries(std::vector<Entry> entries) {
  JavaNBTCompound result;
  if (entries.empty()) return result;
  result.entries_ = allocateEntries(entries.size());
  // entries_ is set already, so if the count is refused the result's destructor frees the block.
  result.capacity_ = checkedCount(entries.size());
  for (Entry& entry : entries) {
    // size_ grows entry by entry, so after a failed name allocation only the entries made so far
    // are destroyed.
    new (result.entries_ + result.size_) Entry{ownedName(entry.name), std::move(entry.value)};
    ++result.size_;
  }
  // Two spellings of one key that are equal in NFC make the whole set fail.
  if (!Detail::sortEntries(result.entries_, result.entries_ + result.size_)) return std::nullopt;
  return result;
}

// Gives a compound with arena entries its own heap copy before a change, with room for one more
// entry so that a single insert need not grow the array. Returns the arena reference this compound
// held, or null; the caller must release it after the change. Pointers taken from the compound
// earlier still refer to the arena's entries, not to the copy.
NBTArena* JavaNBTCompound::detach() {
  if (arena_ == nullptr) return nullptr;
  JavaNBTCompound copy = heapCopy(entries_, size_, size_ + 1);
  NBTArena* held = holdsArena_ ? arena_ : nullptr;
  adopt(copy);
  return held;
}

JavaNBTCompound::iterator JavaNBTCompound::begin() {
  // The iterator allows changes, so even a plain loop over a non-const compound detaches it.
  const ArenaRelease release{detach()};
  return entries_;
}

std::size_t JavaNBTCompound::lowerBound(std::string_view key) const {
  std::string buffer;
  // Normalised once here, so the comparisons of the search find the key in NFC already.
  const std::string_view form = nfcForm(key, buffer);
  return static_cast<std::size_t>(std::lower_bound(entries_, entries_ + size_, form, KeyLess{}) -
                                  entries_);
}

bool JavaNBTCompound::matches(std::size_t index, std::string_view key) const {
  // The bound is size_ when every key is smaller, so the range is tested before the entry is read.
  return index < size_ && compareNBTKeys(entries_[index].name, key) == 0;
}

const JavaNBT* JavaNBTCompound::find(std::string_view name) const {
  const std::size_t index = lowerBound(name);
  return matches(index, name) ? &entries_[index].value : nullptr;
}

JavaNBT* JavaNBTCompound::find(std::string_view name) {
  // Detaches even when the key turns out to be absent. The returned pointer holds until an
  // insertion or erasure moves the entries.
  const ArenaRelease release{detach()};
  const std::size_t index = lowerBound(name);
  return matches(index, name) ? &entries_[index].value : nullptr;
}

// index must come from lowerBound for a key that is not present, or the order that searches rely
// on breaks.
void JavaNBTCompound::insertAt(std::size_t index, std::string_view name, JavaNBT value) {
  // The key is copied first: it may point into this compound's former entries.
  const std::string_view owned = ownedName(name);
  // A full array doubles, with 4 as the minimum: capacity 0 becomes 4, and 4 becomes 8.
  if (size_ == capacity_) {
    Entry* grown;
    std::uint32_t capacity;
    try {
      capacity = checkedCount(std::max<std::size_t>(4, std::size_t{capacity_} * 2));
      grown = allocateEntries(capacity);
    } catch (...) {
      freeName(owned);
      throw;
    }
    for (std::size_t k = 0; k < index; ++k) new (grown + k) Entry(std::move(entries_[k]));
    new (grown + index) Entry{owned, std::move(value)};
    for (std::size_t k = index; k < size_; ++k) new (grown + k + 1) Entry(std::move(entries_[k]));
    // The old entries are destroyed but their names are not freed, as the entries in grown own
    // them now.
    for (std::size_t k = 0; k < size_; ++k) entries_[k].~Entry();
    ::operator delete(entries_);
    entries_ = grown;
    capacity_ = capacity;
    ++size_;
    return;
  }
  if (index == size_) {
    new (entries_ + size_) Entry{owned, std::move(value)};
  } else {
    // The slot past the end is raw memory and needs construction; the others take assignment.
    // Inserting c into a, b, d constructs d in slot 3, then writes c to slot 2.
    new (entries_ + size_) Entry(std::move(entries_[size_ - 1]));
    for (std::size_t k = size_ - 1; k > index; --k) entries_[k] = std::move(entries_[k - 1]);
    entries_[index].name = owned;
    entries_[index].value = std::move(value);
  }
  ++size_;
}

void JavaNBTCompound::set(std::string_view name, JavaNBT value) {
  const ArenaRelease release{detach()};
  const std::size_t index = lowerBound(name);
  if (matches(index, name)) {
    // The stored key keeps its spelling, even when name is another form equal in NFC.
    entries_[index].value = std::move(value);
    return;
  }
  insertAt(index, name, std::move(value));
}

bool JavaNBTCompound::insert(std::string_view name, JavaNBT value) {
  const ArenaRelease release{detach()};
  const std::size_t index = lowerBound(name);
  if (matches(index, name)) return false;
  insertAt(index, name, std::move(value));
  return true;
}

bool JavaNBTCompound::erase(std::string_view name) {
  const ArenaRelease release{detach()};
  const std::size_t index = lowerBound(name);
  if (!matches(index, name)) return false;
  freeName(entries_[index].name);
  // Closing the gap moves names along with values. The last slot's name then belongs to its
  // neighbour, or was freed above if that slot was the one erased, so only the entry is destroyed.
  for (std::size_t k = index; k + 1 < size_; ++k) entries_[k] = std::move(entries_[k + 1]);
  entries_[size_ - 1].~Entry();
  --size_;
  return true;
}

std::optional<std::int32_t> JavaNBTCompound::intValue(std::string_view name) const {
  const JavaNBT* value = find(name);
  // A missing key and a value of another tag give the same empty answer.
  return value != nullptr ? value->intValue() : std::nullopt;
}

NBTView<std::string_view> JavaNBTCompound::stringValue(std::string_view name) const {
  const JavaNBT* value = find(name);
  return value != nullptr ? value->stringValue() : nullptr;
}

// ---- MinecraftNBTError ----

std::string MinecraftNBTError::errorDescription(std::string_view languageCode) const {
  return localizedText(*this, languageCode);
}

}  // namespace Tessaria
