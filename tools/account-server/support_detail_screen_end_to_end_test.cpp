// One support request on Qt's offscreen platform over the program's store and the seeded
// stand-in: the mailed-in request with its history, a reply sent after the confirmation that
// then shows in the history, case actions that change its status and lock the composer when it
// is closed, a withdrawal declared by mail walked through its steps, the requester's account
// with its profile, and an answer for an account that left dropped; snapshots in light and
// dark, English and German.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/drafts.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/button_looks.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

using TestingSupport::showsTheBackdropAt;

class SupportDetailScreenTest : public StandIn::MarketplaceStandIn {
 protected:
  // The base has to be set up first, since session() and server_ come from it. The order below
  // matters as well: fetched() reads with the admin token through the store, so both must exist
  // before the mail is filed and read back.
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    admin = session("desk@example.org", "admin");
    token = admin;
    // Sam has an account, so the request carries its snapshot.
    session("sam@example.org");
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
    mailed = fetched(server_->fileSupportMail("sam@example.org", "Export broke", "<p>It stops at 80 %.</p>"));
  }
  // Turns the store's asynchronous answer into a return value by running the event loop until the
  // callback has fired, for 30 seconds at most. It reads as the admin whatever token holds at that
  // moment, so a test may switch accounts and still fetch. A missing id is recorded as a failure
  // and gives back an empty request instead of being dereferenced; EXPECT is used because ASSERT
  // cannot stand in a function that returns a value.
  MarketplaceSupportRequest fetched(const std::optional<std::string>& id) {
    MarketplaceSupportRequest request;
    EXPECT_TRUE(id);
    if (!id) return request;
    bool done = false;
    // Only the success alternative of the result is copied. A refused or failed read still sets
    // done, so the wait ends early and the id comparison below reports it, rather than the test
    // sitting out the whole timeout.
    store->supportRequest(*id, admin, [&](auto result) {
      if (auto* r = std::get_if<MarketplaceSupportRequest>(&result)) request = *r;
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(request.id, *id);
    return request;
  }
  // Visibility is asked relative to the given widget, not to the screen. A label hidden inside it
  // is left out, while a widget that was never shown can still be read, as the account field test
  // does.
  static std::vector<QString> labels(const QWidget& widget) {
    std::vector<QString> texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
      if (label->isVisibleTo(&widget)) texts.push_back(label->text());
    return texts;
  }
  // Matches a label's whole text, not a part of it. A text the view has shortened or broken with a
  // newline is not found this way.
  static bool shows(const QWidget& widget, const QString& text) {
    const auto texts = labels(widget);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The store's requests are finished before the base is torn down, while the views of the test
  // body are already destroyed. The store itself is a member and lives on until the fixture is
  // destroyed.
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  // Builds and shows the view with recording callbacks. Without a request it opens the one from
  // SetUp(), and without another store it uses the fixture's. The token is passed as a function,
  // so assigning to token during a test changes the account the open view acts for.
  std::unique_ptr<SupportDetailView> open(const std::string& code = "en",
                                          std::optional<MarketplaceSupportRequest> request = std::nullopt,
                                          MarketplaceStore* over = nullptr) {
    auto view = std::make_unique<SupportDetailView>(
        SupportDetailView::Services{over ? *over : *store, [this] { return token; }, code,
                                    [this](const QString& title, const QString& q, const QString& confirm,
                                           bool destructive) {
                                      // Every question is answered with yes, so a press on a
                                      // confirmed button goes straight on to its request. Tests
                                      // that expect no question compare the length of this list
                                      // before and after.
                                      questions.push_back(q.toStdString());
                                      asked.push_back({title.toStdString(), confirm.toStdString(), destructive});
                                      return true;
                                    },
                                    [this](const MarketplaceSupportRequest&) { ++changes; },
                                    [this](const MarketplaceUserProfile& p) { shownProfiles.push_back(p.id); },
                                    [this](const std::string& email, const std::string& requestID) {
                                      senderSheets.emplace_back(email, requestID);
                                    },
                                    [this] { ++backs; },
                                    [this](const MarketplaceModel& model, bool reviewingNotice) {
                                      openedModels.emplace_back(model.id, reviewingNotice);
                                    },
                                    [this](const std::string& message) { announced.push_back(message); }},
        request.value_or(mailed));
    view->resize(900, 1100);
    view->show();
    return view;
  }
  // Names the model a request is about and its moderation mails the provider has not taken.
  void setCase(const std::string& requestID, nlohmann::json fields) {
    fields["requestID"] = requestID;
    const auto set = StandIn::standInClient(*server_).Post("/test/support-case", fields.dump(), "application/json");
    ASSERT_TRUE(set && set->status == 200);
  }
  // A null part counts as not shown, so the same check serves parts the view hides and parts it
  // does not build at all.
  static bool shownTo(const QWidget* part, const QWidget& view) { return part && part->isVisibleTo(&view); }
  // Returns at once when the view is idle, and otherwise runs the event loop until the running
  // request has ended, well or badly. Success has to be checked separately, which is why most
  // callers look at errorMessage() next. Layout and drawing may still be pending, hence the extra
  // processEvents() before tests that measure or grab.
  static void waitFor(const SupportDetailView& view) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isBusy(); }, 30000));
  }

  std::unique_ptr<MarketplaceStore> store;
  std::string admin;
  // Holds three different situations: a token, no value for signed out, and an empty string. The
  // last two are not the same to the view: with no value the account button does nothing silently,
  // while a refresh with an empty string ends in the missing session message.
  std::optional<std::string> token;
  // The request as it was read in SetUp(). Nothing a test does through a view updates it, so
  // mailed.status serves as the status from before an action.
  MarketplaceSupportRequest mailed;
  std::vector<std::string> questions;
  // Each question's title and the button that goes ahead, and whether it is the destructive one.
  struct Asked {
    std::string title;
    std::string confirm;
    bool destructive = false;
    bool operator==(const Asked&) const = default;
  };
  std::vector<Asked> asked;
  std::vector<std::string> shownProfiles;
  std::vector<std::pair<std::string, std::string>> senderSheets;
  std::vector<std::string> announced;
  // Counts how often the view reported a changed request, whatever the change was.
  int changes = 0;
  int backs = 0;
  std::vector<std::pair<std::string, bool>> openedModels;
};

