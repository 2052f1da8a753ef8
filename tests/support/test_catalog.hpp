// The block catalog of a test or benchmark program: read from the resources once per process, for
// tests that draw with the shipped catalog and need no catalog of their own.
#pragma once

#include "catalog/block_catalog.hpp"

namespace Tessaria::TestingSupport {

// Read on first use and never destroyed: jobs of a test may still read it while the program
// exits. Copies share its data; whoever draws makes a BlockTextureCache from it.
inline const BlockCatalog& testCatalog() {
  static const BlockCatalog* const catalog =
      new BlockCatalog(BlockCatalog::loadFromResources());
  return *catalog;
}

}  // namespace Tessaria::TestingSupport
