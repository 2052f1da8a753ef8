// Marketplace web links: "https://<web host>/3d-models/<slug>" where the slug is a title in words
// joined by hyphens that ends in the model's id. The window opens such links on the home tab.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria {

// The web host of the web site at `webBase` ("https://www.Example.com:8443/site" gives
// "example.com"): lower-cased, without a "www." in front; empty when the address has none.
std::string marketplaceWebHost(std::string_view webBase);

// The model id a link names, or none: the host (any case, with or without "www.") must be
// `webHost`, the path exactly "/3d-models/<slug>" (a trailing "/" does not count); scheme, port,
// query and fragment are not looked at. The id is the slug's last hyphen-separated piece when
// that is 32 hexadecimal digits, else the text after its last hyphen (the whole slug without
// one), percent-decoded where that is well formed, then normalised.
std::optional<std::string> marketplaceModelIDFromURL(std::string_view url, std::string_view webHost);

// The host of a link that names a model of another marketplace: its path is "/3d-models/<slug>"
// as ours are, its host (lower-cased, without "www.") is not `webHost`. Empty for every other
// link.
std::string otherMarketplaceHost(std::string_view url, std::string_view webHost);

// Every id the link may name, the reading above first: an id that was written with plain
// hyphens of its own ("watchtower-3-seed-003") reads as the text after the next hyphen back
// too, and so on ("seed-003", then "3-seed-003"), up to the whole slug; at most
// `maxModelIDReadings`, each decoded and normalised, none twice. A last piece of 32 hexadecimal
// digits is the one reading. Empty for a link that names no model.
inline constexpr std::size_t maxModelIDReadings = 6;
std::vector<std::string> marketplaceModelIDReadings(std::string_view url, std::string_view webHost);

// A model id in its canonical form: trimmed of white space at both ends (none when nothing is
// left), and 32 hexadecimal digits lower-cased into the 8-4-4-4-12 form; any other text stays as
// it is apart from the trimming.
std::optional<std::string> normalizedModelID(std::string_view text);

}  // namespace Tessaria
