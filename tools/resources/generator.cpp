/*
 * Loads the block and item data of the installed node packages into one Sources value and turns it
 * into the resource files, which can then be written to a folder. Control runs from loadSources
 * through generateResources to writeResources, and the output folder is touched only in the last
 * step. The frame item table is derived from files generated before it, so the steps inside
 * generateResources have a fixed order. The manifest links one run to the next: it records the
 * hash of each other file, and the next write uses that list to remove what the earlier run left.
 */
#include "generator.hpp"

#include <algorithm>

namespace Tessaria::Resources {
namespace {

// Looks up a folder through the package's index, from edition to release to kind. The index can
// send a release to a folder named after another one, which is why callers that record the release
// of the data take it from the returned path.
std::filesystem::path dataFolder(const nlohmann::json& dataPaths, const std::filesystem::path& data,
                                 const std::string& edition, const std::string& release,
                                 const std::string& kind) {
  const auto& paths = dataPaths.at(edition);
  if (!paths.contains(release) || !paths.at(release).contains(kind)) {
    throw GeneratorError("the data package holds no " + kind + " for " + edition + " " + release);
  }
  return data / paths.at(release).at(kind).get<std::string>();
}

}  // namespace

Sources loadSources(const std::filesystem::path& nodeModules) {
  Sources sources;
  sources.nodeModules = nodeModules;
  const auto dataRoot = nodeModules / "minecraft-data";
  const auto assetsRoot = nodeModules / "minecraft-assets";
  sources.dataPackageVersion = readJSON(dataRoot / "package.json").at("version").get<std::string>();
  sources.assetsPackageVersion =
      readJSON(assetsRoot / "package.json").at("version").get<std::string>();
  const auto data = dataRoot / "minecraft-data" / "data";
  const auto dataPaths = readJSON(data / "dataPaths.json");

  sources.java = loadJavaRelease(dataFolder(dataPaths, data, "pc", javaSourceRelease, "blocks"));
  const auto olderFolder = dataFolder(dataPaths, data, "pc", javaOlderRelease, "blocks");
  sources.javaOlder = loadJavaRelease(olderFolder);
  sources.javaOlderDataRelease = olderFolder.filename().string();

  const auto bedrockFolder =
      dataFolder(dataPaths, data, "bedrock", bedrockSourceRelease, "blockStates");
  // Read as text first, so that the hash and the parsed states come from the same bytes.
  const auto statesText = readFile(bedrockFolder / "blockStates.json");
  sources.bedrockStatesSHA256 = sha256Hex(statesText);
  sources.bedrockStates = nlohmann::json::parse(statesText);
  const auto mapFolder = dataFolder(dataPaths, data, "bedrock", bedrockSourceRelease, "blocksJ2B");
  sources.javaToBedrockRelease = mapFolder.filename().string();
  const auto mapText = readFile(mapFolder / "blocksJ2B.json");
  sources.javaToBedrockSHA256 = sha256Hex(mapText);
  sources.javaToBedrock = nlohmann::json::parse(mapText);
  sources.bedrockToJava = readJSON(
      dataFolder(dataPaths, data, "bedrock", bedrockSourceRelease, "blocksB2J") / "blocksB2J.json");
  sources.items =
      readJSON(dataFolder(dataPaths, data, "pc", javaSourceRelease, "items") / "items.json");

  sources.assetsRelease = javaSourceRelease;
  const auto assets = assetsRoot / "minecraft-assets" / "data" / sources.assetsRelease;
  sources.models = readJSON(assets / "blocks_models.json");
  sources.blockStates = readJSON(assets / "blocks_states.json");
  sources.itemTextures = readJSON(assets / "items_textures.json");
  // Comes last, when the package data is in place and the hashes have been taken from the file
  // texts.
  addAuthoredBlocks(sources);
  return sources;
}

std::vector<GeneratedFile> generateResources(const std::filesystem::path& nodeModules) {
  return generateResources(loadSources(nodeModules));
}

std::vector<GeneratedFile> generateResources(const Sources& sources) {
  std::vector<GeneratedFile> files = generateJavaRegistries(sources);
  for (auto&& part : {generateBedrockTables(sources), generateBlockTables(sources),
                      generateMeshingTables(sources)}) {
    files.insert(files.end(), part.begin(), part.end());
  }
  // Needs the parts collected above: it searches them for the frame item catalog and throws when
  // that is not there. Its table joins the list before the check, so the check and the manifest
  // cover it too.
  const auto frameItems = generateFrameItemTable(sources, files);
  files.push_back(frameItems.file);
  checkWithProgramLoaders(files);

  nlohmann::json manifest;
  manifest["tableVersion"] = tableVersion;
  manifest["packages"] = {{"minecraft-data", sources.dataPackageVersion},
                          {"minecraft-assets", sources.assetsPackageVersion}};
  manifest["sources"] = {
      {"javaBlocks",
       {{"release", sources.java.version}, {"blocksSHA256", sources.java.blocksSHA256}}},
      {"javaOlderBlocks",
       {{"release", sources.javaOlder.version},
        {"describes", javaOlderRelease},
        {"blocksSHA256", sources.javaOlder.blocksSHA256}}},
      {"bedrockStates",
       {{"release", bedrockSourceRelease}, {"blockStatesSHA256", sources.bedrockStatesSHA256}}},
      {"javaToBedrock",
       {{"release", sources.javaToBedrockRelease},
        {"blocksJ2BSHA256", sources.javaToBedrockSHA256}}},
      {"assets", {{"release", sources.assetsRelease}}}};
  manifest["authoredBlocks"] = sources.authoredBlocks;
  manifest["frameItems"] = frameItems.manifest;
  // Only the hash is recorded; this source text is not added to files, so writeResources does not
  // write it.
  manifest["compiledTables"] = {
      {"src/core/bedrock_state_keys_data.cpp", sha256Hex(generateBedrockKeyTable(sources))}};
  nlohmann::json listed = nlohmann::json::object();
  for (const auto& file : files) {
    listed[file.name] = sha256Hex(file.bytes);
  }
  manifest["files"] = listed;
  // Added after the hashing loop, since a file cannot hold its own hash; the sort then puts it in
  // its place by name.
  files.push_back({"manifest.json", manifest.dump(2) + "\n"});
  std::sort(files.begin(), files.end(),
            [](const GeneratedFile& a, const GeneratedFile& b) { return a.name < b.name; });
  return files;
}

void writeResources(const std::vector<GeneratedFile>& files, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // Files of an earlier run (those its manifest lists) go first, so that a table the generator
  // no longer writes does not linger; other files in the folder stay.
  const auto previous = folder / "manifest.json";
  if (std::filesystem::exists(previous)) {
    const auto manifest = readJSON(previous);
    for (const auto& [name, digest] : manifest.at("files").items()) {
      // Only plain names directly in the folder are removed; an entry such as "sub/a.tsv" is
      // passed over. A listed file that is already gone is no error for remove.
      if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
          name != ".." && name != ".") {
        std::filesystem::remove(folder / name);
      }
    }
  }
  for (const auto& file : files) {
    writeFile(folder / file.name, file.bytes);
  }
}

}  // namespace Tessaria::Resources
