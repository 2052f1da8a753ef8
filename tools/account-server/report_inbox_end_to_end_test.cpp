// The administrators' report inbox over the program's marketplace store against the seeded
// stand-in, on Qt's offscreen platform: an administrator's open cases show one row per model and
// every case under "all"; a row opens its report; the detail removes a model and closes the
// remaining report in good faith; a report's notes show as written; a member's token gets the
// server's refusal on both screens. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the grabbed images
// there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/origin_check.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/report_model_history.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/admin/upload_review_view.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

// Fixture that joins real screens to a real HTTP server: SetUp builds the store and the cover
// loader, signIn fills the local session, and open and detail build a view whose callbacks write
// into the vectors and counters below. The tests press widgets, pump the event loop with runUntil,
// then compare those records with the view and with what the server answers.
class ReportInboxEndToEndTest : public StandIn::MarketplaceStandIn {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process at a time, so the suite shares one instead of
    // building it in SetUp. Palette changes therefore carry over from test to test, which is why
    // tests set the palette themselves.
    application_ = TestingSupport::makeOffscreenApplication("tessaria_report_inbox_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    // Cleared after the delete so the static pointer does not dangle once the suite is over.
    application_ = nullptr;
  }

  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    // Comes after the wait above, because the requests being waited for are answered by the server
    // that the base class provides.
    MarketplaceStandIn::TearDown();
  }

  void SetUp() override {
    // The base class goes first: the lines below already ask server_ for its address.
    MarketplaceStandIn::SetUp();
    MarketplaceStore::Services services;
    services.configuration = MarketplaceAPIConfiguration{};
    services.configuration->baseURL = server_->apiBaseURL();
    services.transport = std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = StandIn::standInAuthority()});
    services.runner = &TestingSupport::testTaskRunner();
    // Results are queued to the application object, so they run on its thread and in a later turn
    // of the event loop, not inside the call that started the request. A test sees a reply only
    // once it pumps events, which is what runUntil does.
    services.executor = [](std::function<void()> work) {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    };
    services.languageCode = [] { return std::string("en"); };
    store = std::make_unique<MarketplaceStore>(services);
    // Built after the store because it takes the store's cover source. The member is also declared
    // after the store, so it is destroyed before it.
    covers = std::make_unique<MarketplaceCoverImages>(
        store->covers(), [](std::function<void()> work) {
          QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
        });
  }

  // The report, found among the open ones by its notes.
  std::optional<MarketplaceReportInboxItem> openReportWith(const std::string& notes) {
    // The first match wins, so a test must file notes that no other open report has. The report is
    // returned as a copy, since the list lives only as long as the loop. It needs a signed-in
    // user, as openReports does.
    for (const auto& report : openReports())
      if (report.notes == notes) return report;
    return std::nullopt;
  }

  // The values of the user status panel, in order.
  static std::vector<std::string> statusValues(QWidget& view) {
    std::vector<std::string> values;
    // The labels share one object name, so callers tell them apart by position: a line added in
    // the middle of the panel shifts the index of the ones after it.
    for (const auto* label : view.findChildren<QLabel*>("reportStatusValue")) values.push_back(label->text().toStdString());
    return values;
  }

  // The role goes to two places: into the session token requested for the account, and into the
  // local user the screens look at. Tests of a refusal pull the two apart by signing in as a
  // member and then changing only the local role.
  void signIn(const std::string& email, AppUserRole role) {
    AppSessionUser user;
    user.email = email;
    user.sessionToken = session(email, role == AppUserRole::admin ? "admin" : "standard");
    user.userID = userID(email);
    user.role = role;
    sessions.signIn(user);
  }

  // Builds an inbox in the given language and shows it at a fixed size. Clicking a row adds the
  // report's id to opened, so a test can check which report a row stands for. Nothing is awaited
  // here; the caller waits for loading to end.
  std::unique_ptr<ReportInboxView> open(const std::string& language) {
    auto view = std::make_unique<ReportInboxView>(ReportInboxServices{
        *store, sessions, [language] { return language; },
        [this](const MarketplaceReportInboxItem& report) { opened.push_back(report.id); }, {}});
    view->resize(900, 700);
    view->show();
    return view;
  }

  // Pumps the event loop until the condition holds, for at most 30 seconds. The condition is
  // tested before the clock and before any event is handled, so one that already holds returns at
  // once. A timeout gives false and no test failure of its own: the caller has to assert on the
  // result.
  static bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Handles waiting events for up to about 20 milliseconds, then lets the loop test the
      // condition again.
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // Looks the rows up afresh on each call. Inside a wait this matters, since a list that reloads
  // may replace its row widgets and leave an older result pointing at deleted ones.
  static QList<QFrame*> rows(QWidget& view) { return view.findChildren<QFrame*>("reportRow"); }

  static void snapshot(QWidget& view, const std::string& name) {
    // Lets pending layout and paint events run first, so the picture shows the state the test has
    // just produced. Without a file for the name, nothing is grabbed.
    QApplication::processEvents();
    if (const auto file = TestingSupport::snapshotFile(name))
      view.grab().toImage().save(QString::fromStdString(file->string()));
  }

  // The administrator's open reports, as the inbox loads them.
  std::vector<MarketplaceReportInboxItem> openReports(const std::string& status = "open") {
    std::optional<std::vector<MarketplaceReportInboxItem>> items;
    store->modelReports("", status, std::nullopt, 50, sessions.currentUser()->sessionToken,
                        std::nullopt,
                        [&](std::variant<MarketplaceReportPage, std::exception_ptr> result) {
                          // std::get throws if the reply holds an exception instead of a page, so
                          // this helper is meant for requests that succeed. Refusals are tested
                          // through the views.
                          items = std::get<MarketplaceReportPage>(result).items;
                        });
    // The callback writes to a local variable, so the function waits here for the reply. The
    // optional tells an empty page, which ends the wait, from no reply yet.
    EXPECT_TRUE(runUntil([&] { return items.has_value(); }));
    return items.value_or(std::vector<MarketplaceReportInboxItem>{});
  }

  // Builds a report's detail with recording callbacks and returns it once its first loads are
  // over. The failed wait is an EXPECT, so the view comes back even then and the test goes on to
  // its own checks.
  std::unique_ptr<ReportDetailView> detail(const MarketplaceReportInboxItem& report,
                                           const std::string& language) {
    auto view = std::make_unique<ReportDetailView>(
        ReportDetailServices{
            *store, sessions, [language] { return language; },
            [this](const QString&, const QString& message, const QString&, bool destructive) {
              // Stands in for the message box: it records the question and whether it was marked
              // destructive, then answers yes at once. A decision that asks first therefore runs
              // on without a nested event loop.
              confirmations.push_back(message.toStdString());
              destructiveConfirmations.push_back(destructive);
              return true;
            },
            [this] { ++changes; }, [this] { ++closed; },
            [this](const MarketplaceReportInboxItem& report) { selectedReports.push_back(report.id); },
            OriginCheck::searchPage(server_->rootURL()),
            [this](const std::string& url) { openedURLs.push_back(url); },
            [this](const MarketplaceModel& model) { openedModels.push_back(model.id); },
            [this](const MarketplaceModel& model, const std::string& token,
                   std::function<void(const QImage&)> arrived) {
              covers->load(model, token, std::move(arrived));
            }},
        report);
    view->resize(760, 760);
    view->show();
    // The screen loads the model and the model's other reports first (a model that is gone has
    // neither).
    EXPECT_TRUE(runUntil([&] {
      // Not being busy is not enough, as that could also hold before loading has begun. One sign
      // of an outcome is required too: a model, related reports, or an error in loading them. With
      // a refused token there is no model and no related report, so the error ends the wait. A
      // report without a model id needs no such sign.
      return !view->isWorking() && !view->isLoadingRelated() &&
             (report.modelID.empty() || view->model() || view->related().size() > 0 ||
              view->relatedError());
    }));
    return view;
  }

  // Declared inline so the static member is defined right here, without a separate definition
  // outside the class.
  inline static QApplication* application_ = nullptr;
  std::vector<std::string> confirmations;
  // Filled together with confirmations, so the same index in both belongs to one question.
  std::vector<bool> destructiveConfirmations;
  // The two counters are separate because a decision need not raise both: hiding a model counts as
  // a change while its report stays open and closed stays at 0.
  int changes = 0;
  int closed = 0;
  LocalSessionStore sessions;
  std::unique_ptr<MarketplaceStore> store;
  std::vector<std::string> opened;
  std::vector<std::string> selectedReports;
  std::vector<std::string> openedURLs;
  std::vector<std::string> openedModels;
  std::unique_ptr<MarketplaceCoverImages> covers;
};

