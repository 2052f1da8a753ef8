// A publisher's profile over the program's marketplace store against the seeded stand-in over
// HTTPS: the profile and its first page of models load; a member blocks the publisher, whose
// models then disappear, finds the publisher in the own profile's list and unblocks them there;
// a viewer change drops the previous viewer's answers.
#include <gtest/gtest.h>

#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "marketplace_test_support.hpp"
#include "support/post_queue.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using Section = PublisherProfileModel::ModelsSection;

class PublisherProfileEndToEndTest : public StandIn::MarketplaceStandIn {
 protected:
  void TearDown() override {
    // A reply still on its way when the test ends would keep its request's next step alive past
    // the leak check.
    EXPECT_TRUE(ui.runUntil([&] { return store->requestsInFlight() == 0; }, std::chrono::seconds(60)));
    MarketplaceStandIn::TearDown();
  }

  void SetUp() override {
    MarketplaceStandIn::SetUp();
    viewer.email = "mia@example.org";
    viewer.sessionToken = session(viewer.email);
    viewer.userID = userID(viewer.email);
    session("ada@publishers.invalid");
    MarketplaceStore::Services services;
    services.configuration = MarketplaceAPIConfiguration{};
    services.configuration->baseURL = server_->apiBaseURL();
    services.transport = std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = StandIn::standInAuthority()});
    services.executor = ui.post();
    services.runner = &TestingSupport::testTaskRunner();
    services.languageCode = [] { return std::string("en"); };
    store = std::make_unique<MarketplaceStore>(services);
  }

  std::unique_ptr<PublisherProfileModel> open(const std::string& id) {
    MarketplaceUserProfile profile;
    profile.id = id;
    profile.displayName = "from the opener";
    return std::make_unique<PublisherProfileModel>(
        PublisherProfileModel::Services{*store,
                                        [this]() -> std::optional<AppSessionUser> { return signedIn; },
                                        [] { return std::string("en"); },
                                        [this](const MarketplaceUserProfile& p) { updates.push_back(p); },
                                        {}},
        profile);
  }

  void settle(PublisherProfileModel& model) {
    ASSERT_TRUE(ui.runUntil([&] { return !model.isLoading() && !model.isUpdatingBlock() &&
                                          !model.loadingBlocks(); },
                            std::chrono::seconds(30)));
  }

  TestingSupport::PostQueue ui;
  std::unique_ptr<MarketplaceStore> store;
  AppSessionUser viewer;
  std::optional<AppSessionUser> signedIn;
  std::vector<MarketplaceUserProfile> updates;
};

TEST_F(PublisherProfileEndToEndTest, MemberBlocksAPublisherAndUnblocksThemFromTheOwnProfile) {
  signedIn = viewer;
  auto profile = open(userID("ada@publishers.invalid"));
  EXPECT_EQ(profile->modelsSection(), Section::loading);
  EXPECT_FALSE(profile->blockToggle());
  profile->reload();
  settle(*profile);
  EXPECT_EQ(profile->profile().displayName, "Ada Builder");
  ASSERT_EQ(profile->modelsSection(), Section::grid);
  EXPECT_EQ(profile->nextOffset(), static_cast<std::int64_t>(profile->models().size()));
  ASSERT_EQ(updates.size(), 1u);
  auto toggle = profile->blockToggle();
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->titleKey, "market.user.block");
  EXPECT_TRUE(toggle->enabled);

  profile->toggleBlock();
  EXPECT_FALSE(profile->blockToggle()->enabled);
  settle(*profile);
  EXPECT_EQ(profile->profile().viewerHasBlockedPublisher, true);
  EXPECT_EQ(profile->modelsSection(), Section::hidden);
  EXPECT_TRUE(profile->models().empty());
  EXPECT_EQ(profile->blockToggle()->titleKey, "market.user.unblock");
  // Loading the profile again keeps the publisher's models hidden.
  profile->reload();
  EXPECT_EQ(profile->modelsSection(), Section::loading);
  settle(*profile);
  EXPECT_EQ(profile->modelsSection(), Section::hidden);
  EXPECT_FALSE(profile->errorMessage());
  ASSERT_TRUE(profile->blockToggle());
  EXPECT_EQ(profile->blockToggle()->titleKey, "market.user.unblock");

  auto own = open(viewer.userID);
  own->reload();
  settle(*own);
  EXPECT_FALSE(own->blockToggle());
  ASSERT_TRUE(own->showsBlockedList());
  own->setBlocksExpanded(true);
  settle(*own);
  ASSERT_EQ(own->blockedPublishers().size(), 1u);
  EXPECT_EQ(own->blockedPublishers()[0].displayName, "Ada Builder");
  own->unblock(own->blockedPublishers()[0].id);
  settle(*own);
  EXPECT_TRUE(own->blockedPublishers().empty());
  EXPECT_FALSE(own->blockError());

  profile->reload();
  settle(*profile);
  EXPECT_EQ(profile->profile().viewerHasBlockedPublisher, false);
  EXPECT_EQ(profile->modelsSection(), Section::grid);
}

TEST_F(PublisherProfileEndToEndTest, AnswersForAViewerWhoLeftAreDropped) {
  signedIn = viewer;
  auto profile = open(userID("ada@publishers.invalid"));
  profile->reload();
  settle(*profile);
  profile->toggleBlock();
  // The viewer signs out while the block is on its way: the answer changes nothing shown.
  signedIn.reset();
  settle(*profile);
  EXPECT_NE(profile->profile().viewerHasBlockedPublisher, true);
  EXPECT_FALSE(profile->blockError());
  EXPECT_FALSE(profile->blockToggle());

  // Nobody signed in: the profile and its models still load, without a block control.
  profile->reload();
  settle(*profile);
  EXPECT_FALSE(profile->blockToggle());
  EXPECT_FALSE(profile->showsBlockedList());
  EXPECT_FALSE(profile->isAdministratorViewing());
}

TEST_F(PublisherProfileEndToEndTest, AnUnknownPublisherShowsTheLoadError) {
  signedIn = viewer;
  auto profile = open("00000000-0000-0000-0000-000000000000");
  profile->reload();
  settle(*profile);
  EXPECT_EQ(profile->modelsSection(), Section::error);
  EXPECT_EQ(profile->errorMessage(), "This profile could not be loaded.");
  EXPECT_EQ(profile->profile().displayName, "from the opener");
  EXPECT_TRUE(updates.empty());
}

}  // namespace
}  // namespace Tessaria
