#include "app/profile_presenter.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "conversion/grid_cache.hpp"
#include "support/fake_timers.hpp"

namespace Tessaria {
namespace {

TEST(ProfilePresenter, PlacesAndTakesAwayOnlyItsOwnPage) {
  TestingSupport::FakeTimers timers;
  ModelExportService::GridCache gridCache;
  AppRouter router(timers.scheduler(), gridCache);
  ProfilePresenter settings(router);
  std::optional<ProfilePresenter> detail(std::in_place, router);

  detail->setItem("ann");
  EXPECT_EQ(router.publisherProfileOverlay(), "ann");
  detail->setItem("bob");  // Replaced at once, never empty between.
  EXPECT_EQ(router.publisherProfileOverlay(), "bob");

  // A presenter without an item leaves another's page alone, whatever it does.
  settings.setItem(std::nullopt);
  settings.disappeared();
  EXPECT_EQ(router.publisherProfileOverlay(), "bob");
  EXPECT_FALSE(settings.isPresenting());

  // Back or close clears the item and the page in one step.
  detail->dismiss();
  EXPECT_FALSE(detail->item());
  EXPECT_FALSE(router.publisherProfileOverlay());
  EXPECT_FALSE(detail->isPresenting());

  // The shell clears the pages on a change of user: the presenter forgets its item.
  settings.setItem("me");
  router.clearOverlays();
  settings.followRouter();
  EXPECT_FALSE(settings.item());
  EXPECT_FALSE(settings.isPresenting());
  router.setPublisherProfileOverlay("other");
  settings.disappeared();
  EXPECT_EQ(router.publisherProfileOverlay(), "other");
  router.setPublisherProfileOverlay(std::nullopt);

  // A screen that goes while its page is shown takes the page with it.
  detail->setItem("cid");
  detail.reset();
  EXPECT_FALSE(router.publisherProfileOverlay());
}

}  // namespace
}  // namespace Tessaria
