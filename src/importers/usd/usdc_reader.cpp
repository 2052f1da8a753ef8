/*
 * Decodes a binary crate layer held in memory into the Layer model. readUSDC() runs one Reader,
 * whose read() loads the structural tables in order of dependency: tokens, strings, fields, field
 * sets, paths, then records. Indexes are checked as a table is read, so later steps can use them
 * directly. assemble() then turns the records into nodes, links and fills them, and nests them
 * into prims from the deepest up. Damage ends in MalformedLayer and an exceeded limit in
 * ResourceLimit; inflated bytes and array elements are charged to budgets shared by the whole
 * layer.
 */
#include "importers/usd/usdc_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/byte_cursor.hpp"
#include "core/import_types.hpp"
#include "importers/usd/usdc_coding.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::USD {

namespace {

// readFields() inflates value reps straight into 64-bit words and floatsFrom() copies doubles with
// memcpy, so a big-endian host would see swapped bytes.
static_assert(std::endian::native == std::endian::little,
              "the crate reader copies the file's little-endian numbers as they are");

// The header's fixed size. readBootstrap() takes the magic from bytes 0 to 7, the version from 8
// to 10 and the offset of the table of contents from 16 to 23.
constexpr std::size_t kBootstrapBytes = 88;
// Closes a field set in the FIELDSETS list. The last set may go without it, since indexFieldSets()
// also closes a set at the end of the list.
constexpr std::uint32_t kEndOfFieldSet = 0xFFFFFFFF;
// Crate versions read: 0.4.0 (compressed structural sections) up to the newest writers' 0.14.
constexpr std::uint32_t kOldestVersion = 0x000400;
// The low byte 0xFF admits any patch number of minor version 14.
constexpr std::uint32_t kNewestVersion = 0x000EFF;

// Packs the parts so that versions compare as plain integers: 0.7.0 becomes 0x000700, above
// 0.6.255 at 0x0006FF. Minor and patch must stay below 256, which the single header bytes ensure.
constexpr std::uint32_t version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
  return major << 16 | minor << 8 | patch;
}

// For damaged data. A layer that exceeds a limit goes through overBudget() instead, which throws
// another type.
[[noreturn]] void malformed(const char* detail) { throw MalformedLayer(detail); }
[[noreturn]] void endsInsideValue() { malformed("data ends inside a value"); }

using FileCursor = ByteCursor<endsInsideValue>;
[[noreturn]] void overBudget() { throw GLTFPackageResources::ResourceLimit(); }

using Crate::RecordKind;
using Crate::Type;

// One value representation: flags in the top bits, the type in bits 48 to 55, then the payload
// (an inline value or a file offset).
struct Rep {
  // For example, 0x4003000000000005 has bit 62 set, type 3 and payload 5: an inlined int32 of
  // value 5.
  std::uint64_t bits = 0;
  bool isArray() const { return (bits & Crate::kArrayBit) != 0; }
  bool isInlined() const { return (bits & Crate::kInlinedBit) != 0; }
  bool isCompressed() const { return (bits & Crate::kCompressedBit) != 0; }
  bool isArrayEdit() const { return (bits & Crate::kArrayEditBit) != 0; }
  // The number comes from the file and may match no enumerator, so a switch on it needs a default
  // case.
  Type type() const { return static_cast<Type>(bits >> 48 & 0xFF); }
  std::uint64_t payload() const { return bits & ((std::uint64_t{1} << 48) - 1); }
  std::uint32_t low32() const { return static_cast<std::uint32_t>(bits); }
};

// The order carries meaning: numericShape() casts type numbers 1 to 9 straight to it,
// scalarBytes() indexes by it, isIntegral() takes everything up to uint64 as an integer, and
// arrayValue() lets integer compression start at int32.
enum class Scalar : std::uint8_t { boolean, uchar, int32, uint32, int64, uint64, half, f32, f64 };

constexpr std::size_t scalarBytes(Scalar s) {
  constexpr std::size_t bytes[] = {1, 1, 4, 4, 8, 8, 2, 4, 8};
  return bytes[static_cast<int>(s)];
}
constexpr bool isIntegral(Scalar s) { return s <= Scalar::uint64; }

// The numbers a numeric type is made of.
struct Shape {
  // components is the number of scalars in one element, 16 for a matrix4d. quaternion asks for
  // realPartFirst(), and matrix makes an inlined value a diagonal.
  Scalar scalar;
  std::uint8_t components = 1;
  bool quaternion = false;
  bool matrix = false;
};

// Types 1 to 9 are the scalars in Scalar's order, 13 to 15 the matrices of doubles, 16 to 18
// the quaternions (d, f, h) and 19 to 30 the vectors of 2 to 4 components (d, f, h, i).
std::optional<Shape> numericShape(Type type) {
  const int t = static_cast<int>(type);
  constexpr Scalar fdhi[] = {Scalar::f64, Scalar::f32, Scalar::half, Scalar::int32};
  if (type == Type::timeCode) return Shape{Scalar::f64};
  if (t >= 1 && t <= 9) return Shape{static_cast<Scalar>(t - 1)};
  if (t >= 13 && t <= 15) {
    // Types 13, 14 and 15 have 2, 3 and 4 rows, so 4, 9 and 16 components.
    return Shape{Scalar::f64, static_cast<std::uint8_t>((t - 11) * (t - 11)), false, true};
  }
  if (t >= 16 && t <= 18) return Shape{fdhi[t - 16], 4, true};
  if (t >= 19 && t <= 30) {
    // For vec3f, type 24: 24 - 19 is 5, 5 % 4 picks f32 and 5 / 4 + 2 gives 3 components.
    return Shape{fdhi[(t - 19) % 4], static_cast<std::uint8_t>((t - 19) / 4 + 2)};
  }
  return std::nullopt;
}

// Widens an IEEE 754 half to a float by moving its bits. A float can hold each half exactly, so
// nothing is rounded.
float halfToFloat(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000) << 16;
  std::uint32_t exponent = h >> 10 & 0x1F;
  std::uint32_t mantissa = h & 0x3FF;
  std::uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000 | mantissa << 13;
  } else if (exponent != 0) {
    // 112 is the difference of the exponent biases, 127 - 15. For 0x3C00 the exponent 15 becomes
    // 127, which is 1.0.
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // A subnormal half: shift the mantissa up until its leading bit is the implicit one.
    exponent = 113;
    // For 0x0001 the mantissa shifts ten times and the exponent falls from 113 to 103, giving
    // 2^-24. The loop ends because the mantissa is not zero here.
    while ((mantissa & 0x400) == 0) {
      mantissa <<= 1;
      --exponent;
    }
    bits = sign | exponent << 23 | (mantissa & 0x3FF) << 13;
  }
  return std::bit_cast<float>(bits);
}

// A value stored little-endian at `p`.
template <class T>
T load(const std::uint8_t* p) {
  return FileCursor::loadLittle<T>(reinterpret_cast<const char*>(p));
}

// Widens n stored integers to 64 bits. The source type decides the extension: four 0xFF bytes
// become -1 as int32 and 4294967295 as uint32. The caller must have checked that p holds n values.
void integersFrom(Scalar s, const std::uint8_t* p, std::size_t n, std::int64_t* out) {
  switch (s) {
    case Scalar::boolean:
    case Scalar::uchar:
      for (std::size_t i = 0; i < n; ++i) out[i] = p[i];
      break;
    case Scalar::int32:
      for (std::size_t i = 0; i < n; ++i) out[i] = load<std::int32_t>(p + 4 * i);
      break;
    case Scalar::uint32:
      for (std::size_t i = 0; i < n; ++i) out[i] = load<std::uint32_t>(p + 4 * i);
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) out[i] = load<std::int64_t>(p + 8 * i);
      break;
  }
}

// The same for reals, widened to double. The scalar must not be an integral one, since the default
// case reads 8 bytes a value as doubles.
void floatsFrom(Scalar s, const std::uint8_t* p, std::size_t n, double* out) {
  switch (s) {
    case Scalar::half:
      for (std::size_t i = 0; i < n; ++i) out[i] = halfToFloat(load<std::uint16_t>(p + 2 * i));
      break;
    case Scalar::f32:
      for (std::size_t i = 0; i < n; ++i) out[i] = load<float>(p + 4 * i);
      break;
    default:
      // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
      if (n != 0) std::memcpy(out, p, n * sizeof(double));
      break;
  }
}

// Quaternions lie in the file as imaginary part then real part; the layer hands on w, x, y, z.
void realPartFirst(std::vector<double>& values) {
  // Rotates each group of four by one, so the identity stored as (0, 0, 0, 1) comes out as (1, 0,
  // 0, 0). A whole array of quaternions is handled in the same pass.
  for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
    std::rotate(values.begin() + static_cast<std::ptrdiff_t>(i),
                values.begin() + static_cast<std::ptrdiff_t>(i + 3),
                values.begin() + static_cast<std::ptrdiff_t>(i + 4));
  }
}

