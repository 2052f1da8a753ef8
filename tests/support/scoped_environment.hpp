// An environment variable set for a test's scope and put back as it was when the value goes:
// a folder of the test's own ($TMPDIR, $XDG_DATA_HOME) that no test running beside it shares.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Tessaria::TestingSupport {

class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace Tessaria::TestingSupport
