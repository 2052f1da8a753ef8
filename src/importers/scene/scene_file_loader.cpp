/*
 * Turns a scene file into coloured, textured triangle records. load picks the checks by extension
 * through checkSceneBytes, hands the checked and possibly inflated bytes to the bridge, then
 * copies each mesh with triangles together with its material. Collada first gets an expat pass
 * whose callbacks share one ColladaValidation: they record findings as flags and stop the parser,
 * and validateCollada turns the flags into exceptions once the parse has returned. The checks must
 * stay ahead of sceneBridgeOpen, so that the bridge gets only bytes that passed them. Vertex and
 * face budgets span the whole scene, and materials are cached by index.
 */
#include "importers/scene/scene_file_loader.hpp"

#include <expat.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/ascii.hpp"
#include "importers/mesh/amf_loader.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "platform/cancellation.hpp"
#include "platform/compression.hpp"
#include "platform/confined_files.hpp"

namespace Tessaria::SceneFileLoader {
namespace {

[[noreturn]] void limit() { throw GLTFPackageResources::ResourceLimit(); }

// The view borrows the vector's storage, so it must not be used after the vector is changed or
// destroyed.
std::string_view textOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Elements whose "count" is held against maxColladaCount one by one. The "_array" elements are
// matched by suffix in colladaStart instead, and their counts are also added up.
bool isColladaCounted(std::string_view name) noexcept {
  static constexpr std::string_view countedElements[] = {"accessor", "lines",     "linestrips",
                                                         "polygons", "polylist",  "triangles",
                                                         "trifans",  "tristrips", "vertex_weights"};
  for (const std::string_view counted : countedElements) {
    if (counted == name) return true;
  }
  return false;
}

// The elements that hold lists of indices.
bool isColladaIndexList(std::string_view name) noexcept {
  return name == "p" || name == "v" || name == "vcount" || name == "h";
}

// The delegate of the Collada check.
struct ColladaValidation {
  // Set by validateCollada before parsing; abort needs it, because the callbacks receive only this
  // struct.
  XML_Parser parser = nullptr;
  std::int64_t depth = 0;
  std::int64_t elements = 0;
  // Sum of the declared counts of all "_array" elements, so many arrays below the limit cannot
  // exceed it together.
  std::int64_t declaredValues = 0;
  bool isCollada = false;
  // Depth of the open index list ("p", "v", "vcount", "h"), 0 outside one.
  std::int64_t indexListDepth = 0;
  // The open "_array" element: its depth (0 outside one), its declared count, the values seen
  // so far and whether the last character seen was inside a value.
  std::int64_t arrayDepth = 0;
  std::int64_t arrayCount = 0;
  std::int64_t arrayValues = 0;
  // Kept between calls, because expat may deliver one text run in several pieces: "12" arriving as
  // "1" and "2" still counts as one value.
  bool inValue = false;
  // Whether the root's version is 1.5 or later, the depths of the open "image" elements, and the
  // open "init_from" directly inside one: its depth (0 outside one) and whether it holds text.
  bool version15 = false;
  // A stack, since "image" elements can nest; the last entry is the innermost open one.
  std::vector<std::int64_t> imageDepths;
  std::int64_t imageSourceDepth = 0;
  bool imageSourceText = false;
  bool exceeded = false;
  bool unsupported = false;
  bool cancelled = false;