// A question asked in a message box of its own event loop over a page that goes meanwhile (a
// sign-out lets the administrators' pages go; a switch of scheme or language waits for the
// answer): the box goes with the page, the answer is no, and nothing is deleted twice.
TEST_F(ReportInboxEndToEndTest, AQuestionOverAPageThatGoesMeanwhileAnswersNo) {
  // A plain pointer on purpose of ownership: the page deletes itself through deleteLater while the
  // question is up, so a smart pointer here would delete it a second time.
  auto* page = new QWidget;
  page->show();
  // The call below blocks in the box's own event loop, and that loop is what fires this timer
  // after 50 milliseconds. The timer has to be started first. With the page as its context it
  // cannot fire once the page is gone.
  QTimer::singleShot(50, page, [page] { page->deleteLater(); });
  EXPECT_FALSE(AdminViewParts::askWithMessageBox(page, "Remove?", "The model goes.", "Remove", true));
}

// Draws the inbox in two schemes and two languages, with an open and an "all" picture for each, so
// eight pictures in all. The click on a row comes afterwards in a single view, as it does not
// depend on colour or language.
TEST_F(ReportInboxEndToEndTest, AdministratorTriagesOpenAndAllReports) {
  signIn("root@example.org", AppUserRole::admin);
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(language);
      ASSERT_TRUE(runUntil([&] { return !view->isLoading() && !view->items().empty(); }));
      // The message is dereferenced only when the assertion fails, which is just when the optional
      // holds one.
      ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
      // The seed's two open reports concern one model: one row.
      EXPECT_EQ(view->items().size(), 2u);
      // Two items become one row because both concern the same model. The row count is waited for
      // instead of read at once, as items and rows need not change in the same turn of the event
      // loop.
      ASSERT_TRUE(runUntil([&] { return rows(*view).size() == 1; }));
      snapshot(*view, "report-inbox-open-" + language + (dark ? "-dark" : "-light") + ".png");

      auto* status = view->findChild<QComboBox*>("reportStatus");
      status->setCurrentIndex(1);  // "all" loads at once
      // Waiting for two rows keeps the old list from passing: it has one row, so the condition
      // holds only when the "all" answer is drawn.
      ASSERT_TRUE(runUntil([&] { return !view->isLoading() && rows(*view).size() == 2; }));
      snapshot(*view, "report-inbox-all-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  // The palette belongs to the whole application, so the last dark pass of the loop would
  // otherwise colour the views that follow.
  QApplication::setPalette(UI::uiPalette(false));
  auto view = open("en");
  ASSERT_TRUE(runUntil([&] { return rows(*view).size() == 1; }));
  QTest::mouseClick(rows(*view).front(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return opened.size() == 1; }));
  // One row stands for two reports here, and clicking it opens the first of them in the list's
  // order.
  EXPECT_EQ(opened.front(), view->items().front().id);
}

