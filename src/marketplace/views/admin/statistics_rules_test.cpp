// The statistics dashboard's rules as tables: when a load is sent and what its answers do, which
// part of the page shows, the cards with their figures in both languages, the top-model panels
// and the review time.
#include "marketplace/views/admin/statistics_rules.hpp"

#include "localization/text_format.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using namespace MarketplaceStatistics;

// The default token stands for the session most tests run in; cases that need another session pass
// their own token, because an answer is matched to the viewer by it.
AppSessionUser user(AppUserRole role, std::string token = "token-1") {
  AppSessionUser viewer;
  viewer.userID = "u1";
  viewer.role = role;
  viewer.sessionToken = std::move(token);
  return viewer;
}

// Shares "token-1" with every user built without an explicit token, so only the role tells this
// viewer from the member and the guest in the first table.
const std::optional<AppSessionUser> admin = user(AppUserRole::admin);

// Uploads is the one total set, which is enough to tell one answer from another: 7 for the old
// figures, 8 for the new ones.
MarketplaceAdminStatistics figures(std::int64_t uploads) {
  MarketplaceAdminStatistics statistics;
  statistics.totals.uploads = uploads;
  return statistics;
}

// Each row puts a fresh load into a starting state and then asks once. The first three rows set
// force, which shows that forcing does not get round the role check; the last row shows that it
// does not get round a running load either.
TEST(StatisticsLoad, SendsOnlyForAnAdministratorAndOneAtATime) {
  struct Case {
    const char* what;
    std::optional<AppSessionUser> viewer;
    bool holdsFigures;
    bool running;
    bool force;
    bool sends;
  };
  const Case cases[] = {
      {"signed out", std::nullopt, false, false, true, false},
      {"a member", user(AppUserRole::standard), false, false, true, false},
      {"a guest", user(AppUserRole::guest), false, false, true, false},
      {"first load", admin, false, false, false, true},
      {"shown again with figures", admin, true, false, false, false},
      {"refresh with figures", admin, true, false, true, true},
      {"while one runs", admin, false, true, true, false},
  };
  for (const Case& c : cases) {
    StatisticsLoad load;
    // Figures can only be held after a full round of begin and applyStatistics, and that round
    // also ends the load. The begin under test therefore meets held figures with nothing running.
    if (c.holdsFigures) {
      const auto first = load.begin(false, admin);
      ASSERT_TRUE(load.applyStatistics(*first, admin, figures(1)));
    }
    // The ticket is dropped without an answer, so the load counts as running when the begin under
    // test comes.
    if (c.running) {
      ASSERT_TRUE(load.begin(false, admin));
    }
    const auto ticket = load.begin(c.force, c.viewer);
    EXPECT_EQ(ticket.has_value(), c.sends) << c.what;
    // The request is sent with the ticket's token, so it has to be the token of the viewer who
    // asked.
    if (ticket) {
      EXPECT_EQ(ticket->sessionToken, "token-1") << c.what;
    }
  }
}

// Walks one load through its states in order: nothing, loading, error, loading again, figures. The
// viewer is passed on each call, so the same load gives a different area to a different viewer.
TEST(StatisticsLoad, APageAreaForEveryState) {
  StatisticsLoad load;
  EXPECT_EQ(load.area(std::nullopt), PageArea::unavailable);
  EXPECT_EQ(load.area(user(AppUserRole::standard)), PageArea::unavailable);
  EXPECT_EQ(load.area(admin), PageArea::nothing);

  // Begin alone moves the page to loading; no answer has to arrive first.
  auto ticket = load.begin(false, admin);
  EXPECT_EQ(load.area(admin), PageArea::loading);
  ASSERT_TRUE(load.applyFailure(*ticket, admin, "The server is down."));
  EXPECT_EQ(load.area(admin), PageArea::error);
  EXPECT_EQ(load.errorMessage(), "The server is down.");
  EXPECT_FALSE(load.refreshFailure()) << "the placeholder says it; no second line";

  // A retry forgets the failure at once and a success replaces the placeholder.
  ticket = load.begin(true, admin);
  EXPECT_FALSE(load.errorMessage());
  EXPECT_EQ(load.area(admin), PageArea::loading);
  ASSERT_TRUE(load.applyStatistics(*ticket, admin, figures(7)));
  EXPECT_EQ(load.area(admin), PageArea::figures);
  // Figures held: a member who signs in on this screen sees the placeholder, not them.
  EXPECT_EQ(load.area(user(AppUserRole::standard)), PageArea::unavailable);
}