  // XML_FALSE makes the stop final, so XML_Parse returns an error. Expat may still make a few
  // callbacks after this, so handlers have to tolerate being called once a flag is set.
  void abort() { XML_StopParser(parser, XML_FALSE); }
  // Sets both flags; validateCollada looks at exceeded first, which is why this ends as
  // ResourceLimit and not as Unsupported.
  void exceed() {
    exceeded = true;
    unsupported = true;
    abort();
  }
};

// The last non-empty piece of a name split at ":", or the empty text.
std::string_view lastNamePiece(std::string_view name) noexcept {
  const std::string_view piece = AMFLoader::localName(name);
  // A colon still present means no usable piece was found. The empty text then matches no element
  // name, so such a root is refused.
  return piece.find(':') == std::string_view::npos ? piece : std::string_view();
}

// Checks the root, the nesting and element budgets and the declared counts, and opens the index
// list, array or image source that colladaCharacters and colladaEnd follow. Depths are stored
// after the increment, so the root has depth 1 and 0 can mean "none open".
void XMLCALL colladaStart(void* data, const XML_Char* qualified, const XML_Char** attributes) {
  ColladaValidation& v = *static_cast<ColladaValidation*>(data);
  if (isCancelled()) {
    // Only a flag is set here: an exception would have to unwind through expat's C frames.
    // validateCollada throws after the parse.
    v.cancelled = true;
    return v.abort();
  }
  const std::string_view name = lastNamePiece(qualified);
  if (v.depth == 0) {
    v.isCollada = name == "COLLADA";
    if (!v.isCollada) {
      v.unsupported = true;
      return v.abort();
    }
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
      if (std::string_view(a[0]) == "version") {
        // Only versions beginning with "1.5" count; "1.4.1" or a missing attribute leaves the
        // stricter check for image file names on.
        v.version15 = std::string_view(a[1]).starts_with("1.5");
      }
    }
  }
  ++v.depth;
  ++v.elements;
  // Tested after counting the element itself: depth 128 passes and 129 exceeds.
  if (v.depth > maxColladaDepth || v.elements > maxColladaElements) return v.exceed();
  if (name == "image") v.imageDepths.push_back(v.depth);
  // Only a direct child counts: with "image" at depth 3, "init_from" must be at depth 4.
  if (name == "init_from" && !v.imageDepths.empty() && v.imageDepths.back() == v.depth - 1) {
    v.imageSourceDepth = v.depth;
    v.imageSourceText = false;
  }
  // The outermost list keeps the depth, so the end of a list nested in it does not switch the
  // digit check off too early.
  if (v.indexListDepth == 0 && isColladaIndexList(name)) v.indexListDepth = v.depth;
  const bool isArray = name.ends_with("_array");
  if (!isArray && !isColladaCounted(name)) return;
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    if (std::string_view(a[0]) != "count") continue;
    const std::optional<std::int64_t> count = parseDecimalInteger(trimmedASCII(a[1]));
    // Missing digits, a negative number and a number above the maximum are all treated as an
    // exceeded budget, so count="-1" and count="" give ResourceLimit.
    if (!count || *count < 0 || *count > maxColladaCount) return v.exceed();
    if (isArray) {
      // Both terms are at most 16,000,000 here, so the 64-bit sum cannot overflow. An array of
      // 16,000,000 passes alone, but one more value in another array does not.
      if (v.declaredValues + *count > maxColladaCount) return v.exceed();
      v.declaredValues += *count;
      // Values are counted for the outermost array only; a nested one adds to declaredValues but
      // does not restart the count.
      if (v.arrayDepth == 0) {
        v.arrayDepth = v.depth;
        v.arrayCount = *count;
        v.arrayValues = 0;
        v.inValue = false;
      }
    }
    return;
  }
  // An array without a count is read by Assimp through a null array.
  if (isArray) {
    v.unsupported = true;
    v.abort();
  }
}

// Closes whatever was opened at this depth. The depth is decremented last, because the stored
// depths are compared with the depth of the element that is ending.
void XMLCALL colladaEnd(void* data, const XML_Char*) {
  ColladaValidation& v = *static_cast<ColladaValidation*>(data);
  if (v.indexListDepth == v.depth) v.indexListDepth = 0;
  if (!v.imageDepths.empty() && v.imageDepths.back() == v.depth) v.imageDepths.pop_back();
  if (v.imageSourceDepth == v.depth) {
    v.imageSourceDepth = 0;
    // Assimp's 1.4 reader stops the process on an image file name that is empty once trimmed.
    if (!v.imageSourceText && !v.version15) {
      v.unsupported = true;
      v.abort();
    }
  }
  if (v.arrayDepth == v.depth) {
    v.arrayDepth = 0;
    // Assimp trusts the count over the values: fewer values than the accessors read make it read
    // through a null array.
    if (v.arrayValues != v.arrayCount) {
      // Both directions are refused: count="4" over "1 2 3" gives 3 against 4, and count="0" over
      // the same text gives 3 against 0.
      v.unsupported = true;
      v.abort();
    }
  }
  --v.depth;
}

