// What the fuzz targets share: a check that stops the run with a message, so that libFuzzer keeps
// the input that broke a promise of the code under test.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tessaria::fuzz {

inline void require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "fuzz: broken promise: %s\n", promise);
  std::abort();
}

}  // namespace tessaria::fuzz
