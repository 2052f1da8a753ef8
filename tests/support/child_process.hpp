// Work run in a forked child, for tests of what a process cannot undo in itself: a file size
// limit, a lower user, a record lock held by another process, a kill. The child reports one line
// of text back through a pipe and ends without running the test's destructors.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>

#include "platform/sha256.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria::TestingSupport {

// The text `work` answers in a forked child; "child failed" when the child ends without one.
inline std::string answerOfChild(const std::function<std::string()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string answer;
    try {
      answer = work();
    } catch (...) {
      answer = "child threw";
    }
    (void)!::write(channel[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "child failed";
}

// A record lock over the whole file held by another process, as the game holds its world's lock
// file while the world is open; let go when the value goes.
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(const std::filesystem::path& file) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(finish_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      const int fd = ::open(file.c_str(), O_RDWR);
      struct flock record {};
      record.l_type = F_WRLCK;
      record.l_whence = SEEK_SET;
      const char locked = fd >= 0 && ::fcntl(fd, F_SETLK, &record) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &locked, 1);
      char done = 0;
      (void)!::read(finish_[0], &done, 1);
      ::_exit(0);
    }
    char locked = 0;
    held_ = ::read(ready[0], &locked, 1) == 1 && locked == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHeldElsewhere() {
    if (child_ > 0) {
      (void)!::write(finish_[1], "x", 1);
      ::waitpid(child_, nullptr, 0);
      ::close(finish_[0]);
      ::close(finish_[1]);
    }
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
  bool held() const noexcept { return held_; }

 private:
  pid_t child_ = -1;
  int finish_[2] = {-1, -1};
  bool held_ = false;
};

// Everything below a folder: each relative path with "directory" or the SHA-256 of the file's
// bytes, so that two looks at a folder compare byte for byte (and a difference prints short).
inline std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = std::filesystem::relative(it->path(), folder).string();
    contents[relative] =
        it->is_directory() ? std::string("directory") : sha256Hex(readWholeFile(it->path()));
  }
  return contents;
}

}  // namespace Tessaria::TestingSupport
