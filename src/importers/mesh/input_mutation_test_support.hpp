// Deterministic hostile inputs for the fuzz loops of the mesh and scene readers: seeds mutated by
// byte flips, cuts, counts and sizes turned huge or zero, repeated and dropped runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Tessaria::TestingSupport {

// splitmix64: the same inputs on every run.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Which edits may be made: binary readers get no numbers written as text, and fewer edits.
enum class Edits { text, binary };

inline std::string mutated(const std::string& input, Random& random, Edits kinds = Edits::text) {
  const bool text = kinds == Edits::text;
  std::string out = input;
  const std::size_t edits = 1 + random.below(text ? 4 : 3);
  for (std::size_t e = 0; e < edits && !out.empty(); ++e) {
    const std::size_t at = random.below(out.size());
    switch (random.below(text ? 6 : 5)) {
      case 0:
        out[at] = static_cast<char>(out[at] ^ static_cast<char>(1 + random.below(255)));
        break;
      case 1:
        out.resize(at);
        break;
      case 2: {
        static constexpr std::string_view values[] = {
            std::string_view("\xFF\xFF\xFF\xFF", 4), std::string_view("\x00\x00\x00\x80", 4),
            std::string_view("\x00\x00\x10\x00", 4), std::string_view("\x00\x00\x00\x00", 4)};
        const std::string_view value = values[random.below(4)].substr(0, e % 2 == 0 ? 4 : 2);
        out.replace(at, std::min(value.size(), out.size() - at), value);
        break;
      }
      case 3:
        out.insert(at, out.substr(random.below(out.size()), random.below(32)));
        break;
      case 4:
        if (text) {
          // A number turned huge, negative or into a word.
          static constexpr std::string_view words[] = {"4294967295", "-1",   "99999999999",
                                                       "nan",        "1e40", "0"};
          out.insert(at, words[random.below(6)]);
          break;
        }
        [[fallthrough]];
      default:
        out.erase(at, 1 + random.below(8));
        break;
    }
  }
  return out;
}

// Edits for container formats, drawn from any source of numbers `below(n)`: up to three of a bit
// flipped, a cut, a 32-bit length, count or offset forged from `word(out)`, or the format's own
// edit `own(out, at, kind)` for kinds 3 and 4.
template <class Below, class Word, class Own>
std::string mutatedWith(const std::string& input, Below&& below, Word&& word, Own&& own) {
  std::string out = input;
  for (std::size_t e = 0, edits = 1 + below(3); e < edits && !out.empty(); ++e) {
    const std::size_t at = below(out.size());
    switch (const std::size_t kind = below(5)) {
      case 0:
        out[at] = static_cast<char>(out[at] ^ (1 << below(8)));
        break;
      case 1:
        out.resize(at);
        break;
      case 2:
        if (at + 4 <= out.size()) {
          const std::uint32_t value = word(out);
          std::memcpy(out.data() + at, &value, 4);
        }
        break;
      default:
        own(out, at, kind);
        break;
    }
  }
  return out;
}

}  // namespace Tessaria::TestingSupport
