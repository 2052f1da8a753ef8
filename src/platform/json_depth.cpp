#include "platform/json_depth.hpp"

#include <nlohmann/json.hpp>

namespace tessaria {
namespace {

// A SAX pass that keeps nothing but the nesting depth and stops at the first container past the
// bound. The parser's own callback form would do the same with one call per value, but it looks
// back over the whole parent at every closed container, which makes wide arrays quadratic.
class DepthCounter final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthCounter(int maxDepth) : maxDepth_(maxDepth) {}

  bool tooDeep() const noexcept { return tooDeep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // `depth_` counts the containers around the one that opens.
  bool open() noexcept {
    if (depth_ >= maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() noexcept {
    --depth_;
    return true;
  }

  int maxDepth_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

nlohmann::json parseJSONWithinDepth(std::string_view text, int maxDepth) {
  DepthCounter counter(maxDepth);
  nlohmann::json::sax_parse(text, &counter);
  if (counter.tooDeep()) throw JSONTooDeep{};
  // Within the bound (or not JSON at all, which the plain parse reports as its exception).
  return nlohmann::json::parse(text);
}

}  // namespace tessaria
