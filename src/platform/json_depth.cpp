#include "platform/json_depth.hpp"

#include <nlohmann/json.hpp>

namespace tessaria {

nlohmann::json parseJSONWithinDepth(std::string_view text, int maxDepth) {
  const auto refuseDeep = [maxDepth](int depth, nlohmann::json::parse_event_t event,
                                     nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    // `depth` counts the containers around the one that opens.
    if (opens && depth >= maxDepth) throw JSONTooDeep{};
    return true;
  };
  return nlohmann::json::parse(text, refuseDeep);
}

}  // namespace tessaria
