// The leak check of a sanitizer build runs when the tests are done, before the process tears
// down, rather than at exit, where the threads of the libraries (Qt's, Mesa's) are being taken
// down while it stops and scans them. What the teardown frees is reachable now, so this finds
// what the exit-time check would.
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
