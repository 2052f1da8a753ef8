// The browser commands made of BROWSER: placeholders, several commands, blanks, and xdg-open
// always last. The address is one argument whatever it holds; no shell ever sees it.
#include "account/views/browser_opener.hpp"

#include <gtest/gtest.h>

namespace Tessaria::AccountViews {
namespace {

using Commands = std::vector<std::vector<std::string>>;

TEST(BrowserOpenerTest, BrowserCommandsComeBeforeXdgOpen) {
  const std::string url = "https://127.0.0.1:4431/page?a=1&b=%20x;$(touch y)";
  struct Case {
    const char* variable;
    Commands expected;
  };
  const Case cases[] = {
      {"", {{"xdg-open", url}}},
      {"firefox", {{"firefox", url}, {"xdg-open", url}}},
      {"w3m -o %s:lynx", {{"w3m", "-o", url}, {"lynx", url}, {"xdg-open", url}}},
      {"open --url=%s --pct=100%%", {{"open", "--url=" + url, "--pct=100%"}, {"xdg-open", url}}},
      {"\"my browser\" --new", {{"my browser", "--new", url}, {"xdg-open", url}}},
      {"::  :", {{"xdg-open", url}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    EXPECT_EQ(browserCommands(c.variable, url), c.expected);
  }
}

}  // namespace
}  // namespace Tessaria::AccountViews