TEST_F(ReportInboxEndToEndTest, MembersSeeNoReportsAndTheServersRefusal) {
  // A member sends nothing: the screen asks only with an administrator's token.
  QApplication::setPalette(UI::uiPalette(false));
  signIn("mia@example.org", AppUserRole::standard);
  auto view = open("en");
  // One pass over the waiting events gives a load that was wrongly started the chance to show
  // itself before the two checks below.
  QApplication::processEvents();
  EXPECT_FALSE(view->isLoading());
  EXPECT_TRUE(view->items().empty());

  // An account the program takes for an administrator, which the server does not: its refusal
  // is shown in place of the list.
  AppSessionUser pretender = *sessions.currentUser();
  // Only the local role changes; the copied token is still the member's. The screen therefore
  // sends its request, and the server judges it by the token.
  pretender.role = AppUserRole::admin;
  sessions.signIn(pretender);
  // The second view is built after the changed sign-in, so it starts with the new role. Assigning
  // it deletes the first view.
  view = open("en");
  ASSERT_TRUE(runUntil([&] { return !view->isLoading() && view->errorMessage().has_value(); }));
  EXPECT_TRUE(view->items().empty());
  // The server's words of its 403, not a generic failure.
  const auto refusal = call("GET", "admin/reports", pretender.sessionToken);
  ASSERT_EQ(refusal.status, 403);
  EXPECT_EQ(*view->errorMessage(), "Forbidden");
  const auto texts = view->findChildren<QLabel*>("reportErrorText");
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts.front()->text().toStdString(), *view->errorMessage());
  // Text from the server must not be read as markup, so the label is held to plain text.
  EXPECT_EQ(texts.front()->textFormat(), Qt::PlainText);
  snapshot(*view, "report-inbox-refused-en-light.png");
}

// The hold stands among the decisions as the tiles beside it do: its symbol, its title and what it
// does, as tall as its neighbours, in either scheme and language and in a small window.
TEST_F(ReportInboxEndToEndTest, TheHoldIsATileAmongTheDecisions) {
  signIn("root@example.org", AppUserRole::admin);
  const auto reports = openReports();
  ASSERT_FALSE(reports.empty());
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + language);
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = detail(reports.front(), language);
      ASSERT_TRUE(runUntil([&] { return !view->isWorking(); }));
      // The widths are 760 and 1000 - 220 = 780. The width also goes into the picture's name, as
      // in report-detail-hold-en-light-780.png, so the two sizes do not overwrite each other.
      for (const QSize size : {QSize(760, 760), QSize(1000 - 220, 700)}) {
        view->resize(size);
        // The new size reaches the tiles through layout events. Without this pass the heights and
        // widths below could be those of the previous size.
        QApplication::processEvents();
        auto* hold = view->findChild<QPushButton*>("reportHold");
        auto* remove = view->findChild<QPushButton*>("reportRemove");
        ASSERT_TRUE(hold && remove);
        ASSERT_TRUE(hold->isVisible());
        auto* title = hold->findChild<QLabel*>("reportActionTitle");
        ASSERT_NE(title, nullptr);
        // Compared with the text table instead of a fixed string, so the same check serves both
        // languages. The accessible name must match as well, since the title is a child label and
        // not the button's own text.
        EXPECT_EQ(title->text(), AdminViewParts::localized("admin.reports.hold", language));
        EXPECT_EQ(hold->accessibleName(), title->text());
        EXPECT_NE(hold->findChild<QLabel*>("reportActionSubtitle"), nullptr);
        // Heights may differ a little, widths may not: beside a removal tile of 100 pixels the
        // hold must be at least 85 high.
        EXPECT_GE(hold->height(), remove->height() * 0.85) << "no thin bar among the tiles";
        EXPECT_EQ(hold->width(), remove->width());
        snapshot(*view, "report-detail-hold-" + language + (dark ? "-dark-" : "-light-") +
                            std::to_string(size.width()) + ".png");
      }
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// Follows one model through two decisions. The seed's two open reports concern the same model, so
// removing it over the first report changes what the second one offers. The pictures are taken
// before anything is decided, while all four views still show the same open case.
TEST_F(ReportInboxEndToEndTest, AdministratorRemovesAModelThenClosesTheOtherReportInGoodFaith) {
  signIn("root@example.org", AppUserRole::admin);
  auto reports = openReports();
  ASSERT_EQ(reports.size(), 2u);
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = detail(reports.front(), language);
      snapshot(*view, "report-detail-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));

  auto view = detail(reports.front(), "en");
  const auto notes = view->findChild<QLabel*>("reportNotes");
  EXPECT_EQ(notes->textFormat(), Qt::PlainText);
  EXPECT_EQ(notes->text().toStdString(), reports.front().notes);
  // The model is public: the first decision closes at once; the hide button is offered.
  EXPECT_FALSE(view->findChild<QPushButton*>("reportHold")->isHidden());

  // This click decides nothing yet; it opens the reason form, and the form's confirm button sends
  // the removal.
  view->findChild<QPushButton*>("reportRemove")->click();
  auto* confirm = view->findChild<QPushButton*>("reportReasonConfirm");
  auto* reason = view->findChild<QPlainTextEdit*>("reportReason");
  ASSERT_TRUE(confirm->isVisible());
  EXPECT_FALSE(confirm->isEnabled()) << "a removal needs a reason";
  // A reason of spaces and line breaks counts as empty, so the button stays disabled until there
  // is a visible character.
  reason->setPlainText(" \n ");
  EXPECT_FALSE(confirm->isEnabled());
  reason->setPlainText(" Copied from another site ");
  EXPECT_TRUE(confirm->isEnabled());
  snapshot(*view, "report-detail-reason-en-light.png");
  confirm->click();
  // The click runs its handler before it returns, while the reply is queued for the event loop.
  // With no events pumped in between, the busy state can be checked here without a race.
  EXPECT_TRUE(view->isWorking());
  EXPECT_FALSE(view->findChild<QWidget*>("reportReasonConfirm")->isEnabled())
      << "busy screens take no input";
  ASSERT_TRUE(runUntil([&] { return !view->isWorking(); }));
  EXPECT_EQ(view->decisionState().message, "Report upheld. The model was removed from the marketplace.");
  EXPECT_EQ(view->effectiveStatus(), "upheld");
  EXPECT_EQ(view->decisionState().moderationReason, "") << "the reason is cleared after success";
  EXPECT_TRUE(reason->toPlainText().isEmpty());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(closed, 1);
  // Asks the server for upheld reports, so the result does not rest on the view's own account of
  // it.
  const auto upheld = openReports("upheld");
  ASSERT_EQ(upheld.size(), 1u);
  EXPECT_EQ(upheld.front().id, reports.front().id);

  // The other report concerns the now removed model: the release is confirmed, with the note it
  // sends (none here).
  const auto remaining = openReports();
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining.front().moderationStatus, "removed");
  view = detail(remaining.front(), "en");
  EXPECT_TRUE(view->findChild<QPushButton*>("reportHold")->isHidden());
  view->findChild<QPushButton*>("reportFirstDecision")->click();
  // Exactly one question has been asked so far: the removal went through the reason form and never
  // called the confirmation callback, while this release has no form and asks first.
  ASSERT_EQ(confirmations.size(), 1u);
  EXPECT_NE(confirmations.front().find("No note is sent with this decision."), std::string::npos);
  EXPECT_FALSE(destructiveConfirmations.front());
  ASSERT_TRUE(runUntil([&] { return !view->isWorking(); }));
  EXPECT_EQ(view->effectiveStatus(), "rejected_good_faith") << view->decisionState().message;
  EXPECT_TRUE(openReports().empty());
}

