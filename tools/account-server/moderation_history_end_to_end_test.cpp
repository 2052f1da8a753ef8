// The administrators' moderation history over the program's marketplace store against the seeded
// stand-in, on Qt's offscreen platform: the timeline pages by its cursor and searches; an event
// opens its detail with the linked model and accounts; a decision's retention is extended,
// cleared, held and released; an upload event shows its review, which turns into the summary
// once decided; the report detail lists its model's history with the open report marked; a
// member's token gets the server's refusal. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the grabbed
// images there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <set>

#include "account/session_store.hpp"
#include "localization/text_format.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/history_upload_review.hpp"
#include "marketplace/views/admin/moderation_event_detail_view.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_model_history.hpp"
#include "marketplace/views/admin/retention_card.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(
    new TestingSupport::StandInScreenApplication("moderation-history"));

class ModerationHistoryEndToEndTest : public StandIn::MarketplaceStandIn {
 protected:
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  void SetUp() override {
    MarketplaceStandIn::SetUp();
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
  }

  std::string signIn(const std::string& email, AppUserRole role) {
    AppSessionUser user;
    user.email = email;
    user.sessionToken = session(email, role == AppUserRole::admin ? "admin" : "standard");
    user.userID = userID(email);
    user.role = role;
    sessions.signIn(user);
    return user.sessionToken;
  }

  ModerationHistoryServices services(const std::string& language) {
    return ModerationHistoryServices{
        *store,
        sessions,
        [language] { return language; },
        [this](const MarketplaceModel& model) { openedModels.push_back(model); },
        [this](const MarketplaceUserProfile& profile) { openedProfiles.push_back(profile.id); },
        reviewDetail, TestingSupport::qtExecutor()};
  }

  std::unique_ptr<ModerationHistoryView> open(const std::string& language) {
    auto view = std::make_unique<ModerationHistoryView>(services(language));
    view->resize(960, 760);
    view->show();
    return view;
  }

  static bool runUntil(const std::function<bool()>& done) { return TestingSupport::waitFor(done); }

  static bool loaded(const ModerationHistoryView& view) {
    return !view.isLoading() && view.currentFilter().sessionToken && view.displayedCount() > 0;
  }

  static void snapshot(QWidget& view, const std::string& name) {
    // Rows shown a moment ago settle their layout over a few turns of the event loop.
    TestingSupport::spin(std::chrono::milliseconds(100));
    TestingSupport::writeSnapshot(view, name);
  }

  // Each of `reporters` members reports every model in `models`: one "model.report" event each
  // (two reporters leave the models public).
  void fileReports(int reporters, const std::vector<std::string>& models) {
    for (int r = 0; r < reporters; ++r) {
      const auto token = session("reporter" + std::to_string(r) + "@example.org");
      for (const auto& model : models) {
        const auto filed = call("POST", "models/" + model + "/report", token,
                                json{{"reason", "spam_or_misleading"}, {"notes", "spam"}});
        ASSERT_EQ(filed.status, 200) << filed.raw;
      }
    }
  }

  // The administrator removes a model: an event that names the decision, the model and its
  // owner.
  void removeModel(const std::string& admin, const std::string& model) {
    const auto removed = call("POST", "models/" + model + "/moderation", admin,
                              json{{"action", "remove"}, {"reason", "policy_violation"},
                                   {"note", "Copied from another site"}});
    ASSERT_EQ(removed.status, 200) << removed.raw;
  }

  // The first loaded event of that action, loading further pages while there are more.
  std::optional<MarketplaceModerationHistoryItem> find(ModerationHistoryView& view,
                                                       const std::string& action) {
    for (int page = 0; page < 10; ++page) {
      for (const auto& item : view.items())
        if (item.action == action) return item;
      if (!view.nextCursor()) break;
      view.loadMore();
      if (!runUntil([&] { return !view.isLoadingMore(); })) break;
    }
    return std::nullopt;
  }

  LocalSessionStore sessions;
  std::unique_ptr<MarketplaceStore> store;
  std::vector<MarketplaceModel> openedModels;
  std::vector<std::string> openedProfiles;
  std::function<QWidget*(const MarketplaceModel&, std::function<void(const MarketplaceModel&)>)>
      reviewDetail;
};

