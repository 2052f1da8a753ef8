// The names that packages, functions and namespaces are made from (each a pure function of its
// text), and the signature that stands for a conversion's modifiers in the grid cache key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/conversion_config.hpp"

namespace Tessaria::ModelExportService {

// The slug of a title for file names: lower-cased; each character (grapheme cluster) kept when all
// its scalars are letters, marks, digits, "-" or "_", a space turned into "-", anything else
// dropped; "-" and "_" trimmed from both ends; "modell" when nothing is left. Letters beyond ASCII
// stay ("Grüne Brücke 2" gives "grüne-brücke-2"); dots go ("Castle 2.glb" gives "castle-2glb").
// A slug ends before the character that would take it past `maximumSlugBytes`, so that a file
// name made of it and a package suffix stays within the 255 bytes that file systems allow.
inline constexpr std::size_t maximumSlugBytes = 200;
std::string fileSlug(std::string_view title);

// The function folder of a Java data pack, from the saved model's identifier: lower-cased; each
// scalar outside "a-z0-9._-" replaced by "_"; ".", "_" and "-" trimmed from both ends; "model" when
// nothing is left. A lower-case UUID text passes unchanged.
std::string datapackFunctionName(std::string_view identifier);

// The Bedrock namespace and Java base file name: diacritics and width differences folded away
// (canonical decomposition without nonspacing marks, full-width and half-width forms to their
// usual forms), lower-cased, each scalar outside "a-z0-9_-" replaced by "_", the first 64
// characters kept, "_" and "-" trimmed from both ends; "modell" when nothing is left.
std::string functionNamespace(std::string_view name);

// The text with diacritics and width differences folded away as functionNamespace folds them,
// nothing else changed.
std::string foldedText(std::string_view text);

// The name shown for a pack: the text taken as a file path, its extension dropped, its last
// component taken, white space and line breaks trimmed; "Tessaria Export" when nothing is left.
std::string packDisplayName(std::string_view name);

// The Bedrock pack's function name: the first 31 characters of the namespace, "_", and the pack's
// header UUID without "-" in lower case; at most 64 characters.
std::string packFunctionName(std::string_view namespaceText, std::string_view headerUUID);

// The text that stands for the modifiers of a conversion: "roof=" and the roof block or "-";
// ";overlay=" and the overlay blocks joined by ","; ";random=" and density ":" blocks, or "-";
// ";layers=" and the rules as id:title:min-max:block joined by "|", or "-" when there are none set.
// Every text is taken as it stands. Options without modifiers give
// "roof=-;overlay=;random=-;layers=-".
std::string modifierSignature(const ConversionOptions& options);

}  // namespace Tessaria::ModelExportService
