// The home screen against the seeded stand-in over real HTTPS on loopback, on Qt's offscreen
// platform: the grid of seeded models with their covers, a search that waits for the typing to
// settle, a chip that narrows and removes, the next page when the end comes into view, models
// opened by id (loaded, fetched, unknown), the favourites sign-in rule and the success notice.
// TESSARIA_WRITE_SNAPSHOTS=<folder> writes what the screen draws there.
#include "marketplace/views/marketplace_home_view.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "localization/views/ui_text.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/views/marketplace_card_grid.hpp"
#include "platform/image.hpp"
#include "support/accessible_tree.hpp"
#include "support/card_page_sweep.hpp"
#include "support/marketplace_views_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::MarketplaceViewsTest;
using TestingSupport::waitFor;

class MarketplaceHomeViewTest : public MarketplaceViewsTest {
 protected:
  std::unique_ptr<MarketplaceHomeView> makeHome(std::string code = "en") {
    MarketplaceHomeServices services = homeServices(std::move(code));
    auto home = std::make_unique<MarketplaceHomeView>(std::move(services));
    home->resize(1180, 860);
    home->show();
    return home;
  }
};

TEST_F(MarketplaceHomeViewTest, ShowsTheSeededModelsWithCoversAndPagesOnAtTheEnd) {
  signIn("ada@example.org");
  auto home = makeHome();
  EXPECT_EQ(home->contentState(), MarketplaceHomeView::ContentState::initialLoading);
  ASSERT_TRUE(waitFor([&] { return home->grid()->models().size() == 20; }));
  EXPECT_EQ(home->contentState(), MarketplaceHomeView::ContentState::results);
  EXPECT_EQ(home->countLine()->text(), "20 loaded");
  EXPECT_TRUE(home->chipButtons().empty());
  // Covers come for the cards in sight, decoded off the UI thread.
  ASSERT_TRUE(waitFor([&] { return home->grid()->shownCovers() > 0; }));
  EXPECT_EQ(home->grid()->decodedWhilePainting(), 0U);
  EXPECT_FALSE(home->scrollToTopButton()->isVisible());
  snapshot(*home, "home-wide");

  // The load-more row in sight asks for the next page; after the last one it goes.
  home->scrollArea()->verticalScrollBar()->setValue(home->scrollArea()->verticalScrollBar()->maximum());
  ASSERT_TRUE(waitFor([&] { return home->grid()->models().size() == 40; }));
  ASSERT_TRUE(waitFor([&] { return !store->hasMorePages() && !store->isLoadingMore(); }));
  QApplication::processEvents();
  EXPECT_FALSE(home->loadMoreRow()->isVisible());
  EXPECT_TRUE(home->scrollToTopButton()->isVisible());
  QTest::mouseClick(static_cast<QAbstractButton*>(home->scrollToTopButton()), Qt::LeftButton);
  EXPECT_EQ(home->scrollArea()->verticalScrollBar()->value(), 0);
  // Only the cards in sight and a row around them hold a cover.
  home->grid()->repaint();
  EXPECT_LT(home->grid()->heldCovers(), 40U);

  home->resize(640, 900);
  snapshot(*home, "home-narrow");
}

// The listing's page through every width from 320 to 1800 and, at each, the heights around the
// one where its bar comes or goes, with 1, 3, 7 and 25 cards: the cards scale with the width, so
// the bar's coming makes the grid shorter, and the page settles all the same with every card in
// its scrolled content.
TEST_F(MarketplaceHomeViewTest, TheListingsPageSettlesAtEveryWidthWithAndWithoutItsBar) {
  auto home = std::make_unique<MarketplaceHomeView>(homeServices());
  home->resize(1180, 860);
  home->setAttribute(Qt::WA_DontShowOnScreen);
  home->show();
  ASSERT_TRUE(waitFor([&] { return home->grid()->models().size() == 20; }));
  // Every page loaded, so that no size asks for another.
  home->scrollArea()->verticalScrollBar()->setValue(home->scrollArea()->verticalScrollBar()->maximum());
  ASSERT_TRUE(waitFor([&] { return !store->hasMorePages() && !store->isLoadingMore(); }));
  QApplication::processEvents();
  const std::vector<MarketplaceModel> all = store->models();
  ASSERT_GE(all.size(), 25U);
  for (const std::size_t count : {1U, 3U, 7U, 25U}) {
    SCOPED_TRACE(count);
    home->grid()->setModels({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)}, "en", std::nullopt);
    ASSERT_EQ(home->grid()->count(), count);
    EXPECT_TRUE(TestingSupport::sweepCardPage(*home, *home->grid()));
  }
  // Where the page fits only beside the bar, the bar shows with little to scroll.
  QScrollArea& area = *home->scrollArea();
  home->resize(900, area.widget()->heightForWidth(900) - 1);
  QApplication::processEvents();
  EXPECT_TRUE(area.verticalScrollBar()->isVisible());
  snapshot(*home, "home-sweep-beside-the-bar");
  home->resize(900, 700);
  QApplication::processEvents();
  snapshot(*home, "home-sweep-900");
}