// Walks one case through a reply, waiting_user, done and back to open. Each step waits for the one
// before it, because the view takes no further action while it is busy.
TEST_F(SupportDetailScreenTest, ARepliedRequestShowsTheReplyAndActionsChangeItsStatus) {
  auto view = open();
  EXPECT_EQ(view->subjectField()->text(), "Export broke");
  EXPECT_FALSE(view->sendButton()->isEnabled());
  // The mail itself already gives the history a row, so the count starts at one or more and the
  // reply is recognised by growth, not by a fixed number.
  const auto before = view->historyRows().size();
  ASSERT_GE(before, 1u);

  // Blanks and line breaks alone do not count as a reply, so the button has to stay off for them
  // just as for an empty field.
  view->bodyField()->setPlainText("  \n ");
  EXPECT_FALSE(view->sendButton()->isEnabled());
  view->bodyField()->setPlainText("Thanks, we are looking into it.");
  ASSERT_TRUE(view->sendButton()->isEnabled());
  // The question is put while click() runs, so it can be checked straight after, before the wait
  // for the server's answer.
  view->sendButton()->click();
  // The question names where the reply goes.
  EXPECT_EQ(questions.back(),
            "Send this reply to sam@example.org? The message will be stored in the support timeline.");
  // Titled and confirmed with what it does, on a plain button.
  EXPECT_EQ(asked.back(), (Asked{"Send reply", "Send reply", false}));
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_GT(view->historyRows().size(), before);
  // After a successful send the body is emptied but the subject stays, so a second reply keeps its
  // subject line.
  EXPECT_TRUE(view->bodyField()->toPlainText().isEmpty());
  EXPECT_EQ(view->subjectField()->text(), "Export broke");
  bool replyShown = false;
  for (const auto& m : view->request().messages) replyShown |= m.direction == "admin" && m.body == "Thanks, we are looking into it.";
  EXPECT_TRUE(replyShown);

  ASSERT_NE(view->actionButton("mark_reviewing"), nullptr);
  ASSERT_NE(view->actionButton("mark_waiting_user"), nullptr);
  // Buttons of the status group are looked up by name before each press. A redraw after an answer
  // makes them anew, so a pointer kept from before the wait must not be used.
  view->actionButton("mark_waiting_user")->click();
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_EQ(view->request().status, "waiting_user");
  ASSERT_NE(view->actionButton("mark_done"), nullptr);
  view->actionButton("mark_done")->click();
  waitFor(*view);
  EXPECT_TRUE(SupportDesk::isClosed(view->request().status)) << view->request().status;
  // Setting text from code works on a disabled field too. That puts a draft into the closed
  // composer, which proves two things: text alone does not switch sending on again, and the draft
  // is still there after the reactivation below.
  view->bodyField()->setPlainText("one more");
  EXPECT_FALSE(view->bodyField()->isEnabled());
  EXPECT_FALSE(view->sendButton()->isEnabled());
  ASSERT_NE(view->actionButton("reactivate"), nullptr);
  view->actionButton("reactivate")->click();
  waitFor(*view);
  EXPECT_FALSE(SupportDesk::isClosed(view->request().status));
  EXPECT_EQ(view->bodyField()->toPlainText(), "one more");
  // The reply, the move to waiting, the closing and the reactivation are four reports; more are
  // allowed.
  EXPECT_GE(changes, 4);

  // Rows open to their text by id.
  view->historyRows().back()->click();
  EXPECT_TRUE(view->historyRows().back()->text().startsWith(QString::fromUtf8("\u25BE")));
}

// Only the wording of the question is tested here, with the address altered in a local copy; the
// server's case keeps its own. A request without an address has to name that in words instead of
// leaving a gap in the sentence. The last wait lets the reply finish before the view of this pass
// goes away.
TEST_F(SupportDetailScreenTest, TheReplyQuestionNamesTheAddressInTheScreensLanguage) {
  struct Case {
    std::optional<std::string> email;
    std::string question;
  };
  for (const Case& c : {Case{"sam@example.org", "Diese Antwort an sam@example.org senden? Die Nachricht wird im "
                                                "Support-Verlauf gespeichert."},
                        Case{std::nullopt, "Diese Antwort an keine E-Mail senden? Die Nachricht wird im "
                                           "Support-Verlauf gespeichert."}}) {
    MarketplaceSupportRequest request = mailed;
    request.requesterEmail = c.email;
    auto view = open("de", request);
    waitFor(*view);
    view->bodyField()->setPlainText("Danke!");
    view->sendButton()->click();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), c.question);
    waitFor(*view);
  }
}

