#pragma once

// The names the scene list gives and tidies: a new scene's name worked out
// from the selected scene and the one below it (numbers between theirs), and
// a typed name whose leading number gets its closing parenthesis.

#include <string>
#include <string_view>

namespace DScenesNaming {

// Whether a text starts with punctuation once leading blanks and tabs are
// skipped: digits, letters, comma, minus and point do not count; an empty or
// blank text has none.
bool punctuationFound(std::string_view text);

// "12 Intro" becomes "12) Intro"; a rest that starts with punctuation, or a
// text without a leading number and a blank, stays as it is.
std::string formatSceneName(std::string_view text);

// The leading number of a text as a single-precision value (blanks skipped,
// 0 for none), read the way the scene list compares names.
float leadingNumber(std::string_view text);

// The name of a scene stored after `base` (the selected scene's name, null
// for none) with `next` below it (null for none). `firstOfEmptyList`: a
// scene stored without a sender into an empty list.
std::string nameForNewScene(const std::string* base, const std::string* next, bool firstOfEmptyList);

} // namespace DScenesNaming