void XMLCALL colladaCharacters(void* data, const XML_Char* text, int length) {
  ColladaValidation& v = *static_cast<ColladaValidation*>(data);
  if (isCancelled()) {
    v.cancelled = true;
    return v.abort();
  }
  const std::string_view chunk(text, static_cast<std::size_t>(length));
  // Text counts only directly inside "init_from"; text in a deeper child does not make the file
  // name non-empty.
  if (v.imageSourceDepth != 0 && v.imageSourceDepth == v.depth) {
    for (const char c : chunk) v.imageSourceText = v.imageSourceText || !isASCIISpace(c);
  }
  if (v.arrayDepth != 0) {
    for (const char c : chunk) {
      const bool inValue = !isASCIISpace(c);
      // A value is counted at its first character after white space, so "1 2\n3" gives 3.
      if (inValue && !v.inValue) ++v.arrayValues;
      v.inValue = inValue;
    }
  }
  // Index lists hold unsigned decimal numbers only: Assimp reads anything else in them as numbers
  // of its own making, which can ask for gigabytes.
  if (v.indexListDepth == 0) return;
  // Signs, points and exponents are refused along with everything else that is not a digit or
  // white space: "0 -1" fails at the minus.
  for (const char c : chunk) {
    if ((c < '0' || c > '9') && !isASCIISpace(c)) {
      v.unsupported = true;
      return v.abort();
    }
  }
}

// Stops at the first declaration. Since entity declarations end here too, no entity defined by the
// document gets as far as being expanded.
void refuseDeclaration(void* data) {
  ColladaValidation& v = *static_cast<ColladaValidation*>(data);
  v.unsupported = true;
  v.abort();
}

void XMLCALL colladaEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                           const XML_Char*, const XML_Char*, const XML_Char*) {
  refuseDeclaration(data);
}

void XMLCALL colladaElementDeclaration(void* data, const XML_Char*, XML_Content* model) {
  XML_Parser parser = static_cast<ColladaValidation*>(data)->parser;
  // Expat hands ownership of the content model to this handler, so it is freed even though the
  // document is refused.
  XML_FreeContentModel(parser, model);
  refuseDeclaration(data);
}

void XMLCALL colladaAttributeList(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                  const XML_Char*, int) {
  refuseDeclaration(data);
}

// The error status makes XML_Parse fail, which validateCollada reports as Unsupported without
// setting a flag.
int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
  return XML_STATUS_ERROR;
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

struct HandleRelease {
  void operator()(SceneBridgeHandle* handle) const noexcept { sceneBridgeRelease(handle); }
};

// The Blender format name from the three version characters at offsets 9 to 11.
std::string blenderFormatName(const std::vector<std::uint8_t>& bytes) {
  // The caller must have made sure of at least 12 bytes; substr throws when offset 9 lies past the
  // end.
  const std::string_view version = textOf(bytes).substr(9, 3);
  const std::optional<std::int64_t> v = parseDecimalInteger(version);
  if (!v) return "BLEND";
  // "293" gives 2 and 93, so "2.93"; "405" gives 4 and 5, so "4.5", the minor number having no
  // leading zero.
  return "Blender " + std::to_string(*v / 100) + "." + std::to_string(*v % 100);
}

}  // namespace

// Backslashes are turned first, so a Blender prefix written as "\\\\" is recognised as "//" as
// well. Escaping runs in a single pass over the original characters, which keeps the new percent
// signs from being escaped again: "a#1.png" becomes "a%231.png", not "a%25231.png".
std::string texturePathURI(std::string_view texturePath, std::string_view extension) {
  std::string path(texturePath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (extension == "blend" && path.starts_with("//")) path.erase(0, 2);
  std::string uri;
  uri.reserve(path.size());
  for (const char c : path) {
    if (c == '%') {
      uri += "%25";
    } else if (c == '#') {
      uri += "%23";
    } else if (c == '?') {
      uri += "%3F";
    } else {
      uri.push_back(c);
    }
  }
  return uri;
}

bool dataHasTextPrefix(std::string_view text, std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a text byte 0x89 would otherwise compare as -119
    // against 137.
    if (static_cast<std::uint8_t>(text[i]) != bytes[i]) return false;
  }
  return true;
}

