// What the stand-in's screen tests share: a test ends only once its store's replies are in.
#pragma once

#include <QApplication>

#include "marketplace/client/marketplace_store.hpp"
#include "support/qt_test_support.hpp"

namespace Tessaria::TestingSupport {

// Runs the event loop until no request of the store is in flight, then once more for what the
// last replies queued. A reply still on its way when the test ends would keep its request's
// next step alive past the program's leak check; a busy machine can take longer than any one
// turn of the loop to send it.
inline void finishRequests(const MarketplaceStore& store) {
  EXPECT_TRUE(waitFor([&] { return store.requestsInFlight() == 0; }))
      << store.requestsInFlight() << " requests still in flight";
  QApplication::processEvents();
}

}  // namespace Tessaria::TestingSupport
