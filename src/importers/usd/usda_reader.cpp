#include "importers/usd/usda_reader.hpp"

namespace tessaria::USD {

Layer readUSDA(std::string_view, const LayerLimits&) { throw MalformedLayer("text layers"); }

}  // namespace tessaria::USD
