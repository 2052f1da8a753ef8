// Which files the program offers to import, and which file it takes from an archive. A file type
// here is its filename extension, lower case and without the dot; a file chooser given a list
// admits the files with those extensions.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace Tessaria {

// Meshes and scenes read through the conversion (17 types).
inline constexpr std::array<std::string_view, 17> importableModelTypes{
    "usdz", "usd", "usda", "usdc",  "stl", "ply", "off", "amf", "x3d",
    "dae",  "abc", "3ds",  "blend", "3mf", "glb", "fbx", "fmx"};

// Formats that come with side files or hold other files (4 types).
inline constexpr std::array<std::string_view, 4> importableBundleTypes{"obj", "gltf", "zip", "rar"};

// Files read straight into blocks that go to the saved-model library (3 types).
inline constexpr std::array<std::string_view, 3> importableBlockModelTypes{"nbt", "mcstructure",
                                                                           "vox"};

// Everything the Convert tab's file chooser accepts: the three lists above in order (24 types).
// Function files (".mcfunction") are not among them.
const std::array<std::string_view, 24>& importableContentTypes();

// The types of the OBJ and STL setup pages' own file choosers.
inline constexpr std::string_view objFileType = "obj";
inline constexpr std::string_view stlFileType = "stl";

// The model extensions an archive is searched for, most wanted first (22 extensions): meshes and
// scenes, then the block models, then the scene files read through the import bridge.
const std::array<std::string_view, 22>& archiveModelExtensionPriority();

}  // namespace Tessaria