// The cards are a list a screen reader reads card by card, the current one selected; the arrows
// move across and down the rows, Return opens the current card, in both languages.
TEST_F(MarketplaceHomeViewTest, TheCardsAreAListForScreenReadersAndTheKeyboard) {
  signIn("ada@example.org");
  for (const std::string code : {"en", "de"}) {
    SCOPED_TRACE(code);
    auto home = makeHome(code);
    ASSERT_TRUE(waitFor([&] { return home->grid()->models().size() == 20; }));
    MarketplaceCardGrid& grid = *home->grid();
    const auto columns = static_cast<std::size_t>(grid.columnCount());
    ASSERT_GT(columns, 1U);
    grid.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(grid.currentCard(), 0U);
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_EQ(grid.currentCard(), columns + 1);

    const std::vector<std::string> tree = TestingSupport::accessibleTree(grid);
    ASSERT_GT(tree.size(), columns + 2);
    EXPECT_EQ(tree[0], "list '" + UI::localized("home.title", code).toStdString() + "' focused");
    EXPECT_EQ(tree[1], "  list item '" + grid.models()[0].title + "'");
    EXPECT_EQ(tree[columns + 2], "  list item '" + grid.models()[columns + 1].title + "' selected focused");
    TestingSupport::writeAccessibleTree(grid, "marketplace-home-accessible-" + code + ".txt");
    snapshot(*home, "home-keyboard-" + code);

    const MarketplaceModel chosen = grid.models()[columns + 1];
    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_TRUE(home->selectedModel());
    EXPECT_EQ(home->selectedModel()->id, chosen.id);
  }
}

TEST_F(MarketplaceHomeViewTest, SearchesOnceTheTypingSettlesAndChipsNarrowAndRemove) {
  auto home = makeHome();
  ASSERT_TRUE(waitFor([&] { return home->completedSearch().has_value(); }));
  const std::string title = store->models().at(3).title;
  QTest::keyClicks(home->searchField(), QString::fromStdString(title));
  // Nothing is asked for while the keys come in quick succession.
  EXPECT_EQ(store->currentQuery(), "");
  ASSERT_TRUE(waitFor([&] { return home->completedSearch()->query == title; }));
  EXPECT_EQ(store->currentQuery(), MarketplaceViews::normalizedQuery(title));
  ASSERT_FALSE(store->models().empty());
  EXPECT_EQ(home->countLine()->text().toStdString(),
            store->models().size() == 1 ? std::string("1 result")
                                        : std::to_string(store->models().size()) + " results");
  ASSERT_EQ(home->chipButtons().size(), 2U) << "the search chip and the reset";
  EXPECT_EQ(home->chipButtons()[0]->accessibleName().toStdString(),
            MarketplaceViews::normalizedQuery(title));

  // A filter loads at once; its chip takes away only its own criterion.
  MarketplaceFilters newest;
  newest.sort = MarketplaceSortMode::newest;
  home->setFilters(newest);
  ASSERT_TRUE(waitFor([&] { return home->completedSearch()->filters.sort == MarketplaceSortMode::newest; }));
  ASSERT_EQ(home->chipButtons().size(), 3U);
  QTest::mouseClick(home->chipButtons()[1], Qt::LeftButton);
  EXPECT_EQ(home->filters().sort, MarketplaceSortMode::popular);
  EXPECT_EQ(home->query(), title);
  ASSERT_TRUE(waitFor([&] { return home->completedSearch()->filters.sort == MarketplaceSortMode::popular; }));

  // The search chip's cross empties the field; the default listing comes back.
  QTest::mouseClick(home->chipButtons()[0], Qt::LeftButton);
  EXPECT_EQ(home->searchField()->text(), "");
  ASSERT_TRUE(waitFor([&] { return home->grid()->models().size() == 20; }));
  EXPECT_TRUE(home->chipButtons().empty());

  // A search that finds nothing says so.
  home->setQuery("zzzz-nothing-by-this-name");
  ASSERT_TRUE(waitFor([&] {
    return home->completedSearch()->query == "zzzz-nothing-by-this-name" && !store->isLoading();
  }));
  if (store->suggestedModels().empty()) {
    EXPECT_TRUE(home->emptyStateTitle()->isVisible());
    EXPECT_EQ(home->emptyStateTitle()->text(), "No results");
  } else {
    EXPECT_TRUE(home->similarGrid()->isVisible());
  }
}

