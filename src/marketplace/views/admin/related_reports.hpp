// The other open reports of a reported model, as the report detail lists them: the reports that
// give the current report's reason form a group (the current report first, at most eight) that
// one decision closes; the rest follow below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "marketplace/client/marketplace_moderation_records.hpp"

namespace Tessaria::RelatedReports {

inline constexpr std::int64_t pageSize = 8;
inline constexpr std::size_t maxGroupSize = 8;

std::vector<MarketplaceReportInboxItem> sameReasonGroup(
    const MarketplaceReportInboxItem& current, const std::vector<MarketplaceReportInboxItem>& related);
// The reports of `others` outside the group, in their order.
std::vector<MarketplaceReportInboxItem> outsideGroup(
    const std::vector<MarketplaceReportInboxItem>& group,
    const std::vector<MarketplaceReportInboxItem>& others);
// `related` without the current report: what the section lists.
std::vector<MarketplaceReportInboxItem> otherReports(
    const MarketplaceReportInboxItem& current, const std::vector<MarketplaceReportInboxItem>& related);

}  // namespace Tessaria::RelatedReports