TEST_F(ReportInboxEndToEndTest, ReportNotesShowAsTheReporterWroteThem) {
  QApplication::setPalette(UI::uiPalette(false));
  signIn("root@example.org", AppUserRole::admin);
  // The id is copied into a string because the list it comes from is gone at the end of this
  // statement.
  const std::string modelID = openReports().front().modelID;
  // The text mixes tags, a link, an entity and format placeholders. If any layer rendered,
  // unescaped or formatted it, the label would no longer equal this string.
  const std::string notes =
      "<b>Stolen</b> <a href=\"https://example.org\">see here</a> &amp; %@ %d";
  const auto filed = call("POST", "models/" + modelID + "/report", session("nia@example.org"),
                          nlohmann::json{{"reason", "other_violation"}, {"notes", notes}});
  ASSERT_EQ(filed.status, 200) << filed.raw;
  std::optional<MarketplaceReportInboxItem> filedReport;
  for (const auto& report : openReports())
    if (report.notes == notes) filedReport = report;
  ASSERT_TRUE(filedReport);
  auto view = detail(*filedReport, "en");
  const auto* label = view->findChild<QLabel*>("reportNotes");
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text().toStdString(), notes);
  // The notes come from a member, so the label must not open a link they contain.
  EXPECT_FALSE(label->openExternalLinks());
  snapshot(*view, "report-detail-markup-en-light.png");
}

TEST_F(ReportInboxEndToEndTest, RefusedDecisionKeepsTheReasonForAnotherTry) {
  signIn("root@example.org", AppUserRole::admin);
  // Read while the administrator is still signed in, since the member's token used afterwards gets
  // no list from the server.
  const auto reports = openReports();
  ASSERT_FALSE(reports.empty());
  // A member the program takes for an administrator: the server refuses the decision.
  signIn("mia@example.org", AppUserRole::standard);
  AppSessionUser pretender = *sessions.currentUser();
  pretender.role = AppUserRole::admin;
  sessions.signIn(pretender);
  QApplication::setPalette(UI::uiPalette(false));
  auto view = detail(reports.front(), "en");
  // QAbstractButton::click works on an enabled button even when it is not on view, so the
  // disclosure that hides this decision need not be opened first.
  view->findChild<QPushButton*>("reportAbusive")->click();
  view->findChild<QPlainTextEdit*>("reportReason")->setPlainText("Repeated false reports");
  view->findChild<QPushButton*>("reportReasonConfirm")->click();
  ASSERT_TRUE(runUntil([&] { return !view->isWorking(); }));
  EXPECT_EQ(view->decisionState().message, "Forbidden");
  // Success clears the reason, a refusal must not: the administrator's text and the open form
  // stay, and neither counter moves, because nothing changed on the server.
  EXPECT_EQ(view->decisionState().moderationReason, "Repeated false reports");
  EXPECT_EQ(view->effectiveStatus(), "open");
  EXPECT_TRUE(view->findChild<QPushButton*>("reportReasonConfirm")->isVisible());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(closed, 0);
  snapshot(*view, "report-detail-refused-en-light.png");
}

TEST_F(ReportInboxEndToEndTest, AReportWhoseModelIsGoneClosesWithoutAFinding) {
  signIn("root@example.org", AppUserRole::admin);
  const auto before = openReports();
  ASSERT_FALSE(before.empty());
  const std::string token = sessions.currentUser()->sessionToken;
  // The model is deleted by a direct request, outside any report decision. Its reports stay open
  // and come back with an empty model id, which is how the search below finds one.
  ASSERT_EQ(call("DELETE", "models/" + before.front().modelID, token,
                 nlohmann::json{{"note", "Taken down"}})
                .status,
            200);
  const auto reports = openReports();
  // The iterator points into reports, which therefore has to stay unchanged until the last
  // comparison of ids at the end of the test.
  const auto missing = std::find_if(reports.begin(), reports.end(),
                                    [](const auto& report) { return report.modelID.empty(); });
  ASSERT_NE(missing, reports.end());
  QApplication::setPalette(UI::uiPalette(false));
  auto view = detail(*missing, "en");
  // No decisions on a model that is gone: only its closing, confirmed first.
  auto* close = view->findChild<QPushButton*>("reportCloseMissing");
  ASSERT_TRUE(close && close->isVisible());
  snapshot(*view, "report-detail-missing-en-light.png");
  // isHidden is true only for a widget hidden itself, while isVisible is also false when a parent
  // is hidden. Either way of taking the button off the screen passes.
  EXPECT_TRUE(view->findChild<QPushButton*>("reportRemove")->isHidden() ||
              !view->findChild<QPushButton*>("reportRemove")->isVisible());
  close->click();
  ASSERT_TRUE(runUntil([&] { return !view->isWorking() && closed == 1; }));
  // Only the start is compared, since the question may go on after these two sentences.
  EXPECT_TRUE(confirmations.back().starts_with(
      "Close this report without a finding? Neither party will be penalized."))
      << confirmations.back();
  EXPECT_TRUE(destructiveConfirmations.back());
  EXPECT_EQ(view->effectiveStatus(), "target_missing");
  EXPECT_EQ(changes, 1);
  const auto after = openReports();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                           [&](const auto& report) { return report.id == missing->id; }));
}

