/*
 * Looks up in one constant table how a model format is presented and prepared, and prepares files
 * by it. The text functions and prepareSceneFile go through sceneFormatFor, so a format's title,
 * messages and preparation come from the same row. A prepared file travels as a PreparedModel
 * whose shared holder keeps a temporary folder alive, or is null for a file used in place.
 * Failures of staging leave as exceptions, which preparationErrorKey turns into a text key.
 */
#include "convert/scene_formats.hpp"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include "core/ascii.hpp"
#include "core/import_types.hpp"
#include "core/random_uuid.hpp"
#include "importers/mesh/import_work_folder.hpp"
#include "importers/mesh/obj_staging.hpp"
#include "importers/scene/gltf_staging.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "localization/localizer.hpp"

namespace Tessaria::Convert {

namespace {

using Kind = InputSource::Kind;
using Preparation = SceneFormat::Preparation;

// Ties a lower-case extension without its dot to a format. Several rows may share one input kind,
// as usda and usdz do with different preparations.
struct Row {
  std::string_view extension;
  SceneFormat format;
};

// Named because it serves twice: as the row for "glb" and as the answer for extensions outside the
// table.
constexpr SceneFormat glbFormat{
    Kind::glb, "glb.title", true,  "convert.noGLB",    "convert.chooseGLBFirst",
    false,     false,       false, Preparation::staged};

// For titles shown as written or, when empty, made from the extension. The empty-state title takes
// that title as its argument; messageTakesTitle says whether the message does too, which is false
// for the FBX rows.
constexpr SceneFormat literal(Kind kind, std::string_view title, std::string_view message,
                              bool messageTakesTitle, bool folder, Preparation preparation) {
  return {kind,   title,      false, "convert.noFormatSelected", message, true, messageTakesTitle,
          folder, preparation};
}

// For formats with a localised title and empty-state texts of their own, so neither text takes an
// argument.
constexpr SceneFormat keyed(Kind kind, std::string_view title, std::string_view emptyTitle,
                            std::string_view message, bool folder, Preparation preparation) {
  return {kind, title, true, emptyTitle, message, false, false, folder, preparation};
}

// An empty literal title is the extension in capitals.
constexpr std::array<Row, 17> rows{{
    {"glb", glbFormat},
    {"gltf", keyed(Kind::gltf, "gltf.title", "convert.noGLTF", "convert.chooseGLTFFirst", false,
                   Preparation::staged)},
    {"usd", keyed(Kind::usd, "usd.title", "convert.noUSD", "convert.chooseUSDFirst", true,
                  Preparation::inPlace)},
    {"usda", keyed(Kind::usd, "usd.title", "convert.noUSD", "convert.chooseUSDFirst", true,
                   Preparation::inPlace)},
    {"usdc", keyed(Kind::usd, "usd.title", "convert.noUSD", "convert.chooseUSDFirst", true,
                   Preparation::inPlace)},
    {"usdz", keyed(Kind::usd, "usd.title", "convert.noUSD", "convert.chooseUSDFirst", false,
                   Preparation::copied)},
    {"ply", keyed(Kind::ply, "ply.title", "convert.noPLY", "convert.choosePLYFirst", false,
                  Preparation::copied)},
    {"off",
     literal(Kind::off, "OFF", "convert.chooseFormatFirst", true, false, Preparation::copied)},
    {"amf",
     literal(Kind::amf, "AMF", "convert.chooseFormatFirst", true, false, Preparation::copied)},
    {"x3d",
     literal(Kind::x3d, "X3D", "convert.chooseFormatFirst", true, false, Preparation::copied)},
    {"dae",
     literal(Kind::sceneFile, "", "convert.chooseFormatFirst", true, true, Preparation::inPlace)},
    {"3ds",
     literal(Kind::sceneFile, "", "convert.chooseFormatFirst", true, true, Preparation::inPlace)},
    {"blend",
     literal(Kind::sceneFile, "", "convert.chooseFormatFirst", true, true, Preparation::inPlace)},
    {"abc",
     literal(Kind::sceneFile, "", "convert.chooseFormatFirst", true, false, Preparation::copied)},
    {"3mf", keyed(Kind::threeMF, "3mf.title", "convert.no3MF", "convert.choose3MFFirst", false,
                  Preparation::copied)},
    {"fbx", literal(Kind::fbx, "FBX", "convert.chooseFBXFirst", false, true, Preparation::inPlace)},
    {"fmx", literal(Kind::fbx, "FBX", "convert.chooseFBXFirst", false, true, Preparation::inPlace)},
}};

}  // namespace

// Compares exactly, so "PLY" or ".ply" would miss its row and come back as GLB.
SceneFormat sceneFormatFor(std::string_view lowerExt) {
  for (const Row& row : rows) {
    if (row.extension == lowerExt) return row.format;
  }
  return glbFormat;
}

// "dae" has an empty literal title and gives "DAE", "off" gives its literal "OFF", and "ply" is
// looked up under "ply.title". An extension outside the table takes the GLB title, not its own
// capitals.
std::string sceneFormatTitle(std::string_view lowerExt, std::string_view languageCode) {
  const SceneFormat format = sceneFormatFor(lowerExt);
  if (format.titleIsKey) return localizedString(format.title, {}, languageCode);
  return format.title.empty() ? asciiUppercased(lowerExt) : std::string(format.title);
}

// For "dae" the shared text gets "DAE" as its argument, while "ply" has its own text under
// "convert.noPLY".
std::string sceneEmptyTitle(std::string_view lowerExt, std::string_view languageCode) {
  const SceneFormat format = sceneFormatFor(lowerExt);
  if (!format.emptyTitleTakesTitle) return localizedString(format.emptyTitleKey, {}, languageCode);
  return localizedString(format.emptyTitleKey, {sceneFormatTitle(lowerExt, languageCode)},
                         languageCode);
}

std::string sceneEmptyMessage(std::string_view lowerExt, std::string_view languageCode) {
  const SceneFormat format = sceneFormatFor(lowerExt);
  if (!format.emptyMessageTakesTitle) {
    return localizedString(format.emptyMessageKey, {}, languageCode);
  }
  return localizedString(format.emptyMessageKey, {sceneFormatTitle(lowerExt, languageCode)},
                         languageCode);
}

// The first path present decides, even if it has no extension; the search does not go on to the
// next one.
std::string formatExtension(const std::optional<std::filesystem::path>& prepared,
                            const std::optional<std::filesystem::path>& source,
                            std::string_view filename) {
  if (prepared) return lowerExtension(*prepared);
  if (source) return lowerExtension(*source);
  return lowerExtension(std::filesystem::path(std::string(filename)));
}

PreparedModel copyIntoTemporaryFolder(const std::filesystem::path& file,
                                      const std::filesystem::path& temporaryBase) {
  try {
    auto folder =
        std::make_shared<ImportWorkFolder>(ImportWorkFolder::create(temporaryBase, "Tessaria"));
    // The name is random but the extension stays, since later lookups go by it: "Haus.ply" becomes
    // the random digits plus ".ply". The += appends to the name, where / would start a new path
    // component.
    std::filesystem::path target = folder->path() / randomUUIDHex();
    target += file.extension();
    std::error_code error;
    std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (!error) return {target, std::move(folder), allocatedFileSize(target)};
  } catch (const Error&) {
    // The folder could not be made: the file is read where it lies.
  }
  return {file, nullptr, allocatedFileSize(file)};
}

PreparedModel prepareOBJBundle(const std::filesystem::path& file,
                               const std::filesystem::path& temporaryBase) {
  auto bundle = std::make_shared<OBJLoader::StagedBundle>(
      OBJLoader::StagedBundle::stage(file, temporaryBase));
  // Path and size are read out before the bundle is moved into the result, as the pointer is empty
  // afterwards.
  std::filesystem::path url = bundle->url();
  const std::int64_t size = bundle->fileSize();
  return PreparedModel{std::move(url), std::move(bundle), size};
}

// The order of the tests matters: staging comes first, so a GLB from an archive is staged too.
// After that an archive's file is used where it lies, and from disk a "ply" is copied while a
// "dae" stays in place.
PreparedModel prepareSceneFile(const std::filesystem::path& file, bool extractedFromArchive,
                               const std::filesystem::path& temporaryBase) {
  const SceneFormat format = sceneFormatFor(lowerExtension(file));
  if (format.preparation == Preparation::staged) {
    auto staged = std::make_shared<GLTFPackageResources::StagedModel>(
        GLTFPackageResources::stage(file, temporaryBase));
    std::filesystem::path model = staged->model();
    std::optional<std::int64_t> size = allocatedFileSize(model);
    return {std::move(model), std::move(staged), size};
  }
  if (extractedFromArchive || format.preparation == Preparation::inPlace) {
    return {file, nullptr, allocatedFileSize(file)};
  }
  return copyIntoTemporaryFolder(file, temporaryBase);
}

// Rethrows the stored exception so that the catch clauses can sort it by type. The pointer must
// not be null, as rethrowing a null one is undefined.
std::string_view preparationErrorKey(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ImportTextureDecoder::Limit&) {
    return "convert.textureLimit";
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "convert.modelResourceLimit";
  } catch (...) {
    return "convert.importError";
  }
}

// On Linux st_blocks counts units of 512 bytes, whatever the file system's own block size: a file
// of 100 bytes in 8 blocks reads as 4096. With no blocks reported the length in st_size is used,
// which for an empty file is 0, not none.
std::optional<std::int64_t> allocatedFileSize(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  if (status.st_blocks > 0) return static_cast<std::int64_t>(status.st_blocks) * 512;
  return static_cast<std::int64_t>(status.st_size);
}

}  // namespace Tessaria::Convert
