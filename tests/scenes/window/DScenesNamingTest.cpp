#include "scenes/window/DScenesNaming.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NewName {
    std::optional<std::string> base;
    std::optional<std::string> next;
    const char* expected;
};

TEST(DScenesNamingTest, NewSceneNamesFallBetweenTheirNeighbours) {
    const NewName cases[] = {
        {"1) Scene", std::nullopt, "2) Scene"},
        {"1) Scene", "2) Scene", "1.1) Scene"},
        {"1.1) Scene", "2) Scene", "1.2) Scene"},
        {"1.9) A", "2) B", "1.91) A"},
        {"Intro", std::nullopt, "*  Intro"},
        {"*  Intro", std::nullopt, "*  Intro"},
        {"- break", "3) x", "- break"},
        {"3) x", "2) y", "*  3) x"},       // next not above base
        {"1.99) A", "2) B", "-  ) A"},     // no room left between them
        {"12", std::nullopt, "13"},         // the number alone
        {"1st Act", std::nullopt, "2)  Act"},
        {"", std::nullopt, "**"},
        {std::nullopt, std::nullopt, "**"},
    };
    for (const NewName& c : cases) {
        SCOPED_TRACE(c.base.value_or("<none>") + " / " + c.next.value_or("<none>"));
        EXPECT_EQ(DScenesNaming::nameForNewScene(c.base ? &*c.base : nullptr, c.next ? &*c.next : nullptr, false),
                  c.expected);
    }
    EXPECT_EQ(DScenesNaming::nameForNewScene(nullptr, nullptr, true), "1) Scene");
}

TEST(DScenesNamingTest, TypedNamesGetTheirParenthesis) {
    const std::pair<const char*, const char*> cases[] = {
        {"12 Intro", "12) Intro"}, {"5 Finale", "5) Finale"}, {"5 - Finale", "5) - Finale"},
        {"5 !Finale", "5 !Finale"}, {"1.5 x", "1.5) x"},      {"5 ", "5 "},
        {"Finale 5", "Finale 5"},  {"12) Intro", "12) Intro"}, {"", ""},
    };
    for (const auto& [typed, stored] : cases) EXPECT_EQ(DScenesNaming::formatSceneName(typed), stored) << typed;
}

TEST(DScenesNamingTest, PunctuationIsWhatIsNeitherLetterDigitNorCommaMinusPoint) {
    const std::pair<const char*, bool> cases[] = {{"", false},      {"  \t", false}, {"  a", false}, {"Z", false},
                                                  {"7", false},     {",", false},    {"-", false},   {".", false},
                                                  {"  )x", true},   {"!", true},     {"(", true}};
    for (const auto& [text, found] : cases) EXPECT_EQ(DScenesNaming::punctuationFound(text), found) << text;
}

} // namespace