// Follows a withdrawal from an ordinary mail to the queued closure: registering turns the category
// to withdrawal, verifying confirms the account, approving queues it. The order is fixed, as the
// server refuses an approval before the account has been verified.
TEST_F(SupportDetailScreenTest, AWithdrawalDeclaredByMailIsRecordedVerifiedAndApproved) {
  session("leaving@example.org");
  const std::string leaving = userID("leaving@example.org");
  auto view = open("en", fetched(server_->fileSupportMail("leaving@example.org", "Withdrawal",
                                                          "I withdraw from the contract.")));
  // The mailed request offers its declaration: the original message or the member's message.
  QComboBox* picker = view->withdrawalMessagePicker();
  ASSERT_TRUE(picker->isVisibleTo(view.get()));
  // One entry stands for the original message and one for each message from the member, so a case
  // with a single mail has two.
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(0), "Original message");
  EXPECT_TRUE(picker->itemText(1).endsWith(QString::fromUtf8(" \u00B7 I withdraw from the contract.")));
  EXPECT_EQ(view->withdrawalInputs().messageID, "original");
  // Changing the index from code does not send the activated signal, which Qt keeps for a choice
  // made by the user. It is emitted by hand so that the view sees the choice; the message id then
  // changes from "original" to that of the first message.
  picker->setCurrentIndex(1);
  emit picker->activated(1);
  EXPECT_EQ(view->withdrawalInputs().messageID, view->request().messages.at(0).id);
  view->actionButton("register_email_withdrawal")->click();
  EXPECT_EQ(questions.back(), "Record the selected message as a withdrawal using its original receipt time?");
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_EQ(view->request().category, "withdrawal");
  EXPECT_FALSE(picker->isVisibleTo(view.get()));
  EXPECT_TRUE(shows(*view, "Awaiting account confirmation"));
  EXPECT_EQ(view->actionButton("mark_done"), nullptr) << "a withdrawal has its own steps only";

  // The account id must be one; the confirmation repeats it as typed, the note is trimmed.
  QPushButton* verify = view->actionButton("verify_withdrawal_account");
  ASSERT_TRUE(verify->isVisibleTo(view.get()));
  // Too little, too short, and a text that has dashes but letters no hexadecimal id can hold: none
  // of them may enable the step.
  for (const char* typed : {"", "12345", "not-a-uuid-at-all-but-thirty-six-ch"}) {
    view->withdrawalAccountField()->setText(typed);
    EXPECT_FALSE(verify->isEnabled()) << typed;
  }
  // Blanks around the id do not stop the step. They come back in the question: two before the id
  // plus the sentence's own one make three after "account", and the one after it stands before the
  // question mark.
  view->withdrawalAccountField()->setText(QString::fromStdString("  " + leaving + " "));
  ASSERT_TRUE(verify->isEnabled());
  verify->click();
  EXPECT_EQ(questions.back(), "Send verification to the registered address of account   " + leaving + " ?");
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_TRUE(view->request().withdrawalVerified);
  EXPECT_TRUE(shows(*view, "Manual review"));
  EXPECT_TRUE(shows(*view, "Ownership confirmed. Check the deadline and notice."));
  EXPECT_FALSE(verify->isVisibleTo(view.get()));
  EXPECT_EQ(view->withdrawalAccountField()->text().toStdString(), "  " + leaving + " ") << "inputs keep their text";
  view->resize(1280, 1000);
  TestingSupport::writeSnapshot(*view, "support-detail-withdrawal-light-en.png");

  // Closing needs a reason of three characters or more.
  QPushButton* close = view->actionButton("close_withdrawal");
  // The reason is counted without the blanks around it: this text has six characters but only "ab"
  // remains, one short of the limit. "abc" is the shortest that passes.
  view->withdrawalCloseReasonField()->setPlainText("  ab \n");
  EXPECT_FALSE(close->isEnabled());
  view->withdrawalCloseReasonField()->setPlainText("abc");
  EXPECT_TRUE(close->isEnabled());

  view->actionButton("approve_withdrawal")->click();
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_EQ(view->request().withdrawalState, "queued");
  EXPECT_TRUE(shows(*view, "Export and closure pending"));
  EXPECT_FALSE(view->actionButton("approve_withdrawal")->isVisibleTo(view.get()));
  EXPECT_FALSE(close->isVisibleTo(view.get()));
  EXPECT_EQ(view->request().events.back().action, "withdrawal_approved");
  // The registration, the verification and the approval each went ahead on the destructive button.
  EXPECT_EQ(asked, std::vector<Asked>(3, Asked{"Confirm support action", "Confirm action", true}));
}

TEST_F(SupportDetailScreenTest, TheAccountCardShowsTheRequesterAndOpensTheProfile) {
  auto view = open();
  ASSERT_NE(view->accountCard(), nullptr);
  ASSERT_TRUE(mailed.accountSnapshot);
  EXPECT_TRUE(shows(*view->accountCard(), "Username"));
  EXPECT_TRUE(shows(*view->accountCard(), QString::fromStdString(mailed.accountSnapshot->displayName)));
  EXPECT_TRUE(shows(*view->accountCard(), "sam@example.org"));
  ASSERT_NE(view->openAccountButton(), nullptr);
  view->openAccountButton()->click();
  // Checked before the event loop runs again: the button has to be off as soon as click() returns,
  // so a second press cannot start a second load.
  EXPECT_FALSE(view->openAccountButton()->isEnabled()) << "busy while the profile loads";
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  ASSERT_TRUE(view->selectedProfile());
  EXPECT_EQ(view->selectedProfile()->id, userID("sam@example.org"));
  // The loaded profile is kept in the view and handed to the callback, exactly once for one press.
  EXPECT_EQ(shownProfiles, std::vector<std::string>{userID("sam@example.org")});

  // The sender blocks open for the requester's address and this request.
  ASSERT_TRUE(view->senderButton()->isVisibleTo(view.get()));
  view->senderButton()->click();
  ASSERT_EQ(senderSheets.size(), 1u);
  EXPECT_EQ(senderSheets[0], std::make_pair(std::string("sam@example.org"), mailed.id));

  // Signed out between two presses: nothing happens and nothing is said.
  token.reset();
  // The view asks for the token at the press, not when it was opened, so it notices the sign-out.
  // There is no wait here on purpose: had a request started, isBusy() would be true right now.
  view->openAccountButton()->click();
  EXPECT_FALSE(view->isBusy());
  EXPECT_FALSE(view->errorMessage());

  // Someone without an account: no card.
  auto stranger = open("en", fetched(server_->fileSupportMail("nobody@example.org", "Hi", "Hello")));
  // The card is not built at all for an address without an account, so the check is for null and
  // not for a hidden widget.
  EXPECT_EQ(stranger->accountCard(), nullptr);
}

// The way back is the capsule every pushed detail has, worded in the screen's language.
TEST_F(SupportDetailScreenTest, GoesBackThroughTheCapsuleOfEveryPushedDetail) {
  auto view = open();
  waitFor(*view);
  // The kit's button declares no meta-object of its own: found by its C++ type.
  UI::InlineBackButton* back = nullptr;
  for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
    if (auto* capsule = dynamic_cast<UI::InlineBackButton*>(button)) back = capsule;
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isVisible());
  EXPECT_EQ(back->text(), "Back");
  // The press only calls back; the view stays alive here because the fixture, which stands in for
  // its owner, just counts.
  back->click();
  EXPECT_EQ(backs, 1);
}

TEST_F(SupportDetailScreenTest, AnAccountFieldShowsItsValueOrADash) {
  struct Case {
    std::string value;
    QString shown;
  };
  // Only an empty value becomes a dash. Three blanks are shown as they are, so the field does not
  // trim what it is given.
  for (const Case& c : {Case{"", "-"}, Case{"   ", "   "}, Case{"ada@example.org", "ada@example.org"}}) {
    // accountField() returns a widget without a parent, so the caller owns it. Its two labels are
    // read by position: the heading first, the value second.
    std::unique_ptr<QWidget> field(SupportDetailView::accountField("Mail", c.value));
    const auto texts = labels(*field);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Mail");
    EXPECT_EQ(texts[1], c.shown) << c.value;
  }
  // A long address breaks into two lines and is cut at the end of the second.
  std::unique_ptr<QWidget> field(SupportDetailView::accountField("Mail", std::string(300, 'x') + "@end.org"));
  // The text is 308 characters without a single blank, so it cannot break between words. The field
  // must have a width, be shown and have its events handled before the label can fit the text.
  // Exactly one newline then means two lines, and the ellipsis has to stand at the very end.
  field->resize(200, 200);
  field->show();
  QApplication::processEvents();
  const QString shown = labels(*field).at(1);
  EXPECT_EQ(shown.count('\n'), 1) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("\u2026"))) << shown.toStdString();
}

