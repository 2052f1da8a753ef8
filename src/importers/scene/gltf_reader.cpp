/*
 * Turns a parsed glTF document and its loaded buffers into triangle records with positions,
 * colours, UVs, indices and material data. documentLists gathers the top-level lists,
 * validateBufferLayout checks views and accessors against the buffers, sceneRoots and
 * resolveSceneGraph give the world matrices, and buildRecords walks these to fill one record per
 * primitive. Document and the string views taken from it point into the JSON values, which must
 * outlive them. During a build, LoadState carries the budget, the decoder and the caches of
 * materials and images, so a repeated reference is read once. The Format decides whether fail
 * throws the GLB or the glTF error type.
 */
#include "importers/scene/gltf_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_import_validation.hpp"
#include "importers/scene/gltf_json.hpp"
#include "importers/scene/gltf_loader.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/import_colors.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "platform/heap_memory.hpp"
#include "platform/log.hpp"

namespace Tessaria::GLTFReading {
namespace {

using GLBLoader::GLBLoaderError;
using GLBLoader::PrimitiveSoup;
using GLBLoader::TextureImage;
using GLTFImportValidation::Failure;
using GLTFJSON::Value;

// The document's budgets: its bytes (as the files' readers allow them), nesting, and values (at
// 16 bytes each, 128 MiB).
constexpr GLTFJSON::Limits documentLimits{GLTFPackageResources::maxJSONBytes, 128, 8u << 20};
// resolveSceneGraph refuses more nodes than this before it allocates anything per node.
constexpr std::int64_t maxNodes = 65536;
// A node without a parent is level 1, so a chain of 256 nodes passes and the 257th level throws.
constexpr std::int64_t maxLevels = 256;

// A JSON number with an exact integer value.
std::optional<std::int64_t> integer(const Value& value) {
  if (value.kind() == GLTFJSON::Kind::integer) return value.integer();
  if (value.kind() == GLTFJSON::Kind::floating) {
    // Accepts integers written as floating-point numbers: 36.0 gives 36, 36.5 gives none. The
    // bound of 9.2e18 lies just below 2^63 (about 9.223e18), so the cast cannot overflow.
    const double d = value.number();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18)
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

const Value* member(const Value& object, std::string_view key) { return object.find(key); }

// A missing member, one of another type and a fraction all give none. Callers that add value_or
// therefore treat a malformed value like an absent one.
std::optional<std::int64_t> integerMember(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  return value ? integer(*value) : std::nullopt;
}

const Value* objectMember(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  return value && value->isObject() ? value : nullptr;
}

// The view points into the JSON document and is valid as long as that is.
std::optional<std::string_view> stringMember(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  if (value == nullptr || !value->isString()) return std::nullopt;
  return value->string();
}

// A number list: an array whose elements are all numbers.
std::optional<std::vector<double>> numberList(const Value* value) {
  if (value == nullptr || !value->isArray()) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(value->size());
  for (const Value& element : *value) {
    // One element that is not a number drops the whole list, so callers fall back to their
    // defaults rather than use part of it.
    if (!element.isNumber()) return std::nullopt;
    numbers.push_back(element.number());
  }
  return numbers;
}

std::optional<std::vector<std::int64_t>> integerList(const Value* value) {
  if (value == nullptr || !value->isArray()) return std::nullopt;
  std::vector<std::int64_t> numbers;
  numbers.reserve(value->size());
  for (const Value& element : *value) {
    const auto number = integer(element);
    // As in numberList, one bad element drops the list; resolveSceneGraph turns that into an error
    // for "children".
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

// A top-level list counts only when all its elements are objects.
const Value* objectList(const Value& root, std::string_view key) {
  // Gives the shared empty array instead of null, so the lists in Document can be dereferenced
  // without a test, and an index into a rejected list simply fails `inside`.
  const Value* value = member(root, key);
  if (value == nullptr || !value->isArray()) return &Value::emptyArray();
  for (const Value& element : *value) {
    if (!element.isObject()) return &Value::emptyArray();
  }
  return value;
}

// The negative test comes first, because the cast would turn -1 into a huge unsigned number.
bool inside(std::int64_t index, const Value& list) {
  return index >= 0 && static_cast<std::uint64_t>(index) < list.size();
}

// Does no check of its own; the index must have passed `inside` or come from a loop over the list.
const Value& at(const Value& list, std::int64_t index) {
  return list[static_cast<std::size_t>(index)];
}

std::int64_t componentByteSize(std::int64_t componentType) {
  switch (componentType) {
    case ComponentType::signedByte:
    case ComponentType::unsignedByte:
      return 1;
    case ComponentType::signedShort:
    case ComponentType::unsignedShort:
      return 2;
    case ComponentType::unsignedInt:
    case ComponentType::floatingPoint:
      return 4;
    default:
      // 0 marks an unknown type. validateBufferLayout refuses it before it is used as a divisor or
      // an element size.
      return 0;
  }
}

std::int64_t componentCount(std::string_view type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4") return 4;
  // Matrix types give 0 as well, which is why validateBufferLayout sorts them out before it calls
  // this.
  return 0;
}

// Builds the little-endian value from the highest byte down, for sizes up to 4: the bytes 34 12
// (hex) give 0x1234. Going byte by byte, it needs no alignment and does not depend on the host's
// byte order.
std::uint32_t readComponent(const std::uint8_t* p, std::int64_t size) {
  std::uint32_t value = 0;
  for (std::int64_t i = size - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

float readFloat(const std::uint8_t* p) {
  float value;
  // Copied rather than read through a float pointer, since byte offsets from the file need not be
  // aligned.
  std::memcpy(&value, p, 4);
  return value;
}

// Elements `stride` bytes apart, each made by `make` from its bytes, as a range that a vector is
// assigned from: sized once and filled in one pass, neither zeroed first nor checked for room at
// every element. (Only what the vector's assignment uses is there.)
template <typename Make>
class StridedElements {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::invoke_result_t<const Make&, const std::uint8_t*>;
  using difference_type = std::ptrdiff_t;
  using pointer = const value_type*;
  using reference = value_type;

  StridedElements(const std::uint8_t* first, std::int64_t stride, std::size_t index,
                  const Make& make) noexcept
      : first_(first), stride_(static_cast<std::size_t>(stride)), index_(index), make_(&make) {}

  // Computes the element at every dereference and returns it by value. An exception from `make`,
  // such as the one for a non-finite attribute, leaves through the vector's assign.
  value_type operator*() const { return (*make_)(first_ + index_ * stride_); }
  StridedElements& operator++() noexcept {
    ++index_;
    return *this;
  }
  StridedElements operator++(int) noexcept {
    StridedElements before = *this;
    ++index_;
    return before;
  }
  StridedElements& operator--() noexcept {
    --index_;
    return *this;
  }
  StridedElements& operator+=(difference_type n) noexcept {
    index_ += static_cast<std::size_t>(n);
    return *this;
  }
  // Lets the vector learn the element count up front, which allows it to size its storage once.
  difference_type operator-(const StridedElements& other) const noexcept {
    return static_cast<difference_type>(index_ - other.index_);
  }
  bool operator==(const StridedElements& other) const noexcept { return index_ == other.index_; }

 private:
  const std::uint8_t* first_;
  std::size_t stride_;
  std::size_t index_;
  // Borrowed, not copied: the callable must outlive the iterators. assignStrided meets this, as
  // its `make` lives until assign returns.
  const Make* make_;
};

// `out` assigned the `count` elements from `first` on, on huge pages when it is large.
template <typename T, typename Make>
void assignStrided(std::vector<T>& out, const std::uint8_t* first, std::int64_t stride,
                   std::size_t count, const Make& make) {
  // The reserve has to come first. It fixes the address that adviseHugePages is given, before a
  // write touches the pages, and the assign below then fits without a new allocation.
  out.reserve(count);
  adviseHugePages(out.data(), count * sizeof(T));
  out.assign(StridedElements<Make>(first, stride, 0, make),
             StridedElements<Make>(first, stride, count, make));
}

[[noreturn]] void failLayout() { throw Failure("gltf.buffer.layout"); }

// Throws the GLB error type whatever the file's format, so a .gltf with a bad COLOR_0 also reports
// a "glb.error" key.
[[noreturn]] void failAttribute(GLBLoaderError::Case which, const char* detail) {
  throw GLBLoaderError(which, detail);
}

// The layout of a position or index accessor.
struct AccessorLayout {
  // Borrowed from the caller's Buffers. `start` counts from the beginning of this buffer, with the
  // offsets of view and accessor already added.
  const std::vector<std::uint8_t>* buffer = nullptr;
  std::int64_t start = 0;
  std::int64_t stride = 0;
  std::int64_t count = 0;
  std::int64_t componentType = 0;
  std::string_view type;
};

const std::vector<std::uint8_t>* viewBuffer(Format format, const Value& view,
                                            const Buffers& buffers) {
  // A GLB view is read from the first buffer whatever index it names; a .gltf view must name an
  // existing one. Null means that there is none.
  if (format == Format::glb) return buffers.empty() ? nullptr : &buffers.front();
  const auto b = integerMember(view, "buffer");
  if (!b || *b < 0 || static_cast<std::uint64_t>(*b) >= buffers.size()) return nullptr;
  return &buffers[static_cast<std::size_t>(*b)];
}

AccessorLayout accessorLayout(Format format, const Document& document, const Value& accessor,
                              const Buffers& buffers) {
  const auto viewIndex = integerMember(accessor, "bufferView");
  // Sparse accessors without a view do not belong here: readPositions takes its own path for them
  // before it calls this function.
  if (!viewIndex) fail(format, Fault::unsupportedAccessor, "sparse/no bufferView");
  if (!inside(*viewIndex, *document.bufferViews)) {
    fail(format, Fault::invalidLayout, "bufferView index out of range");
  }
  const Value& view = at(*document.bufferViews, *viewIndex);
  const std::int64_t o = integerMember(view, "byteOffset").value_or(0);
  const std::int64_t a = integerMember(accessor, "byteOffset").value_or(0);
  if (a < 0) fail(format, Fault::truncated);
  const std::int64_t viewLength = integerMember(view, "byteLength").value_or(0);
  if (viewLength < a) fail(format, Fault::truncated);
  AccessorLayout layout;
  const auto count = integerMember(accessor, "count");
  if (!count) fail(format, Fault::invalidLayout, "accessor.count fehlt");
  const auto componentType = integerMember(accessor, "componentType");
  if (!componentType) fail(format, Fault::invalidLayout, "accessor.componentType fehlt");
  const auto type = stringMember(accessor, "type");
  if (!type) fail(format, Fault::invalidLayout, "accessor.type fehlt");
  layout.buffer = viewBuffer(format, view, buffers);
  if (layout.buffer == nullptr) fail(format, Fault::invalidLayout, "bufferView index out of range");
  const auto n = static_cast<std::int64_t>(layout.buffer->size());
  layout.start = o + a;
  layout.stride = integerMember(view, "byteStride").value_or(0);
  layout.count = *count;
  layout.componentType = *componentType;
  layout.type = *type;
  // Checks that the start lies inside the buffer and that the view ends within it; `o > n -
  // viewLength` tests the end without adding. Whether all the elements fit is left to the callers,
  // which know the element size.
  if (layout.start < 0 || layout.start >= n || o > n - viewLength) fail(format, Fault::truncated);
  return layout;
}

const Value& accessorAt(Format format, const Document& document, std::int64_t index) {
  if (!inside(index, *document.accessors))
    fail(format, Fault::invalidLayout, "accessor index out of range");
  return at(*document.accessors, index);
}

// The index accessor's values as `Out` (every glTF index width fits in 32 bits). With a
// `vertexCount`, they are a triangle list's: whole triangles, each index below the count.
template <typename Out>
std::vector<Out> readIndexValues(Format format, const Document& document, std::int64_t index,
                                 const Buffers& buffers,
                                 std::optional<std::int64_t> vertexCount = std::nullopt) {
  const AccessorLayout layout =
      accessorLayout(format, document, accessorAt(format, document, index), buffers);
  if (layout.type != "SCALAR") fail(format, Fault::unsupportedAccessor, "indices type != SCALAR");
  const std::int64_t size = componentByteSize(layout.componentType);
  std::int64_t stride = layout.stride;
  // A stride of 0, which also stands for an absent one, means tightly packed.
  if (stride < 1) stride = size;
  if (stride < size) fail(format, Fault::invalidLayout, "index stride < packed");
  // Returns before the component type and the triangle rules are looked at. readTriangleList turns
  // this empty result into its own error.
  if (layout.count <= 0) return {};
  if (layout.componentType != ComponentType::unsignedInt &&
      layout.componentType != ComponentType::unsignedShort &&
      layout.componentType != ComponentType::unsignedByte) {
    fail(format, Fault::unsupportedAccessor,
         "indices componentType=" + std::to_string(layout.componentType));
  }
  const auto n = static_cast<std::int64_t>(layout.buffer->size());
  // The last index must end inside the buffer. With n = 20, start = 8 and 2-byte indices, (20 - 2
  // - 8) / 2 = 5, so at most 6 indices pass, exactly the 12 bytes left. Dividing avoids a product
  // of count and stride that could overflow.
  if (n - size < layout.start || layout.count - 1 > (n - size - layout.start) / stride) {
    fail(format, Fault::truncated);
  }
  // Tested before the vector is filled, so a broken triangle list costs no allocation.
  if (vertexCount && (layout.count < 3 || layout.count % 3 != 0)) {
    throw GLBLoader::GeometryError("gltf.mode.vertexCount",
                                   {static_cast<std::int64_t>(SurfaceMode::triangles)});
  }
  const auto count = static_cast<std::size_t>(layout.count);
  std::vector<Out> indices;
  const std::uint8_t* p = layout.buffer->data() + layout.start;
  // One loop per width, so the compiler sees a fixed-size load.
  const auto readAll = [&]<typename T>(T) {
    assignStrided(indices, p, stride, count, [](const std::uint8_t* at) {
      T value;
      std::memcpy(&value, at, sizeof value);
      return static_cast<Out>(value);
    });
  };
  // One of these three calls runs, since the type check above left just the widths 4, 2 and 1.
  if (size == 4) readAll(std::uint32_t{});
  if (size == 2) readAll(std::uint16_t{});
  if (size == 1) readAll(std::uint8_t{});
  if (vertexCount) {
    // The largest index, found in a loop without branches.
    Out highest = 0;
    for (const Out value : indices) highest = std::max(highest, value);
    // The largest index decides for the whole list: with 4 vertices, 3 passes and 4 throws. A
    // negative vertex count is taken as 0, which refuses every index.
    if (static_cast<std::uint64_t>(highest) >=
        static_cast<std::uint64_t>(std::max<std::int64_t>(*vertexCount, 0)))
      throw GLBLoader::GeometryError("gltf.mode.missingVertex");
  }
  return indices;
}

std::vector<std::int64_t> readIndices(Format format, const Document& document, std::int64_t index,
                                      const Buffers& buffers) {
  // Checks no index against the vertex count, as none is passed; triangleIndices does that for the
  // lists read here.
  return readIndexValues<std::int64_t>(format, document, index, buffers);
}

// The indices of a triangle list read straight into the record's 32-bit form, checked as
// triangleIndices checks them: a large model's indices are not widened and copied twice.
std::vector<std::uint32_t> readTriangleList(Format format, const Document& document,
                                            std::int64_t index, const Buffers& buffers,
                                            std::int64_t vertexCount) {
  std::vector<std::uint32_t> indices =
      readIndexValues<std::uint32_t>(format, document, index, buffers, vertexCount);
  // An accessor with a count of zero or less returns before the whole-triangles check, so the
  // error for it is thrown here.
  if (indices.empty()) {
    throw GLBLoader::GeometryError("gltf.mode.vertexCount",
                                   {static_cast<std::int64_t>(SurfaceMode::triangles)});
  }
  return indices;
}

std::optional<std::int64_t> accessorCount(Format format, const Document& document,
                                          std::int64_t index) {
  return integerMember(accessorAt(format, document, index), "count");
}

// Buffer, start and stride of an attribute or sparse block; every read through it stays inside.
struct AttributeView {
  const std::vector<std::uint8_t>* buffer = nullptr;
  std::int64_t start = 0;
  std::int64_t stride = 0;
};

AttributeView attributeView(const Document& document, const Buffers& buffers,
                            std::int64_t viewIndex, std::int64_t a, std::int64_t c, std::int64_t e,
                            bool strideAllowed) {
  using Case = GLBLoaderError::Case;
  // `a` is the byte offset within the view, `c` the element count and `e` the size of one element
  // in bytes.
  if (c < 1 || !inside(viewIndex, *document.bufferViews) || a < 0) {
    failAttribute(Case::invalidLayout, "vertex attribute bufferView/offset/count");
  }
  const Value& view = at(*document.bufferViews, viewIndex);
  const auto b = integerMember(view, "buffer");
  const auto v = integerMember(view, "byteLength");
  if (!b || *b < 0 || static_cast<std::uint64_t>(*b) >= buffers.size() || !v) {
    failAttribute(Case::invalidLayout, "vertex attribute buffer/length");
  }
  const std::int64_t o = integerMember(view, "byteOffset").value_or(0);
  // Sparse blocks pass strideAllowed = false and are read as tightly packed, whatever their view
  // says.
  const std::int64_t s = strideAllowed ? integerMember(view, "byteStride").value_or(e) : e;
  const std::vector<std::uint8_t>& buffer = buffers[static_cast<std::size_t>(*b)];
  const auto length = static_cast<std::int64_t>(buffer.size());
  // The order matters: each subtraction relies on the comparisons before it, and `s < e` rules out
  // a zero divisor because e is at least 1. For a view of 48 bytes with 12-byte elements and
  // stride 12, (48 - 12 - 0) / 12 = 3, so up to 4 elements pass.
  if (*v < e || o < 0 || length < o || length - o < *v || s < e || *v - e < a ||
      (*v - e - a) / s < c - 1) {
    failAttribute(Case::truncated, "");
  }
  return {&buffer, o + a, s};
}

// Calls `apply(index, element)` for each replacement of the accessor's sparse block, in rising
// index order, with the element's bytes; nothing without a block. A block whose layout does not
// fit, or whose indices do not rise inside `count`, throws unsupportedAccessor.
template <class Apply>
void forEachSparseElement(const Document& document, const Buffers& buffers, const Value& accessor,
                          std::int64_t count, std::int64_t elementSize, Apply apply) {
  using Case = GLBLoaderError::Case;
  const Value* sparse = objectMember(accessor, "sparse");
  if (sparse == nullptr) return;
  const auto s = integerMember(*sparse, "count");
  const Value* indices = objectMember(*sparse, "indices");
  const Value* sparseValues = objectMember(*sparse, "values");
  // -1 stands for a missing or non-integer value; no valid one is negative.
  const std::int64_t indexView = indices ? integerMember(*indices, "bufferView").value_or(-1) : -1;
  const std::int64_t valueView =
      sparseValues ? integerMember(*sparseValues, "bufferView").value_or(-1) : -1;
  const std::int64_t indexType =
      indices ? integerMember(*indices, "componentType").value_or(-1) : -1;
  // There can be no more replacements than elements. The tests for -1 also cover absent "indices"
  // and "values" objects, so both pointers can be dereferenced below.
  if (!s || *s <= 0 || *s > count || indexView < 0 || valueView < 0 ||
      (indexType != ComponentType::unsignedByte && indexType != ComponentType::unsignedShort &&
       indexType != ComponentType::unsignedInt)) {
    failAttribute(Case::unsupportedAccessor, "vertex attribute sparse layout");
  }
  const std::int64_t indexSize = componentByteSize(indexType);
  // Both blocks are checked for their full length before the first `apply`, so the loop needs no
  // bounds test of its own.
  const AttributeView indexBlock =
      attributeView(document, buffers, indexView, integerMember(*indices, "byteOffset").value_or(0),
                    *s, indexSize, false);
  const AttributeView valueBlock =
      attributeView(document, buffers, valueView,
                    integerMember(*sparseValues, "byteOffset").value_or(0), *s, elementSize, false);
  std::int64_t previous = -1;
  for (std::int64_t j = 0; j < *s; ++j) {
    const std::int64_t index =
        readComponent(indexBlock.buffer->data() + indexBlock.start + j * indexSize, indexSize);
    // Strictly rising, so a repeated index such as 2, 2 is refused as well. With the test against
    // `count`, callers can write to their vector without a further check.
    if (index <= previous || index >= count)
      failAttribute(Case::unsupportedAccessor, "vertex attribute sparse index");
    previous = index;
    apply(index, valueBlock.buffer->data() + valueBlock.start + j * elementSize);
  }
}

// The accessor's elements of N floats each, as `Element` (an array of N, or a 2D point).
template <int N, typename Element = std::array<float, N>>
std::vector<Element> readFloatAttribute(const Document& document, const Value& accessor,
                                        const Buffers& buffers, std::int64_t expected,
                                        std::initializer_list<const char*> types, bool clamp) {
  using Case = GLBLoaderError::Case;
  const auto count = integerMember(accessor, "count");
  const auto type = stringMember(accessor, "type");
  const auto componentType = integerMember(accessor, "componentType");
  const Value* normalized = member(accessor, "normalized");
  // "normalized" counts only as a JSON true; a 1 or a string is read as false.
  const bool isNormalized = normalized && normalized->isBoolean() && normalized->boolean();
  const bool typeAllowed =
      type && std::any_of(types.begin(), types.end(), [&](const char* t) { return *type == t; });
  const bool componentAllowed =
      componentType && (*componentType == ComponentType::floatingPoint ||
                        ((*componentType == ComponentType::unsignedByte ||
                          *componentType == ComponentType::unsignedShort) &&
                         isNormalized));
  // The count must equal the caller's vertex count, so element i belongs to vertex i. Integer
  // components pass only when normalised.
  if (!count || *count != expected || *count <= 0 || !typeAllowed || !componentAllowed) {
    failAttribute(Case::unsupportedAccessor, "vertex attribute layout/count");
  }
  const int components = N == 2 ? 2 : (*type == "VEC3" ? 3 : 4);
  const std::int64_t size = componentByteSize(*componentType);
  const std::int64_t elementSize = components * size;
  std::array<float, N> start{};
  // Colours given as VEC3 have no alpha, so it starts at 1 and the component loops leave it alone.
  if (N == 4 && components == 3) start[3] = 1;
  const auto element = [](const std::array<float, N>& floats) {
    if constexpr (std::is_same_v<Element, std::array<float, N>>) {
      return floats;
    } else {
      static_assert(N == 2);
      return Element{floats[0], floats[1]};
    }
  };
  std::vector<Element> values;
  const auto readValue = [&](const std::uint8_t* p) {
    float value;
    if (*componentType == ComponentType::floatingPoint) {
      value = readFloat(p);
    } else {
      // Maps the full range onto 0 to 1: byte 255 gives 1.0, byte 51 gives 0.2.
      value = static_cast<float>(readComponent(p, size)) /
              (*componentType == ComponentType::unsignedByte ? 255.0f : 65535.0f);
    }
    // Must come before the clamp, which would turn an infinity into 0 or 1 and hand a NaN through.
    if (!std::isfinite(value))
      failAttribute(Case::unsupportedAccessor, "non-finite vertex attribute");
    return clamp ? std::clamp(value, 0.0f, 1.0f) : value;
  };
  if (const auto viewIndex = integerMember(accessor, "bufferView")) {
    const AttributeView view =
        attributeView(document, buffers, *viewIndex,
                      integerMember(accessor, "byteOffset").value_or(0), *count, elementSize, true);
    // Filled as read, not zeroed first: large models spend much of a read on their first touch
    // of the output's pages.
    assignStrided(values, view.buffer->data() + view.start, view.stride,
                  static_cast<std::size_t>(*count), [&](const std::uint8_t* p) {
                    std::array<float, N> floats = start;
                    for (int k = 0; k < components; ++k)
                      floats[static_cast<std::size_t>(k)] = readValue(p + k * size);
                    return element(floats);
                  });
  } else {
    // Without a buffer view every element starts at zero (alpha at 1 for VEC3), ready for the
    // sparse replacements.
    values.assign(static_cast<std::size_t>(*count), element(start));
  }
  // Runs after the base values are in place, because it overwrites single elements by index.
  forEachSparseElement(document, buffers, accessor, *count, elementSize,
                       [&](std::int64_t index, const std::uint8_t* p) {
                         std::array<float, N> floats = start;
                         for (int k = 0; k < components; ++k)
                           floats[static_cast<std::size_t>(k)] = readValue(p + k * size);
                         values[static_cast<std::size_t>(index)] = element(floats);
                       });
  return values;
}

// The positions of a POSITION accessor with its sparse replacements (on zeros when it has no
// buffer view), moved by `world` when given.
std::vector<Vec3f> readPositions(Format format, const Document& document, std::int64_t index,
                                 const std::optional<Matrix>& world, const Buffers& buffers) {
  const Value& accessor = accessorAt(format, document, index);
  std::vector<Vec3f> positions;
  // accessorLayout refuses an accessor without a view, so this case is taken first and repeats the
  // checks of type and component type.
  if (!integerMember(accessor, "bufferView") && objectMember(accessor, "sparse")) {
    const auto count = integerMember(accessor, "count");
    if (!count) fail(format, Fault::invalidLayout, "accessor.count fehlt");
    const auto type = stringMember(accessor, "type");
    if (integerMember(accessor, "componentType") != ComponentType::floatingPoint)
      fail(format, Fault::unsupportedAccessor, "positions componentType != FLOAT");
    if (!type || *type != "VEC3")
      fail(format, Fault::unsupportedAccessor, "positions type != VEC3");
    // A negative count becomes 0. The sparse block then fails, as it cannot replace more elements
    // than there are.
    positions.resize(static_cast<std::size_t>(std::max<std::int64_t>(*count, 0)));
  } else {
    const AccessorLayout layout = accessorLayout(format, document, accessor, buffers);
    if (layout.componentType != ComponentType::floatingPoint)
      fail(format, Fault::unsupportedAccessor, "positions componentType != FLOAT");
    if (layout.type != "VEC3") fail(format, Fault::unsupportedAccessor, "positions type != VEC3");
    std::int64_t stride = layout.stride;
    if (stride < 1) stride = 12;
    if (stride < 12) fail(format, Fault::invalidLayout, "stride < packedStride");
    const auto n = static_cast<std::int64_t>(layout.buffer->size());
    // The last point needs its full 12 bytes but no padding after them. With n = 48, start 0 and
    // stride 12, (48 - 12) / 12 = 3 allows 4 points.
    if (layout.count > 0 &&
        (n - 12 < layout.start || layout.count - 1 > (n - 12 - layout.start) / stride)) {
      fail(format, Fault::truncated);
    }
    // Filled as read, not zeroed first: large models spend much of a read on their first touch
    // of the output's pages. Without sparse replacements the points are moved as they are read.
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(layout.count, 0));
    const std::uint8_t* p = layout.buffer->data() + layout.start;
    const auto point = [](const std::uint8_t* at) {
      return Vec3f{readFloat(at), readFloat(at + 4), readFloat(at + 8)};
    };
    // Sparse replacements are in the mesh's own space, so with a sparse block the matrix must wait
    // until they are in. Moving the points here would leave the replaced ones unmoved.
    if (world && objectMember(accessor, "sparse") == nullptr) {
      const Matrix& m = *world;
      assignStrided(positions, p, stride, count,
                    [&](const std::uint8_t* at) { return transformPoint(m, point(at)); });
      return positions;
    }
    assignStrided(positions, p, stride, count, point);
  }
  // Does nothing without a sparse block, so plain accessors with no matrix pass through unchanged.
  forEachSparseElement(
      document, buffers, accessor, static_cast<std::int64_t>(positions.size()), 12,
      [&](std::int64_t i, const std::uint8_t* p) {
        positions[static_cast<std::size_t>(i)] = {readFloat(p), readFloat(p + 4), readFloat(p + 8)};
      });
  if (world) {
    const Matrix& m = *world;
    for (Vec3f& point : positions) point = transformPoint(m, point);
  }
  return positions;
}

// glTF numbers triangles 4, strips 5 and fans 6. Points and lines (0 to 3), unknown numbers and
// non-integers throw with the value's JSON text, while an absent mode means triangles.
SurfaceMode surfaceMode(const Value& primitive) {
  const Value* mode = member(primitive, "mode");
  if (mode == nullptr) return SurfaceMode::triangles;
  const auto value = integer(*mode);
  if (value && *value >= 4 && *value <= 6) return static_cast<SurfaceMode>(*value);
  throw GLBLoader::GeometryError("gltf.mode.unsupported", {mode->dump()});
}

// --- Materials and textures ---------------------------------------------------------------

struct MaterialVisual {
  std::optional<SpecularGlossinessMaterial::Material> specularGlossiness;
  // The colour of the surface as a whole: the factor times the texture's average when there is a
  // texture. baseColorFactor keeps the factor alone, so the two differ as soon as a texture is
  // loaded.
  ColorRGBA baseColor{1, 1, 1, 1};
  ColorRGBA baseColorFactor{1, 1, 1, 1};
  std::optional<TextureImage> baseColorTexture;
  GLBLoader::TextureTransform baseColorTextureTransform = GLBLoader::TextureTransform::identity();
  std::int64_t baseColorTexCoord = 0;
  GLBLoader::AlphaMode alphaMode = GLBLoader::AlphaMode::opaque;
  float alphaCutoff = 0.5f;
};

// Both members are keyed by image index, not texture index, so textures that share an image decode
// it once. `tried` also holds the images that failed, which keeps them from being read again for
// each material.
struct ImageCache {
  std::unordered_map<std::int64_t, TextureImage> decoded;
  std::set<std::int64_t> tried;
};

// The references belong to the caller of buildRecords, so a LoadState must not outlive that call.
struct LoadState {
  Format format;
  const Document& document;
  const Buffers& buffers;
  const GLTFPackageResources::Package& package;
  GLTFImportValidation::GeometryBudget& budget;
  ImportTextureDecoder decoder;
  // materialOf hands out references into this map. They stay valid while entries are added,
  // because an unordered_map does not move its elements on a rehash.
  std::unordered_map<std::int64_t, MaterialVisual> materials;
  // Three caches instead of one, because the key does not include the colour mode: the same image
  // may be needed with its alpha for one use and as opaque for another.
  ImageCache base;
  ImageCache diffuse;
  ImageCache specular;
  // Goes false when a texture limit is hit and is not set again; buildPrimitives then ends the
  // load.
  bool texturesAllowed = true;
  std::vector<PrimitiveSoup> output;
};

GLBLoader::TextureWrap wrapOf(const Value& sampler, const char* key) {
  // 10497 is glTF's code for repeat and stands in for a missing value; unknown codes end up as
  // repeat as well.
  const auto code = integerMember(sampler, key).value_or(10497);
  if (code == 33071) return GLBLoader::TextureWrap::clampToEdge;
  if (code == 33648) return GLBLoader::TextureWrap::mirroredRepeat;
  return GLBLoader::TextureWrap::repeating;
}

// Takes the image by value, so the wrap modes are set on a copy and the cached image keeps its
// own. Two textures can thus share an image and wrap it differently. A missing or out-of-range
// sampler changes nothing.
TextureImage applySampler(TextureImage image, const Value& texture, const Value& samplers) {
  const auto j = integerMember(texture, "sampler");
  if (j && inside(*j, samplers)) {
    image.wrapS = wrapOf(at(samplers, *j), "wrapS");
    image.wrapT = wrapOf(at(samplers, *j), "wrapT");
  }
  return image;
}

ColorRGBA colorFactor(const Value* list, float defaultAlpha) {
  // A short list sets just the leading channels: [0.5, 0.2] gives (0.5, 0.2, 1, defaultAlpha). A
  // list with an element that is not a number is ignored as a whole.
  ColorRGBA color{1, 1, 1, defaultAlpha};
  if (const auto numbers = numberList(list)) {
    for (std::size_t k = 0; k < 4 && k < numbers->size(); ++k)
      color[k] = static_cast<float>((*numbers)[k]);
  }
  return color;
}

const Value* textureTransformObject(const Value* textureInfo) {
  if (textureInfo == nullptr) return nullptr;
  const Value* extensions = objectMember(*textureInfo, "extensions");
  return extensions ? objectMember(*extensions, "KHR_texture_transform") : nullptr;
}

GLBLoader::TextureTransform textureTransform(const Value* textureInfo) {
  const Value* x = textureTransformObject(textureInfo);
  if (x == nullptr) return GLBLoader::TextureTransform::identity();
  GLBLoader::TextureTransform transform;
  if (const auto offset = numberList(member(*x, "offset"))) {
    // Each axis is set on its own, so a list with one number leaves y at its default.
    if (offset->size() > 0) transform.offset.x = static_cast<float>((*offset)[0]);
    if (offset->size() > 1) transform.offset.y = static_cast<float>((*offset)[1]);
  }
  if (const auto scale = numberList(member(*x, "scale"))) {
    if (scale->size() > 0) transform.scale.x = static_cast<float>((*scale)[0]);
    if (scale->size() > 1) transform.scale.y = static_cast<float>((*scale)[1]);
  }
  const Value* rotation = member(*x, "rotation");
  if (rotation && rotation->isNumber())
    transform.rotation = static_cast<float>(rotation->number());
  return transform;
}

std::optional<std::int64_t> texCoordSet(const Value* textureInfo) {
  if (textureInfo == nullptr) return std::nullopt;
  if (const Value* x = textureTransformObject(textureInfo)) {
    // A "texCoord" inside the transform extension takes precedence over the one on the texture
    // reference.
    if (const auto set = integerMember(*x, "texCoord")) return set;
  }
  return integerMember(*textureInfo, "texCoord");
}

// None means that this image cannot be had and the material goes without it; a size beyond the
// limit throws instead, so that the load can stop.
std::optional<std::vector<std::uint8_t>> imageData(LoadState& state, std::int64_t s) {
  const Document& document = state.document;
  if (!inside(s, *document.images)) return std::nullopt;
  const Value& image = at(*document.images, s);
  // A buffer view with a valid index takes precedence over a URI. With an invalid index the URI is
  // tried.
  if (const auto viewIndex = integerMember(image, "bufferView");
      viewIndex && inside(*viewIndex, *document.bufferViews)) {
    const Value& view = at(*document.bufferViews, *viewIndex);
    const std::int64_t offset = integerMember(view, "byteOffset").value_or(0);
    const auto length = integerMember(view, "byteLength");
    const std::vector<std::uint8_t>* buffer = viewBuffer(state.format, view, state.buffers);
    if (!length || buffer == nullptr) return std::nullopt;
    const auto size = static_cast<std::int64_t>(buffer->size());
    // Proves the range before the copy below; `size - offset` cannot be negative because `offset >
    // size` was ruled out first.
    if (offset < 0 || *length <= 0 || offset > size || size - offset < *length) return std::nullopt;
    if (*length > GLTFPackageResources::maxImageBytes) GLTFPackageResources::throwTextureLimit();
    return std::vector<std::uint8_t>(buffer->begin() + offset, buffer->begin() + offset + *length);
  }
  const auto uri = stringMember(image, "uri");
  if (!uri) return std::nullopt;
  if (uri->starts_with("data:")) {
    return GLTFPackageResources::decodeDataURI(*uri, GLTFPackageResources::maxImageBytes,
                                               GLTFPackageResources::throwTextureLimit);
  }
  try {
    const FileHandle file =
        state.package.openRecordedFile(GLTFPackageResources::pathComponents(*uri), false);
    return ConfinedFiles::readAll(file, GLTFPackageResources::maxImageBytes,
                                  GLTFPackageResources::throwTextureLimit);
  } catch (const ImportTextureDecoder::Limit&) {
    // Passed on so that loadTexture can tell an exceeded limit from an image that merely cannot be
    // read.
    throw;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The decoded image of texture `t` through one cache, with the texture's wrap modes; none when it
// cannot be had. An exhausted texture budget clears the textures-allowed flag.
std::optional<TextureImage> loadTexture(LoadState& state, ImageCache& cache, std::int64_t t,
                                        ImportTextureDecoder::ColorMode mode) {
  const Value& textures = *state.document.textures;
  if (!inside(t, textures)) return std::nullopt;
  const Value& texture = at(textures, t);
  const auto s = integerMember(texture, "source");
  if (!s) return std::nullopt;
  // Looked up before the flag is tested, so images decoded earlier stay usable after the budget
  // has run out.
  if (const auto cached = cache.decoded.find(*s); cached != cache.decoded.end()) {
    return applySampler(cached->second, texture, *state.document.samplers);
  }
  // The index is marked as tried before the attempt, so any failure below counts and the image is
  // not read a second time through this cache.
  if (!cache.tried.insert(*s).second || !state.texturesAllowed) return std::nullopt;
  try {
    const auto bytes = imageData(state, *s);
    if (!bytes) return std::nullopt;
    auto image = state.decoder.decode(*bytes, mode);
    if (!image) return std::nullopt;
    const auto placed = cache.decoded.emplace(*s, std::move(*image)).first;
    return applySampler(placed->second, texture, *state.document.samplers);
  } catch (const ImportTextureDecoder::Limit&) {
    // The limit is remembered rather than thrown on, and buildPrimitives raises it after the
    // material has been read. Other errors leave the flag alone and cost just this texture.
    state.texturesAllowed = false;
  } catch (const Error&) {
  }
  return std::nullopt;
}

SpecularGlossinessMaterial::Channel parseChannel(LoadState& state, const Value& extension,
                                                 const char* textureKey, const char* factorKey,
                                                 bool diffuse) {
  SpecularGlossinessMaterial::Channel channel;
  const Value* textureInfo = objectMember(extension, textureKey);
  channel.factor = colorFactor(member(extension, factorKey), 1);
  if (textureInfo) {
    if (const auto t = integerMember(*textureInfo, "index")) {
      channel.texture = loadTexture(state, diffuse ? state.diffuse : state.specular, *t,
                                    diffuse ? ImportTextureDecoder::ColorMode::straight
                                            : ImportTextureDecoder::ColorMode::straightOpaque);
    }
    // Set even when the texture could not be loaded. A set named by the transform extension
    // replaces it further down.
    channel.texCoord = integerMember(*textureInfo, "texCoord").value_or(0);
  }
  if (channel.texture) channel.averageColor = channel.texture->averageColor;
  if (const Value* x = textureTransformObject(textureInfo)) {
    // The same scale, rotation and offset as GLBLoader::apply, as columns.
    const GLBLoader::TextureTransform t = textureTransform(textureInfo);
    const float c = std::cos(t.rotation), s = std::sin(t.rotation);
    // Gives u' = sx·c·u + sy·s·v + ox and v' = -sx·s·u + sy·c·v + oy. With rotation 0, scale (2,
    // 3) and offset (0.5, 0.25), the point (1, 1) goes to (2.5, 3.25).
    channel.transform = {
        t.scale.x * c, -t.scale.x * s, 0, 0, t.scale.y * s, t.scale.y * c, 0, 0, 0, 0, 1, 0,
        t.offset.x,    t.offset.y,     0, 1};
    if (const auto set = integerMember(*x, "texCoord")) channel.texCoord = *set;
  }
  return channel;
}

MaterialVisual readMaterial(LoadState& state, const Value& material) {
  MaterialVisual visual;
  // A missing or unknown mode keeps the default, opaque.
  if (const auto mode = stringMember(material, "alphaMode")) {
    if (*mode == "MASK") visual.alphaMode = GLBLoader::AlphaMode::mask;
    if (*mode == "BLEND") visual.alphaMode = GLBLoader::AlphaMode::blend;
    if (*mode == "legacy") visual.alphaMode = GLBLoader::AlphaMode::legacy;
  }
  const Value* cutoff = member(material, "alphaCutoff");
  if (cutoff && cutoff->isNumber()) visual.alphaCutoff = static_cast<float>(cutoff->number());
  const Value* extensions = objectMember(material, "extensions");
  // This extension takes precedence: the function returns from this branch, so
  // "pbrMetallicRoughness" is not read and baseColorTexture stays empty.
  if (const Value* e =
          extensions ? objectMember(*extensions, "KHR_materials_pbrSpecularGlossiness") : nullptr) {
    SpecularGlossinessMaterial::Material sg;
    sg.diffuse = parseChannel(state, *e, "diffuseTexture", "diffuseFactor", true);
    sg.specular = parseChannel(state, *e, "specularGlossinessTexture", "specularFactor", false);
    visual.baseColor = SpecularGlossinessMaterial::baseColor(
        SpecularGlossinessMaterial::channelColor(sg.diffuse, std::nullopt),
        SpecularGlossinessMaterial::channelColor(sg.specular, std::nullopt));
    // Has to be read before the next line moves `sg` away.
    visual.baseColorTexCoord = sg.diffuse.texCoord;
    visual.specularGlossiness = std::move(sg);
    return visual;
  }
  const Value* p = objectMember(material, "pbrMetallicRoughness");
  if (p == nullptr) return visual;
  visual.baseColorFactor = colorFactor(member(*p, "baseColorFactor"), 1);
  visual.baseColor = visual.baseColorFactor;
  const Value* textureInfo = objectMember(*p, "baseColorTexture");
  if (textureInfo == nullptr) return visual;
  if (const auto t = integerMember(*textureInfo, "index")) {
    visual.baseColorTexture =
        loadTexture(state, state.base, *t, ImportTextureDecoder::ColorMode::straight);
    // If the texture cannot be loaded, baseColor stays the plain factor. Otherwise an average of
    // 0.5 with a factor of 0.8 gives 0.4.
    if (visual.baseColorTexture) {
      for (int k = 0; k < 4; ++k)
        visual.baseColor[k] = visual.baseColorTexture->averageColor[k] * visual.baseColorFactor[k];
    }
  }
  visual.baseColorTextureTransform = textureTransform(textureInfo);
  visual.baseColorTexCoord = texCoordSet(textureInfo).value_or(0);
  return visual;
}

const MaterialVisual& materialOf(LoadState& state, const Value& primitive) {
  static const MaterialVisual defaults;
  const auto index = integerMember(primitive, "material");
  // A primitive without a material gets the shared defaults: opaque white with no texture.
  if (!index) return defaults;
  if (const auto cached = state.materials.find(*index); cached != state.materials.end())
    return cached->second;
  MaterialVisual visual;
  if (inside(*index, *state.document.materials))
    visual = readMaterial(state, at(*state.document.materials, *index));
  // An index outside the list is cached too, with default values. The reference stays valid while
  // later materials are added.
  return state.materials.emplace(*index, std::move(visual)).first->second;
}

// UVs are optional: an absent, malformed or wrongly sized set gives none. COLOR_0 differs, as its
// errors end the load.
std::optional<std::vector<Vec2f>> readCoordinates(LoadState& state, const Value& attributes,
                                                  std::int64_t set, std::size_t vertexCount) {
  const auto index = integerMember(attributes, ("TEXCOORD_" + std::to_string(set)).c_str());
  if (!index || !inside(*index, *state.document.accessors)) return std::nullopt;
  try {
    std::vector<Vec2f> coordinates = readFloatAttribute<2, Vec2f>(
        state.document, at(*state.document.accessors, *index), state.buffers,
        static_cast<std::int64_t>(vertexCount), {"VEC2"}, false);
    if (coordinates.size() != vertexCount) return std::nullopt;
    return coordinates;
  } catch (const Error&) {
    return std::nullopt;
  }
}

void buildPrimitives(LoadState& state, std::int64_t meshIndex, const std::optional<Matrix>& world) {
  const Document& document = state.document;
  // A node may name a mesh that does not exist; it then adds no records, and buildRecords notices
  // if nothing at all was built.
  if (!inside(meshIndex, *document.meshes)) return;
  const Value* primitives = member(at(*document.meshes, meshIndex), "primitives");
  // One entry that is not an object drops the whole mesh, so the loop below can take each
  // primitive as an object.
  if (primitives == nullptr || !primitives->isArray() ||
      !std::all_of(primitives->begin(), primitives->end(),
                   [](const Value& p) { return p.isObject(); })) {
    return;
  }
  std::size_t primitiveNumber = 0;
  for (const Value& primitive : *primitives) {
    ++primitiveNumber;
    // Read before the counts, so an unsupported mode throws even for an empty primitive.
    const SurfaceMode mode = surfaceMode(primitive);
    const Value* attributes = objectMember(primitive, "attributes");
    const auto position = attributes ? integerMember(*attributes, "POSITION") : std::nullopt;
    if (!position)
      fail(state.format, Fault::invalidLayout,
           "POSITION fehlt in Mesh " + std::to_string(meshIndex));
    const Value& positionAccessor = accessorAt(state.format, document, *position);
    const Value* extensions = objectMember(primitive, "extensions");
    if (extensions && objectMember(*extensions, "KHR_draco_mesh_compression") &&
        !integerMember(positionAccessor, "bufferView")) {
      // Only the compressed form is there (a file may carry a plain one beside it, read above).
      fail(state.format, Fault::dracoCompressed);
    }
    // A missing count is read as 0, which leads to the skip below rather than to an error.
    const std::int64_t vertices = integerMember(positionAccessor, "count").value_or(0);
    const Value* indicesValue = member(primitive, "indices");
    std::optional<std::int64_t> indicesIndex;
    if (indicesValue != nullptr) indicesIndex = integer(*indicesValue);
    std::int64_t indexCount = vertices;
    // Without indices the vertices are drawn in order, so the index count stays equal to the
    // vertex count.
    if (indicesIndex) indexCount = accessorCount(state.format, document, *indicesIndex).value_or(0);
    if (vertices == 0 || indexCount == 0) {
      // An empty primitive draws nothing: it is left out with a note, not called too large.
      logMessage(LogLevel::warning, "glTF mesh " + std::to_string(meshIndex) + ", primitive " +
                                        std::to_string(primitiveNumber) +
                                        ": empty geometry, skipped");
      continue;
    }
    // Comes before any geometry is read, so a document that declares huge counts is stopped by the
    // budget and not by its allocations. The last argument marks strips and fans, which
    // triangleIndices expands to up to three indices per triangle.
    state.budget.reserveGeometry(vertices, indexCount, mode != SurfaceMode::triangles);

    PrimitiveSoup record;
    record.positions = readPositions(state.format, document, *position, world, state.buffers);
    if (const auto color = integerMember(*attributes, "COLOR_0")) {
      if (!inside(*color, *document.accessors))
        fail(state.format, Fault::invalidLayout, "accessor index out of range");
      // The number of positions just read is the expected count, so the colours match them one to
      // one or the load fails.
      record.vertexColors = readFloatAttribute<4>(
          document, at(*document.accessors, *color), state.buffers,
          static_cast<std::int64_t>(record.positions.size()), {"VEC3", "VEC4"}, true);
    }
    const MaterialVisual& material = materialOf(state, primitive);
    // loadTexture swallows the limit and just clears the flag, so it is tested straight after the
    // material is read and the load ends here.
    if (!state.texturesAllowed) throw ImportTextureDecoder::Limit();
    record.texcoords =
        readCoordinates(state, *attributes, material.baseColorTexCoord, record.positions.size());
    // The diffuse and specular textures may name different UV sets, so each gets its own
    // coordinates. The material is copied into the record, because the cached one serves other
    // primitives too.
    if (material.specularGlossiness) {
      SpecularGlossinessMaterial::Surface surface;
      surface.material = *material.specularGlossiness;
      surface.diffuseUVs = readCoordinates(state, *attributes, surface.material.diffuse.texCoord,
                                           record.positions.size());
      surface.specularUVs = readCoordinates(state, *attributes, surface.material.specular.texCoord,
                                            record.positions.size());
      record.specularGlossiness = std::move(surface);
    }
    const auto vertexCount = static_cast<std::int64_t>(record.positions.size());
    // Plain indexed triangles, the common case, skip the 64-bit lists. Strips, fans and primitives
    // without indices go through triangleIndices, which makes or expands the sequence.
    if (indicesIndex && mode == SurfaceMode::triangles) {
      record.indices =
          readTriangleList(state.format, document, *indicesIndex, state.buffers, vertexCount);
    } else {
      std::optional<std::vector<std::int64_t>> indices;
      if (indicesIndex) indices = readIndices(state.format, document, *indicesIndex, state.buffers);
      record.indices = soupIndices(triangleIndices(std::move(indices), vertexCount, mode));
    }
    record.baseColor = material.baseColor;
    record.baseColorFactor = material.baseColorFactor;
    // Copied, not moved: `material` refers to the cache or to the shared defaults, which later
    // primitives use.
    record.baseColorTexture = material.baseColorTexture;
    record.baseColorTextureTransform = textureMatrix(material.baseColorTextureTransform);
    record.alphaMode = material.alphaMode;
    record.alphaCutoff = material.alphaCutoff;
    state.output.push_back(std::move(record));
  }
}

}  // namespace

// The fault's numeric value picks the entry in the table, so both tables must follow the order of
// the Fault enumerators. A new fault needs its entry at the same place in each.
void fail(Format format, Fault fault, std::string detail) {
  if (format == Format::glb) {
    using Case = GLBLoaderError::Case;
    static constexpr Case cases[] = {
        Case::invalidLayout,    Case::unsupportedAccessor, Case::truncated,      Case::invalidJSON,
        Case::noTrianglesFound, Case::unsupportedVersion,  Case::dracoCompressed};
    throw GLBLoaderError(cases[static_cast<int>(fault)], std::move(detail));
  }
  using Case = GLTFLoader::GLTFLoaderError::Case;
  static constexpr Case cases[] = {
      Case::invalidLayout,    Case::unsupportedAccessor, Case::truncated,      Case::invalidJSON,
      Case::noTrianglesFound, Case::unsupportedVersion,  Case::dracoCompressed};
  throw GLTFLoader::GLTFLoaderError(cases[static_cast<int>(fault)], std::move(detail));
}

GLTFJSON::Document parseDocument(std::span<const std::uint8_t> bytes, Format format) {
  try {
    GLTFJSON::Document document = GLTFJSON::Document::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), documentLimits);
    // Later steps look up members on the root, so a document such as [1, 2] is refused here even
    // though it is well-formed JSON.
    if (!document.root().isObject()) fail(format, Fault::invalidJSON);
    return document;
  } catch (const GLTFJSON::ParseError&) {
    fail(format, Fault::invalidJSON);
  }
}

void checkVersion(const Value& root, Format format) {
  const Value* asset = objectMember(root, "asset");
  const Value* given = asset ? member(*asset, "version") : nullptr;
  const bool named = given && given->isString();
  // The "1.0" serves the error message; a document without a version string does not count as
  // older because of it.
  const std::string_view version = named ? given->string() : "1.0";
  // Matches "1", "1.0" and "0.8", but neither "2.0" nor "10.0", whose second character is not a
  // dot.
  const bool older = named && !version.empty() && version[0] >= '0' && version[0] <= '1' &&
                     (version.size() == 1 || version[1] == '.');
  const Value* meshes = member(root, "meshes");
  // glTF 1.0 keeps its meshes in an object keyed by name where 2.0 has an array, so an object
  // gives the old format away even when no version is named.
  if (older || (meshes && meshes->isObject()))
    fail(format, Fault::unsupportedVersion, std::string(version));
}

// Expects an object as root and copies nothing: each pointer leads into `root` or to the shared
// empty array.
Document documentLists(const Value& root) {
  Document d;
  d.root = &root;
  d.accessors = objectList(root, "accessors");
  d.bufferViews = objectList(root, "bufferViews");
  d.buffers = objectList(root, "buffers");
  d.meshes = objectList(root, "meshes");
  d.materials = objectList(root, "materials");
  d.textures = objectList(root, "textures");
  d.samplers = objectList(root, "samplers");
  d.images = objectList(root, "images");
  d.nodes = objectList(root, "nodes");
  d.scenes = objectList(root, "scenes");
  return d;
}

// An empty result is not an error: no node then gets a matrix, and buildRecords falls back to
// building every mesh where it stands.
std::vector<std::int64_t> sceneRoots(const Document& document) {
  const Value& scenes = *document.scenes;
  if (scenes.empty()) return {};
  std::int64_t index = integerMember(*document.root, "scene").value_or(0);
  // A "scene" index out of range selects the first scene, as a missing one does.
  if (!inside(index, scenes)) index = 0;
  return integerList(member(at(scenes, index), "nodes")).value_or(std::vector<std::int64_t>{});
}

Matrix nodeLocalTransform(const Value& node) {
  // A matrix of 16 numbers wins over translation, rotation and scale; one of any other length is
  // ignored. The numbers are taken over in the file's column-major order, the same order as the
  // result below.
  if (const auto matrix = numberList(member(node, "matrix")); matrix && matrix->size() == 16) {
    Matrix m;
    for (std::size_t i = 0; i < 16; ++i) m[i] = static_cast<float>((*matrix)[i]);
    return m;
  }
  float t[3] = {0, 0, 0};
  // The identity rotation in glTF's order x, y, z, w. A shorter list replaces just its leading
  // values, as it does for translation and scale.
  float q[4] = {0, 0, 0, 1};
  float s[3] = {1, 1, 1};
  if (const auto list = numberList(member(node, "translation"))) {
    for (std::size_t i = 0; i < 3 && i < list->size(); ++i) t[i] = static_cast<float>((*list)[i]);
  }
  if (const auto list = numberList(member(node, "rotation"))) {
    for (std::size_t i = 0; i < 4 && i < list->size(); ++i) q[i] = static_cast<float>((*list)[i]);
  }
  if (const auto list = numberList(member(node, "scale"))) {
    for (std::size_t i = 0; i < 3 && i < list->size(); ++i) s[i] = static_cast<float>((*list)[i]);
  }
  // The formula below expects a quaternion of unit length. For a quarter turn about z, (0, 0,
  // 0.7071, 0.7071), the first column becomes (1 - 2 · 0.5, 2 · 0.5, 0) = (0, 1, 0), so x turns
  // into y.
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // Columns of R × S, then the translation.
  return {(1 - 2 * (y * y + z * z)) * s[0],
          (2 * (x * y + z * w)) * s[0],
          (2 * (x * z - y * w)) * s[0],
          0,
          (2 * (x * y - z * w)) * s[1],
          (1 - 2 * (x * x + z * z)) * s[1],
          (2 * (y * z + x * w)) * s[1],
          0,
          (2 * (x * z + y * w)) * s[2],
          (2 * (y * z - x * w)) * s[2],
          (1 - 2 * (x * x + y * y)) * s[2],
          0,
          t[0],
          t[1],
          t[2],
          1};
}

// Gives a world matrix to each node reachable from `roots` and to no other. The links of all nodes
// are checked first, including those outside the scene.
std::map<std::int64_t, Matrix> resolveSceneGraph(const Value& nodes,
                                                 const std::vector<std::int64_t>& roots) {
  const auto n = static_cast<std::int64_t>(nodes.size());
  // Roots may not repeat, so a list longer than the node list is wrong in any case and is refused
  // before the allocations.
  if (n > maxNodes || n < static_cast<std::int64_t>(roots.size()))
    throw Failure("gltf.graph.tooLarge");
  std::vector<char> hasParent(static_cast<std::size_t>(n), 0);
  std::vector<std::vector<std::int64_t>> children(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const Value& node = at(nodes, i);
    if (node.empty()) continue;
    const Value* list = member(node, "children");
    if (list == nullptr) continue;
    auto values = integerList(list);
    if (!values || static_cast<std::int64_t>(values->size()) > n)
      throw Failure("gltf.graph.children");
    for (const std::int64_t c : *values) {
      // A node that is listed as a child twice is refused. With at most one parent each, the nodes
      // form separate trees, apart from possible cycles, and the walk below reaches no node twice.
      if (c < 0 || c >= n || hasParent[static_cast<std::size_t>(c)])
        throw Failure("gltf.graph.node");
      hasParent[static_cast<std::size_t>(c)] = 1;
    }
    children[static_cast<std::size_t>(i)] = std::move(*values);
  }
  std::set<std::int64_t> rootSet;
  for (const std::int64_t r : roots) {
    // A root must not be anyone's child and must not be listed twice.
    if (r < 0 || r >= n || hasParent[static_cast<std::size_t>(r)] || !rootSet.insert(r).second) {
      throw Failure("gltf.graph.root");
    }
  }
  std::map<std::int64_t, Matrix> world;
  std::vector<std::pair<std::int64_t, std::int64_t>> stack;
  for (std::int64_t i = 0; i < n; ++i) {
    // Starts from every node without a parent, not just from the scene's roots, so the depth and
    // cycle checks cover the whole list.
    if (!hasParent[static_cast<std::size_t>(i)]) stack.emplace_back(i, 1);
  }
  std::int64_t visited = 0;
  while (!stack.empty()) {
    const auto [node, level] = stack.back();
    stack.pop_back();
    if (level > maxLevels) throw Failure("gltf.graph.depth");
    ++visited;
    // Must come before the lookup below, which finds either this entry or the one that the parent
    // stored.
    if (rootSet.contains(node)) world[node] = nodeLocalTransform(at(nodes, node));
    const auto own = world.find(node);
    for (const std::int64_t c : children[static_cast<std::size_t>(node)]) {
      // The parent's matrix goes on the left, so the child's own transform applies first. `own`
      // stays valid, as inserting into a std::map does not invalidate iterators. Children of a
      // node without a matrix get none either.
      if (own != world.end()) world[c] = multiply(own->second, nodeLocalTransform(at(nodes, c)));
      stack.emplace_back(c, level + 1);
    }
  }
  // In a cycle every node has a parent, so the walk never enters it. For 0 → 1 → 0 nothing is
  // pushed, and 0 visited nodes against 2 reveals the cycle.
  if (visited != n) throw Failure("gltf.graph.cycle");
  return world;
}

// `lengths` holds the byte counts of the loaded buffers, by buffer index. Every mismatch throws
// the same Failure, "gltf.buffer.layout".
void validateBufferLayout(const Document& document, const std::vector<std::int64_t>& lengths) {
  const Value& buffers = *document.buffers;
  for (const Value& view : *document.bufferViews) {
    if (view.empty()) failLayout();
    const auto b = integerMember(view, "buffer");
    if (!b || *b < 0 || static_cast<std::uint64_t>(*b) >= lengths.size() || !inside(*b, buffers))
      failLayout();
    const Value& buffer = at(buffers, *b);
    const auto declared = buffer.empty() ? std::nullopt : integerMember(buffer, "byteLength");
    const auto v = integerMember(view, "byteLength");
    if (!declared || !v) failLayout();
    const std::int64_t o = integerMember(view, "byteOffset").value_or(0);
    // The loaded buffer may be longer than declared, but views are held to the declared length.
    // With 100 bytes declared and an offset of 60, a length of 40 passes and 41 fails.
    if (lengths[static_cast<std::size_t>(*b)] < *declared || o < 0 || o > *declared || *v <= 0 ||
        *v > *declared - o) {
      failLayout();
    }
  }
  for (const Value& accessor : *document.accessors) {
    // An empty accessor passes (it has nothing to read); the primitive that uses it is skipped.
    const auto c = accessor.empty() ? std::nullopt : integerMember(accessor, "count");
    if (!c || *c < 0) failLayout();
    if (*c == 0) continue;
    const auto viewIndex = integerMember(accessor, "bufferView");
    // There is no range to check without a view; the readers look at the sparse block themselves.
    if (!viewIndex) continue;
    if (!inside(*viewIndex, *document.bufferViews)) failLayout();
    const auto type = stringMember(accessor, "type");
    const auto componentType = integerMember(accessor, "componentType");
    if (!type || !componentType || componentByteSize(*componentType) == 0) {
      failLayout();
    }
    // Matrix accessors are left unchecked here. The attribute and index readers in this code
    // refuse their types.
    if (*type == "MAT2" || *type == "MAT3" || *type == "MAT4") continue;
    const std::int64_t components = componentCount(*type);
    if (components == 0) failLayout();
    const std::int64_t e = componentByteSize(*componentType) * components;
    const Value& view = at(*document.bufferViews, *viewIndex);
    const std::int64_t a = integerMember(accessor, "byteOffset").value_or(0);
    const std::int64_t s = integerMember(view, "byteStride").value_or(e);
    const auto v = integerMember(view, "byteLength");
    // The last element needs no padding after it. For a view of 48 bytes with e = 12 and s = 16,
    // (48 - 12 - 0) / 16 = 2 allows 3 elements, at 0, 16 and 32. The tests `s < e` and `*v < e`
    // come first, so the divisor is positive and the difference is not negative.
    if (!v || s < e || a < 0 || *v < e || *v - e < a || (*v - e - a) / s < *c - 1) failLayout();
  }
}

std::vector<std::int64_t> triangleIndices(std::optional<std::vector<std::int64_t>> indices,
                                          std::int64_t vertexCount, SurfaceMode mode) {
  std::vector<std::int64_t> sequence;
  if (indices) {
    // Moves out the list, yet `indices` itself stays engaged, so the test further down still tells
    // given indices from generated ones.
    sequence = std::move(*indices);
  } else {
    sequence.resize(static_cast<std::size_t>(std::max<std::int64_t>(vertexCount, 0)));
    for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<std::int64_t>(i);
  }
  const std::size_t c = sequence.size();
  // Strips and fans need at least 3 entries; a triangle list also needs a multiple of 3.
  if (c < 3 || (mode == SurfaceMode::triangles && c % 3 != 0)) {
    throw GLBLoader::GeometryError("gltf.mode.vertexCount", {static_cast<std::int64_t>(mode)});
  }
  // Generated sequences run from 0 to vertexCount - 1 and need no check.
  if (indices) {
    for (const std::int64_t index : sequence) {
      if (index < 0 || index >= vertexCount)
        throw GLBLoader::GeometryError("gltf.mode.missingVertex");
    }
  }
  if (mode == SurfaceMode::triangles) return sequence;
  std::vector<std::int64_t> triangles;
  // A strip or fan of c entries gives at most c - 2 triangles, and c is at least 3 here.
  triangles.reserve((c - 2) * 3);
  for (std::size_t i = 0; i + 2 < c; ++i) {
    std::int64_t a, b;
    const std::int64_t d = sequence[i + 2];
    if (mode == SurfaceMode::triangleStrip) {
      // Every second triangle swaps its first two corners so that all face the same way: 0 1 2 3
      // gives (0, 1, 2) and (2, 1, 3).
      a = i % 2 == 0 ? sequence[i] : sequence[i + 1];
      b = i % 2 == 0 ? sequence[i + 1] : sequence[i];
    } else {
      // All triangles of a fan share the first entry: 0 1 2 3 gives (0, 1, 2) and (0, 2, 3).
      a = sequence[0];
      b = sequence[i + 1];
    }
    // Leaves out triangles with a repeated corner, which strips often use to join pieces. The
    // result can therefore be empty. Plain triangle lists returned earlier and keep theirs.
    if (a != b && b != d && a != d) triangles.insert(triangles.end(), {a, b, d});
  }
  return triangles;
}

std::vector<PrimitiveSoup> buildRecords(Format format, const Document& document,
                                        const Buffers& buffers,
                                        const std::map<std::int64_t, Matrix>& world,
                                        GLTFImportValidation::GeometryBudget& budget,
                                        const GLTFPackageResources::Package& package) {
  // Filled by position, so the values must follow the order of LoadState's members. The decoder's
  // callback charges decoded bytes to the same budget as the geometry.
  LoadState state{format,
                  document,
                  buffers,
                  package,
                  budget,
                  ImportTextureDecoder([&budget](std::int64_t bytes) { budget.reserveTextureBytes(bytes); }),
                  {},
                  {},
                  {},
                  {},
                  true,
                  {}};
  bool meshNodeSeen = false;
  // A std::map runs in rising node order, so the order of the records does not depend on the graph
  // walk. A mesh used by two nodes is built twice, once with each matrix, while its material comes
  // from the cache.
  for (const auto& [node, matrix] : world) {
    const auto mesh = integerMember(at(*document.nodes, node), "mesh");
    if (!mesh) continue;
    // Set as soon as a node names a mesh, even if that mesh then yields nothing, so the fallback
    // below does not step in for it.
    meshNodeSeen = true;
    buildPrimitives(state, *mesh, matrix);
  }
  // No node of the scene names a mesh, so all meshes are built without a matrix, in the
  // coordinates of their buffers.
  if (!meshNodeSeen) {
    for (std::int64_t m = 0; m < static_cast<std::int64_t>(document.meshes->size()); ++m) {
      buildPrimitives(state, m, std::nullopt);
    }
  }
  std::size_t positions = 0, indices = 0;
  for (const PrimitiveSoup& record : state.output) {
    positions += record.positions.size();
    indices += record.indices.size();
  }
  // Covers the case in which every primitive was skipped or every triangle dropped. The sums run
  // over all records, so a single empty one does no harm.
  if (positions == 0 || indices < 3) fail(format, Fault::noTrianglesFound);
  // The explicit move is needed, as a member of a local object is not moved from automatically on
  // return.
  return std::move(state.output);
}

}  // namespace Tessaria::GLTFReading
