/*
 * Exercises Drafts on a local instance instead of the run's shared one, so nothing carries over to
 * other tests.
 */
#include "core/drafts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Tessaria {
namespace {

// Kept by kind and item, each apart; an empty draft keeps nothing and takes away the one before.
TEST(Drafts, KeepsOneDraftPerKindAndItemAndNoEmptyOne) {
  Drafts drafts;
  Draft reply;
  reply.texts["body"] = "draft text";
  drafts.keep("reply", "case-1", reply);
  Draft tags;
  tags.lists["tags"] = {"castle"};
  drafts.keep("upload", "case-1", tags);
  ASSERT_NE(drafts.find("reply", "case-1"), nullptr);
  EXPECT_EQ(drafts.find("reply", "case-1")->text("body"), "draft text");
  EXPECT_EQ(drafts.find("reply", "case-1")->text("subject"), "");
  EXPECT_EQ(drafts.find("reply", "case-2"), nullptr) << "another item";
  ASSERT_NE(drafts.find("upload", "case-1"), nullptr) << "another kind";

  struct Case {
    const char* name;
    Draft draft;
    bool kept;
  };
  // Ticks, choices and blank texts don't count in isEmpty(), so this draft is empty although three
  // maps have entries.
  Draft ticked;
  ticked.ticks["licence"] = true;
  ticked.choices["reason"] = "spam";
  ticked.texts["body"] = "";
  Draft withState;
  withState.state = std::string("cover");
  // The order matters: the first case starts with the reply stored above and so shows that an
  // empty draft removes it, and the second then fills the empty place.
  for (const Case& c : {Case{"empty texts, a tick and a choice", ticked, false},
                        Case{"a state of its own", withState, true}, Case{"a text", reply, true}}) {
    SCOPED_TRACE(c.name);
    drafts.keep("reply", "case-1", c.draft);
    EXPECT_EQ(drafts.find("reply", "case-1") != nullptr, c.kept);
  }
  drafts.discard("reply", "case-1");
  EXPECT_EQ(drafts.find("reply", "case-1"), nullptr);
  drafts.clear();
  // The discard above named the other kind, so it is clear() that removes this one.
  EXPECT_EQ(drafts.find("upload", "case-1"), nullptr);
}

}  // namespace
}  // namespace Tessaria