TEST_F(SupportDetailScreenTest, AnAnswerForAnAccountThatLeftIsDropped) {
  auto view = open();
  // The action goes out for the first admin, and the token changes before the wait below lets the
  // view take the answer. The answer must then leave no trace: the old status, no error and no
  // reported change. Busy has to end all the same, or the wait would fail.
  view->actionButton("mark_waiting_user")->click();
  token = session("other-desk@example.org", "admin");
  waitFor(*view);
  EXPECT_EQ(view->request().status, mailed.status);
  EXPECT_FALSE(view->errorMessage());
  EXPECT_EQ(changes, 0);
}

TEST_F(SupportDetailScreenTest, ALegalNoticeIsDecidedWithTheOutcomeTypedAndItsModelOpensForReview) {
  // Any model the server has will do, so the newest one is taken. The id is read from the server
  // instead of being written into the test, which keeps it independent of the seeded data.
  const std::string modelID = call("GET", "models?sort=newest&limit=1").body["items"][0]["id"];
  const auto id = server_->fileSupportMail("who@example.org", "Notice", "Take it down.", "legal_notice");
  ASSERT_TRUE(id);
  // Has to come before the fetch below, since the review button depends on the model id carried by
  // the request the view is opened with.
  setCase(*id, {{"noticeModelID", modelID}});
  auto view = open("en", fetched(id));
  ASSERT_TRUE(shownTo(view->reasonField(), *view));
  EXPECT_EQ(view->reasonField()->placeholderText().toStdString(),
            localizedString("support.notice.reason", {}, "en"));
  // The decision waits for an outcome; blanks are none.
  ASSERT_NE(view->actionButton("decide_legal_notice"), nullptr);
  EXPECT_FALSE(view->actionButton("decide_legal_notice")->isEnabled());
  view->reasonField()->setPlainText(" \n ");
  EXPECT_FALSE(view->actionButton("decide_legal_notice")->isEnabled());

  // The model the notice names opens for review, marked as the notice's.
  ASSERT_TRUE(shownTo(view->reviewModelButton(), *view));
  EXPECT_EQ(view->reviewModelButton()->text(), "Review reported model");
  view->reviewModelButton()->click();
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  ASSERT_TRUE(view->selectedModel());
  // The second value tells the receiver that the model was opened from a notice and not for an
  // ordinary look.
  EXPECT_EQ(openedModels, (std::vector<std::pair<std::string, bool>>{{modelID, true}}));

  // The blanks in front and the line break at the end are deliberate. Trimming only decides
  // whether there is an outcome at all; what is sent and stored is the text as typed, as the
  // comparison with the event's note shows.
  const std::string outcome = "  Removed: it copies a protected work.\n";
  view->reasonField()->setPlainText(QString::fromStdString(outcome));
  ASSERT_TRUE(view->actionButton("decide_legal_notice")->isEnabled());
  view->actionButton("decide_legal_notice")->click();
  EXPECT_EQ(questions.back(), localizedString("support.notice.confirm", {}, "en"));
  EXPECT_EQ(asked.back(), (Asked{"Confirm support action", "Confirm action", true}))
      << "a support action goes ahead on the destructive button";
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_EQ(view->request().status, "done");
  EXPECT_EQ(view->request().events.back().action, "legal_notice_decided");
  EXPECT_EQ(view->request().events.back().details.at("note"), outcome) << "sent as typed";
  EXPECT_EQ(backs, 1) << "a decided notice goes back to the inbox";
  // It says how the notice ended, and the outcome went to the address the notice came from.
  EXPECT_EQ(announced, (std::vector<std::string>{
                           "Notice \u201CNotice\u201D closed. The outcome was recorded and sent to who@example.org."}));
  const auto told = StandIn::standInClient(*server_).Get("/test/outbox?to=who@example.org");
  ASSERT_TRUE(told);
  EXPECT_EQ(nlohmann::json::parse(told->body)["messages"].back()["kind"], "legal-notice-decision");
  EXPECT_EQ(view->moderationReason(), "") << "the outcome went out: the field is empty";

  // Without a model there is nothing to review; another member sees no button either.
  auto plain = open("en", mailed);
  EXPECT_FALSE(shownTo(plain->reviewModelButton(), *plain));
}

TEST_F(SupportDetailScreenTest, EveryActionCarriesTheReasonWithinItsLimit) {
  auto view = open();
  EXPECT_EQ(view->reasonField()->placeholderText().toStdString(),
            "Note \u2014 optional; kept with each case action in the history (max. 2,000 characters)");
  // Over 2,000 UTF-16 units nothing goes out, for an action that needs no reason as well.
  view->reasonField()->setPlainText(QString(2001, 'x'));
  view->actionButton("mark_waiting_user")->click();
  EXPECT_FALSE(view->isBusy());
  ASSERT_TRUE(view->errorMessage());
  EXPECT_EQ(*view->errorMessage(), localizedString("moderation.reason.required", {}, "en"));
  EXPECT_EQ(view->request().status, mailed.status);
  view->reasonField()->setPlainText("Waiting for the log file.");
  view->actionButton("mark_waiting_user")->click();
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_EQ(view->request().status, "waiting_user");
  EXPECT_EQ(view->request().events.back().details.at("note"), "Waiting for the log file.");
}

