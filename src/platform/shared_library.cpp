/*
 * Opens a library with dlopen and looks up its symbols. A failed open leaves the handle null, so
 * later lookups return null and the reason recorded at the start stays.
 */
#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace Tessaria {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    failure_ = why != nullptr ? why : soname_ + ": cannot be opened";
  }
}

void* SharedLibrary::address(const char* name) {
  if (handle_ == nullptr) return nullptr;
  ::dlerror();
  void* found = ::dlsym(handle_, name);
  // A later missing symbol does not replace the first message.
  if (found == nullptr && failure_.empty()) failure_ = soname_ + ": no symbol " + name;
  return found;
}

}  // namespace Tessaria
