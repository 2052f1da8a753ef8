// The scene scan of the dependency recorder: the files a Collada or USD text scene refers to,
// resolved beneath the folder of the scanned model and recorded, so that a cached scene notices a
// changed texture or sub-scene. Nothing here fails: every problem makes the recording not
// cacheable.
#include <expat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/model_source_cache.hpp"
#include "conversion/surface_voxelizer.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/obj_files.hpp"
#include "platform/files.hpp"

namespace Tessaria::ModelSourceDependencies {
namespace {

namespace fs = std::filesystem;

// The comparison is exact, so callers pass the extension in lower case and without its dot, as
// lowerExtension gives it. A match makes recordReference scan the referenced file as a scene in
// its turn.
bool isSceneExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 5> scenes{"usd", "usda", "usdc", "usdz", "dae"};
  for (std::string_view scene : scenes) {
    if (extension == scene) return true;
  }
  return false;
}

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text begins with a URL scheme ("file:", "http:", and "C:" of a drive letter).
bool hasScheme(std::string_view text) {
  // "tex.png" runs to its end without a colon and "sub/a:b" stops at the slash, so neither has a
  // scheme; "C:/tex.png" has one at its second character.
  if (text.empty() || !isAlpha(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return true;
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Whether `file` lies beneath `root` (both without "." and ".." parts).
bool beneath(const fs::path& file, const fs::path& root) {
  // Comparing the first path part, not a string prefix, keeps /m/scene2 from counting as beneath
  // /m/scene. The relative path is empty when none can be formed, and that counts as outside.
  const fs::path relative = file.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// The expat delegate of one Collada scan.
struct SceneReferences {
  FileRecorder& recorder;
  XML_Parser parser;
  fs::path base;
  // Cleared when the document could hold or rebase references that this scan does not follow;
  // scanCollada turns that into "not cacheable" after the parse.
  bool complete = true;
  // 0 outside init_from, 1 directly inside it, and one more for each open child.
  // <init_from><ref>tex.png</ref></init_from> goes 1, 2, 1, 0, and the text is recorded on
  // reaching 0.
  int captureDepth = 0;
  std::string text;

  void stopUnlessCacheable() {
    // XML_FALSE makes the stop final: XML_Parse returns an error and the loop in scanCollada ends
    // early. The answer is already settled by then, so the rest of the document need not be read.
    if (!recorder.cacheable()) XML_StopParser(parser, XML_FALSE);
  }

  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<SceneReferences*>(data);
    // expat passes names and values alternately and ends the array with a null pointer, hence the
    // step of two.
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
      const std::string_view key = attribute[0];
      if (key == "xml:base") self.complete = false;
      if (key == "url") self.recorder.recordReference(attribute[1], self.base, false);
    }
    std::string_view element = name;
    // The parser is created without namespace handling, so a prefix is still part of the name:
    // "c:init_from" has to match as "init_from".
    if (const std::size_t colon = element.rfind(':'); colon != std::string_view::npos) {
      element.remove_prefix(colon + 1);
    }
    if (element == "init_from") {
      self.captureDepth = 1;
      self.text.clear();
    } else if (self.captureDepth > 0) {
      ++self.captureDepth;
    }
    self.stopUnlessCacheable();
  }

  static void characters(void* data, const XML_Char* characters, int length) {
    auto& self = *static_cast<SceneReferences*>(data);
    if (self.captureDepth <= 0) return;
    // expat may deliver one text in several calls, so the limit applies to the sum, and it is
    // tested before appending to keep the buffer bounded.
    if (self.text.size() + static_cast<std::size_t>(length) > FileRecorder::maximumReferenceBytes) {
      self.recorder.markNotCacheable();
      self.stopUnlessCacheable();
      return;
    }
    self.text.append(characters, static_cast<std::size_t>(length));
  }

  static void end(void* data, const XML_Char*) {
    auto& self = *static_cast<SceneReferences*>(data);
    if (self.captureDepth <= 0) return;
    if (--self.captureDepth == 0) self.recorder.recordReference(self.text, self.base, false);
    self.stopUnlessCacheable();
  }

  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                     const XML_Char* systemID, const XML_Char*, const XML_Char*) {
    // Only an external entity has a system identifier. Its content is never loaded here, so
    // references inside it would go unnoticed.
    if (systemID != nullptr) static_cast<SceneReferences*>(data)->complete = false;
  }
};

}  // namespace

bool FileRecorder::insideSceneRoot(const fs::path& file) const {
  if (sceneRoot_.empty() || !beneath(file.lexically_normal(), sceneRoot_)) return false;
  std::error_code error;
  // The first test looks at the spelling of the path only; this one resolves symbolic links, which
  // may lead out of the folder. The weak form also accepts a file that does not exist yet.
  const fs::path resolved = fs::weakly_canonical(file, error);
  return !error && beneath(resolved, sceneRoot_);
}

void FileRecorder::recordScene(const fs::path& scene) noexcept {
  if (!cacheable_) return;
  try {
    const fs::path path = standardizedPath(scene);
    const bool first = nativeScenes_.empty();
    // A scene already in the set ends here, which stops the recursion when a.dae and b.dae refer
    // to each other.
    if (!nativeScenes_.insert(path.string()).second) return;
    // Only the first scene sets the root. Scenes reached from it resolve references against their
    // own folder but must stay beneath this one.
    if (first) {
      std::error_code error;
      sceneRoot_ = fs::weakly_canonical(path.parent_path(), error);
      if (error) sceneRoot_.clear();
    }
    record(path);
    const std::string extension = lowerExtension(path);
    // A package is recorded as one file and its contents are not scanned, so it returns before the
    // scan limits apply.
    if (extension == "usdz") return;
    if (nativeScenes_.size() > maximumNativeScenes || sceneRoot_.empty()) {
      cacheable_ = false;
      return;
    }
    // All scenes of one recording share maximumSceneBytes, so each read gets only what the earlier
    // ones left.
    const std::string data = readFileBytes(path, maximumSceneBytes - sceneBytes_);
    sceneBytes_ += data.size();
    if (extension == "dae") {
      scanCollada(data, path.parent_path());
    } else if (extension == "usd" || extension == "usda" || extension == "usdc") {
      scanUSD(data, path.parent_path());
    } else {
      cacheable_ = false;
    }
  } catch (...) {
    cacheable_ = false;
  }
}

void FileRecorder::scanCollada(const std::string& data, const fs::path& base) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    cacheable_ = false;
    return;
  }
  // The callbacks reach this object through the user data pointer, so it has to live until the
  // last XML_Parse call returns.
  SceneReferences delegate{*this, parser, base, true, 0, {}};
  XML_SetUserData(parser, &delegate);
  XML_SetElementHandler(parser, &SceneReferences::start, &SceneReferences::end);
  XML_SetCharacterDataHandler(parser, &SceneReferences::characters);
  XML_SetEntityDeclHandler(parser, &SceneReferences::entity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  bool parsed = true;
  std::string_view rest = data;
  // expat takes int lengths: feed the data in pieces.
  constexpr std::size_t piece = 1 << 24;
  // The body runs at least once, so an empty file also gets a final call, which expat rejects for
  // having no root element.
  do {
    const std::string_view chunk = rest.substr(0, piece);
    rest.remove_prefix(chunk.size());
    // The last argument marks the final piece, and rest is already shortened here. 40,000,000
    // bytes go in as 16,777,216, 16,777,216 and 6,445,568, with only the third marked final.
    if (XML_Parse(parser, chunk.data(), static_cast<int>(chunk.size()), rest.empty()) !=
        XML_STATUS_OK) {
      parsed = false;
      break;
    }
  } while (!rest.empty());
  XML_ParserFree(parser);
  if (!parsed || !delegate.complete) cacheable_ = false;
}