TEST_F(ModerationHistoryEndToEndTest, AdministratorPagesAndSearchesTheTimeline) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  std::vector<std::string> models;
  for (int number = 10; number < 26; ++number) models.push_back("seed-0" + std::to_string(number));
  fileReports(2, models);
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(language);
      ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
      snapshot(*view, "moderation-history-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
  auto view = open("en");
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  // A page of thirty, newest first, and a button for the next one.
  EXPECT_EQ(view->items().size(), 30u);
  EXPECT_EQ(view->findChild<QLabel*>("historyCount")->text(), "30 entries");
  EXPECT_FALSE(view->findChild<QLabel*>("historyCount")->isHidden());
  EXPECT_TRUE(view->findChild<QLabel*>("historyQueryCount")->isHidden());
  EXPECT_EQ(view->findChildren<QFrame*>("historyRow").size(), 30);
  EXPECT_EQ(view->items().front().action, "model.report");
  auto* more = view->findChild<QPushButton*>("historyLoadMore");
  ASSERT_NE(more, nullptr);
  more->click();
  ASSERT_TRUE(runUntil([&] { return view->items().size() > 30 && !view->isLoadingMore(); }));
  // 32 reports: the second page ends the timeline, nothing listed twice.
  EXPECT_EQ(view->items().size(), 32u);
  EXPECT_FALSE(view->nextCursor());
  EXPECT_EQ(view->findChild<QPushButton*>("historyLoadMore"), nullptr);
  std::set<std::string> ids;
  for (const auto& item : view->items()) ids.insert(item.id);
  EXPECT_EQ(ids.size(), 32u);

  // Typing shows the loading state at once and asks once the text has settled.
  const std::string title = call("GET", "models/seed-012").body["title"].get<std::string>();
  auto* search = view->findChild<QLineEdit*>("historySearch");
  search->setText(QString::fromStdString("  " + title + " "));
  EXPECT_TRUE(view->isLoading());
  EXPECT_EQ(view->displayedCount(), 0u);
  EXPECT_NE(view->findChild<QWidget*>("historyLoading"), nullptr);
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  EXPECT_EQ(view->currentFilter().query, title);
  // The two reports of that model.
  EXPECT_EQ(view->items().size(), 2u);
  for (const auto& item : view->items()) EXPECT_EQ(item.modelTitle, title) << item.action;
  EXPECT_FALSE(view->findChild<QLabel*>("historyQueryCount")->isHidden());
  EXPECT_EQ(view->findChild<QLabel*>("historyQueryCount")->text(), "2 entries");
  EXPECT_TRUE(view->findChild<QLabel*>("historyCount")->isHidden()) << "the count shows once";
  snapshot(*view, "moderation-history-search-en-light.png");

  // A search that finds nothing says so, and what a search can find; clearing it lists
  // everything again.
  search->setText("no such event anywhere");
  ASSERT_TRUE(runUntil([&] { return !view->isLoading() && view->currentFilter().query != title; }));
  EXPECT_TRUE(view->items().empty());
  EXPECT_EQ(view->findChild<QLabel*>("historyPlaceholderTitle")->text(), "No matching events");
  EXPECT_TRUE(view->findChild<QLabel*>("historyPlaceholderText")
                  ->text()
                  .contains(QString::fromUtf8("\u201Cno such event anywhere\u201D")));
  snapshot(*view, "moderation-history-no-match-en-light.png");
  search->clear();
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  EXPECT_EQ(view->items().size(), 30u);
  static_cast<void>(admin);

  // A further page that fails keeps the rows; the message shows under them and the button asks
  // for the same page again.
  const auto cursor = view->nextCursor();
  ASSERT_TRUE(cursor);
  server_->stop();
  view->findChild<QPushButton*>("historyLoadMore")->click();
  ASSERT_TRUE(runUntil([&] { return view->errorMessage().has_value() && !view->isLoadingMore(); }));
  EXPECT_EQ(view->items().size(), 30u);
  EXPECT_EQ(view->nextCursor(), cursor);
  EXPECT_NE(view->findChild<QLabel*>("historyError"), nullptr);
  EXPECT_NE(view->findChild<QPushButton*>("historyLoadMore"), nullptr);
}

