/*
 * Turns the file name of an uploaded model into web searches that help to find where the file came
 * from. A model or a history event is first reduced to an UploadOrigin, while a report is read
 * directly; both paths strip the name to search words and put them on the page built by
 * searchPage. An empty page carries through as empty links, so callers need no check of their own.
 * Nothing here sends a request or keeps state.
 */
#include "marketplace/views/admin/origin_check.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "platform/http.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria::OriginCheck {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Treats blank text like a missing value and returns the rest trimmed, so a setting of only spaces
// cannot hide the next source.
std::optional<std::string> nonBlank(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimWhitespaceAndNewlines(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> withQuery(const std::optional<std::string>& page, const Items& items) {
  if (!page) return std::nullopt;
  return *page + "?" + encodeQuery(items);
}

}  // namespace

// The environment wins over the stored setting, and the built-in address comes last. An empty
// function is tested first because calling it would throw.
std::string modelSiteURL(
    const UserDefaults& defaults,
    const std::function<std::optional<std::string>(std::string_view)>& environment) {
  if (auto site = nonBlank(environment ? environment(siteEnvironmentVariable) : std::nullopt))
    return *site;
  if (auto site = nonBlank(defaults.string(siteSettingKey))) return *site;
  return std::string(defaultSiteURL);
}

// Keeps only host and port; a path or query in the setting is dropped. Any scheme but https gives
// no page, and so no links.
std::optional<std::string> searchPage(std::string_view siteURL) {
  const auto parts = splitURL(siteURL);
  if (!parts || parts->scheme != "https") return std::nullopt;
  std::string page = "https://" + parts->host;
  if (parts->port) {
    page += ':';
    page += std::to_string(*parts->port);
  }
  return page + "/search";
}

// Trailing slashes are ignored: "a/b/" gives "b". A path of slashes alone gives "/", which callers
// reject as a name.
std::string lastPathComponent(std::string_view path) {
  const auto end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.empty() ? std::string() : std::string("/");
  const std::string_view trimmed = path.substr(0, end + 1);
  const auto slash = trimmed.rfind('/');
  return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string cleanedSearchText(std::string_view fileName) {
  std::string text = lastPathComponent(fileName);
  // Only the last extension goes, before dots become spaces: "old_castle.v2.stl" ends as "old
  // castle v2". A name like ".stl" ends up empty, so callers need a fallback.
  if (const auto dot = text.rfind('.'); dot != std::string::npos) text.erase(dot);
  std::replace(text.begin(), text.end(), '_', ' ');
  std::replace(text.begin(), text.end(), '-', ' ');
  std::replace(text.begin(), text.end(), '.', ' ');
  return trimWhitespaceAndNewlines(text);
}

std::optional<std::string> licensedSearchURL(const std::optional<std::string>& page,
                                             std::string_view query) {
  // A list of pairs rather than a map, because the licenses key occurs twice.
  return withQuery(page, {{"features", "downloadable"},
                          {"licenses", std::string(firstLicence)},
                          {"licenses", std::string(secondLicence)},
                          {"q", std::string(query)},
                          {"type", "models"}});
}

std::optional<std::string> openSearchURL(const std::optional<std::string>& page,
                                         std::string_view query) {
  return withQuery(page, {{"q", std::string(query)}, {"type", "models"}});
}

UploadOrigin uploadOrigin(const MarketplaceModel& model) {
  return {model.id, model.sourceFilename, {}, model.title};
}

UploadOrigin uploadOrigin(const MarketplaceModerationHistoryItem& event) {
  return {event.modelID, event.modelSourceFilename, event.details, event.modelTitle};
}

// The filename field wins over the event details whenever it is set, even if blank. Without a
// model id there is no name either.
std::optional<std::string> originalFileName(const UploadOrigin& origin) {
  std::string source;
  if (origin.modelSourceFilename) {
    source = *origin.modelSourceFilename;
  } else if (const auto found = origin.details.find("sourceFilename");
             found != origin.details.end()) {
    source = found->second;
  }
  source = trimWhitespaceAndNewlines(source);
  if (source.empty() || !origin.modelID) return std::nullopt;
  std::string name = lastPathComponent(source);
  if (name.empty() || name == "/") return std::nullopt;
  return name;
}

// Falls back to the title when there is no name or cleaning leaves nothing; the result may still
// be empty.
std::string originSearchText(const UploadOrigin& origin) {
  if (const auto name = originalFileName(origin)) {
    std::string text = cleanedSearchText(*name);
    if (!text.empty()) return text;
  }
  return origin.modelTitle.value_or("");
}

std::optional<OriginSearches> originSearches(const UploadOrigin& origin,
                                             const std::optional<std::string>& page) {
  auto name = originalFileName(origin);
  if (!name) return std::nullopt;
  OriginSearches searches{std::move(*name), std::nullopt, std::nullopt};
  const std::string text = originSearchText(origin);
  if (!text.empty()) {
    searches.licensed = licensedSearchURL(page, text);
    searches.open = openSearchURL(page, text);
  }
  return searches;
}

// Gives the name alone and leaves both links unset.
std::optional<OriginSearches> uploadReviewOrigin(const MarketplaceModel& model) {
  auto name = originalFileName(uploadOrigin(model));
  if (!name) return std::nullopt;
  return OriginSearches{std::move(*name), std::nullopt, std::nullopt};
}

std::string reportFileName(const MarketplaceReportInboxItem& report,
                           const std::optional<MarketplaceModel>& model) {
  // The conditional yields a temporary string, which the const reference keeps alive until the
  // function ends.
  const std::string& source = model ? model->sourceFilename
                                    : report.modelSourceFilename.value_or(report.modelTitle);
  std::string name = lastPathComponent(source);
  if (name.empty() || name == "/") return report.modelTitle;
  return name;
}

std::string reportSearchText(const MarketplaceReportInboxItem& report,
                             const std::optional<MarketplaceModel>& model) {
  std::string text = cleanedSearchText(reportFileName(report, model));
  return text.empty() ? report.modelTitle : text;
}

LicenceCheck licenceCheck(const MarketplaceReportInboxItem& report,
                          const std::optional<MarketplaceModel>& model,
                          const std::optional<std::string>& page, std::string_view languageCode) {
  LicenceCheck check;
  check.fileName = reportFileName(report, model);
  const auto& count = report.sketchfabLicensedResultCount;
  if (!count) {
    check.matchesText =
        localizedString("admin.reports.sketchfabLicensedNotChecked", {}, languageCode);
  } else if (*count == 1) {
    check.matchesText =
        localizedString("admin.reports.sketchfabLicensedResultCount.one", {}, languageCode);
  } else {
    check.matchesText =
        localizedString("admin.reports.sketchfabLicensedResultCount", {*count}, languageCode);
  }
  const std::string text = reportSearchText(report, model);
  // Only a known count of zero drops the licensed link; an unchecked report keeps it. The recorded
  // query is preferred, so the link repeats the search that was counted.
  if (!count || *count != 0)
    check.licensed = licensedSearchURL(page, report.sketchfabLicensedQuery.value_or(text));
  check.open = openSearchURL(page, text);
  return check;
}

}  // namespace Tessaria::OriginCheck
