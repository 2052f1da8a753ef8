#include "platform/json_depth.hpp"

#include <nlohmann/json.hpp>

namespace Tessaria {
namespace {

using Json = nlohmann::json;

// The parser's own tree builder, stopped at the first container past the bound: one pass over
// the text. (The parser's callback form would count the depth too, but it looks back over the
// whole parent at every closed container, which makes wide arrays quadratic.)
class BoundedTreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  BoundedTreeBuilder(Json& root, int maxDepth) : tree_(root, true), maxDepth_(maxDepth) {}

  bool tooDeep() const noexcept { return tooDeep_; }

  bool null() { return tree_.null(); }
  bool boolean(bool value) { return tree_.boolean(value); }
  bool number_integer(number_integer_t value) { return tree_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return tree_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) {
    return tree_.number_float(value, text);
  }
  bool string(string_t& value) { return tree_.string(value); }
  bool binary(binary_t& value) { return tree_.binary(value); }
  bool start_object(std::size_t size) { return open() && tree_.start_object(size); }
  bool key(string_t& value) { return tree_.key(value); }
  bool end_object() {
    --depth_;
    return tree_.end_object();
  }
  bool start_array(std::size_t size) { return open() && tree_.start_array(size); }
  bool end_array() {
    --depth_;
    return tree_.end_array();
  }
  // Throws the parser's exception, as a plain parse does.
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return tree_.parse_error(position, token, error);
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

  nlohmann::detail::json_sax_dom_parser<Json> tree_;
  int maxDepth_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

nlohmann::json parseJSONWithinDepth(std::string_view text, int maxDepth) {
  Json root;
  BoundedTreeBuilder builder(root, maxDepth);
  Json::sax_parse(text, &builder);
  if (builder.tooDeep()) throw JSONTooDeep{};
  return root;
}

}  // namespace Tessaria
