/*
 * Turns URIs from a glTF document into files opened beneath the model's folder, or into decoded
 * bytes for data: URIs. A relative URI passes through pathComponents first, and the resulting
 * components are what openFile, record and reopen work with. Package opens the folder once and
 * keeps either its handle or the error, which surfaces at the first open of a side file. Opens
 * that go through openRecordedFile or recordExternalImages are also reported to the thread's
 * current recorder, with a callback that can open the file again later.
 */
#include "importers/scene/gltf_package_resources.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>

#include "core/model_source_dependencies.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/scene/gltf_json.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria::GLTFPackageResources {
namespace {

[[noreturn]] void refuse() { throw PosixError(EINVAL); }

// Matches ENOENT alone; any other code, such as a refused link or a denied permission, stays an
// error.
bool isMissing(const Error& error) {
  const auto* posix = dynamic_cast<const PosixError*>(&error);
  return posix != nullptr && posix->code() == ENOENT;
}

// Relies on components without "/", because an absolute one would replace the folder under
// operator/=.
std::filesystem::path joinedPath(const std::filesystem::path& folder,
                                 const PathComponents& components) {
  std::filesystem::path path = folder;
  for (const std::string& component : components) path /= component;
  return path;
}

}  // namespace

void throwResourceLimit() { throw ResourceLimit(); }
void throwTextureLimit() { throw ImportTextureDecoder::Limit(); }

PathComponents pathComponents(std::string_view uri) {
  if (uri.find_first_of("?#") != std::string_view::npos) refuse();
  PathComponents components;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const std::size_t slash = uri.find('/', start);
    const std::string_view piece =
        uri.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Catches "file:a.png" and "C:/a.png", while "a/b:c.png" passes because its colon is in a
    // later piece.
    if (first && piece.find(':') != std::string_view::npos) refuse();
    first = false;
    // An empty piece comes from a leading, doubled or trailing slash, or from an empty URI.
    if (piece.empty()) refuse();
    std::optional<std::string> escaped = percentDecoded(piece);
    if (!escaped) refuse();
    std::string decoded = std::move(*escaped);
    // Tested after decoding, so "%2E%2E" and "a%2Fb" are refused like their plain forms.
    if (decoded == ".." || decoded.find_first_of("/\\") != std::string::npos ||
        !isPlainText(decoded)) {
      refuse();
    }
    if (decoded != ".") components.push_back(std::move(decoded));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (components.empty()) refuse();
  return components;
}

std::optional<std::vector<std::uint8_t>> decodeDataURI(std::string_view uri, std::int64_t limit,
                                                       ErrorThrower limitError) {
  if (!uri.starts_with("data:")) return std::nullopt;
  const std::size_t comma = uri.substr(0, 256).find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string header(uri.substr(0, comma));
  // Lowers ASCII capitals so that ";BASE64" is found; the "data:" test above stays case-sensitive.
  for (char& c : header) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (header.find(";base64") == std::string::npos) return std::nullopt;
  const std::string_view payload = uri.substr(comma + 1);
  // Refuses oversized text before decoding it. For a limit of 3 bytes, 4 * ((3 + 2) / 3) allows 4
  // characters.
  if (static_cast<std::int64_t>(payload.size()) > 4 * ((limit + 2) / 3)) limitError();
  const std::optional<std::string> decoded = decodeBase64(payload);
  if (!decoded) return std::nullopt;
  // Still needed, as the text bound rounds up: a limit of 4 allows 8 characters, which can hold 6
  // bytes.
  if (static_cast<std::int64_t>(decoded->size()) > limit) limitError();
  return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

// PosixError(0) merely fills the variant until the body stores the handle or the error. A bare
// file name has an empty parent, so "." is opened while directoryPath_ stays empty.
Package::Package(std::filesystem::path model)
    : model_(std::move(model)), directoryPath_(model_.parent_path()), directory_(PosixError(0)) {
  try {
    directory_ = ConfinedFiles::openDirectory(directoryPath_.empty() ? "." : directoryPath_);
  } catch (const PosixError& error) {
    directory_ = error;
  }
}

FileHandle Package::openModel() const {
  if (const auto* directory = std::get_if<FileHandle>(&directory_)) {
    return ConfinedFiles::openRegularFile(*directory, model_.filename());
  }
  // Without a folder handle the model is tried by its full path, unlike openFile, which throws the
  // stored error.
  return ConfinedFiles::openRegularFile(FileHandle(), model_);
}

FileHandle Package::openFile(const PathComponents& components, bool toleratingMissing) const {
  // Thrown even when toleratingMissing is set: a folder that cannot be opened does not count as a
  // missing file.
  if (const auto* error = std::get_if<PosixError>(&directory_)) throw *error;
  try {
    return ConfinedFiles::openBeneath(std::get<FileHandle>(directory_), components);
  } catch (const PosixError& error) {
    if (toleratingMissing && isMissing(error)) return FileHandle();
    throw;
  }
}

void Package::record(const PathComponents& components, const FileHandle& handle) const {
  ModelSourceDependencies::Recorder* recorder = ModelSourceDependencies::currentRecorder();
  if (recorder == nullptr) return;
  // The callback holds copies of the model path and components, so it can be called after this
  // Package is gone.
  recorder->recordConfined(joinedPath(directoryPath_, components), handle ? &handle : nullptr,
                           [model = model_, components] { return reopen(model, components); });
}

FileHandle Package::openRecordedFile(const PathComponents& components,
                                     bool toleratingMissing) const {
  // If this throws, nothing is recorded; a tolerated absence returns an empty handle and is
  // recorded as missing.
  FileHandle handle = openFile(components, toleratingMissing);
  record(components, handle);
  return handle;
}

void Package::recordExternalImages(const GLTFJSON::Value& images) const {
  if (!images.isArray()) return;
  // Counts embedded images too, and comes before the first file is opened.
  if (images.size() > maxEntries) throwResourceLimit();
  for (const GLTFJSON::Value& image : images) {
    const GLTFJSON::Value* uri = image.find("uri");
    if (uri == nullptr || !uri->isString()) continue;
    const std::string_view text = uri->string();
    if (text.starts_with("data:")) continue;
    const PathComponents components = pathComponents(text);
    record(components, openFile(components, true));
  }
}

std::optional<std::vector<std::uint8_t>> Package::readTexture(std::string_view uri,
                                                              bool lowercaseFallback) const {
  PathComponents components = pathComponents(uri);
  FileHandle handle = openRecordedFile(components, true);
  if (!handle && lowercaseFallback) {
    std::string& last = components.back();
    std::string lower = last;
    std::string upper = last;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // True when the name has a capital and no small ASCII letter: "TEX.PNG" is retried as
    // "tex.png", "Tex.png" and "123" are not. Both attempts are recorded.
    if (last == upper && last != lower) {
      last = lower;
      handle = openRecordedFile(components, true);
    }
  }
  if (!handle) return std::nullopt;
  return ConfinedFiles::readAll(handle, maxImageBytes, throwTextureLimit);
}

FileHandle Package::reopen(const std::filesystem::path& model, const PathComponents& components) {
  return Package(model).openFile(components, true);
}

}  // namespace Tessaria::GLTFPackageResources