TEST_F(ReportInboxEndToEndTest, RelatedReportsListTheModelsOtherReportsAndCloseAGroup) {
  // The array is copied out of the temporary reply. The two newest models are used, so the reports
  // on one do not disturb the grouping on the other.
  const auto listing = call("GET", "models?sort=newest&limit=2").body["items"];
  const std::string modelID = listing[0]["id"];
  const std::string otherModelID = listing[1]["id"];
  // Files a report as the given member. The assertion inside leaves only this lambda, not the
  // test, so a refused report is recorded as a failure and the test carries on.
  const auto file = [&](const std::string& model, const char* email, const char* reason,
                        const char* notes) {
    const auto filed = call("POST", "models/" + model + "/report", session(email),
                            nlohmann::json{{"reason", reason}, {"notes", notes}});
    ASSERT_EQ(filed.status, 200) << filed.raw;
  };
  // Finds an open report by model and reporter, and needs an administrator signed in at the time
  // of the call. When there is none it records a failure and returns an empty item, because a
  // lambda with a result cannot use ASSERT.
  const auto reportOf = [&](const std::string& model, const char* email) {
    for (const auto& report : openReports())
      if (report.modelID == model && report.reporterEmail == std::string(email)) return report;
    ADD_FAILURE() << email;
    return MarketplaceReportInboxItem{};
  };
  // Two reasons on one model: a group of one, without a group button, the other report below.
  file(modelID, "nia@example.org", "spam_or_misleading", "");
  file(modelID, "pia@example.org", "other_violation", "<i>Seen elsewhere</i>");
  signIn("root@example.org", AppUserRole::admin);
  const auto nia = reportOf(modelID, "nia@example.org");
  const auto pia = reportOf(modelID, "pia@example.org");
  QApplication::setPalette(UI::uiPalette(false));
  auto view = detail(nia, "en");
  ASSERT_TRUE(view->model()) << "the model is loaded for review";
  // The report on screen is not listed among the model's other reports.
  auto rowsShown = view->findChildren<QPushButton*>("reportRelatedRow");
  ASSERT_EQ(rowsShown.size(), 1);
  EXPECT_EQ(rowsShown[0]->property("reportID").toString().toStdString(), pia.id);
  EXPECT_EQ(view->findChild<QPushButton*>("reportRelatedGroup"), nullptr);
  // The reporter's markup stays text; empty notes show no line.
  const auto notes = view->findChildren<QLabel*>("reportRelatedNotes");
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes.front()->text().toStdString(), "<i>Seen elsewhere</i>");
  EXPECT_EQ(notes.front()->textFormat(), Qt::PlainText);
  TestingSupport::writeSnapshot(*view, "report-detail-related-en-light.png");
  rowsShown[0]->click();
  // The row hands its report to the callback, which records the id. The wait also covers a view
  // that does this in a later turn of the event loop.
  ASSERT_TRUE(runUntil([&] { return !selectedReports.empty(); }));
  EXPECT_EQ(selectedReports.back(), pia.id);

  // A third report hides the model: the same reason now groups, but no group decision is
  // offered on a hidden model.
  file(modelID, "ola@example.org", "spam_or_misleading", "   ");
  // A new view is needed to see the third report and the hidden model. Nia's and Ola's reports now
  // share a reason, yet the group button must still be missing. The rows are two, Pia's and Ola's,
  // as Nia's own report is on screen.
  view = detail(nia, "en");
  ASSERT_TRUE(view->model());
  EXPECT_EQ(view->model()->moderationStatus, MarketplaceModerationStatus::quarantined);
  EXPECT_EQ(view->findChildren<QPushButton*>("reportRelatedRow").size(), 2);
  for (const auto* row : view->findChildren<QPushButton*>("reportRelatedRow"))
    EXPECT_NE(row->property("reportID").toString().toStdString(), nia.id);
  EXPECT_EQ(view->findChild<QPushButton*>("reportRelatedGroup"), nullptr);

  // On a public model two reports of one reason close in one decision.
  file(otherModelID, "nia@example.org", "spam_or_misleading", "");
  file(otherModelID, "ola@example.org", "spam_or_misleading", "Spam");
  view = detail(reportOf(otherModelID, "nia@example.org"), "en");
  auto* group = view->findChild<QPushButton*>("reportRelatedGroup");
  ASSERT_TRUE(group);
  // The count includes the report on screen: Nia's, which is open here, and Ola's make two.
  EXPECT_EQ(group->text().toStdString(), "Close 2 reports with this reason as unfounded");
  group->click();
  ASSERT_TRUE(runUntil([&] { return !confirmations.empty(); }));
  EXPECT_FALSE(destructiveConfirmations.back());
  ASSERT_TRUE(runUntil([&] { return !view->isWorking(); }));
  EXPECT_EQ(view->effectiveStatus(), "rejected_good_faith") << view->decisionState().message;
  // No open report of this model may be left, which shows that one click closed both and not just
  // the one on screen.
  for (const auto& report : openReports()) EXPECT_NE(report.modelID, otherModelID);
}

TEST_F(ReportInboxEndToEndTest, LicenceCheckSearchesTheModelSite) {
  signIn("root@example.org", AppUserRole::admin);
  std::optional<MarketplaceReportInboxItem> copyright;
  for (const auto& report : openReports())
    if (report.reason == MarketplaceReportReason::copyrightOrLicense) copyright = report;
  ASSERT_TRUE(copyright);
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = detail(*copyright, language);
      TestingSupport::writeSnapshot(
          *view, "report-detail-licence-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
  auto view = detail(*copyright, "en");
  ASSERT_TRUE(view->model());
  EXPECT_EQ(view->findChild<QLabel*>("reportOriginalFile")->text().toStdString(),
            view->model()->sourceFilename);
  EXPECT_EQ(view->findChild<QLabel*>("reportLicensedMatches")->text().toStdString(),
            "Not checked yet");
  // Both buttons pass their address to the recording callback instead of a browser. The count is
  // checked right after the clicks, so the handlers have to run within them.
  view->findChild<QPushButton*>("originLicensedSearch")->click();
  view->findChild<QPushButton*>("originOpenSearch")->click();
  ASSERT_EQ(openedURLs.size(), 2u);
  for (const auto& url : openedURLs) {
    const auto parts = splitURL(url);
    ASSERT_TRUE(parts && parts->path == "/search") << url;
    const auto page =
        StandIn::standInClient(*server_).Get(parts->path + "?" + parts->query.value_or(""));
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_NE(page->body.find("class=\"result\""), std::string::npos) << page->body;
  }

  // A report of another reason has no licence check.
  std::optional<MarketplaceReportInboxItem> other;
  for (const auto& report : openReports())
    if (report.reason != MarketplaceReportReason::copyrightOrLicense) other = report;
  ASSERT_TRUE(other);
  view = detail(*other, "en");
  // The part must not exist at all for other reasons; a hidden one would fail this check.
  EXPECT_EQ(view->findChild<QWidget*>("reportLicenceCheck"), nullptr);
}

TEST_F(ReportInboxEndToEndTest, RelatedReportsShowTheServersRefusalWithRetry) {
  signIn("root@example.org", AppUserRole::admin);
  const auto reports = openReports();
  ASSERT_FALSE(reports.empty());
  signIn("mia@example.org", AppUserRole::standard);
  AppSessionUser pretender = *sessions.currentUser();
  pretender.role = AppUserRole::admin;
  sessions.signIn(pretender);
  QApplication::setPalette(UI::uiPalette(false));
  auto view = detail(reports.front(), "en");
  // The view still comes back from detail without a model, because the error in loading the
  // related reports ends the wait there.
  EXPECT_FALSE(view->model()) << "the review copy is refused too";
  ASSERT_TRUE(view->relatedError());
  EXPECT_EQ(*view->relatedError(), "Forbidden");
  // The button that otherwise would load more related reports is found under the same name and
  // carries the word "Retry" after a refusal.
  auto* retry = view->findChild<QPushButton*>("reportRelatedMore");
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->text().toStdString(), "Retry");
}

