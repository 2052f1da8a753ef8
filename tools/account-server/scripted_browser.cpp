/*
 * Plays the part of a browser over HTTPS: each call splits the address into an origin and a
 * target, makes a new client for that origin and turns the reply into a BrowserPage. A submit
 * first loads the page through get, finds its one form by plain text search, then posts the merged
 * fields to the form's action. Nothing is kept between calls except the CA file path.
 */
#include "scripted_browser.hpp"

#include <httplib.h>

#include <algorithm>
#include <string_view>
#include <vector>


namespace Tessaria::StandIn {
namespace {

struct Address {
  std::string origin;  // "https://host:port"
  std::string target;  // "/path?query"
};

std::optional<Address> splitURL(std::string url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.resize(std::min(url.find('#'), url.size()));
  const auto path = url.find_first_of("/?", kScheme.size());
  Address address{url.substr(0, path), path == std::string::npos ? "/" : url.substr(path)};
  if (address.origin.size() == kScheme.size()) return std::nullopt;
  if (address.target.front() == '?') address.target = std::string("/").append(address.target);
  return address;
}

// The value of attribute `name` in the tag that starts at `tag`, or nothing.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  // The leading space makes the name match whole: asking for "name" does not stop at
  // data-name="...". The value comes back still escaped.
  std::string key(" ");
  key.append(name).append("=\"");
  const auto at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const auto start = at + key.size();
  const auto end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(tag.substr(start, end - start));
}

// Each tag `<NAME ...>` of the page.
std::vector<std::string_view> tags(std::string_view page, std::string_view name) {
  // The views point into `page`, so its text must outlive them.
  std::vector<std::string_view> found;
  std::string open("<");
  open.append(name).append(" ");
  for (auto at = page.find(open); at != std::string_view::npos; at = page.find(open, at + 1)) {
    const auto end = page.find('>', at);
    if (end == std::string_view::npos) break;
    found.push_back(page.substr(at, end - at));
  }
  return found;
}

std::unique_ptr<httplib::Client> clientFor(const std::string& origin, const std::string& caFile) {
  auto client = std::make_unique<httplib::Client>(origin);
  client->set_ca_cert_path(caFile);
  client->enable_server_certificate_verification(true);
  // Redirects are handed back instead of followed, so that pageOf can report their Location.
  client->set_follow_location(false);
  client->set_connection_timeout(5, 0);
  client->set_read_timeout(10, 0);
  return client;
}

BrowserPage pageOf(const httplib::Result& result) {
  BrowserPage page;
  // A failed connection leaves status 0, which submit takes as a page that did not load; a failed
  // post also comes back as status 0.
  if (!result) return page;
  page.status = result->status;
  page.body = result->body;
  if (result->has_header("Location")) page.location = result->get_header_value("Location");
  return page;
}

std::string unescape(std::string text) {
  // "&amp;" comes last so that nothing is unescaped twice: "&amp;lt;" becomes "&lt;", not "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::char_traits<char>::length(entity), plain);
    }
  }
  return text;
}

}  // namespace

BrowserPage ScriptedBrowser::get(const std::string& url) const {
  const auto address = splitURL(url);
  if (!address) return {};
  return pageOf(clientFor(address->origin, caFile_)->Get(address->target));
}

std::optional<BrowserPage> ScriptedBrowser::submit(
    const std::string& url, const std::map<std::string, std::string>& fields) const {
  const auto address = splitURL(url);
  if (!address) return std::nullopt;
  const auto page = get(url);
  if (page.status != 200) return std::nullopt;
  const auto forms = tags(page.body, "form");
  // A missing attribute compares unequal too, so a form without a method is refused.
  if (forms.size() != 1 || attribute(forms.front(), "method") != "post") return std::nullopt;
  const auto action = attribute(forms.front(), "action");
  if (!action || !action->starts_with("/")) return std::nullopt;
  httplib::Params values;
  for (const auto input : tags(page.body, "input")) {
    const auto name = attribute(input, "name");
    // Params is a multimap, so a hidden field that `fields` also names must be skipped here or
    // both values would be sent.
    if (attribute(input, "type") != "hidden" || !name || fields.contains(unescape(*name))) continue;
    values.emplace(unescape(*name), unescape(attribute(input, "value").value_or("")));
  }
  for (const auto& [name, value] : fields) values.emplace(name, value);
  return pageOf(clientFor(address->origin, caFile_)->Post(unescape(*action), values));
}

}  // namespace Tessaria::StandIn
