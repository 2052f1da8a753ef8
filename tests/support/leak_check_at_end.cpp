// The leak check of a sanitizer build runs when the tests are done, before the process tears
// down. At exit, threads that a library started detached (Qt's among them) may still be leaving
// while the check stops and scans every thread, and the check then crashes scanning a stack that
// is being unmapped; run here, every thread is still whole. What the process's teardown frees is
// reachable now, so this finds what the exit-time check would.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtEnd : public ::testing::Environment {
 public:
  // After this the exit-time check does not run again.
  void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] ::testing::Environment* const leakCheck =
    ::testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);

}  // namespace
#endif
