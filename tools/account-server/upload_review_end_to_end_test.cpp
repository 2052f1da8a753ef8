// The administrators' upload review queue over the program's store against the seeded stand-in,
// on Qt's offscreen platform: uploads held for review are listed newest first; a review approves
// one (it joins the public listing) and removes another with a reason (it stays out of it); the
// review names the original file, whose searches the stand-in's model site answers; a
// member's token sees nothing and sends nothing, and a token the server does not take for an
// administrator's gets its refusal. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the grabbed images
// there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>

#include "account/session_store.hpp"
#include "marketplace/views/admin/upload_review_view.hpp"
#include "marketplace/views/admin/origin_check.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "marketplace_screen_test_support.hpp"
#include "marketplace_test_support.hpp"
#include "platform/ui/ui_colors.hpp"
#include "stand_in_screen_test_support.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

// The initialiser runs while the program starts, before the tests do, which is when the
// environment has to be registered. Googletest owns and deletes the object, so the pointer itself
// goes unused.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(
    new TestingSupport::StandInScreenApplication("upload-review"));

// Gives each test a store, a session and views whose callbacks write into the members below, so a
// test can read what a view asked for. Those callbacks capture the fixture, so the views are
// locals of the test bodies and are gone before TearDown runs.
class UploadReviewEndToEndTest : public StandIn::MarketplaceStandIn {
 protected:
  void TearDown() override {
    // Replies still on their way find the screen gone.
    TestingSupport::finishRequests(*store);
    MarketplaceStandIn::TearDown();
  }