// With figures held, a failure goes to refreshFailure and the area stays on figures. Without them
// the same call leads to the error area, as the test above shows.
TEST(StatisticsLoad, AFailedRefreshKeepsTheFiguresAndSaysSo) {
  StatisticsLoad load;
  auto ticket = load.begin(false, admin);
  MarketplaceAdminStatistics old = figures(7);
  // A time other than the default one, so the comparison after the failure can tell a kept time
  // from a reset one.
  old.generatedAt = SessionTime(std::chrono::hours(1000));
  ASSERT_TRUE(load.applyStatistics(*ticket, admin, old));

  ticket = load.begin(true, admin);
  EXPECT_EQ(load.area(admin), PageArea::figures) << "a refresh keeps the figures on screen";
  // True means the failure was taken for this session, not that the page changed: the figures stay
  // where they are.
  ASSERT_TRUE(load.applyFailure(*ticket, admin, "HTTP 502"));
  EXPECT_EQ(load.area(admin), PageArea::figures);
  ASSERT_TRUE(load.statistics());
  EXPECT_EQ(load.statistics()->totals.uploads, 7);
  EXPECT_EQ(load.statistics()->generatedAt, old.generatedAt);
  EXPECT_EQ(load.refreshFailure(), "HTTP 502");

  // The next success clears the line.
  ticket = load.begin(true, admin);
  EXPECT_FALSE(load.refreshFailure());
  ASSERT_TRUE(load.applyStatistics(*ticket, admin, figures(8)));
  EXPECT_EQ(load.statistics()->totals.uploads, 8);
  EXPECT_FALSE(load.refreshFailure());
}

// The ticket is always issued to "token-1" and answered under another viewer. The second
// administrator shows that the role is not enough: the session must be the same one.
TEST(StatisticsLoad, DropsAnswersForASessionThatHasEnded) {
  struct Case {
    const char* what;
    std::optional<AppSessionUser> whenAnswered;
  };
  const Case cases[] = {
      {"signed out", std::nullopt},
      {"another administrator", user(AppUserRole::admin, "token-2")},
      {"a member", user(AppUserRole::standard, "token-3")},
  };
  for (const Case& c : cases) {
    // Successes and failures are both tried, since a late failure must not put its message before
    // the next viewer any more than late figures may.
    for (const bool succeeds : {true, false}) {
      StatisticsLoad load;
      const auto ticket = load.begin(false, admin);
      const bool taken = succeeds ? load.applyStatistics(*ticket, c.whenAnswered, figures(3))
                                  : load.applyFailure(*ticket, c.whenAnswered, "refused");
      EXPECT_FALSE(taken) << c.what;
      EXPECT_FALSE(load.statistics()) << c.what;
      EXPECT_FALSE(load.errorMessage()) << c.what;
      // The load is over: the new session may ask for its own.
      EXPECT_FALSE(load.isLoading()) << c.what;
      // Not forced: it goes out because the dropped answer left neither figures nor a running load
      // behind.
      EXPECT_TRUE(load.begin(false, user(AppUserRole::admin, "token-2"))) << c.what;
    }
  }
}

// Nearly every input number is different, so a card that reads a neighbouring field shows a wrong
// figure instead of passing by chance.
TEST(StatisticsMetrics, EachCardShowsItsOwnFigure) {
  MarketplaceAdminStatistics s;
  // The values are given by position, so a new or moved field in these structs shifts them.
  // 1'250'000 bytes are 1.25 million, shown as 1.3 MB; dividing by 1024 twice would give 1.2.
  s.totals = {12345, 2, 3, 4, 5, 7, 8, 1'250'000};
  // Only 6 (new users) and 9 (uploads of the week) reach a card; 100, 300 and 400 would give away
  // a card that reads the wrong growth field.
  s.growth = {100, 6, 300, 400, 9};
  s.moderation = {11, 12, 13, 14, 15, 16, 17, 18, 19, 12.34};
  struct Row {
    std::string_view label;
    std::string_view english;
    std::string_view german;
    std::string_view symbol;
    bool lastWeek = false;
  };
  const Row totals[] = {
      {"statistics.uploads", "12,345", "12.345", "square.and.arrow.up"},
      {"statistics.downloads", "2", "2", "arrow.down.circle"},
      {"statistics.likes", "3", "3", "heart.fill"},
      {"statistics.reports", "4", "4", "flag.fill"},
      {"statistics.users", "5", "5", "person.2.fill"},
      {"statistics.newUsers", "6", "6", "person.badge.plus", true},
      {"statistics.boosts", "7", "7", "bolt.fill"},
      {"statistics.removed", "8", "8", "trash.fill"},
      {"statistics.uploads7d", "9", "9", "calendar.badge.plus", true},
      {"statistics.database", "1.3 MB", "1,3 MB", "externaldrive.fill"},
  };
  // Warnings (17) and elevated reports (14) are not on the dashboard.
  const Row moderation[] = {
      {"statistics.moderation.openReports", "11", "11", "tray.full.fill"},
      {"statistics.moderation.urgentReports", "12", "12", "exclamationmark.triangle.fill"},
      {"statistics.moderation.legalReports", "13", "13", "doc.text.magnifyingglass"},
      {"statistics.moderation.abusiveReports", "15", "15", "flag.slash.fill"},
      {"statistics.moderation.shadowed", "16", "16", "eye.slash.fill"},
      {"statistics.moderation.penalties", "18", "18", "lock.fill"},
      {"statistics.moderation.removedByReports", "19", "19", "trash.fill"},
      {"statistics.moderation.reviewTime", "12.3 h", "12,3 h", "timer"},
  };
  // A failed ASSERT leaves only this lambda, so a wrong number of totals still lets the moderation
  // cards be checked. It also keeps the loop from indexing past the shorter list.
  const auto check = [](const std::vector<Metric>& english, const std::vector<Metric>& german,
                        std::span<const Row> rows) {
    ASSERT_EQ(english.size(), rows.size());
    ASSERT_EQ(german.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(english[i].labelKey, rows[i].label);
      EXPECT_EQ(english[i].value, rows[i].english) << rows[i].label;
      EXPECT_EQ(german[i].value, rows[i].german) << rows[i].label;
      EXPECT_EQ(english[i].symbol, rows[i].symbol) << rows[i].label;
      // Compared in both directions: a weekly card must have the detail line and any other card
      // must not.
      EXPECT_EQ(english[i].detailKey.has_value(), rows[i].lastWeek) << rows[i].label;
      if (rows[i].lastWeek) {
        EXPECT_EQ(english[i].detailKey, "statistics.last7Days");
      }
    }
  };
  check(totalsMetrics(s, "en"), totalsMetrics(s, "de"), totals);
  check(moderationMetrics(s, "en"), moderationMetrics(s, "de"), moderation);
}