TEST_F(ReportInboxEndToEndTest, TheReportsScreenOpensAReportAndAnUploadAndComesBack) {
  const std::string held = call("GET", "models?sort=newest&limit=1").body["items"][0]["id"];
  // Puts one model into the upload review queue before any screen is built. The loaded check below
  // waits for an upload row, so without this hold it would run into the timeout.
  const auto hold = StandIn::standInClient(*server_).Post(
      "/test/hold-for-review", nlohmann::json{{"modelID", held}, {"reason", "image"}}.dump(),
      "application/json");
  ASSERT_TRUE(hold && hold->status == 200);
  signIn("root@example.org", AppUserRole::admin);
  // Both halves of the screen have to be filled: at least one report row and one upload row.
  // Waiting for the inbox alone could picture the screen with its upload queue still empty.
  const auto loaded = [&](ReportsScreen& shown) {
    return runUntil([&] {
      return !shown.inbox()->isLoading() && !rows(*shown.inbox()).isEmpty() &&
             !shown.findChildren<QPushButton*>("uploadReviewRow").isEmpty();
    });
  };
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      ReportsScreen shown(ReportsScreenServices{*store, sessions, [language] { return language; },
                                                std::nullopt, {}, {}, {}, {}});
      shown.resize(900, 700);
      shown.show();
      ASSERT_TRUE(loaded(shown));
      TestingSupport::writeSnapshot(
          shown, "reports-screen-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
  // This screen, unlike those drawn in the loop, gets a search page, a callback for addresses and
  // a confirmation that says yes, as the test operates it.
  ReportsScreen screen(ReportsScreenServices{
      *store, sessions, [] { return std::string("en"); }, OriginCheck::searchPage(server_->rootURL()),
      [this](const std::string& url) { openedURLs.push_back(url); }, {},
      [](const QString&, const QString&, const QString&, bool) { return true; }, {}});
  screen.resize(900, 900);
  screen.show();
  auto* inbox = screen.inbox();
  ASSERT_TRUE(loaded(screen));

  // A report's detail replaces the inbox; its back button returns.
  QTest::mouseClick(rows(*inbox).front(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] {
    // The cast gives null while another page is current, so the wait goes on until the detail has
    // replaced the inbox and has finished loading.
    auto* detail = dynamic_cast<ReportDetailView*>(screen.currentWidget());
    return detail && detail->model() && !detail->isWorking() && !detail->isLoadingRelated();
  }));
  TestingSupport::writeSnapshot(screen, "reports-screen-detail-en-light.png");
  auto* back = screen.currentWidget()->findChild<QAbstractButton*>("reportDetailBack");
  ASSERT_TRUE(back);
  back->click();
  // Compared by pointer: going back must bring the same inbox widget, not a new one.
  ASSERT_TRUE(runUntil([&] { return screen.currentWidget() == inbox; }));

  // An upload's review replaces it too; leaving it reloads the queue.
  screen.findChildren<QPushButton*>("uploadReviewRow").front()->click();
  ASSERT_TRUE(runUntil([&] { return screen.currentWidget()->objectName() == "uploadReviewDetail"; }));
  auto* queue = screen.findChild<UploadReviewQueueView*>("uploadReviewQueue");
  ASSERT_TRUE(queue);
  // Taken before going back. The reload may be over quickly, so a higher count proves it where
  // watching the loading state alone could miss it.
  const int sent = queue->requestsSent();
  screen.currentWidget()->findChild<QAbstractButton*>("uploadReviewBack")->click();
  ASSERT_TRUE(runUntil([&] {
    return screen.currentWidget() == inbox && queue->requestsSent() > sent && !queue->isLoading();
  }));
  // The model was looked at but not decided, so it is still the one entry in the queue.
  EXPECT_EQ(queue->models().size(), 1u);
}