std::string formatName(std::string_view extension) {
  return extension == "abc" ? "Alembic (Ogawa)" : asciiUppercased(std::string(extension));
}

void validateCollada(std::string_view bytes, const std::string& format) {
  // The parser is created without namespace processing, so names arrive with their prefix and
  // lastNamePiece has to strip it.
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw Unsupported(format);
  ColladaValidation validation;
  validation.parser = parser.get();
  // The callbacks write to this local through the pointer, so it has to live until XML_Parse has
  // returned.
  XML_SetUserData(parser.get(), &validation);
  XML_SetElementHandler(parser.get(), colladaStart, colladaEnd);
  XML_SetCharacterDataHandler(parser.get(), colladaCharacters);
  XML_SetEntityDeclHandler(parser.get(), colladaEntity);
  XML_SetElementDeclHandler(parser.get(), colladaElementDeclaration);
  XML_SetAttlistDeclHandler(parser.get(), colladaAttributeList);
  XML_SetExternalEntityRefHandler(parser.get(), refuseExternalEntity);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  XML_Status status = XML_STATUS_OK;
  // expat takes at most INT_MAX bytes a call; the files are far smaller.
  status = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
  checkCancellation();
  // The order decides the error: a stopped parse also has a failed status, so cancellation and
  // exceeded budgets must be tested before the general refusal.
  if (validation.cancelled) throw CancellationError();
  if (validation.exceeded) limit();
  if (status != XML_STATUS_OK || !validation.isCollada || validation.unsupported) {
    throw Unsupported(format);
  }
}

ColorRGBA validatedColor(const std::string& format, float r, float g, float b, float a) {
  for (const float c : {r, g, b, a}) {
    if (!std::isfinite(c)) throw Unsupported(format);
  }
  return {r, g, b, a};
}

// Embedded bytes win over the path, which is then not looked at. A texture that is absent, refused
// or undecodable yields none and the mesh keeps its colour; only an exceeded texture limit ends
// the import.
std::optional<USDLoader::TextureImage> loadMaterialTexture(
    const SceneBridgeMaterial& material, const GLTFPackageResources::Package& package,
    ImportTextureDecoder& decoder, std::string_view extension) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (material.textureData != nullptr) {
    // An uncompressed texel array is not read.
    if (material.textureHeight != 0) return std::nullopt;
    // With a height of 0 the width is the size in bytes. It is checked before the copy below,
    // which reads that many bytes.
    if (material.textureWidth > maxEmbeddedTextureBytes) throw ImportTextureDecoder::Limit();
    const auto* data = static_cast<const std::uint8_t*>(material.textureData);
    bytes.emplace(data, data + material.textureWidth);
  } else {
    // The path is a fixed-size array: the view is bounded by its size and cut at the first zero
    // byte, and without one the whole field is used.
    const std::string_view field(material.path, sizeof material.path);
    const std::string uri = texturePathURI(field.substr(0, field.find('\0')), extension);
    if (uri.empty()) return std::nullopt;
    try {
      bytes = package.readTexture(uri, extension == "3ds");
    } catch (const ImportTextureDecoder::Limit&) {
      // Passed on explicitly, so that the next handler does not turn an exceeded limit into a
      // missing texture.
      throw;
    } catch (const Error&) {
      // A refused path (absolute, a drive letter, ".."), a file that cannot be read.
      return std::nullopt;
    }
    if (!bytes) return std::nullopt;
  }
  std::optional<GLBLoader::TextureImage> image =
      decoder.decode(*bytes, ImportTextureDecoder::ColorMode::premultiplied);
  if (!image) return std::nullopt;
  return image;
}

