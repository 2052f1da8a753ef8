/*
 * Exercises run-time loading against the C library, which is present, and against a library and
 * symbols that do not exist. The first two tests use SharedLibrary directly; the last goes through
 * loadedOnce and checks how a table gets its failure text.
 */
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
      // Calls through the bound pointer, which shows that the address is that of the real function
      // and not just non-null.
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
  // A successful lookup between two failed ones neither clears the stored message nor lets the
  // second failure replace it.
  EXPECT_NE(library.address("strlen"), nullptr);
  EXPECT_EQ(library.address("tessaria_second_missing"), nullptr);
  EXPECT_NE(library.failure().find("tessaria_first_missing"), std::string::npos);
  EXPECT_EQ(library.failure().find("tessaria_second_missing"), std::string::npos);
}

struct LengthFunctions {
  decltype(&std::strlen) length = nullptr;
  std::string failure;
};

// Each call site keeps a table of its own, made once; a set-up failure written by the fill is kept
// over the library's (empty) one, and a missing library's failure is the table's.
TEST(SharedLibraryTest, ALoadedTableIsMadeOnceAndKeepsItsFailure) {
  int fills = 0;
  // Both calls must go through this one lambda. loadedOnce keeps its static per Fill type, and
  // each lambda expression has a type of its own, so writing the call out twice would make two
  // tables.
  const auto load = [&] {
    return &loadedOnce<LengthFunctions>("libc.so.6",
                                        [&](SharedLibrary& library, LengthFunctions& table) {
                                          ++fills;
                                          library.bind(table.length, "strlen");
                                        });
  };
  const LengthFunctions* first = load();
  // The same address and a count of 1 show that the second call returned the stored table without
  // running the fill again.
  EXPECT_EQ(load(), first);
  EXPECT_EQ(fills, 1);
  ASSERT_TRUE(first->failure.empty());
  EXPECT_EQ(first->length("four"), 4u);

  const LengthFunctions& setUpFailed =
      loadedOnce<LengthFunctions>("libc.so.6", [](SharedLibrary& library, LengthFunctions& table) {
        library.bind(table.length, "strlen");
        // The library opened and strlen was found, so its own failure is empty; the text written
        // here must survive the step that copies the library's failure.
        if (library.failure().empty()) table.failure = "libc.so.6: cannot be set up";
      });
  EXPECT_EQ(setUpFailed.failure, "libc.so.6: cannot be set up");

  const LengthFunctions& missing = loadedOnce<LengthFunctions>(
      "libtessaria-none.so.9",
      [](SharedLibrary& library, LengthFunctions& table) { library.bind(table.length, "strlen"); });
  // This fill writes no failure itself, so the text can come only from the library.
  EXPECT_EQ(missing.length, nullptr);
  EXPECT_NE(missing.failure.find("libtessaria-none.so.9"), std::string::npos) << missing.failure;
}

}  // namespace
}  // namespace Tessaria