TEST_F(MarketplaceHomeViewTest, OpensModelsTheRouterNamesOnceEach) {
  signIn("ada@example.org");
  auto home = makeHome();
  ASSERT_TRUE(waitFor([&] { return home->grid()->models().size() == 20; }));
  ASSERT_EQ(store->models().size(), 20U) << "no page is asked for before the end is in sight";
  // A loaded model opens without a request; its UUID-free id is compared exactly.
  const MarketplaceModel loaded = store->models().at(2);
  requestedID = loaded.id;
  requests.notify();
  ASSERT_TRUE(home->selectedModel());
  EXPECT_EQ(home->selectedModel()->id, loaded.id);
  EXPECT_FALSE(requestedID) << "the router's id is taken";
  home->closeDetail();

  // One that is not loaded is fetched, opened, and does not join the listing.
  std::string missing;
  for (int number = 1; number <= 40 && missing.empty(); ++number) {
    char id[24];
    std::snprintf(id, sizeof id, "seed-%03d", number);
    if (!store->modelWithID(id)) missing = id;
  }
  ASSERT_FALSE(missing.empty());
  requestedID = missing;
  requests.notify();
  ASSERT_TRUE(waitFor([&] { return home->selectedModel().has_value(); }));
  EXPECT_EQ(home->selectedModel()->id, missing);
  EXPECT_FALSE(store->modelWithID(missing));
  EXPECT_TRUE(banners.empty());
  home->closeDetail();

  // An unknown or crafted id ends with the banner, and nothing opens.
  for (const std::string id : {"no-such-model", "../admin?x#y"}) {
    requestedID = id;
    requests.notify();
    ASSERT_TRUE(waitFor([&] { return !banners.empty(); })) << id;
    EXPECT_EQ(banners.back(), "The shared model could not be opened.");
    EXPECT_FALSE(home->selectedModel());
    banners.clear();
  }
}

// A detail's ways out that come after the screen went (a profile over the window answering a
// detail built again elsewhere, a reply late) do nothing.
TEST_F(MarketplaceHomeViewTest, ADetailsWayOutAfterTheScreenWentDoesNothing) {
  std::optional<MarketplaceHomeServices::DetailCallbacks> kept;
  makeDetail = [&kept](const MarketplaceModel&, MarketplaceHomeServices::DetailCallbacks callbacks) -> QWidget* {
    kept = std::move(callbacks);
    return new QWidget;
  };
  auto home = makeHome();
  MarketplaceModel model;
  model.id = "m-1";
  model.title = "Tower";
  home->openModel(model);
  ASSERT_TRUE(kept);
  home.reset();
  kept->openOther(model);
  kept->close();
  QApplication::processEvents();
}

TEST_F(MarketplaceHomeViewTest, SendsGuestsToSignInForFavouritesAndFollowsTheSession) {
  auto home = makeHome();
  ASSERT_TRUE(waitFor([&] { return home->completedSearch().has_value(); }));
  // The publish button hands over to the window, whose router applies the account rules.
  QTest::mouseClick(home->publishButton(), Qt::LeftButton);
  EXPECT_EQ(uploadRequests, 1);
  home->setFavoritesOnly(true);
  EXPECT_FALSE(home->filters().favoritesOnly);
  EXPECT_TRUE(home->pendingFavoritesSignIn());
  EXPECT_EQ(banners.back(), "Sign in to see your favorites on all your devices.");
  EXPECT_TRUE(settingsShown);

  // Signing in then shows the favourites and closes the settings.
  signIn("ada@example.org");
  EXPECT_TRUE(home->filters().favoritesOnly);
  EXPECT_FALSE(home->pendingFavoritesSignIn());
  EXPECT_FALSE(settingsShown);
  EXPECT_TRUE(store->models().empty()) << "the listing of the old session is gone at once";
  ASSERT_TRUE(waitFor([&] { return home->completedSearch() && home->completedSearch()->filters.favoritesOnly; }));
  EXPECT_EQ(home->emptyStateTitle()->text(), "No matching favorites");

  // A user who stops being an administrator goes back to the public listing.
  signIn("root@example.org", AppUserRole::admin);
  MarketplaceFilters quarantine;
  quarantine.moderation = MarketplaceModerationStatus::quarantined;
  home->setFilters(quarantine);
  EXPECT_EQ(home->filters().moderation, MarketplaceModerationStatus::quarantined);
  signIn("ada@example.org");
  EXPECT_EQ(home->filters().moderation, MarketplaceModerationStatus::listed);
}