TEST_F(SupportDetailScreenTest, ModerationMailsTheProviderHasNotTakenAreShownAndRetried) {
  setCase(mailed.id, {{"mailPending", 2}, {"mailFailed", 0}});
  auto view = open("en", fetched(mailed.id));
  ASSERT_TRUE(shownTo(view->mailNoticeLabel(), *view));
  EXPECT_EQ(view->mailNoticeLabel()->text().toStdString(), localizedString("moderation.mail.pending", {}, "en"));
  ASSERT_TRUE(shownTo(view->mailRetryButton(), *view));
  // Two mails still count as pending, but one failure is enough to change the wording: failed goes
  // before pending. The open view learns of it only through the refresh that follows.
  setCase(mailed.id, {{"mailPending", 2}, {"mailFailed", 1}});
  view->refreshRequest();
  waitFor(*view);
  EXPECT_EQ(view->mailNoticeLabel()->text().toStdString(), localizedString("moderation.mail.failed", {}, "en"));
  TestingSupport::writeSnapshot(*view, "support-detail-mail-failed-en-light.png");

  // The retry goes at once, with the reason as its note; the provider takes the mails.
  const auto asked = questions.size();
  view->reasonField()->setPlainText("Resent after the bounce.");
  view->mailRetryButton()->click();
  waitFor(*view);
  ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
  EXPECT_EQ(questions.size(), asked);
  EXPECT_EQ(view->request().events.back().action, "retry_moderation_mail");
  EXPECT_EQ(view->request().events.back().details.at("note"), "Resent after the bounce.");
  EXPECT_FALSE(shownTo(view->mailNoticeLabel(), *view));

  // A withdrawal shows neither the reason field nor the notice.
  const auto withdrawal = server_->fileSupportMail("sam@example.org", "Withdrawal", "I withdraw.", "withdrawal");
  ASSERT_TRUE(withdrawal);
  // Both counts are set, so the notice would have something to say. It is missing because of the
  // category, not because there is nothing to report.
  setCase(*withdrawal, {{"mailPending", 3}, {"mailFailed", 3}});
  auto withdrawn = open("en", fetched(withdrawal));
  EXPECT_FALSE(shownTo(withdrawn->reasonField(), *withdrawn));
  EXPECT_FALSE(shownTo(withdrawn->mailNoticeLabel(), *withdrawn));
}

TEST_F(SupportDetailScreenTest, FailuresAreWordedInTheScreensLanguage) {
  // A store with an executor and a task runner but no server settings fails before any network
  // access. It is declared ahead of the loop so that it outlives the views that use it.
  MarketplaceStore::Services unconfigured;
  unconfigured.executor = TestingSupport::qtExecutor();
  unconfigured.runner = &TestingSupport::testTaskRunner();
  MarketplaceStore withoutServer(unconfigured);
  const std::string member = session("mia@example.org");
  // Each row fails at a different place: no settings, no session, an account without the right,
  // and a rule of the case itself. The first two are worded by the program in the screen's
  // language, the last two show the server's text.
  struct Case {
    const char* name;
    std::string code;
    MarketplaceStore* store;
    std::optional<std::string> token;
    // Refresh, or this action.
    std::optional<std::string> action;
    std::string shown;
  };
  const Case cases[] = {
      {"no configuration", "de", &withoutServer, admin, std::nullopt,
       localizedString("market.client.missingConfiguration", {}, "de")},
      {"no session", "de", store.get(), std::string(), std::nullopt,
       localizedString("market.client.missingSession", {}, "de")},
      {"refused", "en", store.get(), member, std::nullopt, "Forbidden"},
      {"server's own words", "en", store.get(), admin, std::string("approve_withdrawal"),
       "Verify the account of the withdrawal first."},
  };
  // In each case the message must be both stored in the view and visible in a label, and the
  // request must keep its old status.
  for (const Case& c : cases) {
    token = c.token;
    auto view = open(c.code, mailed, c.store);
    // runAction() takes the action by name and needs no visible button. That makes it possible to
    // send the approval of a withdrawal for a request that is none, which the server then refuses
    // in its own words.
    if (c.action)
      view->runAction(*c.action);
    else
      view->refreshRequest();
    waitFor(*view);
    QApplication::processEvents();
    ASSERT_TRUE(view->errorMessage()) << c.name;
    EXPECT_EQ(*view->errorMessage(), c.shown) << c.name;
    EXPECT_TRUE(shows(*view, QString::fromStdString(c.shown))) << c.name;
    EXPECT_EQ(view->request().status, mailed.status) << c.name;
  }
}

// A notice another administrator decided while this one was open is not decided again: the
// refusal says in the screen's language how to change the outcome.
TEST_F(SupportDetailScreenTest, ANoticeDecidedMeanwhileSaysHowToChangeItsOutcome) {
  // Each language files its own notice, as the pass decides the one it uses.
  for (const std::string code : {"en", "de"}) {
    SCOPED_TRACE(code);
    const auto id = server_->fileSupportMail("who@example.org", "Notice", "Take it down.", "legal_notice");
    ASSERT_TRUE(id);
    auto view = open(code, fetched(id));
    // The order makes the case: the view is opened on the undecided notice first, then the
    // decision is made past it through a direct call. The view therefore still offers its own
    // decision and learns of the other one only from the refusal.
    const auto decided = call("POST", "admin/support/" + *id + "/action", admin,
                              nlohmann::json{{"action", "decide_legal_notice"}, {"note", "Removed."}});
    ASSERT_EQ(decided.status, 200) << decided.raw;
    view->reasonField()->setPlainText("Kept: it is an own work.");
    view->runAction("decide_legal_notice");
    waitFor(*view);
    QApplication::processEvents();
    const std::string expected = localizedString("market.client.noticeDecided", {}, code);
    ASSERT_TRUE(view->errorMessage());
    EXPECT_EQ(*view->errorMessage(), expected);
    EXPECT_TRUE(shows(*view, QString::fromStdString(expected)));
    EXPECT_EQ(backs, 0) << "the screen stays on the notice";
    EXPECT_EQ(view->moderationReason(), "Kept: it is an own work.") << "the typed outcome is kept";
    TestingSupport::writeSnapshot(*view, "support-detail-notice-decided-meanwhile-" + code + ".png");
  }
}

TEST_F(SupportDetailScreenTest, AReplyTheMailProviderTookAlreadyIsNotSentAgain) {
  // The reply went out, but its answer did not come back: the screen still shows the case before it.
  const auto first = call("POST", "admin/support/" + mailed.id + "/reply", admin,
                          nlohmann::json{{"subject", "Export broke"}, {"message", "Fixed in 2.1."},
                                         {"status", "waiting_user"}});
  ASSERT_EQ(first.status, 200) << first.raw;
  auto view = open();
  view->bodyField()->setPlainText("Fixed in 2.1.");
  view->sendButton()->click();
  waitFor(*view);
  ASSERT_TRUE(view->errorMessage());
  // This failure is treated differently from others. Although an error is shown, the typed text is
  // removed, the case is read again and one change is reported, because the reply is already with
  // the requester and a second press would send it twice.
  EXPECT_EQ(*view->errorMessage(), localizedString("market.client.replyAccepted", {}, "en"));
  EXPECT_TRUE(view->bodyField()->toPlainText().isEmpty());
  EXPECT_FALSE(view->sendButton()->isEnabled());
  EXPECT_EQ(view->subjectField()->text(), "Export broke");
  const auto replies = std::count_if(view->request().messages.begin(), view->request().messages.end(),
                                     [](const auto& m) { return m.direction == "admin"; });
  EXPECT_EQ(replies, 1) << "the case as the server holds it, with the one reply";
  EXPECT_EQ(view->request().status, "waiting_user");
  EXPECT_EQ(changes, 1);

  // Any other failure keeps the typed reply for another try.
  token = session("mia@example.org");
  view->bodyField()->setPlainText("Another word.");
  view->sendButton()->click();
  waitFor(*view);
  EXPECT_EQ(view->errorMessage().value_or(""), "Forbidden");
  EXPECT_EQ(view->bodyField()->toPlainText(), "Another word.");
}

