// The one offscreen application of the world screens' tests with its own task runner, apart from
// the helpers that write worlds, so that tests of either edition's worlds can share it.
#pragma once

#include "support/qt_test_support.hpp"

namespace Tessaria::TestingSupport {

class WorldViewsApplication : public OffscreenTestEnvironment<WorldViewsApplication> {
 public:
  static void ensure() { OffscreenTestEnvironment::ensure("tessaria_worlds_views_tests", 3); }
};

}  // namespace Tessaria::TestingSupport
