// Where an uploaded or reported model may have come from: its original file name, the text to
// search for on the outside model site, and the site's two searches (downloadable models under
// the two allowed licences, and an open model search). The searches open in the browser; the
// program reads nothing from the site. The site's address is a setting.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"

namespace Tessaria {
class UserDefaults;
}

namespace Tessaria::OriginCheck {

// The outside site's public identifiers of the two licences that allow reuse, in this order.
inline constexpr std::string_view firstLicence = "72eb2b1960364637901eacce19283624";
inline constexpr std::string_view secondLicence = "7c23a1ba438d4306920229c12afcb5f9";

// The site's address: TESSARIA_MODEL_SITE_URL, else the setting "tessaria.modelSite.baseURL",
// else the public site.
inline constexpr std::string_view siteSettingKey = "tessaria.modelSite.baseURL";
inline constexpr std::string_view siteEnvironmentVariable = "TESSARIA_MODEL_SITE_URL";
inline constexpr std::string_view defaultSiteURL = "https://sketchfab.com";
std::string modelSiteURL(const UserDefaults& defaults,
                         const std::function<std::optional<std::string>(std::string_view)>& environment);

// The site's search page: the scheme, host and port of `siteURL` with the path "/search"; none
// unless `siteURL` is an HTTPS address.
std::optional<std::string> searchPage(std::string_view siteURL);

// The last component of a path where only "/" separates and trailing separators do not count;
// a path of separators alone gives "/".
std::string lastPathComponent(std::string_view path);
// The component without its extension, "_", "-" and "." turned into blanks, trimmed.
std::string cleanedSearchText(std::string_view fileName);

// The search with the two licences ("features", "licenses" twice, "q", "type"), and the open
// search ("q", "type"); none without a search page.
std::optional<std::string> licensedSearchURL(const std::optional<std::string>& page,
                                             std::string_view query);
std::optional<std::string> openSearchURL(const std::optional<std::string>& page,
                                         std::string_view query);

// --- The origin check of an upload or a moderation event.

struct UploadOrigin {
  std::optional<std::string> modelID;
  // The model's own file name; the details' "sourceFilename" counts only when this is absent.
  std::optional<std::string> modelSourceFilename;
  std::map<std::string, std::string> details;
  std::optional<std::string> modelTitle;
};
UploadOrigin uploadOrigin(const MarketplaceModel& model);
UploadOrigin uploadOrigin(const MarketplaceModerationHistoryItem& event);

// None without a model id or a usable name.
std::optional<std::string> originalFileName(const UploadOrigin& origin);
// The cleaned file name, else the title as it stands, else "".
std::string originSearchText(const UploadOrigin& origin);

struct OriginSearches {
  std::string fileName;
  std::optional<std::string> licensed;
  std::optional<std::string> open;
  bool operator==(const OriginSearches&) const = default;
};
// None when there is no file name; no addresses when the search text is empty.
std::optional<OriginSearches> originSearches(const UploadOrigin& origin,
                                             const std::optional<std::string>& page);

// The origin check of an upload held for review: its original file name alone. The outside
// site's searches, licensed and open, answer questions of origin and licence, which copyright
// reports and the moderation history's events raise; the review of an upload held by the
// automated screening decides on its images and texts, so it names the file without them.
std::optional<OriginSearches> uploadReviewOrigin(const MarketplaceModel& model);

// --- The licence check of a copyright report.

// The loaded model's file name, else the report's, else the title; its last component, or the
// title when that is empty.
std::string reportFileName(const MarketplaceReportInboxItem& report,
                           const std::optional<MarketplaceModel>& model);
// The cleaned file name, or the title when it cleans to nothing.
std::string reportSearchText(const MarketplaceReportInboxItem& report,
                             const std::optional<MarketplaceModel>& model);

struct LicenceCheck {
  std::string fileName;
  // The matches the server recorded: a count, or not checked yet.
  std::string matchesText;
  // None when the server found no allowed match.
  std::optional<std::string> licensed;
  std::optional<std::string> open;
  bool operator==(const LicenceCheck&) const = default;
};
LicenceCheck licenceCheck(const MarketplaceReportInboxItem& report,
                          const std::optional<MarketplaceModel>& model,
                          const std::optional<std::string>& page, std::string_view languageCode);

}  // namespace Tessaria::OriginCheck