// The hours carry no thousands mark, unlike the counts: 1e6 stays 1000000.0. The 0.05 row fixes
// the rounding, which goes up to 0.1.
TEST(StatisticsMetrics, ReviewTimeHasOneDecimalWithTheLanguagesMark) {
  const struct {
    double hours;
    std::string_view language;
    std::string_view text;
  } cases[] = {{12.34, "en", "12.3 h"}, {0, "en", "0.0 h"},         {0.05, "en", "0.1 h"},
               {1e6, "en", "1000000.0 h"}, {3, "en", "3.0 h"},       {0, "de", "0,0 h"},
               {12.34, "de", "12,3 h"}};
  for (const auto& c : cases) {
    EXPECT_EQ(reviewTimeText(c.hours, c.language), c.text) << c.hours << " " << c.language;
  }
  // 1e300 has 301 digits before the mark, and ".0 h" adds four characters.
  EXPECT_EQ(reviewTimeText(1e300, "en").size(), 301u + 4u) << "a huge figure is written out, not cut";
}

TEST(StatisticsTopModels, FirstFiveInTheOrderReceivedWithThePanelsFigure) {
  // The three counts differ for every n used here, so the figure tells which one was read: model 5
  // has 5000 downloads, 5 likes and 15 reports.
  const auto model = [](int n) {
    MarketplaceModel m;
    m.id = "m" + std::to_string(n);
    m.downloadCount = 1000 * n;
    m.likeCount = n;
    m.reportCount = 10 + n;
    return m;
  };
  MarketplaceAdminStatistics s;
  // Seven models in no sorted order: sorting by downloads would put m9 first, and a missing limit
  // would let m8 and m2 through.
  for (const int n : {7, 3, 9, 1, 4, 8, 2}) s.topModels.downloaded.push_back(model(n));
  for (const int n : {5, 6}) s.topModels.liked.push_back(model(n));
  const auto panels = topModelPanels(s, "de");
  // The reported list is still empty here, yet its panel is counted.
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0].titleKey, "statistics.topDownloads");
  EXPECT_EQ(panels[1].titleKey, "statistics.topLikes");
  EXPECT_EQ(panels[2].titleKey, "statistics.topReports");

  std::vector<std::string> ids, figures;
  for (const auto& row : panels[0].rows) {
    ids.push_back(row.model.id);
    figures.push_back(row.figure);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"m7", "m3", "m9", "m1", "m4"}));
  EXPECT_EQ(figures, (std::vector<std::string>{"7.000", "3.000", "9.000", "1.000", "4.000"}));
  ASSERT_EQ(panels[1].rows.size(), 2u);
  EXPECT_EQ(panels[1].rows[1].figure, "6") << "a liked model shows its likes";
  EXPECT_TRUE(panels[2].rows.empty()) << "an empty list shows the title alone";
  s.topModels.reported = {model(5)};
  EXPECT_EQ(topModelPanels(s, "en")[2].rows[0].figure, "15") << "a reported model its reports";
}

TEST(StatisticsLines, TheGenerationTimeSitsInTheLanguagesSentence) {
  // Noon keeps the calendar day the same in any time zone less than twelve hours from UTC.
  const SessionTime at = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{12};
  const std::string english = generatedText(at, "en");
  const std::string german = generatedText(at, "de");
  EXPECT_TRUE(english.starts_with("Generated ")) << english;
  EXPECT_TRUE(german.starts_with("Erstellt ")) << german;
  // The time is worded in the screen's language, as every other date of the program.
  EXPECT_EQ(english.substr(std::string_view("Generated ").size()), formattedDate(at, true, "en"));
  EXPECT_EQ(german.substr(std::string_view("Erstellt ").size()), formattedDate(at, true, "de"));
  // The comparisons above use formattedDate on both sides and would miss a mistake inside it, so
  // the date is also looked for as a literal in each language.
  EXPECT_NE(german.find("1. März 2026"), std::string::npos) << german;
  EXPECT_NE(english.find("Mar 1, 2026"), std::string::npos) << english;
}

}  // namespace
}  // namespace Tessaria
