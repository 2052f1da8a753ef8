// The model detail's publisher row against the seeded stand-in: the details name the model's
// publisher, and choosing the row closes the details and opens the publisher's profile with a
// placeholder of the publisher (id and trimmed name).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_services.hpp"
#include "marketplace/views/marketplace_card_grid.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "support/marketplace_views_test_support.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using TestingSupport::waitFor;

// The catalog and the conversion services are members because the detail view gets raw pointers to
// them. Fixture members are destroyed after the test body's locals, so they outlive the view.
class MarketplaceDetailPublisherTest : public TestingSupport::MarketplaceViewsTest {
 protected:
  // Declared in the fixture rather than the test body, so the view's texture cache never refers to
  // a destroyed catalog.
  BlockCatalog catalog{TestingSupport::testCatalog()};
  ModelExportService::ConversionServices conversions{TestingSupport::testTaskRunner()};
};

TEST_F(MarketplaceDetailPublisherTest, ThePublisherRowOpensThePublishersProfile) {
  signIn("mia@example.org");
  store = makeStore(nullptr);
  MarketplaceHomeView home(homeServices());
  home.resize(1180, 900);
  home.show();
  // The listing arrives asynchronously, so front() is only valid after the grid reports at least
  // one model.
  ASSERT_TRUE(waitFor([&] { return !home.grid()->models().empty(); }));
  const MarketplaceModel model = home.grid()->models().front();
  // Both fields are optional. publisherProfile() returns nothing without them, and the comparisons
  // below dereference them.
  ASSERT_TRUE(model.ownerUserID && model.ownerDisplayName);

  std::optional<MarketplaceUserProfile> opened;
  MarketplaceDetailServices services;
  services.store = store.get();
  services.session = &session;
  services.catalog = &catalog;
  services.conversions = &conversions;
  services.uiThread = TestingSupport::qtExecutor();
  services.runner = &TestingSupport::testTaskRunner();
  services.openPublisherProfile = [&](const MarketplaceUserProfile& profile,
                                      MarketplaceDetailServices::ProfileCallbacks) {
    opened = profile;
  };
  MarketplaceDetailView detail(model, std::move(services), {});
  ASSERT_TRUE(detail.publisherProfile());
  EXPECT_EQ(detail.publisherProfile()->id, *model.ownerUserID);

  // The button has no object name here, so it is found by its English text.
  QPushButton* details = nullptr;
  for (auto* button : detail.findChildren<QPushButton*>())
    if (button->text() == "Details") details = button;
  ASSERT_NE(details, nullptr);
  details->click();
  QApplication::processEvents();
  auto* row = detail.findChild<QPushButton*>("detail.publisherRow");
  ASSERT_NE(row, nullptr);
  row->click();
  // The dialog deletes itself after closing, not inside the click, so events run before the row is
  // looked up again.
  QApplication::processEvents();
  // The details are gone once the profile opens.
  EXPECT_EQ(detail.findChild<QPushButton*>("detail.publisherRow"), nullptr);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->id, *model.ownerUserID);
  EXPECT_EQ(opened->displayName, *model.ownerDisplayName);
  EXPECT_FALSE(opened->viewerHasBlockedPublisher);
}

}  // namespace
}  // namespace Tessaria
