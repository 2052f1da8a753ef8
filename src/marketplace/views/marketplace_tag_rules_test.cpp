/*
 * Runs tables of inputs through the free functions that normalise, suggest, add, remove and
 * compare tags. They work on plain values (a selection set, the text field, a list of known tags),
 * so the tests need no fixture. Two kinds of equality are kept apart: normalising and matching
 * fold case and outer spaces, while selecting and removing compare exact strings.
 */
#include "marketplace/views/marketplace_tag_rules.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using Tags = std::vector<std::string>;

TEST(MarketplaceTagRules, NormalisesTrimsLowerCasesMergesAndSortsByScalarValues) {
  struct Case {
    TagSelection selection;
    Tags expected;
  } const cases[] = {
      {{}, {}},
      {{"Castle", "castle", " castle\n", "", "Bridge"}, {"bridge", "castle"}},
      {{"\t \u00A0", "\u2028"}, {}},
      // Canonically equal spellings of "é" are one tag.
      {{"caf\u00E9", "cafe\u0301"}, {"cafe\u0301"}},
      {{"b", "ab", "z", "\u00E4", "9"}, {"9", "ab", "b", "z", "\u00E4"}},
      {{"MAISON D'\u00C9T\u00C9"}, {"maison d'\u00E9t\u00E9"}},
  };
  // Scalar order puts "9" (U+0039) before the letters and U+00E4 after "z" (U+007A); a locale's
  // order, with that letter next to "a", would fail the fifth case.
  for (const Case& c : cases) {
    const Tags got = normalizedTagList(c.selection);
    // Must stop the test on a mismatch, since the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Either spelling of a canonically equal pair may stand for both.
      EXPECT_TRUE(got[i] == c.expected[i] || (got[i] == "caf\u00E9" && c.expected[i] == "cafe\u0301"))
          << got[i];
    }
  }
  // The 50 tags run from tag100 to tag149, and "x" sorts after "t", so the long one comes last:
  // neither the count nor a length of 300 is cut.
  const std::string long300(300, 'x');
  TagSelection many;
  for (int i = 0; i < 50; ++i) many.insert("tag" + std::to_string(100 + i));
  many.insert(long300);
  EXPECT_EQ(normalizedTagList(many).size(), 51U);
  EXPECT_EQ(normalizedTagList(many).back(), long300);
}

TEST(MarketplaceTagRules, SuggestsKnownTagsByFoldedPrefixInKnownOrder) {
  const Tags known = {"eclair", "ecology", "castle", "cabin", "cave", "Castle"};
  struct Case {
    std::string input;
    TagSelection selected;
    Tags expected;
  } const cases[] = {
      {"", {}, {}},
      {"   ", {}, {}},
      {"\u00C9c", {}, {"eclair", "ecology"}},
      {" ca", {"castle"}, {"cabin", "cave", "Castle"}},
      // A selection in another case does not hide the known tag.
      {"ca", {"CASTLE"}, {"castle", "cabin", "cave", "Castle"}},
      {"xyz", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tagSuggestions(c.input, c.selected, known), c.expected) << c.input;
  }
  // Eight tags, ta to th, match the prefix; the first six come back.
  Tags eight;
  for (char letter = 'a'; letter < 'i'; ++letter) eight.push_back(std::string("t") + letter);
  EXPECT_EQ(tagSuggestions("t", {}, eight), Tags(eight.begin(), eight.begin() + 6));
  // The key used for matching drops the accent as well as case and outer spaces.
  EXPECT_EQ(tagMatchKey(" \u00C9clair "), tagMatchKey("eclair"));
}

TEST(MarketplaceTagRules, AddsTypedTagsInTheirKnownFormAndRemovesExactStrings) {
  struct Case {
    std::string input;
    Tags known;
    TagSelection expected;
    std::string fieldAfter;
  } const cases[] = {
      {"  Castle ", {"castle"}, {"castle"}, ""},
      {"  Castle ", {}, {"Castle"}, ""},
      {" \n\t ", {"castle"}, {}, " \n\t "},
      {"\u00C9CLAIR", {"eclair"}, {"eclair"}, ""},
  };
  for (const Case& c : cases) {
    std::string field = c.input;
    TagSelection selected;
    addTypedTag(field, selected, c.known);
    EXPECT_EQ(selected, c.expected) << c.input;
    EXPECT_EQ(field, c.fieldAfter);
    // An emptied field is the sign that a tag was taken, so the expected answer is derived from
    // it; input of spaces adds nothing and stays in the field.
    EXPECT_EQ(canAddTypedTag(c.input), !c.fieldAfter.empty() ? false : true);
  }
  std::string field = "ca";
  TagSelection selected{"castle"};
  useSuggestedTag("cave", field, selected);
  EXPECT_EQ(selected, (TagSelection{"castle", "cave"}));
  EXPECT_EQ(field, "");
  // Removal is by exact string: "Cave" leaves "cave" in place.
  removeTag("Cave", selected);
  EXPECT_EQ(selected.size(), 2U);
  removeTag("cave", selected);
  removeTag("castle", selected);
  EXPECT_TRUE(selected.empty());
}

TEST(MarketplaceTagRules, ChangedTagsIgnoresCaseAndSpacesButSeesRemovals) {
  const Tags published = {"bridge", "castle"};
  EXPECT_EQ(changedTags({"Castle", "bridge"}, published), std::nullopt);
  EXPECT_EQ(changedTags({" castle ", "bridge", ""}, published), std::nullopt);
  EXPECT_EQ(changedTags({"bridge"}, published), (Tags{"bridge"}));
  // The result is the whole normalised list, not just the added tag.
  EXPECT_EQ(changedTags({"bridge", "castle", "Tower"}, published), (Tags{"bridge", "castle", "tower"}));
  // An empty list means every tag was removed, which differs from nullopt, no change.
  EXPECT_EQ(changedTags({}, published), Tags{});
}

}  // namespace
}  // namespace Tessaria
