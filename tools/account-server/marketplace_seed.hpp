// The stand-in marketplace's own content: small block models generated from code (a house, a
// pyramid, a tower, stairs, an arch, a sphere, a tree, a wall), each with its archive, preview
// mesh and a drawn cover, published by a few made-up accounts, with some likes, reports and
// support requests so that every screen has something to show.
#pragma once

#include <string>

#include "core/mesh_data.hpp"

namespace Tessaria::StandIn {

// One generated model: what an upload of it would carry.
struct GeneratedModel {
  std::string title;
  std::string subtitle;
  std::string description;
  std::vector<std::string> tags;
  std::string archive;
  std::string packet;
  std::string cover;
  std::int64_t blocks = 0;
  std::int64_t height = 0;
  std::int64_t width = 0;
  std::int64_t length = 0;
};

// The model of a number (any number gives a model; shapes and sizes repeat with variations).
GeneratedModel generateModel(int number);

}  // namespace Tessaria::StandIn