// Reads the file front to back from a position up to an end (a section's or the file's).
class Cursor {
 public:
  // The span starts at the file's first byte even for a section, so offset() is a position in the
  // file. end must not exceed the file's size.
  Cursor(const std::uint8_t* file, std::size_t at, std::size_t end)
      : bytes_(std::span<const std::uint8_t>(file, end)) {
    bytes_.setOffset(at);
  }
  std::size_t offset() const { return bytes_.offset(); }
  std::size_t left() const { return bytes_.left(); }
  template <class T>
  T read() {
    return bytes_.little<T>();
  }
  // Compares in 64 bits before narrowing, so a huge size is refused rather than cut down where
  // std::size_t is narrower.
  std::span<const std::uint8_t> take(std::uint64_t n) {
    if (left() < n) endsInsideValue();
    return bytes_.bytes(static_cast<std::size_t>(n));
  }
  // Moves by a relative offset of the file (the format's forward jumps), from `from`.
  void jump(std::size_t from, std::int64_t by) {
    // This sum is the same wherever the cursor stands, so the bounds do not depend on how far it
    // has read.
    const std::size_t end = offset() + left();
    // -(by + 1) + 1 gives the size of a negative offset without negating the smallest int64, which
    // would overflow. With from at 3, an offset of -5 gives 5 > 3 and is refused.
    if (by < 0 ? static_cast<std::uint64_t>(-(by + 1)) + 1 > from
               : static_cast<std::uint64_t>(by) > end - from) {
      malformed("jump outside the file");
    }
    bytes_.setOffset(static_cast<std::size_t>(static_cast<std::int64_t>(from) + by));
  }
  // A count of items of at least `itemBytes` bytes each that must fit in what is left.
  std::size_t count(std::size_t itemBytes) {
    const auto n = read<std::uint64_t>();
    // Divides instead of multiplying, so the check cannot overflow: with 100 bytes left and 8-byte
    // items, 12 passes and 13 does not. Callers may then reserve room for n items.
    if (n > left() / itemBytes) malformed("count larger than the data");
    return static_cast<std::size_t>(n);
  }

 private:
  FileCursor bytes_;
};

// unset marks a slot that no table entry has filled. other covers elements the reader takes no
// record for: those below a property, empty ones and those starting with '['.
enum class PathKind : std::uint8_t { unset, root, prim, property, variant, other };

// One slot of the path table, holding just its last element; pathText() builds the full text by
// following parent up to the root. parent stays -1 for the root and for unset slots.
struct PathNode {
  std::int32_t parent = -1;
  std::uint32_t token = 0;
  PathKind kind = PathKind::unset;
  std::uint32_t depth = 0;
};

// path and fieldSet index paths_ and fieldSets_ and are checked in readSpecs(). type stays a raw
// number, as it may match no RecordKind.
struct LayerRecord {
  std::uint32_t path;
  std::uint32_t fieldSet;
  std::uint32_t type;
};

// The fields the layer model takes; everything else is skipped unread.
enum class Field : std::uint8_t {
  other,
  specifier,
  typeName,
  primChildren,
  properties,
  references,
  payload,
  active,
  variantSelection,
  variantSetChildren,
  variantChildren,
  defaultValue,
  timeSamples,
  connectionPaths,
  targetPaths,
  variability,
  interpolation,
  elementSize,
  subLayers,
  defaultPrim,
  upAxis,
  metersPerUnit,
};
// Sizes the seen table in indexFieldSets(), so metersPerUnit must remain the last enumerator; one
// added behind it would index past the end.
constexpr std::size_t kFieldKinds = static_cast<std::size_t>(Field::metersPerUnit) + 1;

// A linear search, run by readFields() once for each field and not once for each record; the
// result is kept in fieldKinds_.
Field fieldNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, Field> names[] = {
      {"specifier", Field::specifier},
      {"typeName", Field::typeName},
      {"primChildren", Field::primChildren},
      {"properties", Field::properties},
      {"references", Field::references},
      {"payload", Field::payload},
      {"active", Field::active},
      {"variantSelection", Field::variantSelection},
      {"variantSetChildren", Field::variantSetChildren},
      {"variantChildren", Field::variantChildren},
      {"default", Field::defaultValue},
      {"timeSamples", Field::timeSamples},
      {"connectionPaths", Field::connectionPaths},
      {"targetPaths", Field::targetPaths},
      {"variability", Field::variability},
      {"interpolation", Field::interpolation},
      {"elementSize", Field::elementSize},
      {"subLayers", Field::subLayers},
      {"defaultPrim", Field::defaultPrim},
      {"upAxis", Field::upAxis},
      {"metersPerUnit", Field::metersPerUnit},
  };
  for (const auto& [text, field] : names) {
    if (text == name) return field;
  }
  return Field::other;
}

// A prim or a variant while the layer is assembled: its own data and the nodes below it.
struct Node {
  Prim prim;
  bool isVariant = false;
  std::string variantSet, variantName;
  std::uint32_t depth = 0;
  // The node's slot in paths_, which orderVariants() matches with the owner of a variant set.
  std::size_t pathSlot = 0;
  // Indexes into Assembly::nodes, not pointers, so they stay valid while that vector grows.
  std::vector<std::size_t> children;
  std::vector<std::size_t> variants;
  // Orders taken from the record's fields; nestNodes() sorts by them once the lists are filled.
  std::vector<std::string> childOrder, propertyOrder, variantSetOrder;
};