// While a search is typed its count stands beside the search field and the header shows none.
TEST_F(ModerationHistoryEndToEndTest, TheCountShowsOnceWhileSearching) {
  signIn("root@example.org", AppUserRole::admin);
  fileReports(2, {"seed-012"});
  const std::string title = call("GET", "models/seed-012").body["title"].get<std::string>();
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(language);
      view->findChild<QLineEdit*>("historySearch")->setText(QString::fromStdString(title));
      ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
      EXPECT_TRUE(view->findChild<QLabel*>("historyCount")->isHidden());
      auto* count = view->findChild<QLabel*>("historyQueryCount");
      EXPECT_FALSE(count->isHidden());
      EXPECT_EQ(count->text().toStdString(), language == "de" ? "2 Eintr\u00E4ge" : "2 entries");
      snapshot(*view, "moderation-history-search-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// Approving an upload held for review decides no report: the history words it as the upload's
// approval, with no report outcome and no count of reports.
TEST_F(ModerationHistoryEndToEndTest, AnApprovedUploadReadsAsTheUploadsApproval) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  const std::string modelID = "seed-007";
  const auto held = StandIn::standInClient(*server_).Post(
      "/test/hold-for-review", json{{"modelID", modelID}, {"reason", "image"}}.dump(), "application/json");
  ASSERT_TRUE(held && held->status == 200);
  // The decision the upload review sends.
  MarketplaceStore::ModerationDecision approval;
  approval.action = "release";
  bool approved = false;
  store->moderate(modelID, approval, admin, [&](std::variant<MarketplaceModel, std::exception_ptr> result) {
    approved = std::holds_alternative<MarketplaceModel>(result);
  });
  ASSERT_TRUE(runUntil([&] { return approved; }));

  struct Case {
    std::string language, title, level, status;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"en", "Upload approved", "Information", "Public", {"Model released", "Rejected in good faith", "Warning"}},
      {"de", "Upload freigegeben", "Information", "Öffentlich",
       {"Modell freigegeben", "Gutgläubig abgelehnt", "Warnung"}},
  };
  for (const bool dark : {false, true}) {
    for (const Case& c : cases) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(c.language);
      ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
      const auto event = find(*view, "model.upload.approve");
      ASSERT_TRUE(event) << "recorded as the upload's approval";
      EXPECT_EQ(event->modelID, modelID);
      EXPECT_FALSE(event->details.contains("outcome"));
      EXPECT_FALSE(event->details.contains("reports"));
      std::vector<std::string> shown;
      for (QFrame* row : view->findChildren<QFrame*>("historyRow")) {
        if (row->property("eventID").toString().toStdString() != event->id) continue;
        for (const QLabel* label : row->findChildren<QLabel*>()) shown.push_back(label->text().toStdString());
      }
      ASSERT_FALSE(shown.empty());
      for (const std::string& text : {c.title, c.level, c.status})
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
      for (const std::string& text : c.absent)
        EXPECT_EQ(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
      snapshot(*view, "moderation-history-upload-approved-" + c.language + (dark ? "-dark" : "-light") + ".png");
      view->select(*event);
      ASSERT_NE(view->detail(), nullptr);
      EXPECT_EQ(view->detail()->findChild<QLabel*>("eventTitle")->text().toStdString(), c.title);
      snapshot(*view, "moderation-event-upload-approved-" + c.language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(ModerationHistoryEndToEndTest, AnEventOpensItsDetailWithTheLinkedModelAndAccounts) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  removeModel(admin, "seed-005");
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(language);
      ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
      const auto removal = find(*view, "model.moderation.remove");
      ASSERT_TRUE(removal);
      view->select(*removal);
      ASSERT_NE(view->detail(), nullptr);
      snapshot(*view, "moderation-event-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
  auto view = open("en");
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  // The row opens the detail in place of the list.
  QFrame* row = nullptr;
  for (QFrame* candidate : view->findChildren<QFrame*>("historyRow")) {
    if (candidate->property("eventID").toString().toStdString() == view->items().front().id)
      row = candidate;
  }
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return view->detail() != nullptr; }));
  ModerationEventDetailView& detail = *view->detail();
  const auto& item = detail.item();
  ASSERT_EQ(item.action, "model.moderation.remove");
  EXPECT_EQ(detail.findChild<QLabel*>("eventTitle")->text(), "Model removed");
  std::vector<std::string> chips;
  for (const auto* chip : detail.findChildren<QLabel*>("eventChip"))
    chips.push_back(chip->text().toStdString());
  EXPECT_EQ(chips, (std::vector<std::string>{"Policy violation", "Confirmed"}));
  // The raw details list every key the server stored, as plain text.
  std::vector<std::string> values;
  for (const auto* value : detail.findChildren<QLabel*>("eventDetailValue")) {
    EXPECT_EQ(value->textFormat(), Qt::PlainText);
    values.push_back(value->text().toStdString());
  }
  EXPECT_NE(std::find(values.begin(), values.end(), "Copied from another site"), values.end());
  EXPECT_NE(detail.retentionCard(), nullptr) << "the decision's case has a retention";
  EXPECT_EQ(detail.uploadReview(), nullptr);

  // The model link fetches the moderator's record and hands it on; the owner link the profile.
  std::map<std::string, QFrame*> links;
  for (QFrame* link : detail.findChildren<QFrame*>("eventLink"))
    links[link->property("link").toString().toStdString()] = link;
  ASSERT_TRUE(links.contains("model") && links.contains("owner") && links.contains("actor"));
  QTest::mouseClick(links["model"], Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return !openedModels.empty(); })) << detail.errorMessage().value_or("");
  EXPECT_EQ(openedModels.front().id, "seed-005");
  EXPECT_EQ(openedModels.front().moderationStatus, MarketplaceModerationStatus::removed);
  QTest::mouseClick(links["owner"], Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return !openedProfiles.empty(); }));
  EXPECT_EQ(openedProfiles.front(), *item.ownerUserID);

  // The whole row is one button: a click on its second line, the id that can be selected, opens
  // the model too; a drag over the id selects it and opens nothing.
  auto* id = links["model"]->findChild<QLabel*>("eventLinkSubtitle");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->text(), "seed-005");
  const int middle = id->height() / 2;
  QTest::mouseClick(id, Qt::LeftButton, {}, QPoint(3, middle));
  ASSERT_TRUE(runUntil([&] { return openedModels.size() == 2; })) << detail.errorMessage().value_or("");
  EXPECT_EQ(openedModels.back().id, "seed-005");
  QTest::mousePress(id, Qt::LeftButton, {}, QPoint(1, middle));
  QTest::mouseMove(id, QPoint(id->width() - 1, middle));
  QTest::mouseRelease(id, Qt::LeftButton, {}, QPoint(id->width() - 1, middle));
  EXPECT_TRUE(id->hasSelectedText());
  auto* ownerID = links["owner"]->findChild<QLabel*>("eventLinkSubtitle");
  ASSERT_NE(ownerID, nullptr);
  QTest::mouseClick(ownerID, Qt::LeftButton, {}, QPoint(3, ownerID->height() / 2));
  ASSERT_TRUE(runUntil([&] { return openedProfiles.size() == 2; }));
  EXPECT_EQ(openedModels.size(), 2u) << "the drag opened nothing";

  // Back shows the list as it was.
  detail.findChild<QAbstractButton*>("eventBack")->click();
  ASSERT_TRUE(runUntil([&] { return view->detail() == nullptr; }));
  EXPECT_FALSE(view->items().empty());
}

