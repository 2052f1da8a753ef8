// Every run of this folder's tests gets a temporary folder of its own ($TMPDIR), so that tests
// running side by side (ctest -j) never see each other's database copies: a test that checks a
// failed copy left nothing behind counts the folders there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace Tessaria {
namespace {

class PrivateTempFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tessaria-bedrock-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PrivateTempFolder);

}  // namespace
}  // namespace Tessaria
