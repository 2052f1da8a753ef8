// Marketplace web links: a model id a link names is never empty, has no white space at its ends
// and is already in its canonical form, and is the first of the link's few readings; normalising
// any text twice changes nothing further.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/marketplace_links.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::string_view text = Fuzz::text(data, size);
  if (const std::optional<std::string> id = normalizedModelID(text)) {
    Fuzz::require(normalizedModelID(*id) == id, "a normalised id stays as it is");
  }
  const std::vector<std::string> readings = marketplaceModelIDReadings(text, "tessaria.app");
  Fuzz::require(readings.size() <= maxModelIDReadings, "a link has a bounded number of readings");
  for (const std::string& reading : readings) {
    Fuzz::require(normalizedModelID(reading) == reading, "every reading is in its canonical form");
  }
  const std::optional<std::string> id = marketplaceModelIDFromURL(text, "tessaria.app");
  Fuzz::require(id ? !readings.empty() && readings.front() == *id : readings.empty(),
                "the link's id is its first reading");
  if (!id) return 0;
  constexpr std::string_view whitespace = " \t\n\r\v\f";
  Fuzz::require(!id->empty() && whitespace.find(id->front()) == std::string_view::npos &&
                    whitespace.find(id->back()) == std::string_view::npos,
                "a link's id is trimmed and not empty");
  Fuzz::require(normalizedModelID(*id) == id, "a link's id is in its canonical form");
  Fuzz::require(!marketplaceModelIDFromURL(text, "example.org"), "a link of another host names none");
  return 0;
}