// Under German the history speaks German throughout: every event's title and its dates, in the
// list and in the detail, as the rest of the program words dates.
TEST_F(ModerationHistoryEndToEndTest, TheGermanHistoryTitlesEveryEventAndWordsItsDates) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  fileReports(1, {"seed-007"});
  const auto dismissed = call("POST", "models/seed-007/moderation", admin,
                              json{{"action", "dismiss_public"}, {"note", ""}});
  ASSERT_EQ(dismissed.status, 200) << dismissed.raw;
  QApplication::setPalette(UI::uiPalette(false));
  auto view = open("de");
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  const auto event = find(*view, "moderation.dismiss_public");
  ASSERT_TRUE(event);
  const std::string german = formattedDate(event->createdAt, true, "de");
  QFrame* row = nullptr;
  for (QFrame* candidate : view->findChildren<QFrame*>("historyRow"))
    if (candidate->property("eventID").toString().toStdString() == event->id) row = candidate;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<QLabel*>("historyRowTitle")->text().toStdString(),
            "Meldung abgeschlossen · Modell bleibt öffentlich");
  EXPECT_EQ(row->findChild<QLabel*>("historyRowDate")->text().toStdString(), german);
  for (const auto* title : view->findChildren<QLabel*>("historyRowTitle"))
    EXPECT_FALSE(title->text().startsWith("moderation.")) << title->text().toStdString();
  snapshot(*view, "moderation-history-dates-de-light.png");

  view->select(*event);
  ASSERT_NE(view->detail(), nullptr);
  ModerationEventDetailView& detail = *view->detail();
  EXPECT_EQ(detail.findChild<QLabel*>("eventTitle")->text().toStdString(),
            "Meldung abgeschlossen · Modell bleibt öffentlich");
  EXPECT_EQ(detail.findChild<QLabel*>("eventDate")->text().toStdString(), german);
  std::vector<std::string> values;
  for (const auto* value : detail.findChildren<QLabel*>()) values.push_back(value->text().toStdString());
  EXPECT_EQ(std::find(values.begin(), values.end(), "moderation.dismiss_public"), values.end())
      << "no code stands for the action";
  EXPECT_EQ(std::count(values.begin(), values.end(), german), 2) << "the header and the context";
  snapshot(*view, "moderation-event-dates-de-light.png");
}