  // The base goes first because it provides the server whose address the store takes. The covers
  // are built on store->covers(), so they are made after the store and, being declared after it,
  // destroyed before it.
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    store = TestingSupport::makeStandInScreenStore(server_->apiBaseURL());
    covers = std::make_unique<MarketplaceCoverImages>(store->covers(), TestingSupport::qtExecutor());
  }

  void signIn(const std::string& email, AppUserRole role) {
    AppSessionUser user;
    user.email = email;
    // The role is set twice: here for the server's session behind the token, below for the
    // program's own idea of the user. The two agree unless a test changes one of them.
    user.sessionToken = session(email, role == AppUserRole::admin ? "admin" : "standard");
    user.userID = userID(email);
    user.role = role;
    sessions.signIn(user);
  }

  // Holds the seeded models at these positions of the newest-first listing for a review.
  std::vector<std::string> holdForReview(std::initializer_list<int> positions) {
    // The listing is read once before anything is held, so a hold cannot shift the positions after
    // it. Positions count from 0 and must lie within the models listed; the ids come back in the
    // order of the positions, so {3, 1} gives the model at 3 first.
    const auto listing = call("GET", "models?sort=newest&limit=40");
    std::vector<std::string> ids;
    for (const int position : positions) {
      const std::string id = listing.body["items"][position]["id"].get<std::string>();
      const auto held = standInClient(*server_).Post(
          "/test/hold-for-review", nlohmann::json{{"modelID", id}, {"reason", "image"}}.dump(),
          "application/json");
      EXPECT_TRUE(held && held->status == 200);
      ids.push_back(id);
    }
    return ids;
  }

  UploadReviewServices services(const std::string& language) {
    // Filled by position, so the order must match the fields of UploadReviewServices. The language
    // is captured by value because the parameter is a reference that may end with the call, while
    // the views can ask for it later.
    return UploadReviewServices{
        *store,
        sessions,
        [language] { return language; },
        OriginCheck::searchPage(server_->rootURL()),
        [this](const std::string& url) { opened.push_back(url); },
        [this](const std::string& id) { openedModels.push_back(id); },
        [this](const QString&, const QString& message, const QString&, bool destructive) {
          // Both lists grow by one for each question, so their last entries describe the same one.
          // Answering true at once lets a click run on to the request without a dialog.
          confirmations.push_back(message.toStdString());
          destructiveConfirmations.push_back(destructive);
          return true;
        },
        [this](const MarketplaceModel& model, const std::string& token,
               std::function<void(const QImage&)> arrived) {
          // A set picture is handed over inside this call; a null one, the default, sends the
          // request through the real cover loader.
          if (!coverShown.isNull()) {
            arrived(coverShown);
            return;
          }
          covers->load(model, token, std::move(arrived));
        }};
  }

  std::unique_ptr<UploadReviewQueueView> queue(const std::string& language,
                                               const std::string& query = "") {
    // The token is read at this moment, empty with nobody signed in. A later sign-in does not
    // reach a queue already built, which the test for members relies on.
    const auto& user = sessions.currentUser();
    auto view = std::make_unique<UploadReviewQueueView>(
        services(language), user ? user->sessionToken : std::string(), query,
        [this](const MarketplaceModel& model, std::function<void()> closed) {
          selected = model;
          closeReview = std::move(closed);
        });
    view->resize(760, 520);
    view->show();
    return view;
  }

  std::unique_ptr<UploadReviewDetailView> review(const MarketplaceModel& model,
                                                 const std::string& language) {
    auto view = std::make_unique<UploadReviewDetailView>(
        services(language), model, [this](const MarketplaceModel& m) { decided.push_back(m); },
        [this] { ++backs; });
    view->resize(760, 720);
    view->show();
    QApplication::processEvents();
    return view;
  }

  // Whether every cover shown has arrived.
  static bool coversLoaded(QWidget& view) {
    // With no covers at all the answer is true, so a test of the queue first waits for the listing
    // or its rows. A label without the property counts as not loaded, since an invalid QVariant
    // converts to false.
    for (auto* cover : view.findChildren<QLabel*>("uploadReviewCover"))
      if (!cover->property("coverLoaded").toBool()) return false;
    return true;
  }

  static QList<QPushButton*> rows(QWidget& view) {
    return view.findChildren<QPushButton*>("uploadReviewRow");
  }

  // Whether the public listing of the signed-in user shows the model.
  bool listed(const MarketplaceModel& model) {
    bool done = false;
    // Searches by title and then compares ids, since titles need not be unique. Somebody must be
    // signed in, and the store's current models are replaced by the result. The callback writes to
    // the local done, which is why the function waits for it here.
    store->load(model.title, MarketplaceFilters{}, sessions.currentUser()->sessionToken, true,
                [&] { done = true; });
    EXPECT_TRUE(TestingSupport::waitFor([&] { return done && !store->isLoading(); }));
    for (const auto& shown : store->models())
      if (shown.id == model.id) return true;
    return false;
  }

  static void snapshot(QWidget& view, const std::string& name) {
    TestingSupport::writeSnapshot(view, name);
  }

  LocalSessionStore sessions;
  // Set: every cover arrives as this picture.
  QImage coverShown;
  std::unique_ptr<MarketplaceStore> store;
  std::unique_ptr<MarketplaceCoverImages> covers;
  std::optional<MarketplaceModel> selected;
  std::function<void()> closeReview;
  std::vector<MarketplaceModel> decided;
  std::vector<std::string> opened;
  std::vector<std::string> openedModels;
  std::vector<std::string> confirmations;
  std::vector<bool> destructiveConfirmations;
  int backs = 0;
};

