// A system library opened by its soname when it is first needed, so that the program's start does
// not load and relocate it: the caller keeps one table of the functions it calls (typed with the
// library's own prototypes, `decltype(&curl_easy_init)`), filled once, thread-safely, by a
// function-local static that is never destroyed.
#pragma once

#include <string>

namespace Tessaria {

class SharedLibrary {
 public:
  // Opens the library (now bound, its symbols kept local). It stays loaded for the rest of the
  // process: threads may still call into it while the process exits.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Null when the library is not open or has no such symbol; the first failure is kept.
  void* address(const char* name);

  // Fills `slot` with the function `name` (null when it is missing).
  template <class Function>
  void bind(Function*& slot, const char* name) {
    slot = reinterpret_cast<Function*>(address(name));
  }

  // Empty when the library opened and every symbol asked for was found; else what failed first
  // ("libx.so.1: cannot open shared object file", "libx.so.1: no symbol x_init").
  const std::string& failure() const { return failure_; }

 private:
  std::string soname_;
  void* handle_ = nullptr;
  std::string failure_;
};

// The table of functions that `fill(library, table)` binds from the library `soname`, made once
// per call site at its first call from any thread and never destroyed: threads may still call
// through it while the process exits. `Table` has a `std::string failure`; when `fill` leaves it
// empty it becomes the library's first failure (empty when the library and every function asked
// for were found). `fill` runs a library's own set-up after binding, only when
// `library.failure()` is empty, and writes `failure` when that set-up fails.
template <class Table, class Fill>
const Table& loadedOnce(const char* soname, Fill fill) {
  static const Table& table = *new Table([&] {
    SharedLibrary library(soname);
    Table filled;
    fill(library, filled);
    if (filled.failure.empty()) filled.failure = library.failure();
    return filled;
  }());
  return table;
}

}  // namespace Tessaria