// Mainly writes pictures to look at; what they show is not compared with anything. The palette is
// set before a view is opened so that the whole view is built in its scheme.
TEST_F(SupportDetailScreenTest, Snapshots) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(code);
      // Wide enough for the account panel beside the request.
      view->resize(1280, 1000);
      view->reasonField()->setPlainText(code == "de" ? "Export mit Version 2.1 behoben." : "Export fixed in 2.1.");
      view->historyRows().front()->click();
      QApplication::processEvents();
      const QImage image = view->grab().toImage();
      const std::string name = std::string("support-detail-") + (dark ? "dark" : "light") + "-" + code + ".png";
      // Without a file name from snapshotFile() the picture is still drawn but not saved, so the
      // test runs through either way.
      if (const auto file = TestingSupport::snapshotFile(name)) image.save(QString::fromStdString(file->string()));
    }
  }
  // A legal notice about a model, with moderation mails the provider gave up on.
  const std::string modelID = call("GET", "models?sort=newest&limit=1").body["items"][0]["id"];
  const auto notice = server_->fileSupportMail("who@example.org", "Notice", "This model copies my work.", "legal_notice");
  ASSERT_TRUE(notice);
  setCase(*notice, {{"noticeModelID", modelID}, {"mailPending", 2}, {"mailFailed", 1}});
  // Read once and used for all four pictures, since opening a view does not change the case.
  const MarketplaceSupportRequest noticed = fetched(notice);
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(code, noticed);
      view->resize(1280, 1000);
      QApplication::processEvents();
      TestingSupport::writeSnapshot(
          *view, std::string("support-detail-notice-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  // The palette belongs to the whole application, so the light one is put back for the tests that
  // run after this one in the same process.
  QApplication::setPalette(UI::uiPalette(false));
}

// Out of use, the composer looks it in both schemes: the send button loses the accent's fill,
// and a closed case's fields lose the ground of a live field.
TEST_F(SupportDetailScreenTest, TheComposerLooksOutOfUseWhenItIs) {
  using TestingSupport::colourShare;
  // Reads the pixel in the middle of the drawn widget. The size is taken from the picture and not
  // from the widget, so it also fits a screen with scaling.
  const auto centre = [](QWidget& widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  };
  // The sum of the differences in red, green and blue, from 0 to 765. The limit of 25 used below
  // means a visible step: white against 245, 245, 245 gives 30 and passes, against 250, 250, 250
  // it gives 15 and fails.
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + code);
      QApplication::setPalette(UI::uiPalette(dark));
      const QColor accent = UI::uiColors(dark).accent;
      auto view = open(code, fetched(server_->fileSupportMail("sam@example.org", "Export broke", "It stops.")));
      view->resize(1280, 1000);
      QApplication::processEvents();
      // The reference is kept across closing and reactivating the case: the send button stays the
      // same object, while the status buttons are made anew.
      QPushButton& send = *view->sendButton();
      ASSERT_FALSE(send.isEnabled());
      EXPECT_LT(colourShare(send, accent), 0.02) << "a disabled send button has no accent fill";
      view->bodyField()->setPlainText(code == "de" ? "Noch eine Frage" : "One more question");
      ASSERT_TRUE(send.isEnabled());
      EXPECT_GT(colourShare(send, accent), 0.5);
      // Taken while the field is still in use, since it is the colour the closed field is compared
      // with further down.
      const QColor live = centre(*view->bodyField());

      view->actionButton("mark_done")->click();
      waitFor(*view);
      ASSERT_TRUE(SupportDesk::isClosed(view->request().status));
      QApplication::processEvents();
      EXPECT_FALSE(view->bodyField()->isEnabled());
      EXPECT_FALSE(send.isEnabled());
      EXPECT_LT(colourShare(send, accent), 0.02);
      EXPECT_GT(distance(centre(*view->bodyField()), live), 25) << "a closed case's body has no live field's ground";
      // The reason field is the note the reactivation goes with: a live field, titled so.
      QPlainTextEdit& reason = *view->reasonField();
      EXPECT_TRUE(reason.isEnabled());
      EXPECT_EQ(reason.placeholderText().toStdString(), localizedString("support.reason.reactivate", {}, code));
      EXPECT_GT(distance(centre(reason), centre(*view->bodyField())), 25) << "the reason has no closed plate";
      TestingSupport::writeSnapshot(
          *view, std::string("support-detail-closed-") + (dark ? "dark" : "light") + "-" + code + ".png");
      // The reason is typed with key events and not set from code. Setting text works on a
      // disabled field as well, whereas keys only arrive in a field that has the focus and accepts
      // input.
      reason.clear();
      reason.setFocus();
      const std::string why = code == "de" ? "Die Kundin meldet sich erneut." : "The member wrote again.";
      QTest::keyClicks(&reason, QString::fromStdString(why));
      ASSERT_EQ(reason.toPlainText().toStdString(), why);
      view->actionButton("reactivate")->click();
      waitFor(*view);
      ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
      EXPECT_FALSE(SupportDesk::isClosed(view->request().status));
      EXPECT_EQ(view->request().events.back().details.at("note"), why) << "the reactivation says why";
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// A decided notice opens at its top, title whole: reading it again rebuilds the header under the
// focus (the back button has it as the desk opens the request) and scrolls nothing away.
TEST_F(SupportDetailScreenTest, ADecidedNoticeOpensAtItsTop) {
  const std::string modelID = call("GET", "models?sort=newest&limit=1").body["items"][0]["id"];
  const auto id = server_->fileSupportMail("who@example.org", "Notice about a copied castle", "Take it down.",
                                           "legal_notice");
  ASSERT_TRUE(id);
  setCase(*id, {{"noticeModelID", modelID}});
  // Decided before a view is opened, so each pass finds a finished notice and only reads it. One
  // notice therefore serves all four passes.
  const auto decided = call("POST", "admin/support/" + *id + "/action", admin,
                            nlohmann::json{{"action", "decide_legal_notice"}, {"note", "Removed."}});
  ASSERT_EQ(decided.status, 200) << decided.raw;
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + code);
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = open(code, fetched(id));
      // A window of 780 by 700 pixels, smaller than in the other tests, so that the page has cause
      // to scroll.
      view->resize(1000 - 220, 700);
      view->activateWindow();
      QApplication::processEvents();
      QAbstractButton* back = nullptr;
      // Found by the property set on it and by being visible, independent of its text and so of
      // the language.
      for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
        if (button->property("backAction").toBool() && button->isVisible()) back = button;
      ASSERT_NE(back, nullptr);
      // When a widget that has the focus disappears, Qt passes the focus on, and a scroll area can
      // scroll to the widget that gets it. Putting the focus on the back button before the refresh
      // brings about exactly this situation; without it the check of the scroll bar would prove
      // little.
      back->setFocus(Qt::TabFocusReason);
      view->refreshRequest();
      waitFor(*view);
      QApplication::processEvents();
      ASSERT_TRUE(SupportDesk::isClosed(view->request().status));
      auto* scroll = view->findChild<QScrollArea*>();
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the header scrolled out of sight";
      TestingSupport::writeSnapshot(
          *view, std::string("support-detail-decided-notice-") + (dark ? "dark" : "light") + "-" + code + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// A case button's title stands whole inside its button in a narrow window, in German too ("In
// Prüfung": the dots over the u, the descender of the g).
TEST_F(SupportDetailScreenTest, ACaseButtonsTitleStandsWholeInsideIt) {
  for (const std::string code : {"de", "en"}) {
    SCOPED_TRACE(code);
    auto view = open(code);
    view->resize(1000 - 220, 900);
    waitFor(*view);
    QApplication::processEvents();
    for (const char* action : {"mark_reviewing", "mark_waiting_user", "mark_done", "mark_rejected"}) {
      QPushButton* button = view->actionButton(action);
      ASSERT_NE(button, nullptr) << action;
      // The title is a label inside the button and not the button's own text, so its place has to
      // be measured separately.
      auto* title = button->findChild<QLabel*>();
      ASSERT_NE(title, nullptr) << action;
      const QRect inside = title->geometry();
      // The label must be at least as high as a line of its font, or accents and descenders are
      // cut. One row of pixels stays free at each edge: bottom() of a QRect is the last row inside
      // it, so in a button 30 high, whose last row is 29, the title may end at 28.
      EXPECT_GE(inside.height(), title->fontMetrics().height()) << action << ": " << title->text().toStdString();
      EXPECT_GE(inside.top(), 1) << action;
      EXPECT_LE(inside.bottom(), button->height() - 2) << action;
    }
    if (code == "de") TestingSupport::writeSnapshot(*view, "support-detail-narrow-de.png");
  }
}

// Every case-action button (the status group, the reactivation, the withdrawal steps, the mail
// retry) takes its tone and symbol in both schemes: the accent filled with a white title, the
// positive and destructive ones titled in green and red on their faint plates, the neutral ones in
// the text colour; its symbol beside the title; the panel's whole width. While the screen is busy
// they are out of use and faded; a decision that waits for its outcome keeps its look.
TEST_F(SupportDetailScreenTest, TheCaseActionsTakeTheirTonesAndSymbols) {
  using TestingSupport::colourDistance;
  using TestingSupport::contrastRatio;
  using TestingSupport::readButton;
  using Tone = SupportDesk::ActionTone;
  // The symbol is the first visible label with a picture in it. An empty image means there is
  // none, which the caller reports as a failure.
  const auto symbolShown = [](QPushButton& button) {
    for (const QLabel* label : button.findChildren<QLabel*>())
      if (label->isVisibleTo(&button) && !label->pixmap().isNull()) return label->pixmap().toImage();
    return QImage();
  };
  // The colour the title and the symbol share for a tone. Neutral leaves the switch and takes the
  // ordinary text colour.
  const auto titleColour = [](Tone tone, const UI::UiColors& colors) {
    switch (tone) {
      case Tone::accent:
        return QColor(Qt::white);
      case Tone::destructive:
        return colors.danger;
      case Tone::positive:
        return colors.success;
      case Tone::neutral:
        break;
    }
    return colors.text;
  };
  // The button as drawn: its title in its tone's colour, its symbol, the whole width.
  const auto expectLook = [&](QPushButton* button, const std::string& symbol, Tone tone, bool dark) {
    ASSERT_NE(button, nullptr) << symbol;
    SCOPED_TRACE(button->accessibleName().toStdString());
    ASSERT_TRUE(button->isVisible());
    const UI::UiColors& colors = UI::uiColors(dark);
    const auto pixels = readButton(*button);
    EXPECT_LT(colourDistance(pixels.label, titleColour(tone, colors)), 60)
        << "title " << pixels.label.name().toStdString() << " on " << pixels.fill.name().toStdString();
    if (tone == Tone::accent) {
      EXPECT_LT(colourDistance(pixels.fill, colors.accent), 20);
    } else if (tone == Tone::destructive) {
      // The faint plates are not compared with an exact colour, only with the direction they lean
      // in. A fill of 250, 235, 235 leans to red by 15 and passes; a grey one gives 0 and fails.
      EXPECT_GT(pixels.fill.red() - pixels.fill.green(), 4) << "a red plate";
    } else if (tone == Tone::positive) {
      EXPECT_GT(pixels.fill.green() - pixels.fill.red(), 4) << "a green plate";
    }
    const QImage drawn = symbolShown(*button);
    EXPECT_FALSE(drawn.isNull()) << "no symbol beside the title";
    // Compared pixel by pixel with the same symbol drawn in the same colour at 16 pixels, so a
    // wrong symbol fails as much as a wrong tint.
    EXPECT_EQ(drawn, UI::symbolIcon(symbol, titleColour(tone, colors), 16).pixmap(16, 16).toImage())
        << "not the symbol " << symbol;
    EXPECT_EQ(button->width(), button->parentWidget()->contentsRect().width()) << "not the whole width";
    EXPECT_TRUE(button->isEnabled());
  };
  const std::string modelID = call("GET", "models?sort=newest&limit=1").body["items"][0]["id"];
  const auto notice = server_->fileSupportMail("who@example.org", "Notice", "It copies my castle.", "legal_notice");
  ASSERT_TRUE(notice);
  setCase(*notice, {{"noticeModelID", modelID}});
  setCase(mailed.id, {{"mailPending", 1}, {"mailFailed", 1}});
  // Both schemes open this copy. The first pass moves the case on the server, but the second view
  // starts again from the status held here.
  const MarketplaceSupportRequest failedMail = fetched(mailed.id);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(UI::uiPalette(dark));
    // The notice's outcome typed in the scheme before stays its draft: each scheme starts afresh.
    Drafts::ofRun().clear();
    const std::string scheme = dark ? "dark" : "light";
    auto view = open("en", failedMail);
    view->resize(1280, 1000);
    waitFor(*view);
    QApplication::processEvents();
    expectLook(view->actionButton("mark_reviewing"), "magnifyingglass", Tone::neutral, dark);
    expectLook(view->actionButton("mark_waiting_user"), "person.crop.circle.badge.clock", Tone::neutral, dark);
    expectLook(view->actionButton("mark_done"), "checkmark.circle", Tone::positive, dark);
    expectLook(view->actionButton("mark_rejected"), "xmark.octagon", Tone::destructive, dark);
    expectLook(view->actionButton("register_email_withdrawal"), "envelope", Tone::neutral, dark);
    expectLook(view->mailRetryButton(), "envelope.arrow.triangle.branch", Tone::neutral, dark);
    TestingSupport::writeSnapshot(*view, "support-detail-case-actions-" + scheme + ".png");

    // Busy: every case button out of use and faded, the sender button still in use. The status
    // buttons are made anew with each redraw; the retry stays.
    const std::vector<std::string> shown{"mark_reviewing", "mark_done", "mark_rejected", "register_email_withdrawal",
                                         "retry"};
    // Looks the button up anew at each call, because the busy redraw replaces the status buttons
    // between the first reading and the second.
    const auto button = [&](const std::string& action) {
      return action == "retry" ? view->mailRetryButton() : view->actionButton(action);
    };
    // The contrast of each button in use, kept as its own measure. A button with 10 to 1 has to
    // fall below 8 to 1 while busy, so the check works for every tone and scheme without fixed
    // colours.
    std::vector<double> idle;
    for (const std::string& action : shown) {
      const auto pixels = readButton(*button(action));
      idle.push_back(contrastRatio(pixels.fill, pixels.label));
    }
    view->actionButton("mark_waiting_user")->click();
    // Everything up to the next wait is read while the request is still out. Once the answer is
    // in, the buttons are back in use, which the check after the wait confirms.
    ASSERT_TRUE(view->isBusy());
    QApplication::processEvents();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(shown[i]);
      ASSERT_NE(button(shown[i]), nullptr);
      EXPECT_FALSE(button(shown[i])->isEnabled());
      const auto pixels = readButton(*button(shown[i]));
      EXPECT_LT(contrastRatio(pixels.fill, pixels.label), idle[i] * 0.8) << "not faded while busy";
    }
    EXPECT_TRUE(view->senderButton()->isEnabled());
    TestingSupport::writeSnapshot(*view, "support-detail-case-actions-busy-" + scheme + ".png");
    waitFor(*view);
    QApplication::processEvents();
    expectLook(view->actionButton("mark_done"), "checkmark.circle", Tone::positive, dark);

    // A closed case: the reactivation in the accent.
    view->actionButton("mark_done")->click();
    waitFor(*view);
    QApplication::processEvents();
    expectLook(view->actionButton("reactivate"), "arrow.counterclockwise", Tone::accent, dark);
    TestingSupport::writeSnapshot(*view, "support-detail-case-actions-closed-" + scheme + ".png");
    // Opens the case on the server again, so the pass for the next scheme can close it once more.
    view->actionButton("reactivate")->click();
    waitFor(*view);

    // A legal notice's decision waits for the outcome, drawn as it is.
    auto decided = open("en", fetched(notice));
    decided->resize(1280, 1000);
    waitFor(*decided);
    QApplication::processEvents();
    QPushButton* decide = decided->actionButton("decide_legal_notice");
    ASSERT_NE(decide, nullptr);
    EXPECT_FALSE(decide->isEnabled());
    // Disabled for want of an outcome is not the same as disabled while busy: here the title keeps
    // its full green. The notice is never decided in this test, so both schemes can use it.
    EXPECT_LT(colourDistance(readButton(*decide).label, UI::uiColors(dark).success), 60) << "a waiting decision is not faded";
    decided->reasonField()->setPlainText("Removed.");
    expectLook(decide, "checkmark.circle", Tone::positive, dark);
  }
  // The withdrawal steps, once the mail is recorded as one.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(UI::uiPalette(dark));
    // A new mail for each scheme, because recording one as a withdrawal changes its category and
    // takes away the button pressed below.
    auto view = open("en", fetched(server_->fileSupportMail("sam@example.org", "Withdrawal", "I withdraw.")));
    view->resize(1280, 1000);
    view->actionButton("register_email_withdrawal")->click();
    waitFor(*view);
    ASSERT_EQ(view->request().category, "withdrawal");
    QApplication::processEvents();
    // Both steps are off until their fields are filled, and expectLook() demands buttons in use,
    // so a valid account id and a long enough reason go in first.
    view->withdrawalAccountField()->setText(QString::fromStdString(userID("sam@example.org")));
    view->withdrawalCloseReasonField()->setPlainText("Declared twice.");
    expectLook(view->actionButton("verify_withdrawal_account"), "envelope", Tone::neutral, dark);
    expectLook(view->actionButton("close_withdrawal"), "xmark.circle", Tone::destructive, dark);
    TestingSupport::writeSnapshot(*view, std::string("support-detail-withdrawal-steps-") + (dark ? "dark" : "light") + ".png");
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// The case stands on the window's own surface: the margin beside its cards shows what lies behind.
TEST_F(SupportDetailScreenTest, TheCaseShowsTheSurfaceBehindIt) {
  auto view = open();
  waitFor(*view);
  auto* scroll = view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const QRect area = scroll->geometry();
  // A point ten pixels inside the left edge of the scroll area at half its height, in the margin
  // where no card lies. If the scroll area or its content painted a ground of its own, it would
  // cover the backdrop there.
  EXPECT_TRUE(showsTheBackdropAt(*view, QPoint(area.left() + 10, area.center().y())));
}

}  // namespace
}  // namespace Tessaria
