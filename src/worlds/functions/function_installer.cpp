/*
 * Installs a block grid as a function in the datapack of a Java world. installFunction checks the
 * version, lets WorldEditSafety choose the folder to edit, locks it, builds every file in memory,
 * makes the optional copy and only then changes the pack. functionName turns the model's title
 * into the name shared by files and calls, and makeFunctionFiles joins a build split over several
 * files into one starting function with parts and steps. The hooks of WorldEditSafety decide
 * whether the world itself or a prepared target is edited.
 */
#include "worlds/functions/function_installer.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

#include "export/datapack_files.hpp"
#include "export/export_names.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/files.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/functions/function_pack_transaction.hpp"
#include "worlds/java/undo_pack.hpp"

namespace fs = std::filesystem;

namespace Tessaria::MinecraftFunctionInstaller {
namespace {

// Has no upper-case range because functionName lowers the text first.
bool isAllowedScalar(UChar32 c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isItemFrameState(const std::string& state) {
  for (std::string_view frame : {"minecraft:item_frame", "minecraft:glow_item_frame"}) {
    // Accepts the bare name or one followed by properties: "minecraft:item_frame[facing=up]"
    // matches, "minecraft:item_frame_x" does not. The size test keeps the index in range.
    if (state == frame || (state.starts_with(frame) && state.size() > frame.size() &&
                           state[frame.size()] == '[')) {
      return true;
    }
  }
  return false;
}

bool holdsItemFrames(const BlockGrid& grid) {
  for (const auto& entry : grid.blocks) {
    if (isItemFrameState(entry.value.raw())) return true;
  }
  return false;
}

}  // namespace

// Edits the given world itself, with no marker and no undo check. createJavaCopy stays empty,
// which makes installFunction refuse a request for a copy.
WorldEditSafety WorldEditSafety::direct() {
  WorldEditSafety safety;
  safety.prepareJavaTarget = [](const MinecraftWorldDescriptor& world) {
    return PreparedTarget{world, std::nullopt};
  };
  safety.ensureNoPendingJavaUndo = [](const fs::path&) {};
  return safety;
}

WorldEditSafety WorldEditSafety::javaWorlds(std::string languageCode) {
  WorldEditSafety safety;
  safety.prepareJavaTarget = [](const MinecraftWorldDescriptor& world) {
    MinecraftWorldEditDestination::Target target =
        MinecraftWorldEditDestination::prepareJavaTarget(world);
    return PreparedTarget{std::move(target.world), std::move(target.firstUseMarker)};
  };
  safety.ensureNoPendingJavaUndo = [](const fs::path& folder) {
    JavaWorldUndoPack::ensureNoPendingJavaUndo(folder);
  };
  // The closure owns the language code, since it outlives this call.
  safety.createJavaCopy = [languageCode = std::move(languageCode)](
                              const fs::path& folder, const std::string& name,
                              const JavaWorldSessionLock& lock) {
    MinecraftWorldEditDestination::createJavaCopy(
        folder, name, MinecraftWorldDescriptor::Edition::java, lock, languageCode);
  };
  return safety;
}

void checkWorldVersion(const MinecraftWorldDescriptor& world) {
  // Tested before level.dat is read, so a Bedrock world gets this message and not a decoding
  // error.
  if (world.edition != MinecraftWorldDescriptor::Edition::java) {
    throw MinecraftNBTError::unsupportedLocalized("minecraftFunction.javaRequired",
                                                  {std::string(gameVersionLabel)});
  }
  const JavaNBTCompound root = readCompressedNBTFile(world.levelDataURL);
  const JavaNBTCompound* data = &root;
  // Without a "Data" compound the version is looked up on the root. data points into root, which
  // must outlive it.
  if (const JavaNBT* inner = root.find("Data"); inner != nullptr && inner->compoundValue()) {
    data = inner->compoundValue();
  }
  const JavaNBT* version = data->find("DataVersion");
  // A level.dat without the tag is refused like one of another version.
  if (version == nullptr || version->intValue() != requiredDataVersion) {
    throw MinecraftNBTError::unsupportedLocalized("minecraftFunction.wrongVersion",
                                                  {std::string(gameVersionLabel)});
  }
}

// Works on user-perceived characters, so that an accent or joined symbol is never split from its
// base. If folding leaves the text alone, "-My House!" is lowered, its space becomes a dash and
// the "!" is dropped, giving "-my-house"; trimming then leaves "my-house".
std::string functionName(std::string_view title) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(ModelExportService::foldedText(title));
  // The root locale keeps the name independent of the user's language; Turkish rules, for example,
  // would lower "I" to a dotless letter.
  text.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::string name;
  if (U_SUCCESS(status)) {
    clusters->setText(text);
    for (int32_t start = clusters->first(), end = clusters->next();
         end != icu::BreakIterator::DONE && name.size() < maxFunctionNameBytes;
         start = end, end = clusters->next()) {
      const icu::UnicodeString cluster = text.tempSubStringBetween(start, end);
      if (cluster == icu::UnicodeString(u" ")) {
        name.push_back('-');
        continue;
      }
      std::string kept;
      for (int32_t i = 0; i < cluster.length();) {
        const UChar32 c = cluster.char32At(i);
        i += U16_LENGTH(c);
        if (!isAllowedScalar(c)) {
          // One refused scalar discards the whole cluster, so a letter with a combining accent
          // does not leave its bare letter behind.
          kept.clear();
          break;
        }
        kept.push_back(static_cast<char>(c));
      }
      // Whole characters only: a cluster of several allowed scalars stays together or goes.
      if (name.size() + kept.size() > maxFunctionNameBytes) break;
      name += kept;
    }
  }
  // Trimming comes after the length limit and can only shorten the name. A title with nothing
  // usable, or a failed iterator, ends in the fallback name.
  const std::size_t first = name.find_first_not_of("-_");
  if (first == std::string::npos) return std::string(fallbackFunctionName);
  const std::size_t last = name.find_last_not_of("-_");
  return name.substr(first, last - first + 1);
}

std::vector<McFunctionExporter::ExportedFile> makeFunctionFiles(
    const std::vector<McFunctionExporter::ExportedFile>& files, std::string_view name) {
  // A single file needs no spreading over ticks and keeps the filename it came with.
  if (files.size() < 2) return files;
  const auto numbered = [&](std::string_view kind, std::size_t number) {
    char digits[24];
    // Three digits are a minimum width: 7 gives "007" and 1000 gives "1000".
    std::snprintf(digits, sizeof digits, "%03zu", number);
    return std::string(name) + "." + std::string(kind) + "." + digits;
  };
  const auto call = [&](std::string_view kind) {
    // Holds numbered by reference, so the returned callable is valid only while makeFunctionFiles
    // runs.
    return [&numbered, kind](std::size_t number) { return "tessaria:" + numbered(kind, number); };
  };
  // The calls written into these texts and the filenames below both come from numbered, so a
  // change to the naming reaches both.
  McFunctionExporter::TickedParts ticked = McFunctionExporter::partsOneATick(
      "tessaria.build." + std::string(name), files.size(), call("part"), call("step"));
  // A last line without a newline counts, and a closing newline adds no line: "# a\nsay b\n" has 2
  // lines, 1 of them a command.
  const auto countOf = [](const std::string& text, bool commands) {
    std::int64_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      if (!commands || text[start] != '#') ++count;
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
  };
  const auto file = [&](std::string filename, std::string contents) {
    McFunctionExporter::ExportedFile made;
    made.filename = std::move(filename);
    // Both counts must be taken before contents is moved away.
    made.lineCount = countOf(contents, false);
    made.commandCount = countOf(contents, true);
    made.contents = std::move(contents);
    return made;
  };

  std::vector<McFunctionExporter::ExportedFile> result;
  result.reserve(2 * files.size());
  result.push_back(file(std::string(name) + ".mcfunction",
                        "# Tessaria\n# Run with: /function tessaria:" + std::string(name) + "\n" +
                            ticked.build));
  for (std::size_t i = 0; i < files.size(); ++i) {
    McFunctionExporter::ExportedFile part = files[i];
    part.filename = numbered("part", i + 1) + ".mcfunction";
    result.push_back(std::move(part));
  }
  for (std::size_t i = 0; i < ticked.steps.size(); ++i) {
    // Steps are numbered from 2: for the name "house", steps[0] becomes
    // "house.step.002.mcfunction".
    result.push_back(file(numbered("step", i + 2) + ".mcfunction", std::move(ticked.steps[i])));
  }
  return result;
}

namespace {

InstallResult installFunction(const BlockGrid& grid, std::string_view modelTitle,
                               const MinecraftWorldDescriptor& world, bool deleteExistingFunctions,
                               bool createCopy, const WorldEditSafety& safety) {
  // Refuses an unsuitable world before prepareJavaTarget is called for it.
  checkWorldVersion(world);
  if (createCopy && !safety.createJavaCopy) {
    throw MinecraftNBTError::unsupportedLocalized("minecraftFunction.copyUnavailable");
  }
  const PreparedTarget target = safety.prepareJavaTarget(world);
  JavaWorldSessionLock lock(target.world.folderURL / "session.lock");
  // The target may be another folder than the one checked above, and its level.dat is now read
  // with the session lock in place.
  checkWorldVersion(target.world);

  const std::string name = functionName(modelTitle);
  const fs::path packFolder = target.world.folderURL / "datapacks" / std::string(packFolderName);
  const bool frames = holdsItemFrames(grid);
  // Support tags go into the pack only when the grid holds frames; the same flag tells the
  // exporter whether to use them, so the two must agree.
  const std::vector<McFunctionExporter::PackFile> tagFiles =
      frames ? McFunctionExporter::frameSupportTags() : std::vector<McFunctionExporter::PackFile>{};

  McFunctionExporter::ExportOptions options;
  options.usesFrameSupportTags = frames;
  options.relative = true;
  options.anchor = grid.bounds.min;
  options.relativeOffset = V3i{0, 0, 0};
  options.maxLinesPerFile = maxLinesPerFile;
  options.baseFilename = name;
  const McFunctionExporter::ExportPackage package =
      McFunctionExporter::exportForWorld(grid, options);
  const std::vector<McFunctionExporter::ExportedFile> files =
      makeFunctionFiles(package.files, name);
  const std::string packMetadata = McFunctionExporter::packMcmeta(packDescription);

  // Comes after all files are built and before installPack, so an export error leaves no copy
  // behind and the copy shows the world without this install. The undo check goes first because it
  // can refuse the edit.
  if (createCopy) {
    safety.ensureNoPendingJavaUndo(target.world.folderURL);
    safety.createJavaCopy(target.world.folderURL, target.world.displayName, lock);
  }
  const std::int64_t deleted = JavaFunctionPackTransaction::installPack(
      packFolder, packMetadata, tagFiles, deleteExistingFunctions, functionDirectory, name, files);
  // Written only once the pack is installed; an exception before this point leaves the first use
  // unrecorded.
  if (target.firstUseMarker) writeFileAtomically(*target.firstUseMarker, {});
  lock.release();

  InstallResult result;
  result.target = target.world;
  result.functionName = "tessaria:" + name;
  // Counts function files only, without the tags and the pack's metadata.
  result.writtenFileCount = static_cast<std::int64_t>(files.size());
  result.deletedFileCount = deleted;
  result.functionDirectory = packFolder / std::string(functionDirectory);
  return result;
}

}  // namespace

InstallResult install(const BlockGrid& grid, std::string_view modelTitle,
                      const MinecraftWorldDescriptor& world, bool deleteExistingFunctions,
                      bool createCopy, const WorldEditSafety& safety) {
  // A world without a lock file (the game never opened it here) is refused with what to do again.
  return namingLockAction(WorldLockAction::saveFunction, [&] {
    return installFunction(grid, modelTitle, world, deleteExistingFunctions, createCopy, safety);
  });
}

}  // namespace Tessaria::MinecraftFunctionInstaller
