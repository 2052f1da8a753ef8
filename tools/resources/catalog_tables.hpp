// The block catalog's resource files: the catalog itself (every block the game draws, with its
// colour, flags and colour textures, from the block models and the package's textures), the
// authored tag and German name tables, the program's own art, and the extraction of the
// package's block textures into a build tree.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator.hpp"

namespace Tessaria::Resources {

// One catalog resource file; `name` is its path relative to the resource folder (resources/),
// for the catalog files live in several folders: "Core/Blocks/block_catalog.json",
// "block_names_de.json", "Core/Blocks/block_ai_comic/tessaria_pot_band.png", ...
using CatalogFile = GeneratedFile;

// The catalog's files in path order, the catalog manifest ("Core/Blocks/catalog_manifest.json",
// the package versions and the SHA-256 of every file) last. `frameItemsTable` is the frame item
// table the sprite sheet is drawn for. Checked with the program's loaders before they are
// returned; throws GeneratorError.
std::vector<CatalogFile> generateCatalogResources(const Sources& sources,
                                                  const std::filesystem::path& frameItemsTable);

// Writes the files below `resourceFolder`, first removing the files an earlier catalog manifest
// there lists.
void writeCatalogResources(const std::vector<CatalogFile>& files,
                           const std::filesystem::path& resourceFolder);

// Copies every block texture of the package (the catalog's lookups and the shape builders name
// them) into resourceFolder/Core/Blocks/block_ai_comic, next to the own art, which keeps its
// name, and writes the list of copied names to ".extracted" there. Returns the number of
// textures copied.
std::size_t extractBlockTextures(const std::filesystem::path& nodeModules,
                                 const std::filesystem::path& resourceFolder);
// The same for the package's item textures, which framed items show, into
// resourceFolder/Core/Blocks/frame_item_textures.
std::size_t extractItemTextures(const std::filesystem::path& nodeModules,
                                const std::filesystem::path& resourceFolder);

// The authored tables (catalog_names_de.cpp, catalog_tags.cpp). The German name of a catalog id;
// throws GeneratorError for an id the table cannot name.
std::string germanBlockName(const std::string& id);
// Tag name to its members, for the catalog's ids (members that are not catalogued throw).
std::map<std::string, std::vector<std::string>> catalogTags(const std::set<std::string>& ids);

}  // namespace Tessaria::Resources