// Dispatches on the extension and throws unless the bytes fit it. For a compressed Blender file it
// replaces the caller's bytes, so the caller must pass on the same vector afterwards.
std::string checkSceneBytes(std::string_view extension, std::vector<std::uint8_t>& bytes) {
  std::string format = formatName(extension);
  if (extension == "abc") {
    if (!dataHasTextPrefix("Ogawa", bytes)) throw Unsupported(format);
  } else if (extension == "blend") {
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
      std::string inflated;
      try {
        inflated = inflateData(textOf(bytes), CompressionFormat::gzip, maxInflatedBlenderBytes);
      } catch (const LimitError&) {
        // Too much inflated data is a ResourceLimit, kept apart from damaged data, which is
        // Unsupported.
        limit();
      } catch (const Error&) {
        // A damaged compressed Blender file is a scene that cannot be imported.
        throw Unsupported("BLEND");
      }
      bytes.assign(inflated.begin(), inflated.end());
    }
    // The size test guards blenderFormatName, which reads offsets 9 to 11: "BLENDER-v29" has 11
    // bytes and is refused.
    if (!dataHasTextPrefix("BLENDER", bytes) || bytes.size() <= 11) throw Unsupported("BLEND");
    format = blenderFormatName(bytes);
  } else if (extension == "3ds") {
    if (bytes.size() <= 5 || bytes[0] != 0x4D || bytes[1] != 0x4D) throw Unsupported(format);
  } else if (extension == "dae") {
    validateCollada(textOf(bytes), format);
  } else {
    throw Unsupported(format);
  }

  return format;
}

namespace {

using BridgeHandle = std::unique_ptr<SceneBridgeHandle, HandleRelease>;

struct OpenedScene {
  BridgeHandle handle;
  std::string format;  // for the errors
};

// The bridge's scene of the package's model file, checked first; its bytes are let go once the
// bridge holds the scene.
OpenedScene openScene(const GLTFPackageResources::Package& package, const std::string& extension) {
  std::vector<std::uint8_t> bytes;
  {
    const FileHandle file = package.openModel();
    bytes = ConfinedFiles::readAll(file, maxFileBytes, GLTFPackageResources::throwResourceLimit);
  }
  // The handle starts out null, so a failed check leaves nothing to release. This must run before
  // sceneBridgeOpen, which takes the possibly inflated bytes.
  OpenedScene scene{nullptr, checkSceneBytes(extension, bytes)};
  checkCancellation();
  scene.handle.reset(sceneBridgeOpen(bytes.data(), bytes.size(), extension.c_str()));
  // The bridge checks cancellation while it walks an archive and answers a cancelled walk with
  // no handle, like any other failure: tell the two apart here.
  if (!scene.handle) checkCancellation();
  if (!scene.handle) throw Unsupported(scene.format);
  return scene;
}

// The mesh's triangles into `record`; a face without three corners is left out, a corner past
// the vertices is refused.
void readTriangles(const SceneBridgeMesh* mesh, std::uint32_t vertexCount, std::uint32_t faceCount,
                   const std::string& format, USDLoader::PrimitiveSoup& record) {
  for (std::uint32_t f = 0; f < faceCount; ++f) {
    std::uint32_t corners[3];
    if (sceneBridgeFace(mesh, f, corners) == 0) continue;
    // Testing the largest corner covers all three: with 4 vertices, 0 to 3 are allowed. One bad
    // index refuses the whole file instead of dropping the face.
    if (std::max({corners[0], corners[1], corners[2]}) >= vertexCount) throw Unsupported(format);
    record.indices.insert(record.indices.end(), {corners[0], corners[1], corners[2]});
  }
}

// The mesh's positions, texture coordinates (v turned to run downwards) and colours into
// `record`, every number finite.
void readVertices(const SceneBridgeMesh* mesh, std::uint32_t vertexCount, const std::string& format,
                  USDLoader::PrimitiveSoup& record) {
  const bool hasUV = sceneBridgeHasTexCoords(mesh) != 0;
  const bool hasColor = sceneBridgeHasColors(mesh) != 0;
  record.positions.reserve(vertexCount);
  // The optional lists are created only when the mesh has such data, so an absent list means
  // "none" and a present one has an entry per vertex.
  if (hasUV) record.texcoords.emplace().reserve(vertexCount);
  if (hasColor) record.vertexColors.emplace().reserve(vertexCount);
  for (std::uint32_t k = 0; k < vertexCount; ++k) {
    if (k % 4096 == 0) checkCancellation();
    const SceneBridgeVertex v = sceneBridgeVertex(mesh, k);
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      throw Unsupported(format);
    }
    record.positions.push_back({v.x, v.y, v.z});
    if (hasUV) {
      if (!std::isfinite(v.u) || !std::isfinite(v.v)) throw Unsupported(format);
      // Flips v from upwards to downwards: 0.75 becomes 0.25.
      record.texcoords->push_back({v.u, 1 - v.v});
    }
    if (hasColor) record.vertexColors->push_back(validatedColor(format, v.r, v.g, v.b, v.a));
  }
}

}  // namespace

