// The resource generator: reads the pinned game-data packages and produces every table of
// resources/Core/Blocks/, checking each file against the formats the program's loaders accept.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "java_blocks.hpp"

namespace Tessaria::Resources {

// The releases taken from the packages. The Java tables describe the newest Java release the
// data package holds, published under the identity the program reads ("26.3"); the Bedrock
// tables come from the Bedrock release nearest 1.26.50.
inline constexpr const char* javaSourceRelease = "26.1";
inline constexpr const char* javaOlderRelease = "1.21.10";
inline constexpr const char* bedrockSourceRelease = "1.26.51";
inline constexpr const char* tableVersion = "26.3";
inline constexpr long long tableDataVersion = 5023;
inline constexpr long long olderDataVersion = 4556;  // 1.21.10

struct GeneratedFile {
  std::string name;  // file name inside resources/Core/Blocks/
  std::string bytes;
};

struct Sources {
  std::filesystem::path nodeModules;
  std::string dataPackageVersion;
  std::string assetsPackageVersion;
  JavaRelease java;
  JavaRelease javaOlder;
  std::string javaOlderDataRelease;  // the folder the older release's blocks come from
  nlohmann::json bedrockStates;
  std::string bedrockStatesSHA256;
  nlohmann::json javaToBedrock;
  nlohmann::json bedrockToJava;
  std::string javaToBedrockRelease;
  std::string javaToBedrockSHA256;
  nlohmann::json models;       // model name without "block/" -> model
  nlohmann::json blockStates;  // block name without namespace -> blockstate definition
  nlohmann::json items;        // item list of the Java release
  nlohmann::json itemTextures;
  std::string assetsRelease;
  // The blocks added to the Java release beyond the package's data, for the manifest: name to
  // the family block it takes its states from and where its Bedrock pairing comes from.
  nlohmann::json authoredBlocks;
};

Sources loadSources(const std::filesystem::path& nodeModules);
// Adds the blocks of the 26.3 release that the package's Java release lacks to `sources.java`,
// with their models and Bedrock pairings (authored_blocks.cpp).
void addAuthoredBlocks(Sources& sources);

std::vector<GeneratedFile> generateJavaRegistries(const Sources& sources);
std::vector<GeneratedFile> generateBedrockTables(const Sources& sources);
std::vector<GeneratedFile> generateBlockTables(const Sources& sources);
// The meshing core's tables (meshing_tables.cpp): fence geometry, waterlogged shapes, fluid flow;
// and the checks of their program loaders, by resource name.
std::vector<GeneratedFile> generateMeshingTables(const Sources& sources);
std::vector<std::pair<std::string, std::function<void(const std::string&)>>> meshingTableChecks();
// The frame item table (frame_items_table.cpp): the catalog's items, read from the generated
// frame item catalog, paired with Bedrock items; and its manifest entry (source, renamed and
// left-out items).
struct FrameItemTable {
  GeneratedFile file;
  nlohmann::json manifest;
};
FrameItemTable generateFrameItemTable(const Sources& sources,
                                      const std::vector<GeneratedFile>& generated);

// Reads every generated table back through the program's own loader (its parsing, decoding and
// load-time checks); throws GeneratorError naming the file and the loader's reason for refusing it.
void checkWithProgramLoaders(const std::vector<GeneratedFile>& files);

// The source of the program's compiled-in Bedrock key table (src/core/bedrock_state_keys_data.cpp).
std::string generateBedrockKeyTable(const Sources& sources);

// Every generated file, in name order, the manifest included.
std::vector<GeneratedFile> generateResources(const Sources& sources);
std::vector<GeneratedFile> generateResources(const std::filesystem::path& nodeModules);
void writeResources(const std::vector<GeneratedFile>& files, const std::filesystem::path& folder);

}  // namespace Tessaria::Resources
