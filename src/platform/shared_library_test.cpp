#include "platform/shared_library.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Tessaria {
namespace {

TEST(SharedLibraryTest, AMissingLibraryOrSymbolIsAnErrorNamingIt) {
  struct Case {
    const char* soname;
    const char* symbol;
    const char* failureNames;  // null: no failure
  };
  const Case cases[] = {
      {"libc.so.6", "strlen", nullptr},
      {"libtessaria-none.so.9", "strlen", "libtessaria-none.so.9"},
      {"libc.so.6", "tessaria_no_such_function", "tessaria_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.soname) + " " + c.symbol);
    SharedLibrary library(c.soname);
    decltype(&std::strlen) length = nullptr;
    library.bind(length, c.symbol);
    if (c.failureNames == nullptr) {
      ASSERT_NE(length, nullptr);
      EXPECT_EQ(length("four"), 4u);
      EXPECT_TRUE(library.failure().empty());
    } else {
      EXPECT_EQ(length, nullptr);
      EXPECT_NE(library.failure().find(c.failureNames), std::string::npos) << library.failure();
    }
  }
}

TEST(SharedLibraryTest, TheFirstFailureIsKept) {
  SharedLibrary library("libc.so.6");
  EXPECT_EQ(library.address("tessaria_first_missing"), nullptr);
  EXPECT_NE(library.address("strlen"), nullptr);
  EXPECT_EQ(library.address("tessaria_second_missing"), nullptr);
  EXPECT_NE(library.failure().find("tessaria_first_missing"), std::string::npos);
  EXPECT_EQ(library.failure().find("tessaria_second_missing"), std::string::npos);
}

}  // namespace
}  // namespace Tessaria