// Holds the tables and the remaining budgets of one layer. An object serves for one read(), which
// appends to tokens_ and knownFields_ and uses up the budgets.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const LayerLimits& limits)
      : file_(bytes),
        limits_(limits),
        decompressedLeft_(limits.maxDecompressedBytes),
        elementsLeft_(limits.maxTotalArrayElements) {}

  Layer read() {
    // A negative limit counts as zero, here and in the other budget checks, so the cast to
    // unsigned cannot turn it into a huge allowance.
    if (static_cast<std::uint64_t>(file_.size()) >
        static_cast<std::uint64_t>(std::max<std::int64_t>(limits_.maxLayerBytes, 0))) {
      overBudget();
    }
    // Each step relies on earlier ones: strings, fields and paths check their indexes against
    // tokens_, field sets need the fields' kinds, and records need both paths and field sets.
    readBootstrap();
    readTokens();
    readStrings();
    readFields();
    readFieldSets();
    readPaths();
    readSpecs();
    return assemble();
  }

 private:
  struct Section {
    std::size_t start = 0, end = 0;
    bool found = false;
  };

  // A cursor for values, which may run to the end of the file. An offset equal to the file's size
  // passes but leaves nothing to read.
  Cursor at(std::uint64_t offset) const {
    if (offset > file_.size()) malformed("value offset outside the file");
    return Cursor(file_.data(), static_cast<std::size_t>(offset), file_.size());
  }
  // Stops at the section's end, so a damaged table cannot read on into the next section.
  Cursor section(const Section& s) const { return Cursor(file_.data(), s.start, s.end); }

  // Called before the memory is taken. The comparison comes before the subtraction, so the budget
  // is not driven below zero and the cast to a signed number fits.
  void chargeDecompressed(std::uint64_t bytes) {
    if (bytes > static_cast<std::uint64_t>(std::max<std::int64_t>(decompressedLeft_, 0))) {
      overBudget();
    }
    decompressedLeft_ -= static_cast<std::int64_t>(bytes);
  }
  // An array or list of `n` entries: within the one-array and the whole-layer budgets.
  void chargeElements(std::uint64_t n) {
    // One limit bounds this array, the other the sum over the layer. With 100 allowed for one and
    // 150 for all, a first array of 100 passes and a second of 60 does not.
    if (n > static_cast<std::uint64_t>(std::max<std::int64_t>(limits_.maxArrayElements, 0)) ||
        n > static_cast<std::uint64_t>(std::max<std::int64_t>(elementsLeft_, 0))) {
      overBudget();
    }
    elementsLeft_ -= static_cast<std::int64_t>(n);
  }

  // Hands out one buffer that grows and is reused. A later call may replace or overwrite it, so
  // what encodedIntegers() returns must be decoded before the next call.
  std::uint8_t* scratch(std::size_t bytes) {
    if (bytes > scratchSize_) {
      // The bytes are left uninitialised; decompress() fills them and the span handed on ends at
      // the bytes written.
      scratch_.reset(new std::uint8_t[bytes]);
      scratchSize_ = bytes;
    }
    return scratch_.get();
  }

  // Checks the header, then finds the six structural sections through the table of contents. The
  // cursors made by section() rely on the bounds checked here.
  void readBootstrap() {
    if (file_.size() < kBootstrapBytes) malformed("file shorter than the crate header");
    if (!isCrate(file_)) malformed("not a crate file");
    const std::uint8_t* v = file_.data() + 8;
    if (v[0] != 0) malformed("unsupported crate version");
    version_ = version(v[0], v[1], v[2]);
    if (version_ < kOldestVersion || version_ > kNewestVersion) {
      malformed("unsupported crate version");
    }
    // Tested as a signed number first, so a negative offset is refused before the cast to
    // unsigned.
    const auto tocOffset = load<std::int64_t>(file_.data() + 16);
    if (tocOffset < static_cast<std::int64_t>(kBootstrapBytes) ||
        static_cast<std::uint64_t>(tocOffset) >= file_.size()) {
      malformed("table of contents outside the file");
    }
    Cursor toc = at(static_cast<std::uint64_t>(tocOffset));
    // An entry takes 32 bytes: a 16-byte name, then start and size at 8 bytes each.
    const std::size_t count = toc.count(32);
    for (std::size_t i = 0; i < count; ++i) {
      const auto name = toc.take(16);
      const auto start = toc.read<std::int64_t>();
      const auto size = toc.read<std::int64_t>();
      // The NUL must lie within the 16 bytes, so a name has at most 15 characters.
      const auto nul = std::find(name.begin(), name.end(), std::uint8_t{0});
      if (nul == name.end()) malformed("section name not terminated");
      const std::string_view text(reinterpret_cast<const char*>(name.data()),
                                  static_cast<std::size_t>(nul - name.begin()));
      // size is compared with what lies behind start rather than added to it, so the sum stored
      // below cannot overflow.
      if (start < 0 || size < 0 || static_cast<std::uint64_t>(start) > file_.size() ||
          static_cast<std::uint64_t>(size) > file_.size() - static_cast<std::uint64_t>(start)) {
        malformed("section outside the file");
      }
      Section* target = text == "TOKENS"      ? &tokensSection_
                        : text == "STRINGS"   ? &stringsSection_
                        : text == "FIELDS"    ? &fieldsSection_
                        : text == "FIELDSETS" ? &fieldSetsSection_
                        : text == "PATHS"     ? &pathsSection_
                        : text == "SPECS"     ? &recordsSection_
                                              : nullptr;
      // Sections with other names are ignored, and of two with the same name the first counts.
      if (target == nullptr || target->found) continue;
      *target =
          Section{static_cast<std::size_t>(start), static_cast<std::size_t>(start + size), true};
    }
    for (const Section* s : {&tokensSection_, &stringsSection_, &fieldsSection_, &fieldSetsSection_,
                             &pathsSection_, &recordsSection_}) {
      if (!s->found) malformed("structural section missing");
    }
  }

  // The encoded form of `count` integers of type Int behind their compressed size, inflated into
  // the scratch buffer. Its size is bounded by the compressed bytes before anything is allocated.
  template <class Int>
  std::span<const std::uint8_t> encodedIntegers(Cursor& c, std::uint64_t count) {
    // The size and the block are consumed even for a count of zero, so the cursor ends behind
    // them, ready for what follows.
    const auto compressedSize = c.read<std::uint64_t>();
    const auto compressed = c.take(compressedSize);
    if (count == 0) return {};
    // LZ4 gives at most 255 bytes a byte, and every integer takes two bits of code.
    if (count / 1024 > compressedSize) malformed("integer count larger than its data");
    // What a valid form must contain: the common value and two bits for each integer. For 100
    // 32-bit integers that is 4 + 25 = 29 bytes, and the full form takes at most 4 + 25 + 400 =
    // 429. The check above keeps count small enough for these products not to overflow.
    const std::uint64_t minimum = sizeof(Int) + (count * 2 + 7) / 8;
    const std::uint64_t capacity = std::min<std::uint64_t>(
        Crate::encodedIntegersCapacity(static_cast<std::size_t>(count), sizeof(Int)),
        compressedSize * 255 + 64);
    // Refuses before allocating when the compressed bytes could not even inflate to the codes.
    if (capacity < minimum) malformed("integer count larger than its data");
    chargeDecompressed(capacity);
    std::uint8_t* buffer = scratch(static_cast<std::size_t>(capacity));
    const std::size_t written =
        Crate::decompress(compressed, {buffer, static_cast<std::size_t>(capacity)});
    if (written < minimum) malformed("integer codes truncated");
    return {buffer, written};
  }

  // Decodes into a vector of its own, so the scratch buffer is free again and several lists can be
  // read in a row. Signed values keep their 32 bits; readPaths() turns elements and jumps back
  // into signed numbers.
  template <class Int>
  std::vector<std::uint32_t> readIndices(Cursor& c, std::uint64_t count) {
    const auto encoded = encodedIntegers<Int>(c, count);
    chargeDecompressed(count * sizeof(std::uint32_t));
    std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
    Crate::decodeIntegers<Int>(encoded, out.size(), out.data());
    return out;
  }

  // The section holds the count, the inflated size, the compressed size and a block of
  // NUL-terminated texts. tokens_ are views into tokenChars_, which must not be resized
  // afterwards.
  void readTokens() {
    Cursor c = section(tokensSection_);
    const auto count = c.read<std::uint64_t>();
    const auto uncompressedSize = c.read<std::uint64_t>();
    const auto compressedSize = c.read<std::uint64_t>();
    const auto compressed = c.take(compressedSize);
    // LZ4 gives at most 255 bytes for each input byte, so a larger claim is refused before the
    // allocation.
    if (uncompressedSize / 255 > compressedSize) malformed("token data larger than its data");
    // Each token takes at least its NUL, so there cannot be more tokens than bytes.
    if (count > uncompressedSize) malformed("more tokens than token bytes");
    chargeDecompressed(uncompressedSize + count * sizeof(std::string_view));
    tokenChars_.resize(static_cast<std::size_t>(uncompressedSize));
    if (uncompressedSize != 0 && Crate::decompress(compressed, tokenChars_) != uncompressedSize) {
      malformed("token data shorter than declared");
    }
    // strlen() below depends on this last NUL; without it the last token could run past the
    // buffer.
    if (!tokenChars_.empty() && tokenChars_.back() != 0) malformed("token data not terminated");
    tokens_.reserve(static_cast<std::size_t>(count));
    const char* p = reinterpret_cast<const char*>(tokenChars_.data());
    const char* end = p + tokenChars_.size();
    // The bytes A, NUL, NUL, B, C, NUL give the tokens "A", "" and "BC". Text beyond the declared
    // count is ignored.
    while (tokens_.size() < count && p < end) {
      const std::size_t length = std::strlen(p);
      tokens_.emplace_back(p, length);
      p += length + 1;
    }
    if (tokens_.size() != count) malformed("fewer tokens than declared");
  }

  // A string is an index into tokens_. Checking it here lets stringText() use it without a second
  // check.
  void readStrings() {
    Cursor c = section(stringsSection_);
    const std::size_t count = c.count(4);
    strings_.resize(count);
    for (std::uint32_t& s : strings_) {
      s = c.read<std::uint32_t>();
      if (s >= tokens_.size()) malformed("string names no token");
    }
  }

  // A field is a name token and a value rep at the same index of two separate lists. fieldKinds_
  // adds the Field of each name, so records later tell their fields apart without comparing text.
  void readFields() {
    Cursor c = section(fieldsSection_);
    const auto count = c.read<std::uint64_t>();
    fieldTokens_ = readIndices<std::uint32_t>(c, count);
    for (const std::uint32_t t : fieldTokens_) {
      if (t >= tokens_.size()) malformed("field names no token");
    }
    const auto repsSize = c.read<std::uint64_t>();
    const auto reps = c.take(repsSize);
    // One compressed byte inflates to at most 255 bytes, fewer than 32 reps of 8 bytes, so a
    // larger count cannot be true. The check also keeps count * 8 from overflowing.
    if (count > repsSize * 32 + 8) malformed("field count larger than its data");
    chargeDecompressed(count * 8);
    fieldReps_.resize(static_cast<std::size_t>(count));
    if (count != 0 && Crate::decompress(reps, {reinterpret_cast<std::uint8_t*>(fieldReps_.data()),
                                               fieldReps_.size() * 8}) != count * 8) {
      malformed("field values shorter than declared");
    }
    fieldKinds_.resize(fieldTokens_.size());
    for (std::size_t i = 0; i < fieldTokens_.size(); ++i) {
      fieldKinds_[i] = fieldNamed(tokens_[fieldTokens_[i]]);
    }
  }

  // Sets lie one behind the other as field indexes, separated by kEndOfFieldSet. This has to run
  // after readFields(), whose fieldReps_ and fieldKinds_ it uses.
  void readFieldSets() {
    Cursor c = section(fieldSetsSection_);
    fieldSets_ = readIndices<std::uint32_t>(c, c.read<std::uint64_t>());
    for (const std::uint32_t f : fieldSets_) {
      if (f != kEndOfFieldSet && f >= fieldReps_.size()) malformed("field set names no field");
    }
    indexFieldSets();
  }

  // Keeps, for each field set, the fields the layer model takes, so that the records sharing a set
  // never walk its other fields again: however many records share it, a record visits at most one
  // field of each kind. A set that names a field twice is refused.
  void indexFieldSets() {
    // One slot more than entries: an empty list still has slot 0, and a list ending in a
    // terminator closes an empty set at its end.
    chargeDecompressed((fieldSets_.size() + 1) * sizeof(KnownFields));
    knownOfSet_.assign(fieldSets_.size() + 1, KnownFields{});
    std::size_t start = 0;
    // Runs one step past the list to close a set without a terminator. For [3, 7, end, 2, end] the
    // sets starting at 0, 3 and 5 are stored, the last of them empty.
    for (std::size_t i = 0; i <= fieldSets_.size(); ++i) {
      if (i < fieldSets_.size() && fieldSets_[i] != kEndOfFieldSet) continue;
      std::array<bool, kFieldKinds> seen{};
      const auto begin = static_cast<std::uint32_t>(knownFields_.size());
      for (std::size_t f = start; f < i; ++f) {
        const Field kind = fieldKinds_[fieldSets_[f]];
        if (kind == Field::other) continue;
        if (seen[static_cast<std::size_t>(kind)]) malformed("field set names a field twice");
        seen[static_cast<std::size_t>(kind)] = true;
        knownFields_.push_back(fieldSets_[f]);
      }
      // Stored under the index of the set's first entry, the number a record names. Slots inside a
      // set keep an empty range, and readSpecs() refuses records that point there.
      knownOfSet_[start] = {begin, static_cast<std::uint32_t>(knownFields_.size())};
      start = i + 1;
    }
  }

  // The table is a tree in three parallel lists: the slot to fill, the element's token and a jump.
  // The loop goes down first children and along siblings and keeps siblings for later on a stack
  // of its own instead of recursing, so a deep tree cannot exhaust the call stack.
  void readPaths() {
    Cursor c = section(pathsSection_);
    const auto slots = c.read<std::uint64_t>();
    const auto count = c.read<std::uint64_t>();
    // Every slot but the empty path's is encoded; a few spare slots are tolerated.
    if (slots > count * 2 + 16) malformed("path table larger than its entries");
    const auto pathIndexes = readIndices<std::uint32_t>(c, count);
    const auto elements = readIndices<std::int32_t>(c, count);
    const auto jumps = readIndices<std::int32_t>(c, count);
    chargeDecompressed(slots * sizeof(PathNode) + count);
    paths_.assign(static_cast<std::size_t>(slots), PathNode{});
    if (count == 0) return;
    // Each entry is visited once: jumps that lead back or into a visited subtree are refused, so
    // a damaged table can neither loop nor multiply the work.
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(count), 0);
    // A sibling to visit later, with the parent slot it shares with the entry that named it.
    struct Pending {
      std::size_t entry;
      std::int32_t parent;
    };
    std::vector<Pending> pending{{0, -1}};
    std::size_t steps = 0;
    while (!pending.empty()) {
      auto [entry, parent] = pending.back();
      pending.pop_back();
      for (;;) {
        if (entry >= count) malformed("path jump outside the table");
        if (visited[entry] != 0) malformed("path jumps form a cycle");
        visited[entry] = 1;
        if (++steps % 65536 == 0) checkCancellation();
        const std::uint32_t slot = pathIndexes[entry];
        // A slot may be filled once. A second entry for it would change the parent of a node
        // already placed and could close a loop for pathText() to follow forever.
        if (slot >= paths_.size() || paths_[slot].kind != PathKind::unset) {
          malformed("path index repeated or outside the table");
        }
        PathNode& node = paths_[slot];
        // Entry 0 alone may be without a parent; its element is not looked at.
        if (parent < 0) {
          if (entry != 0) malformed("path table with a second root");
          node.kind = PathKind::root;
        } else {
          const std::int32_t element = elements[entry];
          // The sign marks a property and the absolute value is the token: -7 is the property
          // named by token 7. Negating in 64 bits also holds for the smallest int32.
          const bool property = element < 0;
          const std::uint64_t token =
              property ? std::uint64_t{0} -
                             static_cast<std::uint64_t>(static_cast<std::int64_t>(element))
                       : static_cast<std::uint64_t>(element);
          if (token >= tokens_.size()) malformed("path element names no token");
          const PathNode& up = paths_[static_cast<std::size_t>(parent)];
          const std::string_view text = tokens_[static_cast<std::size_t>(token)];
          const bool underProperty = up.kind == PathKind::property || up.kind == PathKind::other;
          node.parent = parent;
          node.token = static_cast<std::uint32_t>(token);
          // The order of the tests matters: what lies below a property is sorted out first, and
          // text[0] is read after the test for an empty text.
          node.kind = underProperty    ? PathKind::other
                      : property       ? PathKind::property
                      : text.empty()   ? PathKind::other
                      : text[0] == '{' ? PathKind::variant
                      : text[0] == '[' ? PathKind::other
                                       : PathKind::prim;
          // A prim's properties sit at its depth; every other element nests one deeper.
          node.depth = up.depth + (node.kind == PathKind::property ? 0 : 1);
          // /A and /A.b are at depth 1, /A/B and /A{v=x} at 2, and /A{v=x}B at 3.
          if (node.depth >
              static_cast<std::uint64_t>(std::max<std::int64_t>(limits_.maxDepth, 0))) {
            overBudget();
          }
        }
        const std::int32_t jump = jumps[entry];
        // A positive jump means the child is the next entry and the sibling lies that many entries
        // on. 0 means just a sibling next, -1 just a child next, and other negative values
        // neither.
        const bool hasChild = jump > 0 || jump == -1;
        const bool hasSibling = jump >= 0;
        // At entry 3 a jump of 4 puts entry 7 on the stack, and the loop goes on with entry 4.
        if (hasChild && hasSibling) {
          pending.push_back({entry + static_cast<std::size_t>(jump), parent});
        }
        if (hasChild) {
          // Going down makes this slot the parent; without a child the next entry is a sibling and
          // keeps the parent.
          parent = static_cast<std::int32_t>(slot);
        } else if (!hasSibling) {
          break;
        } else if (parent < 0) {
          malformed("path table with a second root");
        }
        ++entry;
      }
    }
  }

  // Reads the records as three parallel lists: path, field set and type. Assembly later uses the
  // indexes checked here without testing them again.
  void readSpecs() {
    Cursor c = section(recordsSection_);
    const auto count = c.read<std::uint64_t>();
    // The table may hold twice the record budget and 16 more, as it also lists variants, variant
    // sets and the root, which countSpec() does not charge. The exact count is taken in
    // readRecords().
    const std::uint64_t allowed =
        static_cast<std::uint64_t>(std::max<std::int64_t>(limits_.maxRecords, 0)) * 2 + 16;
    if (count > allowed) overBudget();
    const auto pathIndexes = readIndices<std::uint32_t>(c, count);
    const auto fieldSets = readIndices<std::uint32_t>(c, count);
    const auto types = readIndices<std::uint32_t>(c, count);
    specs_.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      if (pathIndexes[i] >= paths_.size()) malformed("record path outside the path table");
      // With no field sets at all, a record may name set 0, for which indexFieldSets() has stored
      // an empty range.
      if (fieldSets[i] >= fieldSets_.size() && !(fieldSets[i] == 0 && fieldSets_.empty())) {
        malformed("record field set outside the table");
      }
      // A set starts at 0 or right behind a terminator. An index inside a set would find an empty
      // range in knownOfSet_, and the record would lose its fields without notice.
      if (fieldSets[i] != 0 && fieldSets_[fieldSets[i] - 1] != kEndOfFieldSet) {
        malformed("record field set starts inside another");
      }
      specs_[i] = LayerRecord{pathIndexes[i], fieldSets[i], types[i]};
    }
  }

  // ----- values ---------------------------------------------------------------------------------

  // A copy of a token's text for the layer. Many values may name one long token, so the copies
  // are charged like inflated bytes.
  std::string taken(std::string_view text) {
    chargeDecompressed(text.size());
    return std::string(text);
  }
  std::string tokenText(std::uint64_t index) {
    if (index >= tokens_.size()) malformed("value names no token");
    return taken(tokens_[static_cast<std::size_t>(index)]);
  }
  // Takes two steps: the string gives a token index, which readStrings() has checked, and that
  // gives the text.
  std::string stringText(std::uint64_t index) {
    if (index >= strings_.size()) malformed("value names no string");
    return taken(tokens_[strings_[static_cast<std::size_t>(index)]]);
  }

  // The absolute text of a path ("/A/B.c", "/A{v=x}B"); empty for a slot without a path.
  std::string pathText(std::uint64_t index) {
    if (index >= paths_.size()) malformed("value names no path");
    // Collects the slots from the leaf up to, but not including, the root and later writes them in
    // reverse. The walk ends because readPaths() gives a node a parent that was placed before it.
    std::vector<std::size_t> chain;
    for (auto at = static_cast<std::int64_t>(index);
         at >= 0 && paths_[static_cast<std::size_t>(at)].kind != PathKind::root;
         at = paths_[static_cast<std::size_t>(at)].parent) {
      if (paths_[static_cast<std::size_t>(at)].kind == PathKind::unset) return {};
      chain.push_back(static_cast<std::size_t>(at));
    }
    if (chain.empty())
      return paths_[static_cast<std::size_t>(index)].kind == PathKind::root ? "/" : "";
    std::uint64_t length = 0;
    // Counts a separator for each element, so it may be more than the text needs: /A{v=x}B is
    // charged 10 for its 8 characters.
    for (const std::size_t at : chain) length += 1 + tokens_[paths_[at].token].size();
    chargeDecompressed(length);
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const PathNode& node = paths_[*it];
      const PathKind upKind = paths_[static_cast<std::size_t>(node.parent)].kind;
      // A variant's braces, and a prim right behind a variant, take no separator.
      if (node.kind == PathKind::property) {
        text += '.';
      } else if (node.kind == PathKind::prim && upKind != PathKind::variant) {
        text += '/';
      }
      text += tokens_[node.token];
    }
    return text;
  }

  // Gives an int64 or a double for a single number and a vector for types with several components.
  // The value lies in one of three places: the payload's low 32 bits, those bits as small signed
  // bytes, or the file at the payload's offset.
  Value numericScalar(const Shape& shape, Rep rep) {
    const std::size_t n = shape.components;
    const bool integral = isIntegral(shape.scalar);
    std::vector<std::int64_t> ints;
    std::vector<double> floats;
    (integral ? ints.resize(n) : floats.resize(n));
    if (n == 1 && (scalarBytes(shape.scalar) <= 4 || rep.isInlined())) {
      // Small numbers always, and 8-byte ones that fit, lie in the payload's low 32 bits.
      const std::uint32_t bits = rep.low32();
      // Inlined 8-byte integers widen by their sign: 0xFFFFFFFF is -1 as int64 and 4294967295 as
      // uint64. An inlined double or time code is stored as a float.
      switch (shape.scalar) {
        case Scalar::boolean:
          return (bits & 0xFF) != 0;
        case Scalar::uchar:
          return std::int64_t{bits & 0xFF};
        case Scalar::int32:
        case Scalar::int64:
          return std::int64_t{static_cast<std::int32_t>(bits)};
        case Scalar::uint32:
        case Scalar::uint64:
          return std::int64_t{bits};
        case Scalar::half:
          return double{halfToFloat(static_cast<std::uint16_t>(bits))};
        default:
          return double{std::bit_cast<float>(bits)};
      }
    }
    if (n == 1) {
      Cursor c = at(rep.payload());
      const auto raw = c.take(8);
      if (integral) return load<std::int64_t>(raw.data());
      return load<double>(raw.data());
    }
    if (rep.isInlined()) {
      // Vectors of small integers inline as one signed byte a component; diagonal matrices of them
      // as their diagonal.
      std::array<std::int8_t, 4> bytes;
      const std::uint32_t bits = rep.low32();
      // The first component is in the lowest byte: 0x00FF0001 holds 1, 0, -1, 0.
      std::memcpy(bytes.data(), &bits, 4);
      if (shape.matrix) {
        const std::size_t rows = n == 4 ? 2 : n == 9 ? 3 : 4;
        // With 3 rows this sets elements 0, 4 and 8; the others stay at the zero that resize()
        // gave them.
        for (std::size_t r = 0; r < rows; ++r) floats[r * rows + r] = bytes[r];
        return floats;
      }
      for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i) {
        if (integral) {
          ints[i] = bytes[i];
        } else {
          floats[i] = bytes[i];
        }
      }
    } else {
      Cursor c = at(rep.payload());
      const auto raw = c.take(n * scalarBytes(shape.scalar));
      if (integral) {
        integersFrom(shape.scalar, raw.data(), n, ints.data());
      } else {
        floatsFrom(shape.scalar, raw.data(), n, floats.data());
      }
    }
    if (integral) return ints;
    if (shape.quaternion) realPartFirst(floats);
    return floats;
  }

  // Reads a 64-bit count and that many items. itemBytes is the least an item takes in the file and
  // bounds the count; readItem may consume more.
  template <class Item, class Read>
  std::vector<Item> items(Cursor& c, std::size_t itemBytes, Read&& readItem) {
    const std::size_t n = c.count(itemBytes);
    chargeElements(n);
    std::vector<Item> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(readItem(c));
    return out;
  }

  // The empty array of a type, for an array without a payload.
  static Value emptyArray(Type type, const std::optional<Shape>& shape, bool textual) {
    if (type == Type::token) return std::vector<Token>{};
    if (type == Type::assetPath) return std::vector<AssetPath>{};
    if (textual) return std::vector<std::string>{};
    // shape has a value here, as arrayValue() returns early for a type that is neither numeric nor
    // text.
    if (isIntegral(shape->scalar)) return std::vector<std::int64_t>{};
    return std::vector<double>{};
  }

  // Tokens, asset paths or strings: one 32-bit token or string index an element.
  Value textArray(Cursor& c, Type type, std::uint64_t count) {
    // Checked before a vector is made, since an element takes 4 bytes in the file but a whole
    // string object in memory.
    if (count > c.left() / 4) malformed("array larger than the file");
    const auto n = static_cast<std::size_t>(count);
    if (type == Type::token) {
      std::vector<Token> out(n);
      for (Token& t : out) t.text = tokenText(c.read<std::uint32_t>());
      return out;
    }
    // Elements of an asset path array go through the string table, while a single asset path in
    // value() names its token directly.
    if (type == Type::assetPath) {
      std::vector<AssetPath> out(n);
      for (AssetPath& a : out) a.path = stringText(c.read<std::uint32_t>());
      return out;
    }
    std::vector<std::string> out(n);
    for (std::string& s : out) s = stringText(c.read<std::uint32_t>());
    return out;
  }

  // Numbers stored as they are, `components` a count.
  Value plainNumbers(Cursor& c, const Shape& shape, std::uint64_t count) {
    // count is in elements and n in scalars: 10 vec3f values take 12 bytes each and give 30
    // numbers in one flat array.
    const std::size_t elementBytes = shape.components * scalarBytes(shape.scalar);
    if (count > c.left() / elementBytes) malformed("array larger than the file");
    const auto n = static_cast<std::size_t>(count) * shape.components;
    const auto raw = c.take(n * scalarBytes(shape.scalar));
    if (isIntegral(shape.scalar)) {
      std::vector<std::int64_t> out(n);
      integersFrom(shape.scalar, raw.data(), n, out.data());
      return out;
    }
    std::vector<double> out(n);
    floatsFrom(shape.scalar, raw.data(), n, out.data());
    if (shape.quaternion) realPartFirst(out);
    return out;
  }

  // Compressed integers, decoded straight into the layer's array.
  Value compressedIntegers(Cursor& c, Scalar scalar, std::uint64_t count) {
    const auto n = static_cast<std::size_t>(count);
    const bool wide = scalarBytes(scalar) == 8;
    // Inflating depends on the width alone, so int32 and uint32 share it; the decoding below picks
    // the sign, and with it how a value widens to 64 bits.
    const auto encoded =
        wide ? encodedIntegers<std::int64_t>(c, count) : encodedIntegers<std::int32_t>(c, count);
    std::vector<std::int64_t> out(n);
    if (wide) {
      Crate::decodeIntegers<std::int64_t>(encoded, n, out.data());
    } else if (scalar == Scalar::uint32) {
      Crate::decodeIntegers<std::uint32_t>(encoded, n, out.data());
    } else {
      Crate::decodeIntegers<std::int32_t>(encoded, n, out.data());
    }
    return out;
  }

  // Compressed reals: whole numbers coded as integers ('i'), or a table of the distinct values
  // and an index into it for each element ('t').
  Value compressedReals(Cursor& c, Scalar scalar, std::uint64_t count) {
    const auto n = static_cast<std::size_t>(count);
    const auto code = c.read<std::int8_t>();
    if (code == 'i') {
      const auto encoded = encodedIntegers<std::int32_t>(c, count);
      std::vector<double> out(n);
      Crate::decodeIntegers<std::int32_t>(encoded, n, out.data());
      return out;
    }
    if (code != 't') malformed("unknown float array coding");
    const auto tableSize = c.read<std::uint32_t>();
    // A valid table has no more values than the array has elements. The second test keeps its size
    // within the file before the vector is made.
    if (tableSize > count || tableSize > c.left() / scalarBytes(scalar)) {
      malformed("float table larger than its array");
    }
    std::vector<double> table(tableSize);
    floatsFrom(scalar, c.take(tableSize * scalarBytes(scalar)).data(), tableSize, table.data());
    // With the table 0.5, 2.0 the indexes 1, 0, 1 give 2.0, 0.5, 2.0.
    const auto indexes = readIndices<std::uint32_t>(c, count);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (indexes[i] >= tableSize) malformed("float table index outside the table");
      out[i] = table[indexes[i]];
    }
    return out;
  }

  // The offset leads to a count and then to plain or compressed elements, in a layout that depends
  // on the version. A type with neither numbers nor text gives an empty Value.
  Value arrayValue(Rep rep) {
    const Type type = rep.type();
    const std::optional<Shape> shape = numericShape(type);
    const bool textual = type == Type::string || type == Type::token || type == Type::assetPath ||
                         type == Type::pathExpression;
    if (!shape && !textual) return {};
    // Offset 0 is the file's header and cannot hold a value, so it can stand for an array without
    // elements.
    if (rep.payload() == 0) return emptyArray(type, shape, textual);
    checkCancellation();
    Cursor c = at(rep.payload());
    // Before 0.5.0 a 32-bit number stands in front of the count; it is read to step over it.
    if (version_ < version(0, 5, 0)) c.read<std::uint32_t>();
    // The count takes 4 bytes before 0.7.0 and 8 from then on; reading the wrong width would shift
    // the elements that follow.
    const std::uint64_t count =
        version_ < version(0, 7, 0) ? c.read<std::uint32_t>() : c.read<std::uint64_t>();
    chargeElements(count);
    if (textual) return textArray(c, type, count);
    const Scalar scalar = shape->scalar;
    const bool integral = isIntegral(scalar);
    // The compressed flag alone does not decide. Arrays below 16 elements, types with several
    // components, booleans and bytes are read as plain numbers even with it set, and so are
    // integers before 0.5.0 and reals before 0.6.0.
    const bool compressed = rep.isCompressed() && shape->components == 1 && count >= 16 &&
                            (integral ? scalar >= Scalar::int32 && version_ >= version(0, 5, 0)
                                      : version_ >= version(0, 6, 0));
    if (!compressed) return plainNumbers(c, *shape, count);
    return integral ? compressedIntegers(c, scalar, count) : compressedReals(c, scalar, count);
  }

  // Array edits and types not handled here give an empty Value, which is not an error. The array
  // flag is tested before the type, because the type of an array names its elements.
  Value value(Rep rep) {
    if (rep.isArrayEdit()) return {};
    if (rep.isArray()) return arrayValue(rep);
    const Type type = rep.type();
    if (const auto shape = numericShape(type)) return numericScalar(*shape, rep);
    switch (type) {
      case Type::string:
      case Type::pathExpression:
        return std::string(stringText(rep.low32()));
      case Type::token:
        return Token{std::string(tokenText(rep.low32()))};
      case Type::assetPath:
        return AssetPath{std::string(tokenText(rep.low32()))};
      case Type::tokenVector: {
        Cursor c = at(rep.payload());
        return items<Token>(c, 4, [this](Cursor& in) {
          return Token{std::string(tokenText(in.read<std::uint32_t>()))};
        });
      }
      case Type::stringVector:
        return stringVector(rep);
      case Type::pathVector: {
        Cursor c = at(rep.payload());
        return items<std::string>(
            c, 4, [this](Cursor& in) { return pathText(in.read<std::uint32_t>()); });
      }
      case Type::doubleVector: {
        Cursor c = at(rep.payload());
        return items<double>(c, 8, [](Cursor& in) { return in.read<double>(); });
      }
      default:
        return {};
    }
  }

  // A rep of another type gives an empty list rather than an error, as in tokenList(),
  // pathListOp() and arcs().
  std::vector<std::string> stringVector(Rep rep) {
    if (rep.type() != Type::stringVector || rep.isArray()) return {};
    Cursor c = at(rep.payload());
    return items<std::string>(
        c, 4, [this](Cursor& in) { return std::string(stringText(in.read<std::uint32_t>())); });
  }

  std::vector<std::string> tokenList(Rep rep) {
    if (rep.type() != Type::tokenVector || rep.isArray()) return {};
    Cursor c = at(rep.payload());
    return items<std::string>(
        c, 4, [this](Cursor& in) { return std::string(tokenText(in.read<std::uint32_t>())); });
  }

  // Accepts a token or a string, so a field reads the same in either form.
  std::string tokenField(Rep rep) {
    if (rep.isArray()) return {};
    if (rep.type() == Type::token) return std::string(tokenText(rep.low32()));
    if (rep.type() == Type::string) return std::string(stringText(rep.low32()));
    return {};
  }

  // A list op composed as one layer sees it: the explicit items, or the prepended, added and
  // appended items without repeats and without the deleted ones.
  template <class Item, class Read>
  std::vector<Item> listOp(Cursor c, std::size_t itemBytes, Read&& readItem) {
    const auto header = c.read<std::uint8_t>();
    std::vector<Item> lists[6];  // explicit, added, prepended, appended, deleted, ordered
    // The masks stand in the order the lists have in the file, which is not the order of the bits.
    // With a header of 0x28 the prepended list comes first and then the deleted one.
    constexpr std::uint8_t bits[6] = {1 << 1, 1 << 2, 1 << 5, 1 << 6, 1 << 3, 1 << 4};
    for (int i = 0; i < 6; ++i) {
      // The lists follow each other without offsets, so one that is present must be read to reach
      // the next.
      if ((header & bits[i]) != 0) lists[i] = items<Item>(c, itemBytes, readItem);
    }
    // Bit 0 marks an explicit op, whose own items are the whole result.
    if ((header & 1) != 0) return std::move(lists[0]);
    ListEdits<Item> edits{
        {}, std::move(lists[1]), std::move(lists[2]), std::move(lists[3]), std::move(lists[4])};
    return edits.take();
  }

  // Connections and targets may come as a plain path vector or as a list op; both end as absolute
  // path texts.
  std::vector<std::string> pathListOp(Rep rep) {
    if (rep.type() == Type::pathVector && !rep.isArray()) {
      Value v = value(rep);
      return std::move(std::get<std::vector<std::string>>(v));
    }
    if (rep.type() != Type::pathListOp || rep.isArray()) return {};
    return listOp<std::string>(at(rep.payload()), 4,
                               [this](Cursor& in) { return pathText(in.read<std::uint32_t>()); });
  }

  // Steps over a dictionary without keeping it, because the next reference of a list starts right
  // behind it. An entry takes at least 12 bytes: a 4-byte key and an 8-byte offset.
  void skipDictionary(Cursor& c) {
    const std::size_t n = c.count(12);
    for (std::size_t i = 0; i < n; ++i) {
      c.read<std::uint32_t>();
      // A value lies behind a forward offset from where the offset starts; its rep ends it.
      const std::size_t start = c.offset();
      c.jump(start, c.read<std::int64_t>());
      c.read<std::uint64_t>();
    }
  }

  // Reads a reference or a payload: asset path, prim path, then 16 bytes that are stepped over. A
  // payload has these from version 0.8.0 on, and it has no dictionary.
  Reference arc(Cursor& c, bool isPayload) {
    Reference r;
    r.assetPath = stringText(c.read<std::uint32_t>());
    r.primPath = pathText(c.read<std::uint32_t>());
    if (!isPayload || version_ >= version(0, 8, 0)) c.take(16);
    if (!isPayload) skipDictionary(c);
    return r;
  }

  std::vector<Reference> arcs(Rep rep) {
    if (rep.isArray()) return {};
    switch (rep.type()) {
      case Type::referenceListOp:
        // 32 bytes is the least a reference takes: 4 + 4 for the two indexes, the 16 stepped over
        // and the 8-byte count of its dictionary.
        return listOp<Reference>(at(rep.payload()), 32,
                                 [this](Cursor& in) { return arc(in, false); });
      case Type::payloadListOp:
        // 8 bytes is the least for a payload, as versions before 0.8.0 store just the two indexes.
        return listOp<Reference>(at(rep.payload()), 8,
                                 [this](Cursor& in) { return arc(in, true); });
      case Type::payload: {
        Cursor c = at(rep.payload());
        return {arc(c, true)};
      }
      default:
        return {};
    }
  }

  std::vector<std::pair<std::string, std::string>> variantSelections(Rep rep) {
    if (rep.type() != Type::variantSelectionMap || rep.isArray()) return {};
    Cursor c = at(rep.payload());
    // An entry is two string indexes, the set's and then the chosen variant's, so 8 bytes.
    return items<std::pair<std::string, std::string>>(c, 8, [this](Cursor& in) {
      std::string set(stringText(in.read<std::uint32_t>()));
      std::string name(stringText(in.read<std::uint32_t>()));
      return std::pair{std::move(set), std::move(name)};
    });
  }

  // The value of the earliest time sample: the times lie behind one forward offset, the count of
  // values and their reps behind another.
  std::optional<Value> earliestSample(Rep rep) {
    if (rep.type() != Type::timeSamples || rep.isArray() || rep.isInlined()) return std::nullopt;
    Cursor c = at(rep.payload());
    // An offset counts from where it starts itself, so that position is kept before it is read.
    const std::size_t timesJump = c.offset();
    c.jump(timesJump, c.read<std::int64_t>());
    const Rep timesRep{c.read<std::uint64_t>()};
    const std::size_t valuesJump = c.offset();
    c.jump(valuesJump, c.read<std::int64_t>());
    const std::size_t values = c.count(8);
    const std::size_t valuesAt = c.offset();
    if (timesRep.type() != Type::doubleVector || timesRep.isArray()) return std::nullopt;
    Cursor times = at(timesRep.payload());
    // A time belongs to the value at the same index; if the counts differ, the surplus has no
    // partner and is left out.
    const std::size_t n = std::min(times.count(8), values);
    std::size_t earliest = n;
    double earliestTime = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = times.read<double>();
      // earliest == n means none was found yet. The times need not be sorted: 3.0, NaN, 1.0 picks
      // index 2, and of equal times the first stays.
      if (!std::isnan(t) && (earliest == n || t < earliestTime)) {
        earliest = i;
        earliestTime = t;
      }
    }
    if (n == 0) return std::nullopt;
    // With nothing but NaN times the first sample serves.
    if (earliest == n) earliest = 0;
    // The reps lie 8 bytes apart, so the chosen value can be decoded without touching the others.
    Cursor sample = at(valuesAt + earliest * 8);
    return value(Rep{sample.read<std::uint64_t>()});
  }

  // ----- assembling the layer -------------------------------------------------------------------

  // The fields of a record that the layer model takes.
  template <class Visit>
  void forEachField(const LayerRecord& record, Visit&& visit) {
    const KnownFields known = knownOfSet_[record.fieldSet];
    for (std::uint32_t i = known.begin; i < known.end; ++i) {
      visit(fieldKinds_[knownFields_[i]], Rep{fieldReps_[knownFields_[i]]});
    }
  }

  // Serves prims and variants alike; the fields may come in any order.
  void readPrimFields(const LayerRecord& record, Node& node) {
    // Kept apart until the fields are read: the references case assigns its list and would drop
    // payloads added before it. This way payloads also come after references whatever the order of
    // the fields.
    std::vector<Reference> payloads;
    forEachField(record, [&](Field field, Rep rep) {
      switch (field) {
        case Field::specifier: {
          // 1 is over and 2 is class; 0 and any other number count as def.
          const std::uint32_t s = rep.low32();
          node.prim.specifier = s == 1   ? Specifier::over
                                : s == 2 ? Specifier::classSpec
                                         : Specifier::def;
          break;
        }
        case Field::typeName:
          node.prim.typeName = tokenField(rep);
          break;
        case Field::primChildren:
          node.childOrder = tokenList(rep);
          break;
        case Field::properties:
          node.propertyOrder = tokenList(rep);
          break;
        case Field::variantSetChildren:
          node.variantSetOrder = tokenList(rep);
          break;
        case Field::references:
          node.prim.references = arcs(rep);
          break;
        case Field::payload:
          payloads = arcs(rep);
          break;
        case Field::active:
          if (rep.type() == Type::boolean && !rep.isArray())
            node.prim.active = (rep.low32() & 0xFF) != 0;
          break;
        case Field::variantSelection:
          node.prim.variantSelections = variantSelections(rep);
          break;
        default:
          break;
      }
    });
    for (Reference& p : payloads) node.prim.references.push_back(std::move(p));
  }

  Attribute readAttribute(const LayerRecord& record, std::string name) {
    Attribute a;
    a.name = std::move(name);
    // Held back because the default may come later in the set and takes precedence; the samples
    // are decoded at the end, when no default has set the value.
    std::optional<Rep> samples;
    forEachField(record, [&](Field field, Rep rep) {
      switch (field) {
        case Field::typeName:
          a.typeName = tokenField(rep);
          break;
        case Field::variability:
          a.uniform = rep.type() == Type::variability && rep.low32() != 0;
          break;
        case Field::defaultValue:
          a.value = value(rep);
          break;
        case Field::timeSamples:
          samples = rep;
          break;
        case Field::connectionPaths:
          a.connections = pathListOp(rep);
          break;
        case Field::interpolation:
          a.interpolation = tokenField(rep);
          break;
        case Field::elementSize:
          if (rep.type() == Type::int32 && !rep.isArray()) {
            a.elementSize = static_cast<std::int32_t>(rep.low32());
            if (a.elementSize < 1) malformed("element size below 1");
          }
          break;
        default:
          break;
      }
    });
    if (!a.value && samples) a.value = earliestSample(*samples);
    return a;
  }

  // Sorts by the given order and leaves unlisted items behind in their present order: with the
  // order b, a the list a, c, b becomes b, a, c.
  template <class T>
  static void orderByName(std::vector<T>& list, const std::vector<std::string>& order) {
    if (order.empty() || list.size() < 2) return;
    std::unordered_map<std::string_view, std::size_t> rank;
    // emplace() keeps the first rank of a repeated name. The keys are views into order, which
    // outlives the map.
    for (std::size_t i = 0; i < order.size(); ++i) rank.emplace(order[i], i);
    const auto rankOf = [&](const T& item) {
      const auto it = rank.find(item.name);
      return it == rank.end() ? order.size() : it->second;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& l, const T& r) { return rankOf(l) < rankOf(r); });
  }

  // The order a record gives the variants of one of a prim's variant sets.
  struct VariantSetOrder {
    // The owning prim's slot in paths_, not its index in nodes.
    std::size_t owner;
    std::string set;
    std::vector<std::string> names;
  };
  // An attribute or relationship record and the path of its owner.
  struct PendingProperty {
    std::size_t record;
    std::size_t owner;
  };
  // What the records give while the layer is assembled.
  struct Assembly {
    std::vector<Node> nodes;
    // The index into nodes for each path slot, -1 where no prim or variant was read.
    std::vector<std::int32_t> nodeOfPath;
    std::vector<std::uint8_t> recordOfPath;
    std::vector<std::string> rootOrder;
    std::int64_t specsLeft = 0;
    std::vector<VariantSetOrder> variantOrders;
    std::vector<PendingProperty> properties;
    std::vector<std::size_t> roots;

    void countSpec() {
      // Counts down before testing, so a limit of 10 lets ten records through and stops at the
      // eleventh.
      if (--specsLeft < 0) overBudget();
    }
  };

  Layer assemble() {
    Layer layer;
    Assembly assembly;
    assembly.nodeOfPath.assign(paths_.size(), -1);
    assembly.recordOfPath.assign(paths_.size(), 0);
    assembly.specsLeft = limits_.maxRecords;
    // The order is fixed: nodes must exist before they are linked, properties must be in place
    // before nestNodes() sorts and moves them, and root prims are moved out last, when they are
    // complete.
    readRecords(layer, assembly);
    linkNodes(assembly);
    readProperties(assembly);
    nestNodes(assembly);
    layer.rootPrims.reserve(assembly.roots.size());
    for (const std::size_t r : assembly.roots)
      layer.rootPrims.push_back(std::move(assembly.nodes[r].prim));
    orderByName(layer.rootPrims, assembly.rootOrder);
    return layer;
  }

  // Prims and variants first, so that every property and child finds its owner whatever the
  // order of the records; the first record of a path counts.
  void readRecords(Layer& layer, Assembly& assembly) {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      if (i % 4096 == 0) checkCancellation();
      const LayerRecord& record = specs_[i];
      const PathNode& path = paths_[record.path];
      // A path is marked when a record fits its kind, so a record of the wrong kind does not block
      // a fitting one behind it.
      if (assembly.recordOfPath[record.path] != 0) continue;
      const auto type = static_cast<RecordKind>(record.type);
      if (type == RecordKind::pseudoRoot && path.kind == PathKind::root) {
        assembly.recordOfPath[record.path] = 1;
        readRootFields(record, layer, assembly);
      } else if ((type == RecordKind::prim && path.kind == PathKind::prim) ||
                 (type == RecordKind::variant && path.kind == PathKind::variant)) {
        assembly.recordOfPath[record.path] = 1;
        // Prims and properties count towards the record limit; variants and variant sets do not.
        if (type == RecordKind::prim) assembly.countSpec();
        readNode(record, path, type == RecordKind::variant, assembly);
      } else if (type == RecordKind::variantSet && path.kind == PathKind::variant) {
        assembly.recordOfPath[record.path] = 1;
        readVariantSet(record, path, assembly);
      } else if ((type == RecordKind::attribute || type == RecordKind::relationship) &&
                 path.kind == PathKind::property) {
        assembly.recordOfPath[record.path] = 1;
        assembly.countSpec();
        // The values wait for readProperties(), when the owners are known.
        assembly.properties.push_back({i, static_cast<std::size_t>(path.parent)});
      }
    }
  }

  // The layer's own fields, on the pseudo-root.
  void readRootFields(const LayerRecord& record, Layer& layer, Assembly& assembly) {
    forEachField(record, [&](Field field, Rep rep) {
      switch (field) {
        case Field::subLayers:
          layer.subLayers = stringVector(rep);
          break;
        case Field::defaultPrim:
          layer.defaultPrim = tokenField(rep);
          break;
        case Field::upAxis:
          layer.upAxis = tokenField(rep);
          break;
        case Field::primChildren:
          assembly.rootOrder = tokenList(rep);
          break;
        case Field::metersPerUnit: {
          const Value v = value(rep);
          // Accepts a real or an integer; a value of another kind leaves metersPerUnit as it was.
          if (const auto* d = std::get_if<double>(&v)) layer.metersPerUnit = *d;
          if (const auto* n = std::get_if<std::int64_t>(&v)) {
            layer.metersPerUnit = static_cast<double>(*n);
          }
          break;
        }
        default:
          break;
      }
    });
  }

  // A prim, or a variant ("{set=name}"; one whose element is not of that form is passed over).
  void readNode(const LayerRecord& record, const PathNode& path, bool isVariant,
                Assembly& assembly) {
    Node node;
    node.depth = path.depth;
    node.pathSlot = record.path;
    node.isVariant = isVariant;
    const std::string_view element = tokens_[path.token];
    if (node.isVariant) {
      const std::size_t equals = element.find('=');
      // Returning here leaves nodeOfPath at -1, so what lies below this path finds no owner and is
      // left out.
      if (element.size() < 3 || element.back() != '}' || equals == std::string_view::npos) return;
      // In {look=red} the = is at 5: the set is the 4 characters from 1, and the name is the 10 -
      // 5 - 2 = 3 characters from 6.
      node.variantSet = taken(element.substr(1, equals - 1));
      node.variantName = taken(element.substr(equals + 1, element.size() - equals - 2));
    } else {
      node.prim.name = taken(element);
    }
    readPrimFields(record, node);
    assembly.nodeOfPath[record.path] = static_cast<std::int32_t>(assembly.nodes.size());
    assembly.nodes.push_back(std::move(node));
  }

  // Keeps the order of a set's variants for orderVariants(), with the slot of the path above it.
  // No node is made for the set itself.
  void readVariantSet(const LayerRecord& record, const PathNode& path, Assembly& assembly) {
    const std::string_view element = tokens_[path.token];
    const std::size_t equals = element.find('=');
    if (path.parent < 0 || equals == std::string_view::npos) return;
    std::vector<std::string> names;
    forEachField(record, [&](Field field, Rep rep) {
      if (field == Field::variantChildren) names = tokenList(rep);
    });
    assembly.variantOrders.push_back({static_cast<std::size_t>(path.parent),
                                      taken(element.substr(1, equals - 1)), std::move(names)});
  }

  // Links every node to its owner: the layer's root, a prim, or (for variants) the prim whose
  // variant set it belongs to.
  void linkNodes(Assembly& assembly) {
    std::vector<Node>& nodes = assembly.nodes;
    // Goes by path slot, so children first stand in slot order, whatever the order of the records.
    // orderByName() changes this where the owner's record lists them.
    for (std::size_t p = 0; p < paths_.size(); ++p) {
      const std::int32_t n = assembly.nodeOfPath[p];
      if (n < 0) continue;
      const std::int32_t up = paths_[p].parent;
      if (up < 0) continue;
      // A variant right below the root has no prim to belong to and is left out.
      if (paths_[static_cast<std::size_t>(up)].kind == PathKind::root) {
        if (!nodes[static_cast<std::size_t>(n)].isVariant)
          assembly.roots.push_back(static_cast<std::size_t>(n));
        continue;
      }
      const std::int32_t owner = assembly.nodeOfPath[static_cast<std::size_t>(up)];
      // The owner has no node, so this one and what hangs below it do not reach the layer.
      if (owner < 0) continue;
      Node& o = nodes[static_cast<std::size_t>(owner)];
      if (nodes[static_cast<std::size_t>(n)].isVariant) {
        if (!o.isVariant) o.variants.push_back(static_cast<std::size_t>(n));
      } else {
        o.children.push_back(static_cast<std::size_t>(n));
      }
    }
  }

  // Paths were visited in table order; records give the order of their own lists later.
  void readProperties(Assembly& assembly) {
    // Attributes and relationships arrive in record order. As the owner is looked up first, the
    // values of a property without one are not decoded.
    for (const PendingProperty& property : assembly.properties) {
      const std::int32_t owner = assembly.nodeOfPath[property.owner];
      if (owner < 0) continue;
      const LayerRecord& record = specs_[property.record];
      Node& o = assembly.nodes[static_cast<std::size_t>(owner)];
      std::string name = taken(tokens_[paths_[record.path].token]);
      if (static_cast<RecordKind>(record.type) == RecordKind::attribute) {
        o.prim.attributes.push_back(readAttribute(record, std::move(name)));
      } else {
        Relationship r;
        r.name = std::move(name);
        forEachField(record, [&](Field field, Rep rep) {
          if (field == Field::targetPaths) r.targets = pathListOp(rep);
        });
        o.prim.relationships.push_back(std::move(r));
      }
    }
  }

  // Moves every node's children and variants into its prim, deepest first, so that every
  // node's children are complete when it takes them in; each list in the order its record gives.
  void nestNodes(Assembly& assembly) {
    std::vector<Node>& nodes = assembly.nodes;
    // Sorts indexes and not the nodes, as children, variants and nodeOfPath refer to nodes by
    // position.
    std::vector<std::size_t> order(nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A child or variant lies one level deeper than its owner, so it comes first. For /A, /A{v=x}
    // and /A{v=x}B the depths 1, 2 and 3 give the order B, the variant, A.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t l, std::size_t r) { return nodes[l].depth > nodes[r].depth; });
    for (const std::size_t index : order) {
      Node& node = nodes[index];
      orderByName(node.prim.attributes, node.propertyOrder);
      orderByName(node.prim.relationships, node.propertyOrder);
      node.prim.children.reserve(node.children.size());
      for (const std::size_t child : node.children) {
        // Leaves the child's prim moved from. A node is linked to one owner at most, so nothing
        // needs it again.
        node.prim.children.push_back(std::move(nodes[child].prim));
      }
      orderByName(node.prim.children, node.childOrder);
      for (const std::size_t v : node.variants) {
        Node& variant = nodes[v];
        // The variant's lists were sorted when its own turn came, as it lies deeper than this
        // prim.
        node.prim.variants.push_back(Prim::Variant{
            std::move(variant.variantSet), std::move(variant.variantName),
            std::move(variant.prim.children), std::move(variant.prim.attributes),
            std::move(variant.prim.relationships), std::move(variant.prim.references)});
      }
      orderVariants(node, assembly.variantOrders);
    }
  }

  // Variants in the order of the prim's variant sets, then of each set's variants.
  template <class Orders>
  static void orderVariants(Node& node, const Orders& variantOrders) {
    if (node.prim.variants.size() < 2) return;
    std::unordered_map<std::string_view, std::size_t> setRank;
    for (std::size_t i = 0; i < node.variantSetOrder.size(); ++i) {
      setRank.emplace(node.variantSetOrder[i], i);
    }
    // The pair compares the set first, then the name within it. With the sets look, size and the
    // variants red, blue of look, red gets (0, 0), blue (0, 1), and the variants of size come
    // after both.
    const auto rankOf = [&](const Prim::Variant& v) {
      const auto set = setRank.find(v.set);
      // A variant its set does not list keeps this largest rank and comes last in the set.
      std::size_t nameRank = std::numeric_limits<std::size_t>::max();
      for (const auto& o : variantOrders) {
        // Another prim may have a set of the same name, so the owner must match too.
        if (o.set != v.set || o.owner != node.pathSlot) continue;
        const auto it = std::find(o.names.begin(), o.names.end(), v.name);
        if (it != o.names.end()) nameRank = static_cast<std::size_t>(it - o.names.begin());
      }
      return std::pair{set == setRank.end() ? setRank.size() : set->second, nameRank};
    };
    // Variants of equal rank keep the slot order that linkNodes() gave them.
    std::stable_sort(
        node.prim.variants.begin(), node.prim.variants.end(),
        [&](const Prim::Variant& l, const Prim::Variant& r) { return rankOf(l) < rankOf(r); });
  }

  // A view of the caller's bytes, which must stay alive while the Reader works.
  std::span<const std::uint8_t> file_;
  LayerLimits limits_;
  std::int64_t decompressedLeft_;
  std::int64_t elementsLeft_;
  std::uint32_t version_ = 0;
  Section tokensSection_, stringsSection_, fieldsSection_, fieldSetsSection_, pathsSection_,
      recordsSection_;
  // Owns the text that the views in tokens_ point into.
  std::vector<std::uint8_t> tokenChars_;
  std::vector<std::string_view> tokens_;
  std::vector<std::uint32_t> strings_;
  // fieldTokens_, fieldReps_ and fieldKinds_ run in parallel, with one entry for each field.
  std::vector<std::uint32_t> fieldTokens_;
  std::vector<std::uint64_t> fieldReps_;
  std::vector<Field> fieldKinds_;
  std::vector<std::uint32_t> fieldSets_;
  // Per field set (by the index of its first entry), its range of knownFields_.
  struct KnownFields {
    // The range is half-open; equal values mean that the set has no known field.
    std::uint32_t begin = 0, end = 0;
  };
  std::vector<KnownFields> knownOfSet_;
  std::vector<std::uint32_t> knownFields_;
  std::vector<PathNode> paths_;
  std::vector<LayerRecord> specs_;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::size_t scratchSize_ = 0;
};

}  // namespace

// The size is tested first, so input shorter than 8 bytes gives false without being read.
bool isCrate(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "PXR-USDC", 8) == 0;
}

// Texts reach the layer as copies, so bytes is needed just until the call returns.
Layer readUSDC(std::span<const std::uint8_t> bytes, const LayerLimits& limits) {
  return Reader(bytes, limits).read();
}

}  // namespace Tessaria::USD
