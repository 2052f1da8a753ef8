// The scene-format setup page's rules without a screen: the table of its formats (conversion
// input, page title, empty-state texts, whether the model-folder choice is offered, how the file
// is prepared), the preparation of a chosen file (staged, copied or used in place), the text of a
// failed preparation and the size the large-file warning reads.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/conversion_config.hpp"

namespace Tessaria::Convert {

struct SceneFormat {
  enum class Preparation : std::uint8_t { staged, copied, inPlace };

  InputSource::Kind input = InputSource::Kind::glb;
  // A localisation key, or the title as it is shown.
  std::string_view title;
  bool titleIsKey = true;
  std::string_view emptyTitleKey;
  std::string_view emptyMessageKey;
  // The empty-state title takes the page title as its argument.
  bool emptyTitleTakesTitle = false;
  bool emptyMessageTakesTitle = false;
  // The formats whose textures and scenes lie beside them: used in place, and the page offers
  // the choice of the model's folder.
  bool offersModelFolder = false;
  // For a file chosen from disk; a file from an archive is staged when this says staged, else
  // used where it lies.
  Preparation preparation = Preparation::copied;
};

// The row of a lower-cased extension; extensions the table does not list read as GLB.
SceneFormat sceneFormatFor(std::string_view lowerExt);
// The texts of a row in a language.
std::string sceneFormatTitle(std::string_view lowerExt, std::string_view languageCode);
std::string sceneEmptyTitle(std::string_view lowerExt, std::string_view languageCode);
std::string sceneEmptyMessage(std::string_view lowerExt, std::string_view languageCode);
// The extension the page's texts follow: the prepared file's, else the chosen file's, else the
// shown name's.
std::string formatExtension(const std::optional<std::filesystem::path>& prepared,
                            const std::optional<std::filesystem::path>& source,
                            std::string_view filename);

// A prepared model file and what keeps it on disk (a staging or copy folder, removed when the
// last holder lets go; none for a file used where it lies).
struct PreparedModel {
  std::filesystem::path url;
  std::shared_ptr<const void> files;
  // The size the large-file warning reads; none when unknown.
  std::optional<std::int64_t> size;
};

// Prepares a chosen file as its row says; runs off the UI thread. A GLB or glTF is staged (also
// from an archive) and its errors pass through; a copy that fails falls back to the file itself.
PreparedModel prepareSceneFile(const std::filesystem::path& file, bool extractedFromArchive,
                               const std::filesystem::path& temporaryBase);
// Stages an OBJ file with its material libraries and textures in a private folder of
// `temporaryBase` (the bundle goes with the result); runs off the UI thread. The staging's
// errors pass through.
PreparedModel prepareOBJBundle(const std::filesystem::path& file,
                               const std::filesystem::path& temporaryBase);
// A copy of `file` under a random name with its extension, in a private folder "Tessaria-…" of
// `temporaryBase` that goes with the result; the file itself when anything fails.
PreparedModel copyIntoTemporaryFolder(const std::filesystem::path& file,
                                      const std::filesystem::path& temporaryBase);

// The key shown for a failed preparation: "convert.textureLimit", "convert.modelResourceLimit"
// or "convert.importError".
std::string_view preparationErrorKey(const std::exception_ptr& error);

// The space a file takes on disk (its allocated blocks), else its size; none when unreadable.
std::optional<std::int64_t> allocatedFileSize(const std::filesystem::path& file);

}  // namespace Tessaria::Convert
