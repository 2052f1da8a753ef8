// The related reports of a model: the same-reason group and the rows below it.
#include "marketplace/views/admin/related_reports.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using namespace RelatedReports;

MarketplaceReportInboxItem report(std::string id, MarketplaceReportReason reason) {
  MarketplaceReportInboxItem item;
  item.id = std::move(id);
  item.reason = reason;
  return item;
}

// Reduces reports to their ids, so that one comparison checks both membership and order.
std::vector<std::string> ids(const std::vector<MarketplaceReportInboxItem>& reports) {
  std::vector<std::string> result;
  for (const auto& r : reports) result.push_back(r.id);
  return result;
}

// The input has eleven reports: the current one, nine sharing its reason and one with another
// reason. Dropping "c" leaves ten; the group takes "c" and "s0" to "s6", so "s7", "s8" and "o"
// remain outside.
TEST(RelatedReports, GroupHoldsTheCurrentReportAndUpToSevenOfTheSameReason) {
  using R = MarketplaceReportReason;
  const auto current = report("c", R::spamOrMisleading);
  // The current report is in its own related list, so the test also shows that it is neither
  // grouped twice nor listed among the others.
  std::vector<MarketplaceReportInboxItem> related{current};
  for (int i = 0; i < 9; ++i) related.push_back(report("s" + std::to_string(i), R::spamOrMisleading));
  related.push_back(report("o", R::otherViolation));
  const auto others = otherReports(current, related);
  EXPECT_EQ(others.size(), 10u);
  const auto group = sameReasonGroup(current, related);
  EXPECT_EQ(ids(group), (std::vector<std::string>{"c", "s0", "s1", "s2", "s3", "s4", "s5", "s6"}));
  EXPECT_EQ(ids(outsideGroup(group, others)), (std::vector<std::string>{"s7", "s8", "o"}));

  // Only other reasons: a group of one, everything below it.
  const auto alone = sameReasonGroup(report("c", R::hateOrExtremism), related);
  EXPECT_EQ(ids(alone), std::vector<std::string>{"c"});
  // The group holds only "c", which `others` lacks, so nothing is taken away.
  EXPECT_EQ(outsideGroup(alone, others).size(), others.size());
}

}  // namespace
}  // namespace Tessaria