TEST_F(UploadReviewEndToEndTest, AdministratorApprovesOneUploadAndRemovesAnother) {
  const auto held = holdForReview({3, 1});
  signIn("root@example.org", AppUserRole::admin);
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      // The palette belongs to the whole application, so it is set before the view is built and
      // put back to light after the loops, or the later views would come up dark.
      QApplication::setPalette(UI::uiPalette(dark));
      auto view = queue(language);
      ASSERT_TRUE(TestingSupport::waitFor([&] { return !view->isLoading(); }));
      // Checked before the covers: a refused listing has no rows, and coversLoaded would pass on
      // it.
      ASSERT_FALSE(view->errorMessage()) << *view->errorMessage();
      ASSERT_TRUE(TestingSupport::waitFor([&] { return coversLoaded(*view); }));
      snapshot(*view, "upload-review-queue-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
  auto view = queue("en");
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !view->isLoading(); }));
  // Newest first: the model at position 1 before the one at position 3.
  ASSERT_EQ(view->models().size(), 2u);
  // holdForReview returned position 3 first and position 1 second, so the expected order is the
  // reverse of held.
  EXPECT_EQ(view->models()[0].id, held[1]);
  EXPECT_EQ(view->models()[1].id, held[0]);
  EXPECT_EQ(view->offset(), 2);
  ASSERT_EQ(rows(*view).size(), 2);
  EXPECT_TRUE(view->findChild<QLabel*>("uploadReviewEmpty") == nullptr);
  // The rows' covers arrive from the server.
  EXPECT_TRUE(TestingSupport::waitFor([&] { return coversLoaded(*view); }));

  const MarketplaceModel first = view->models()[0];
  EXPECT_FALSE(listed(first)) << "held for review";
  rows(*view).front()->click();
  ASSERT_TRUE(TestingSupport::waitFor([&] { return selected.has_value(); }));
  EXPECT_EQ(selected->id, first.id);
  for (const bool dark : {false, true}) {
    for (const std::string language : {"en", "de"}) {
      QApplication::setPalette(UI::uiPalette(dark));
      auto page = review(*selected, language);
      ASSERT_TRUE(TestingSupport::waitFor([&] { return coversLoaded(*page); }));
      snapshot(*page, "upload-review-detail-" + language + (dark ? "-dark" : "-light") + ".png");
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
  auto detail = review(*selected, "en");
  // click() runs the handler before it returns and the confirmation is answered on the spot, so
  // the question can be checked without waiting. Only the server's reply needs waitFor.
  detail->findChild<QPushButton*>("uploadReviewRelease")->click();
  ASSERT_EQ(confirmations.size(), 1u);
  EXPECT_NE(confirmations.back().find("No note is sent with this decision."), std::string::npos);
  EXPECT_FALSE(destructiveConfirmations.back());
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !detail->isWorking(); }));
  ASSERT_EQ(decided.size(), 1u) << detail->message().value_or("");
  EXPECT_EQ(decided.back().moderationStatus, MarketplaceModerationStatus::listed);
  EXPECT_TRUE(listed(first)) << "an approved upload shows on the home grid";

  // The review closes: the queue starts over without the approved upload.
  closeReview();
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !view->isLoading(); }));
  ASSERT_EQ(view->models().size(), 1u);
  // One of two remains: held[1] was approved, so held[0], from position 3, is left. It is copied
  // because the queue replaces its models when it starts over.
  const MarketplaceModel second = view->models()[0];
  EXPECT_EQ(second.id, held[0]);

  // A note typed before the review went comes back with the upload's review.
  detail.reset();
  detail = review(second, "en");
  detail->findChild<QPlainTextEdit*>("uploadReviewNote")->setPlainText("Not the uploader's");
  // The page is destroyed before the next is built. Assigning straight away would build the new
  // page while the old one still held the text, and the test would not show that the note outlives
  // its page.
  detail.reset();
  detail = review(second, "en");
  EXPECT_EQ(detail->findChild<QPlainTextEdit*>("uploadReviewNote")->toPlainText(), "Not the uploader's");

  // A removal needs a reason, which the confirmation shows.
  auto* remove = detail->findChild<QPushButton*>("uploadReviewRemove");
  detail->findChild<QPlainTextEdit*>("uploadReviewNote")->clear();
  EXPECT_FALSE(remove->isEnabled());
  detail->findChild<QPlainTextEdit*>("uploadReviewNote")->setPlainText("Not the uploader's work");
  ASSERT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_NE(confirmations.back().find("Not the uploader's work"), std::string::npos);
  EXPECT_TRUE(destructiveConfirmations.back());
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !detail->isWorking(); }));
  ASSERT_EQ(decided.size(), 2u) << detail->message().value_or("");
  EXPECT_EQ(decided.back().moderationStatus, MarketplaceModerationStatus::removed);
  EXPECT_FALSE(listed(second));
  closeReview();
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !view->isLoading(); }));
  EXPECT_TRUE(view->models().empty());
  EXPECT_TRUE(view->findChild<QLabel*>("uploadReviewEmpty") != nullptr);
  snapshot(*view, "upload-review-queue-empty-en-light.png");
}