// The reason typed into a decision's retention comes back when the event's detail opens again
// after Back; the load of the settings leaves it as typed.
TEST_F(ModerationHistoryEndToEndTest, ARetentionReasonTypedComesBackWithTheEvent) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  removeModel(admin, "seed-006");
  auto view = open("en");
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  const auto removal = find(*view, "model.moderation.remove");
  ASSERT_TRUE(removal);
  const auto expandedCard = [&]() -> RetentionCard* {
    view->select(*removal);
    RetentionCard* card = view->detail()->retentionCard();
    card->findChild<QToolButton*>("retentionToggle")->click();
    if (!runUntil([&] { return card->policy() && !card->isSaving(); })) return nullptr;
    return card;
  };
  RetentionCard* card = expandedCard();
  ASSERT_NE(card, nullptr);
  card->findChild<QLineEdit*>("retentionReason")->setText("court order 4712");
  for (QAbstractButton* button : view->detail()->findChildren<QAbstractButton*>()) {
    if (dynamic_cast<UI::InlineBackButton*>(button) != nullptr) {
      button->click();
      break;
    }
  }
  ASSERT_TRUE(runUntil([&] { return view->detail() == nullptr; }));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  card = expandedCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<QLineEdit*>("retentionReason")->text(), "court order 4712");
}

TEST_F(ModerationHistoryEndToEndTest, RetentionIsExtendedClearedHeldAndReleased) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  removeModel(admin, "seed-006");
  auto view = open("en");
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  const auto removal = find(*view, "model.moderation.remove");
  ASSERT_TRUE(removal);
  view->select(*removal);
  RetentionCard& card = *view->detail()->retentionCard();
  EXPECT_FALSE(card.policy());
  card.findChild<QToolButton*>("retentionToggle")->click();
  ASSERT_TRUE(runUntil([&] { return card.policy() && !card.isSaving(); }));
  EXPECT_FALSE(card.policy()->untilAt);
  EXPECT_EQ(card.policy()->caseHoldCount, 0);
  EXPECT_FALSE(card.findChild<QLabel*>("retentionDefault")->isHidden());

  auto* reason = card.findChild<QLineEdit*>("retentionReason");
  auto* extend = card.findChild<QPushButton*>("retentionExtend");
  auto* hold = card.findChild<QPushButton*>("retentionHold");
  // No extension without a reason; blanks are no reason.
  EXPECT_FALSE(extend->isEnabled());
  reason->setText("   ");
  EXPECT_FALSE(extend->isEnabled());
  EXPECT_FALSE(hold->isEnabled());
  // The proposal is sixty days ahead, within the server's maximum.
  EXPECT_GT(card.retentionEnd(), SessionClock::now() + std::chrono::hours(24 * 59));
  reason->setText(" court order 4711 ");
  EXPECT_TRUE(extend->isEnabled());
  extend->click();
  ASSERT_TRUE(runUntil([&] { return !card.isSaving() && card.policy()->untilAt; }))
      << view->detail()->errorMessage().value_or("");
  EXPECT_EQ(card.policy()->reason, "court order 4711");
  EXPECT_TRUE(reason->text().isEmpty()) << "a saved change empties the reason";
  const auto line = card.findChild<QLabel*>("retentionExtension")->text().toStdString();
  EXPECT_EQ(line.rfind("Extended until ", 0), 0u) << line;
  EXPECT_NE(line.find(" \u00B7 court order 4711"), std::string::npos) << line;

  // The extension is cleared with an empty reason.
  card.findChild<QPushButton*>("retentionClear")->click();
  ASSERT_TRUE(runUntil([&] { return !card.isSaving() && !card.policy()->untilAt; }));

  reason->setText("Dispute with the publisher");
  hold->click();
  ASSERT_TRUE(runUntil([&] { return !card.isSaving() && card.policy()->disputeReason; }));
  EXPECT_EQ(card.policy()->caseHoldCount, 1);
  EXPECT_EQ(card.findChild<QLabel*>("retentionDispute")->text(),
            "Legal dispute: Dispute with the publisher");
  EXPECT_EQ(card.findChild<QLabel*>("retentionHoldCount")->text(), "Active holds on this case: 1");
  snapshot(card, "moderation-retention-en-light.png");
  card.findChild<QPushButton*>("retentionRelease")->click();
  ASSERT_TRUE(runUntil([&] { return !card.isSaving() && !card.policy()->disputeReason; }));
  EXPECT_EQ(card.policy()->caseHoldCount, 0);
  EXPECT_FALSE(view->detail()->errorMessage());

  // The server's refusal goes to the detail's error line; the card keeps what it showed.
  card.setRetentionEnd(SessionClock::now() + std::chrono::hours(24 * 365 * 5));
  reason->setText("too far");
  card.performRetention("extend");
  ASSERT_TRUE(runUntil([&] { return !card.isSaving(); }));
  EXPECT_EQ(view->detail()->errorMessage(), "The end date is not possible.");
  EXPECT_EQ(reason->text(), "too far");
  EXPECT_FALSE(card.policy()->untilAt);
}

