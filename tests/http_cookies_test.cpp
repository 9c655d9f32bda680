/*
 * Table-driven checks of the cookie helpers: MergeCookies folds a sent cookie string and a
 * returned cookie list into one, and the list helpers name, find and deduplicate entries.
 */
#include <gtest/gtest.h>

#include "http/cookies.h"
#include "http_printers.h"

namespace lumivo {
namespace {

// Keeps the initializer's order, so positions match what IndexOfText reports.
TextArray List(std::initializer_list<const char*> items) {
  TextArray list;
  for (const char* item : items) TextArrayAppend(&list, Text(item));
  return list;
}

TEST(CookiesTest, MergeKeepsServerEntriesFirstAndDropsDeletedAndRepeats) {
  struct Case {
    const char* sent;
    const char* set;
    const char* merged;
    // What the second argument holds after the merge: its entries joined by ";" without spaces.
    const char* setAfter;
  };
  const Case cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
      {"a=1; b=2", "b=deleted", "a=1", "b=deleted"},
      {"a=1; a=2", "", "a=1", ""},
      // Two entries of one name stay when their values differ; the exact repeat goes.
      {"", "a=1; a=2; a=1", "a=1; a=2", "a=1;a=2;a=1"},
      {"a = 1", "", "a=1", ""},
      {"a=x y", "", "a=xy", ""},
      {"a=1;;b=2", "", "a=1; ; b=2", ""},
      {"", "", "", ""},
      {"x=undeleted", "", "x=undeleted", ""},
      {"a=deleted; b=1", "", "b=1", ""},
      // Names are compared byte for byte: A and a are different cookies.
      {"A=1", "a=2", "a=2; A=1", "a=2"},
      {"a=1;", "", "a=1", ""},
      {"flag", "flag=1", "flag=1", "flag=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sent) + " | " + c.set);
    Text cookies = c.sent;
    Text returned = c.set;
    // The merge rewrites `cookies` in place and also returns it, so both are checked.
    const Text copy = MergeCookies(&cookies, &returned);
    EXPECT_EQ(cookies, Text(c.merged));
    EXPECT_EQ(copy, Text(c.merged));
    EXPECT_EQ(returned, Text(c.setAfter));
  }
}

TEST(CookiesTest, ListOperations) {
  EXPECT_EQ(CookieName(" a =1"), Text("a"));
  EXPECT_EQ(CookieName("flag"), Text("flag"));
  EXPECT_EQ(CookieName("=v"), Text(""));

  const TextArray list = List({"a=1", "B=2", "c"});
  EXPECT_TRUE(HasCookieName(list, "B"));
  EXPECT_FALSE(HasCookieName(list, "b"));
  EXPECT_TRUE(HasCookieName(list, "c"));
  EXPECT_FALSE(HasCookieName(TextArray(), ""));

  // Positions count from 1, with -1 when absent; of repeats the first wins, so List({"x", "x"})
  // gives 1.
  EXPECT_EQ(IndexOfText(list, "B=2"), 2);
  EXPECT_EQ(IndexOfText(list, "b=2"), -1);
  EXPECT_EQ(IndexOfText(TextArray(), "a"), -1);
  EXPECT_EQ(IndexOfText(List({"x", "x"}), "x"), 1);

  EXPECT_EQ(JoinDistinct("a; b; a; c; b", "; "), Text("a; b; c"));
  EXPECT_EQ(JoinDistinct("", "; "), Text(""));
  // Empty pieces count as entries: "a,,a," splits into a, empty, a, empty, keeping "a" and one
  // empty piece.
  EXPECT_EQ(JoinDistinct("a,,a,", ","), Text("a,"));
}

}  // namespace
}  // namespace lumivo
