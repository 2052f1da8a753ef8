// A scripted browser for tests of the web sign-in flows against the stand-in server: it opens a
// page over HTTPS (trusting one CA file), fills in the page's one form and submits it, and hands
// back where the page redirects to (the loopback listener, a custom-scheme callback, or a page
// address whose fragment carries the answer). No cookies, no scripts.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace Tessaria::StandIn {

struct BrowserPage {
  int status = 0;
  std::string body;
  // The Location header of a redirect.
  std::optional<std::string> location;
};

class ScriptedBrowser {
 public:
  explicit ScriptedBrowser(std::string caFile) : caFile_(std::move(caFile)) {}

  BrowserPage get(const std::string& url) const;
  // Opens `url`, takes the hidden fields of its form, adds `fields` (replacing hidden ones of the
  // same name) and posts the form to its action on the same host. Nothing when the page has no
  // form or does not load.
  std::optional<BrowserPage> submit(const std::string& url,
                                    const std::map<std::string, std::string>& fields) const;

 private:
  std::string caFile_;
};

}  // namespace Tessaria::StandIn
