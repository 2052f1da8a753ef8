// The compiled-in text of the sculpture models (sculpture_geometry_data.cpp): one JSON object
// member ("name": [faces]) per model, kept apart so that no literal outgrows what compilers must
// accept; joined with "," inside braces they are the table's text.
#pragma once

#include <array>
#include <string_view>

namespace tessaria::meshing {

extern const std::array<std::string_view, 8> sculptureModelMembers;

}  // namespace tessaria::meshing