// In the dark scheme a row's thumbnail shows its cover without the render's pale backdrop, and
// a cover still on its way as the dark placeholder: no white tile in a dark row.
TEST_F(UploadReviewEndToEndTest, TheDarkRowsThumbnailsHaveNoPaleTile) {
  signIn("admin@example.org", AppUserRole::admin);
  holdForReview({0});
  QApplication::setPalette(UI::uiPalette(true));
  // A cover as the program renders one: the model on a pale grey backdrop.
  coverShown = QImage(240, 240, QImage::Format_ARGB32);
  // The backdrop's lightness is (238 + 242) / 2 / 255, about 0.94, far above the 0.5 the test
  // allows. The darker block starts at row 70 of 240, so a point near the top edge meets the
  // backdrop.
  coverShown.fill(QColor(0xee, 0xef, 0xf2));
  QPainter(&coverShown).fillRect(80, 70, 80, 110, QColor(0x55, 0x5a, 0x66));
  auto view = queue("en");
  // As the screen shows it, over the row it stands on.
  const auto lightness = [](QLabel& cover) {
    // The whole window is grabbed, not the label: where the label is transparent, the row beneath
    // has to show in the measured pixel. mapTo gives the point in window coordinates, three pixels
    // below the label's top edge.
    QWidget* screen = cover.window();
    const QImage image = screen->grab().toImage();
    const QPoint top = cover.mapTo(screen, QPoint(cover.width() / 2, 3));
    return image.pixelColor(top).lightnessF();
  };
  // Waits for the row rather than for its cover, so that the placeholder can still be caught.
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !rows(*view).empty(); }));
  QLabel* cover = view->findChild<QLabel*>("uploadReviewCover");
  ASSERT_NE(cover, nullptr);
  // The picture may already have arrived with the row, since the services hand it over without a
  // request; the placeholder is measured only when it is there.
  if (!cover->property("coverLoaded").toBool()) {
    EXPECT_LT(lightness(*cover), 0.5) << "the placeholder";
  }
  ASSERT_TRUE(TestingSupport::waitFor([&] { return coversLoaded(*view); }));
  EXPECT_LT(lightness(*cover), 0.5) << "the cover's backdrop";
  snapshot(*view, "upload-review-queue-dark.png");
  QApplication::setPalette(UI::uiPalette(false));
}

TEST_F(UploadReviewEndToEndTest, OriginCheckFindsTheModelSitesEntries) {
  holdForReview({0});
  signIn("root@example.org", AppUserRole::admin);
  QApplication::setPalette(UI::uiPalette(false));
  auto view = queue("en");
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !view->isLoading(); }));
  ASSERT_EQ(view->models().size(), 1u);
  const MarketplaceModel model = view->models()[0];
  auto detail = review(model, "en");
  const auto* name = detail->findChild<QLabel*>("originFileName");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text().toStdString(), model.sourceFilename);
  // A file name comes from the uploader, so it is shown as plain text and not read as markup.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  const std::string searchText = OriginCheck::cleanedSearchText(model.sourceFilename);
  ASSERT_FALSE(searchText.empty());

  // The review names the file; the site's searches belong to copyright reports and the
  // history's origin check, whose addresses the stand-in's site answers.
  EXPECT_EQ(detail->findChild<QPushButton*>("originLicensedSearch"), nullptr);
  EXPECT_EQ(detail->findChild<QPushButton*>("originOpenSearch"), nullptr);
  const auto searches = OriginCheck::originSearches(OriginCheck::uploadOrigin(model),
                                                    OriginCheck::searchPage(server_->rootURL()));
  ASSERT_TRUE(searches && searches->licensed && searches->open);
  opened = {*searches->licensed, *searches->open};
  const auto fetch = [&](const std::string& url) {
    const auto parts = splitURL(url);
    EXPECT_TRUE(parts && parts->path == "/search") << url;
    const auto reply = standInClient(*server_).Get(parts->path + "?" + parts->query.value_or(""));
    EXPECT_TRUE(reply && reply->status == 200);
    return reply ? reply->body : std::string();
  };
  const auto count = [](const std::string& body) {
    std::size_t found = 0;
    // Restarts one character after each match: with two results, at takes both positions and then
    // npos, and found ends at 2.
    for (auto at = body.find("class=\"result\""); at != std::string::npos;
         at = body.find("class=\"result\"", at + 1))
      ++found;
    return found;
  };
  const std::string licensed = fetch(opened[0]);
  const std::string open = fetch(opened[1]);
  EXPECT_EQ(count(licensed), 2u) << "only the entries that allow reuse";
  EXPECT_EQ(count(open), 3u);
  // The entry's title repeats the searched text, which shows that the cleaned file name reached
  // the site intact through the address.
  EXPECT_NE(open.find(searchText + " remix"), std::string::npos) << open;

  // The full model detail opens from the review.
  detail->findChild<QPushButton*>("uploadReviewOpenModel")->click();
  EXPECT_EQ(openedModels, std::vector<std::string>{model.id});
}