// A home built while the store holds a success text (a page built again in another scheme or
// language, the notice's first page gone with its timer) shows it for its five seconds, then
// lets it go.
TEST_F(MarketplaceHomeViewTest, ASuccessNoticeFoundAtTheStartGoesAfterItsTime) {
  signIn("ada@example.org");
  auto first = makeHome();
  ASSERT_TRUE(waitFor([&] { return first->grid()->models().size() == 20; }));
  bool reported = false;
  store->report("seed-001", MarketplaceReportReason::spamOrMisleading, "", session.currentUser()->sessionToken,
                [&](auto) { reported = true; });
  ASSERT_TRUE(waitFor([&] { return reported; }));
  ASSERT_TRUE(store->successMessage());
  QApplication::processEvents();
  EXPECT_TRUE(first->successNotice()->isVisible());
  // Built again before its five seconds are up: the new page shows the notice for them.
  first.reset();
  auto home = makeHome();
  QApplication::processEvents();
  ASSERT_TRUE(store->successMessage());
  EXPECT_TRUE(home->successNotice()->isVisible());
  EXPECT_EQ(home->successNotice()->text().toStdString(), *store->successMessage());
  EXPECT_TRUE(waitFor([&] { return !store->successMessage(); }, std::chrono::seconds(8)));
  QApplication::processEvents();
  EXPECT_FALSE(home->successNotice()->isVisible());
}

TEST_F(MarketplaceHomeViewTest, ShowsTheUnavailablePanelWithoutAServer) {
  server_.reset();
  auto home = makeHome("de");
  ASSERT_TRUE(waitFor([&] {
    return home->contentState() == MarketplaceHomeView::ContentState::unavailable;
  }));
  snapshot(*home, "home-unavailable-de");
}

// Save Changes with a new cover replaces it at the same address: the card that held the old
// one shows the new one once the save is answered, without the program starting again.
TEST_F(MarketplaceHomeViewTest, ACoverSavedInTheEditorReplacesTheCardsCover) {
  signIn("root@example.org", AppUserRole::admin);
  auto home = makeHome();
  ASSERT_TRUE(waitFor([&] { return !home->grid()->models().empty(); }));
  const MarketplaceModel model = home->grid()->models().front();
  ASSERT_TRUE(model.previewImageURL);
  ASSERT_TRUE(waitFor([&] { return !home->grid()->heldCover(model.id).isNull(); }));
  const QColor before = home->grid()->heldCover(model.id).pixelColor(4, 4);

  // A cover of one strong colour, unlike the seeded one.
  Image red = Image::transparent(64, 64);
  for (std::size_t i = 0; i < red.pixels.size(); i += 4) {
    red.pixels[i] = 230;
    red.pixels[i + 3] = 255;
  }
  MarketplaceStore::ModelChanges changes;
  changes.cover = encodePNG(red);
  bool answered = false;
  store->update(model, changes, session.currentUser()->sessionToken,
                [&](std::variant<MarketplaceModel, std::exception_ptr> result) {
                  EXPECT_TRUE(std::holds_alternative<MarketplaceModel>(result));
                  answered = true;
                });
  ASSERT_TRUE(waitFor([&] { return answered; }));
  ASSERT_TRUE(waitFor([&] {
    const QImage shown = home->grid()->heldCover(model.id);
    if (shown.isNull()) return false;
    const QColor colour = shown.pixelColor(4, 4);
    return colour.red() > 180 && colour.green() < 60 && colour.blue() < 60;
  })) << "still " << before.name().toStdString();
}

}  // namespace
}  // namespace Tessaria