TEST_F(ModerationHistoryEndToEndTest, AnUploadEventShowsItsReviewUntilItIsDecided) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  ASSERT_EQ(standInClient(*server_)
                .Post("/test/upload-review", json{{"reason", "image"}}.dump(), "application/json")
                ->status,
            200);
  const auto uploaded = call("POST", "models", session("maker@example.org"),
                             StandIn::uploadBody("7c0a3e5e-1111-4c41-9a55-0d8a3f1f2b77",
                                                       StandIn::generateModel(3), {}));
  ASSERT_EQ(uploaded.status, 201) << uploaded.raw;
  const std::string modelID = uploaded.body["id"].get<std::string>();

  // The host's detail with its decision controls stands in as one button that releases.
  reviewDetail = [this, admin](const MarketplaceModel& model,
                               std::function<void(const MarketplaceModel&)> decided) {
    auto* approve = new QPushButton("Approve");
    approve->setObjectName("fakeApprove");
    QObject::connect(approve, &QPushButton::clicked, approve, [this, admin, model, decided] {
      MarketplaceStore::ModerationDecision release;
      release.action = "release";
      store->moderate(model.id, release, admin,
                      [decided](std::variant<MarketplaceModel, std::exception_ptr> result) {
                        if (auto* released = std::get_if<MarketplaceModel>(&result)) decided(*released);
                      });
    });
    return static_cast<QWidget*>(approve);
  };
  for (const std::string language : {"en", "de"}) {
    QApplication::setPalette(UI::uiPalette(false));
    auto view = open(language);
    ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
    const auto created = find(*view, "model.create");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->modelID, modelID);
    view->select(*created);
    HistoryUploadReview* review = view->detail()->uploadReview();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(runUntil([&] { return review->model().has_value(); })) << review->error().value_or("");
    EXPECT_NE(view->findChild<QWidget*>("uploadReviewTitle"), nullptr);
    snapshot(*view, "moderation-upload-review-" + language + "-light.png");
  }

  auto view = open("en");
  ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
  view->select(*find(*view, "model.create"));
  HistoryUploadReview* review = view->detail()->uploadReview();
  ASSERT_TRUE(runUntil([&] { return review->model().has_value(); }));
  auto* approve = review->findChild<QPushButton*>("fakeApprove");
  ASSERT_NE(approve, nullptr) << "a model that waits for review shows the review controls";
  approve->click();
  // Decided: the summary with the new status and the open button, without another request.
  ASSERT_TRUE(runUntil([&] { return review->findChild<QLabel*>("uploadReviewStatus") != nullptr; }));
  EXPECT_EQ(review->findChild<QLabel*>("uploadReviewStatus")->text(), "Public");
  ASSERT_TRUE(runUntil([&] { return review->showsCover(); })) << "the upload's cover arrives";
  snapshot(*review, "moderation-upload-reviewed-en-light.png");
  review->findChild<QPushButton*>("uploadReviewOpen")->click();
  ASSERT_EQ(openedModels.size(), 1u);
  EXPECT_EQ(openedModels.front().id, modelID);
}