TEST_F(UploadReviewEndToEndTest, MembersSeeNothingAndPretendersTheServersRefusal) {
  holdForReview({0});
  QApplication::setPalette(UI::uiPalette(false));
  signIn("mia@example.org", AppUserRole::standard);
  auto view = queue("en");
  QApplication::processEvents();
  // The turn of the event loop above gave the view its chance to send; a count of 0 shows that the
  // local role alone stopped it.
  EXPECT_EQ(view->requestsSent(), 0);
  EXPECT_TRUE(rows(*view).isEmpty());
  EXPECT_TRUE(view->findChild<QWidget*>("uploadReviewRefresh")->isHidden() ||
              !view->findChild<QWidget*>("uploadReviewRefresh")->isVisibleTo(view.get()));

  // Only the local role is raised; the token is still the one made for a standard session. The
  // queue therefore sends its request, and the refusal has to come from the server.
  AppSessionUser pretender = *sessions.currentUser();
  pretender.role = AppUserRole::admin;
  sessions.signIn(pretender);
  view = queue("en");
  ASSERT_TRUE(TestingSupport::waitFor([&] { return !view->isLoading(); }));
  ASSERT_TRUE(view->errorMessage());
  EXPECT_EQ(*view->errorMessage(), "Forbidden");
  const auto* text = view->findChild<QLabel*>("uploadReviewError");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  ASSERT_TRUE(view->findChild<QPushButton*>("uploadReviewRetry"));
  snapshot(*view, "upload-review-queue-refused-en-light.png");

  // A new sign-in: the old section hides everything.
  signIn("root@example.org", AppUserRole::admin);
  // The signed-in user is now a real administrator, but the queue was built with the former user's
  // token, so its controls must disappear rather than carry on under the new session.
  view->reload();
  QApplication::processEvents();
  EXPECT_FALSE(view->findChild<QWidget*>("uploadReviewRefresh")->isVisibleTo(view.get()));
}

TEST_F(UploadReviewEndToEndTest, SearchTextWaitsForTheTypingToSettle) {
  // Read before the hold, because a held upload no longer appears in this listing.
  const std::string title = call("GET", "models?sort=newest&limit=1").body["items"][0]["title"];
  holdForReview({0, 1});
  signIn("root@example.org", AppUserRole::admin);
  QApplication::setPalette(UI::uiPalette(false));
  auto view = queue("en", title);
  QApplication::processEvents();
  EXPECT_EQ(view->requestsSent(), 0) << "nothing goes out before the text settles";
  ASSERT_TRUE(TestingSupport::waitFor([&] { return view->requestsSent() == 1 && !view->isLoading(); }));
  ASSERT_FALSE(view->models().empty());
  for (const auto& model : view->models()) EXPECT_EQ(model.title, title);
}

}  // namespace
}  // namespace Tessaria