std::vector<USDLoader::PrimitiveSoup> load(const std::filesystem::path& url) {
  // Drops the leading dot, so "A.DAE" gives "dae". Without an extension the offset must be 0,
  // because substr(1) on an empty string throws; the empty extension is then refused by
  // checkSceneBytes.
  const std::string extension =
      asciiLowercased(url.extension().string().substr(url.extension().empty() ? 0 : 1));
  const GLTFPackageResources::Package package(url);
  const OpenedScene scene = openScene(package, extension);
  const std::string& format = scene.format;

  ImportTextureDecoder decoder({}, 67'108'864, 268'435'456, 1'024);
  // Colour and texture by material index. An absent texture is stored too, so meshes sharing a
  // material neither decode nor look it up again.
  std::map<std::uint32_t, std::pair<ColorRGBA, std::optional<USDLoader::TextureImage>>> materials;
  std::uint32_t remainingVertices = maxVertices;
  std::uint32_t remainingFaces = maxFaces;
  std::vector<USDLoader::PrimitiveSoup> records;
  const std::uint32_t meshCount = sceneBridgeMeshCount(scene.handle.get());
  for (std::uint32_t i = 0; i < meshCount; ++i) {
    checkCancellation();
    const SceneBridgeMesh* mesh = sceneBridgeMesh(scene.handle.get(), i);
    if (mesh == nullptr) throw Unsupported(format);
    const std::uint32_t vertexCount = sceneBridgeVertexCount(mesh);
    const std::uint32_t faceCount = sceneBridgeFaceCount(mesh);
    // Comparing before subtracting keeps the unsigned remainder from wrapping. After a mesh of
    // 3,000,000 vertices 1,000,000 remain, so one of 1,500,000 is refused before anything is
    // reserved for it.
    if (remainingVertices < vertexCount) limit();
    remainingVertices -= vertexCount;
    if (remainingFaces < faceCount) limit();
    remainingFaces -= faceCount;

    USDLoader::PrimitiveSoup record;
    record.coloring = SoupColoring::scene;
    readTriangles(mesh, vertexCount, faceCount, format, record);
    // Skipped before its vertices and material are read, so a mesh without triangles cannot fail
    // on them, though it has already used up budget.
    if (record.indices.empty()) continue;
    readVertices(mesh, vertexCount, format, record);

    const std::uint32_t m = sceneBridgeMaterialIndex(mesh);
    auto found = materials.find(m);
    if (found == materials.end()) {
      const SceneBridgeMaterial material = sceneBridgeMaterial(scene.handle.get(), m);
      std::optional<USDLoader::TextureImage> texture =
          loadMaterialTexture(material, package, decoder, extension);
      const ColorRGBA color =
          validatedColor(format, material.r, material.g, material.b, material.a);
      found = materials.emplace(m, std::make_pair(color, std::move(texture))).first;
    }
    record.baseColor = found->second.first;
    record.baseColorTexture = found->second.second;
    records.push_back(std::move(record));
  }
  if (records.empty()) throw Unsupported(format);
  return records;
}

}  // namespace Tessaria::SceneFileLoader