// In the dark scheme the review's cover stands as the queue's rows show one: without the
// render's pale backdrop, so no white tile in the dark card.
TEST_F(ModerationHistoryEndToEndTest, TheUploadReviewsCoverHasNoPaleTileInTheDark) {
  signIn("root@example.org", AppUserRole::admin);
  // A cover as the program renders one: the model on a pale grey backdrop.
  QImage pale(240, 240, QImage::Format_ARGB32);
  pale.fill(QColor(0xee, 0xef, 0xf2));
  QPainter(&pale).fillRect(80, 70, 80, 110, QColor(0x55, 0x5a, 0x66));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(pale.save(&buffer, "PNG"));
  StandIn::GeneratedModel model = StandIn::generateModel(4);
  model.cover = png.toStdString();
  const auto uploaded = call("POST", "models", session("maker@example.org"),
                             StandIn::uploadBody("7c0a3e5e-2222-4c41-9a55-0d8a3f1f2b77", model, {}));
  ASSERT_EQ(uploaded.status, 201) << uploaded.raw;
  for (const bool dark : {true, false}) {
    for (const std::string language : {"en", "de"}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + language);
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(language);
      ASSERT_TRUE(runUntil([&] { return loaded(*view); }));
      const auto created = find(*view, "model.create");
      ASSERT_TRUE(created);
      view->select(*created);
      HistoryUploadReview* review = view->detail()->uploadReview();
      ASSERT_NE(review, nullptr);
      ASSERT_TRUE(runUntil([&] { return review->showsCover(); })) << review->error().value_or("");
      auto* cover = review->findChild<QLabel*>("uploadReviewCover");
      ASSERT_NE(cover, nullptr);
      // As the screen shows it, over the card it stands on: the backdrop at the tile's top.
      const QImage shown = view->grab().toImage();
      const double lightness = shown.pixelColor(cover->mapTo(view.get(), QPoint(cover->width() / 2, 4))).lightnessF();
      if (dark) {
        EXPECT_LT(lightness, 0.5) << "the cover's backdrop";
      } else {
        EXPECT_GT(lightness, 0.85) << "the light scheme keeps the render as it is";
      }
      snapshot(*view, std::string("moderation-upload-cover-") + (dark ? "dark-" : "light-") + language + ".png");
      view->resize(1000 - 220, 700);
      snapshot(*view, std::string("moderation-upload-cover-small-") + (dark ? "dark-" : "light-") + language + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(ModerationHistoryEndToEndTest, AFailedUploadReviewOffersARetry) {
  signIn("root@example.org", AppUserRole::admin);
  QApplication::setPalette(UI::uiPalette(false));
  // An identifier that would be more than one path segment names no model.
  HistoryUploadReview review(services("en"), "seed-001/../seed-002",
                             sessions.currentUser()->sessionToken);
  review.show();
  ASSERT_TRUE(runUntil([&] { return review.error().has_value(); }));
  EXPECT_FALSE(review.model());
  auto* retry = review.findChild<QPushButton*>("uploadReviewRetry");
  ASSERT_NE(retry, nullptr);
  retry->click();
  // Run just the queued reload: a fast refusal could otherwise replace the loading state before
  // a poll sees it.
  QCoreApplication::sendPostedEvents(&review, QEvent::MetaCall);
  EXPECT_NE(review.findChild<QWidget*>("uploadReviewLoading"), nullptr);
  EXPECT_FALSE(review.error());
  ASSERT_TRUE(runUntil([&] { return review.error().has_value(); }));
}

TEST_F(ModerationHistoryEndToEndTest, TheReportDetailListsItsModelsHistoryAndMarksTheReport) {
  const std::string admin = signIn("root@example.org", AppUserRole::admin);
  std::optional<std::vector<MarketplaceReportInboxItem>> reports;
  store->modelReports("", "open", std::nullopt, 50, admin, std::nullopt,
                      [&](std::variant<MarketplaceReportPage, std::exception_ptr> result) {
                        reports = std::get<MarketplaceReportPage>(result).items;
                      });
  ASSERT_TRUE(runUntil([&] { return reports.has_value(); }));
  ASSERT_FALSE(reports->empty());
  const MarketplaceReportInboxItem report = reports->front();
  // A third report of this model, filed now, hides it: two events of the model, neither of them
  // this report's.
  ASSERT_EQ(call("POST", "models/" + report.modelID + "/report", session("nia@example.org"),
                 json{{"reason", "other_violation"}, {"notes", "also copied"}})
                .status,
            200);
  QApplication::setPalette(UI::uiPalette(false));
  ReportDetailView detail(
      ReportDetailServices{*store, sessions, [] { return std::string("en"); },
                           [](const QString&, const QString&, const QString&, bool) { return true; },
                           [] {}, [] {}, {}, std::nullopt, {}},
      report);
  detail.resize(760, 1100);
  detail.show();
  ReportModelHistory& history = *detail.modelHistory();
  // The detail loads the model and its other reports before its decisions take a press.
  ASSERT_TRUE(runUntil([&] { return !history.isLoading() && !detail.isWorking(); }));
  ASSERT_FALSE(history.error()) << *history.error();
  EXPECT_EQ(detail.findChild<QLabel*>("reportHistoryTitle")->text(), "Model history");
  ASSERT_EQ(history.history().size(), 2u);
  EXPECT_EQ(history.history().front().action, "moderation.quarantine");
  EXPECT_EQ(history.history().back().action, "model.report");
  // A report's reason reads as its title, never as the server's code.
  for (const QLabel* reason : detail.findChildren<QLabel*>("reportHistoryReason")) {
    EXPECT_FALSE(reason->text().contains('_')) << reason->text().toStdString();
  }
  EXPECT_TRUE(detail.findChildren<QLabel*>("reportHistoryThisReport").isEmpty())
      << "the new report is another one";
  EXPECT_EQ(detail.findChild<QPushButton*>("reportHistoryMore"), nullptr);

  // A hold decided on this report reloads the history from the start, with the decision marked.
  detail.findChild<QPushButton*>("reportHold")->click();
  detail.findChild<QPlainTextEdit*>("reportReason")->setPlainText("Waiting for the licence");
  detail.findChild<QPushButton*>("reportReasonConfirm")->click();
  ASSERT_TRUE(runUntil([&] {
    return !detail.isWorking() && !history.isLoading() && history.history().size() == 3;
  })) << detail.decisionState().message;
  EXPECT_EQ(history.history().front().action, "moderation.hold_model");
  EXPECT_EQ(detail.findChildren<QLabel*>("reportHistoryThisReport").size(), 1);

  // A reload that fails keeps the events shown and offers to load them again.
  AppSessionUser pretender = *sessions.currentUser();
  pretender.sessionToken = session("mia@example.org");
  sessions.signIn(pretender);
  history.loadHistory(std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !history.isLoading(); }));
  EXPECT_EQ(history.error(), "Forbidden");
  EXPECT_EQ(history.history().size(), 3u);
  EXPECT_EQ(detail.findChild<QPushButton*>("reportHistoryMore")->text(), "Reload history");
  snapshot(detail, "report-detail-history-en-light.png");
}

TEST_F(ModerationHistoryEndToEndTest, MembersSeeAnEmptyTimelineAndTheServersRefusal) {
  QApplication::setPalette(UI::uiPalette(false));
  signIn("mia@example.org", AppUserRole::standard);
  auto view = open("en");
  QApplication::processEvents();
  // A member sends nothing and sees the empty timeline.
  EXPECT_FALSE(view->isLoading());
  EXPECT_FALSE(view->currentFilter().sessionToken);
  EXPECT_EQ(view->findChild<QLabel*>("historyPlaceholderTitle")->text(), "No moderation events");
  EXPECT_EQ(view->findChild<QLabel*>("historyCount")->text(), "0 entries");

  // An account the program takes for an administrator, which the server does not.
  AppSessionUser pretender = *sessions.currentUser();
  pretender.role = AppUserRole::admin;
  sessions.signIn(pretender);
  ASSERT_TRUE(runUntil([&] { return !view->isLoading() && view->errorMessage().has_value(); }));
  EXPECT_EQ(*view->errorMessage(), "Forbidden");
  EXPECT_EQ(view->findChild<QLabel*>("historyPlaceholderTitle")->text(), "History unavailable");
  const auto* text = view->findChild<QLabel*>("historyPlaceholderText");
  EXPECT_EQ(text->text(), "Forbidden");
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(call("GET", "moderation-history?limit=30", pretender.sessionToken).status, 403);
  snapshot(*view, "moderation-history-refused-en-light.png");
}

}  // namespace
}  // namespace Tessaria