void FileRecorder::scanUSD(const std::string& data, const fs::path& base) {
  const std::string_view text = data;
  // The scan pairs single @ signs without parsing USD. Binary files lack the "#usda" start, and
  // triple or escaped @ signs would upset the pairing, so such files are not cacheable.
  if (!text.starts_with("#usda") || repairedUTF8(text) != text ||
      text.find("@@@") != std::string_view::npos || text.find("\\@") != std::string_view::npos) {
    cacheable_ = false;
    return;
  }
  // Counts the pieces between @ signs: "@a@ @b@" has four signs and five pieces. An even count
  // means an unpaired sign; past this check, each opening sign in the loop below has a closing
  // one.
  std::size_t pieces = 1;
  for (const char c : text) pieces += c == '@' ? 1 : 0;
  if (pieces % 2 == 0) {
    cacheable_ = false;
    return;
  }
  std::size_t open = text.find('@');
  while (open != std::string_view::npos && cacheable_) {
    const std::size_t close = text.find('@', open + 1);
    recordReference(text.substr(open + 1, close - open - 1), base, true);
    open = text.find('@', close + 1);
  }
}

void FileRecorder::recordReference(std::string_view reference, const fs::path& base,
                                   bool fromUSD) noexcept {
  if (!cacheable_) return;
  try {
    // Counted before any filtering, so repeated and same-document references use up the allowance
    // too.
    if (++references_ > maximumReferences || reference.size() > maximumReferenceBytes) {
      cacheable_ = false;
      return;
    }
    std::string text(trimmedASCII(reference));
    for (char& c : text) c = c == '\\' ? '/' : c;
    // An empty reference or a Collada "#id" names no other file and leaves the recording
    // cacheable. In USD a leading # is part of the file name.
    if (text.empty() || (!fromUSD && text.front() == '#')) return;
    const std::size_t bracket = text.find('[');
    std::string pathPart = text.substr(0, bracket);
    if (pathPart.empty()) {
      cacheable_ = false;
      return;
    }
    // Brackets are accepted only for a package member: "pkg.usdz[tex.png]" records pkg.usdz, while
    // "tex.png[x]" is refused.
    if (bracket != std::string::npos &&
        (text.back() != ']' || lowerExtension(fs::path(pathPart)) != "usdz")) {
      cacheable_ = false;
      return;
    }
    // Only paths relative to the scene's folder are followed: a scheme (file URLs too, drive
    // letters), an absolute path and a query are not.
    if (hasScheme(pathPart) || pathPart.front() == '/') {
      cacheable_ = false;
      return;
    }
    if (fromUSD) {
      // Paths such as "tex.<UDIM>.png" or "$HOME/tex.png" do not name one fixed file that could be
      // watched.
      if (pathPart.find_first_of("<$") != std::string::npos) {
        cacheable_ = false;
        return;
      }
    } else {
      if (pathPart.find('?') != std::string::npos) {
        cacheable_ = false;
        return;
      }
      // "b.dae#geometry" becomes "b.dae". Without a #, find returns npos, on which erase would
      // throw, so min turns it into an erase of nothing. Cutting before decoding keeps an escaped
      // "%23" in the file name.
      pathPart.erase(std::min(pathPart.find('#'), pathPart.size()));
      // An escaped NUL ("%00") names no file.
      std::optional<std::string> decoded =
          pathPart.find("%00") == std::string::npos ? percentDecoded(pathPart) : std::nullopt;
      if (!decoded || decoded->empty()) {
        cacheable_ = false;
        return;
      }
      pathPart = std::move(*decoded);
    }
    // "sub/../tex.png" becomes "tex.png" before the folder test. Decoding can also yield an
    // absolute path, which replaces base in this join, so the test has to come after it.
    const fs::path file = (base / pathPart).lexically_normal();
    if (!insideSceneRoot(file)) {
      cacheable_ = false;
      return;
    }
    record(file);
    // This recursion ends because recordScene takes each path once and limits the number of
    // scenes.
    if (isSceneExtension(lowerExtension(file))) recordScene(file);
  } catch (...) {
    cacheable_ = false;
  }
}

}  // namespace Tessaria::ModelSourceDependencies
