// Marketplace web links: "https://<web host>/3d-models/<slug>" where the slug is a title in words
// joined by hyphens that ends in the model's id. The window opens such links on the home tab.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

// The marketplace's web host of this deployment; links on it or on its "www." form are ours.
inline constexpr std::string_view marketplaceWebHost = "tessaria.app";

// The model id a link names, or none: the host (any case, with or without "www.") must be
// `webHost`, the path exactly "/3d-models/<slug>" (a trailing "/" does not count); scheme, port,
// query and fragment are not looked at. The id is the slug's last hyphen-separated piece when
// that is 32 hexadecimal digits, else the text after its last hyphen (the whole slug without
// one), percent-decoded where that is well formed, then normalised.
std::optional<std::string> marketplaceModelIDFromURL(std::string_view url,
                                                     std::string_view webHost = marketplaceWebHost);

// A model id in its canonical form: trimmed of white space at both ends (none when nothing is
// left), and 32 hexadecimal digits lower-cased into the 8-4-4-4-12 form; any other text stays as
// it is apart from the trimming.
std::optional<std::string> normalizedModelID(std::string_view text);

}  // namespace Tessaria