TEST_F(ReportInboxEndToEndTest, TheDetailShowsTheSummaryAndTheUserStatusAndReadsTheReportAgain) {
  signIn("root@example.org", AppUserRole::admin);
  const std::string admin = sessions.currentUser()->sessionToken;
  const auto listing = call("GET", "models?sort=newest&limit=3");
  const std::string first = listing.body["items"][1]["id"];
  const std::string second = listing.body["items"][2]["id"];
  // Nia's earlier report was judged abusive: a warning stands against her.
  const std::string nia = session("nia@example.org");
  const auto file = [&](const std::string& model, const char* reason, const char* notes) {
    ASSERT_EQ(call("POST", "models/" + model + "/report", nia, nlohmann::json{{"reason", reason}, {"notes", notes}})
                  .status,
              200);
  };
  file(first, "spam_or_misleading", "Spam, surely");
  const auto abusive = openReportWith("Spam, surely");
  ASSERT_TRUE(abusive);
  // This decision has to come before the second report is filed and read: the inbox item carries
  // the reporter's standing, and the warning must already exist to appear in it.
  ASSERT_EQ(call("POST", "models/" + first + "/moderation", admin,
                 nlohmann::json{{"action", "reject_abusive"}, {"note", "False"}, {"reportID", abusive->id}})
                .status,
            200);
  file(second, "copyright_or_license", "My own work");
  const auto report = openReportWith("My own work");
  ASSERT_TRUE(report);
  ASSERT_TRUE(report->reporterWarningUntil) << "the stand-in reports the reporter's standing";
  EXPECT_FALSE(report->reporterSoftShadowedUntil);

  // isVisibleTo asks whether the part would show if the view did, so it does not depend on the
  // window itself. A missing part counts as not shown instead of crashing the test.
  const auto shown = [](QWidget* part, QWidget& view) { return part && part->isVisibleTo(&view); };
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = detail(*report, language);
      // The cover arrives separately from the model, so detail does not wait for it. A label
      // without the property reads as false, and the wait continues.
      ASSERT_TRUE(runUntil([&] {
        auto* image = view->findChild<QLabel*>("reportCoverImage");
        return image && image->property("coverLoaded").toBool();
      }));
      view->findChild<QPushButton*>("reportStatusToggle")->click();
      view->resize(760, 1500);
      snapshot(*view, "report-detail-status-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
  auto view = detail(*report, "en");
  EXPECT_EQ(view->windowTitle(), "Report");
  EXPECT_EQ(view->findChild<QLabel*>("reportDetailScreenTitle")->text(), "Report");
  EXPECT_TRUE(shown(view->findChild<QWidget*>("reportCover"), *view)) << "the cover once the model is in";
  std::vector<std::string> chips;
  for (const auto* chip : view->findChildren<QLabel*>("reportChip")) chips.push_back(chip->text().toStdString());
  // The order is part of the check: the priority comes first, the case status second.
  EXPECT_EQ(chips, (std::vector<std::string>{MarketplaceAdmin::reportPriorityTitle(report->priority, "en"),
                                             MarketplaceAdmin::reportCaseStatusTitle("open", "en")}));

  // Both ways to the model's detail.
  auto* open = view->findChild<QPushButton*>("reportOpenModel");
  ASSERT_TRUE(open->isEnabled());
  open->click();
  ASSERT_TRUE(view->selectedModel());
  EXPECT_EQ(view->selectedModel()->id, second);
  EXPECT_EQ(openedModels, std::vector<std::string>{second});

  // The user status panel opens on demand.
  auto* panel = view->findChild<QWidget*>("reportUserStatus");
  EXPECT_FALSE(shown(panel, *view));
  view->findChild<QPushButton*>("reportStatusToggle")->click();
  ASSERT_TRUE(shown(panel, *view));
  const auto values = statusValues(*view);
  // The count is asserted first because the lines below read fixed positions. A warning date is
  // expected at 3, and "-" stands where nothing applies.
  ASSERT_EQ(values.size(), 8u);
  EXPECT_EQ(values[1], report->reporterDisplayName);
  EXPECT_EQ(values[2], "0 / 0 / 1");
  EXPECT_NE(values[3], "-") << "the warning's date";
  EXPECT_EQ(values[4], "-");
  EXPECT_EQ(values[5], "-");
  EXPECT_EQ(values[6], report->targetDisplayName.value_or("-"));
  EXPECT_EQ(values[7], "Allowed");
  view->findChild<QPushButton*>("reportStatusOpenModel")->click();
  // One entry came from the button at the top, the second from the button in this panel.
  EXPECT_EQ(openedModels.size(), 2u);

  // The report is read again by its id; a refused read offers Retry.
  view->refreshReport();
  ASSERT_TRUE(runUntil([&] { return !view->isRefreshingReport(); }));
  ASSERT_TRUE(view->refreshedReport());
  EXPECT_EQ(view->refreshedReport()->id, report->id);
  EXPECT_FALSE(view->reportRefreshError());
  // The session changes under an open view. The next read must be refused, which shows that the
  // view takes the token at each request and does not keep the one it was built with.
  signIn("mia@example.org", AppUserRole::standard);
  AppSessionUser pretender = *sessions.currentUser();
  pretender.role = AppUserRole::admin;
  sessions.signIn(pretender);
  view->refreshReport();
  ASSERT_TRUE(runUntil([&] { return !view->isRefreshingReport(); }));
  EXPECT_EQ(view->reportRefreshError().value_or(""), "Forbidden");
  // Gives the view a turn of the event loop to put up its Retry button before it is looked for.
  QApplication::processEvents();
  auto* retry = view->findChild<QPushButton*>("reportRefreshRetry");
  ASSERT_TRUE(shown(retry, *view));
  snapshot(*view, "report-detail-refresh-refused-en-light.png");
  signIn("root@example.org", AppUserRole::admin);
  // With the administrator signed in again the same button now succeeds. The error has to go, and
  // the button with it.
  retry->click();
  ASSERT_TRUE(runUntil([&] { return !view->isRefreshingReport() && !view->reportRefreshError(); }));
  EXPECT_EQ(view->findChild<QPushButton*>("reportRefreshRetry"), nullptr);
}

TEST_F(ReportInboxEndToEndTest, AfterADecisionTheDetailShowsTheCaseAsTheServerHoldsIt) {
  signIn("root@example.org", AppUserRole::admin);
  const std::string admin = sessions.currentUser()->sessionToken;
  const auto reports = openReports();
  ASSERT_EQ(reports.size(), 2u);
  QApplication::setPalette(UI::uiPalette(false));
  auto view = detail(reports.front(), "en");
  ASSERT_TRUE(view->model());
  EXPECT_EQ(view->model()->moderationStatus, MarketplaceModerationStatus::listed);

  // Hiding the model keeps the case open here: the report is read again, the history restarts.
  view->findChild<QPushButton*>("reportHold")->click();
  view->findChild<QPlainTextEdit*>("reportReason")->setPlainText("Checking the licence");
  view->findChild<QPushButton*>("reportReasonConfirm")->click();
  // The screen stays busy until the history's first page has arrived.
  ASSERT_TRUE(runUntil([&] { return !view->isWorking(); }));
  EXPECT_FALSE(view->modelHistory()->isLoading());
  EXPECT_EQ(view->decisionState().message, "Model hidden for everyone. The report stays open.");
  ASSERT_TRUE(view->refreshedReport());
  EXPECT_EQ(view->effectiveStatus(), "open");
  EXPECT_EQ(closed, 0);
  bool held = false;
  // The hold need not be the newest entry, so each event is looked at and one match is enough.
  for (const auto& event : view->modelHistory()->history()) held |= event.action == "moderation.hold_model";
  EXPECT_TRUE(held) << "the history shows the hold";

  // Another administrator removes the model meanwhile: this screen's decision is refused, and
  // the screen then shows the decided case and the removed model.
  ASSERT_EQ(call("POST", "models/" + reports.front().modelID + "/moderation", admin,
                 nlohmann::json{{"action", "remove"}, {"reason", "policy_violation"}, {"note", "Gone"},
                                {"reportID", reports.front().id}})
                .status,
            200);
  view->findChild<QPushButton*>("reportAbusive")->click();
  view->findChild<QPlainTextEdit*>("reportReason")->setPlainText("A false report");
  view->findChild<QPushButton*>("reportReasonConfirm")->click();
  // A refused decision makes the screen load the case again, so both the decision and the related
  // reports have to be finished before the checks.
  ASSERT_TRUE(runUntil([&] { return !view->isWorking() && !view->isLoadingRelated(); }));
  EXPECT_EQ(view->decisionState().message, "This report has been decided already.");
  EXPECT_EQ(view->effectiveStatus(), "upheld");
  ASSERT_TRUE(view->model());
  EXPECT_EQ(view->model()->moderationStatus, MarketplaceModerationStatus::removed) << "the model read again";
  EXPECT_FALSE(view->findChild<QWidget*>("reportReasonConfirm")->isVisibleTo(view.get()))
      << "a decided case offers no decisions";
  // The hold counted once. The refused decision adds nothing, since this screen changed nothing by
  // it.
  EXPECT_EQ(changes, 1);
  snapshot(*view, "report-detail-decided-meanwhile-en-light.png");
}


TEST_F(ReportInboxEndToEndTest, TheDecisionPanelKeepsAbuseBehindADisclosureAndSaysWhatWasDecided) {
  signIn("root@example.org", AppUserRole::admin);
  const auto reports = openReports();
  ASSERT_EQ(reports.size(), 2u);
  QApplication::setPalette(UI::uiPalette(false));
  // The whole screen is used here because the notice after a decision is the inbox's, and the
  // detail alone could not show it. Its change callbacks are left empty, so the fixture's counters
  // do not move in this part.
  ReportsScreen screen(ReportsScreenServices{*store, sessions, [] { return std::string("en"); },
                                             std::nullopt, {}, {},
                                             [](const QString&, const QString&, const QString&, bool) { return true; },
                                             {}});
  screen.resize(900, 900);
  screen.show();
  screen.openReport(reports.front());
  auto* view = dynamic_cast<ReportDetailView*>(screen.currentWidget());
  ASSERT_TRUE(view);
  ASSERT_TRUE(runUntil([&] { return view->model() && !view->isWorking() && !view->isLoadingRelated(); }));

  // The subtitles stand as text under the titles; the abuse decision waits behind a closed
  // disclosure until it is opened.
  auto* first = view->findChild<QPushButton*>("reportFirstDecision");
  EXPECT_TRUE(first->toolTip().isEmpty());
  std::vector<std::string> subtitles;
  for (const auto* label : view->findChildren<QLabel*>("reportActionSubtitle"))
    subtitles.push_back(label->text().toStdString());
  // The three subtitles are compared in order. The tile for an abusive report does not contribute
  // one under this name, even though findChildren would also find hidden labels.
  EXPECT_EQ(subtitles, (std::vector<std::string>{"Close this report as a good-faith report",
                                                 "Hide it for everyone until the review, the report stays open",
                                                 "Confirm reporter, remove model"}));
  for (const auto* label : view->findChildren<QLabel*>("reportActionSubtitle"))
    EXPECT_TRUE(label->isVisibleTo(view));
  auto* abusive = view->findChild<QPushButton*>("reportAbusive");
  auto* toggle = view->findChild<QPushButton*>("reportAbuseToggle");
  ASSERT_TRUE(abusive && toggle);
  EXPECT_FALSE(abusive->isVisibleTo(view)) << "the group starts collapsed";
  EXPECT_FALSE(toggle->isChecked());
  TestingSupport::writeSnapshot(screen, "report-detail-panel-en-light.png");
  toggle->click();
  EXPECT_TRUE(abusive->isVisibleTo(view));
  TestingSupport::writeSnapshot(screen, "report-detail-panel-abuse-en-light.png");

  // Closing the report of a public model: the inbox comes back and says what was decided.
  first->click();
  ASSERT_TRUE(runUntil([&] { return screen.currentWidget() == screen.inbox(); }));
  ASSERT_NE(screen.inbox()->notice(), nullptr);
  EXPECT_EQ(screen.inbox()->notice()->message().toStdString(),
            "Report closed as good faith. The model stays public.");
  ASSERT_TRUE(runUntil([&] { return !screen.inbox()->isLoading(); }));
  TestingSupport::writeSnapshot(screen, "report-inbox-decided-en-light.png");
  screen.openReport(reports.back());
  EXPECT_EQ(screen.inbox()->notice(), nullptr) << "another report clears the word";

  // A decision in flight when its screen closes still tells the inbox that reports changed.
  auto closing = detail(reports.back(), "en");
  ASSERT_TRUE(closing->model());
  closing->findChild<QPushButton*>("reportFirstDecision")->click();
  EXPECT_TRUE(closing->isWorking());
  // The view is destroyed with its request still under way: no events were pumped since the click.
  // The change callback must therefore not depend on the view being alive.
  closing.reset();
  // The count is 1 and not 2, because the first decision was made on the screen above, which does
  // not report to this counter. The empty list afterwards shows that the server did carry out the
  // second one.
  ASSERT_TRUE(runUntil([&] { return changes == 1; })) << "the change is reported without its screen";
  EXPECT_TRUE(openReports().empty());
}

}  // namespace
}  // namespace Tessaria
