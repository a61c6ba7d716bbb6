#include "ProfileTestSupport.h"

#include "profiles/ProfileXML.h"

#include <cstring>

using namespace profiletest;
using namespace profilexml;

TEST(ProfileXML, ReadsAttributesThenChildElements) {
    auto e = Parse("<e a=\"12abc\" s=\"text\"><a>5</a><f> 44 </f><b>child</b></e>");
    EXPECT_EQ(childIntValue(*e, "a", -3), 12);
    EXPECT_EQ(childIntValue(*e, "f", -3), 44);
    EXPECT_EQ(childIntValue(*e, "missing", -3), -3);
    EXPECT_EQ(childString(*e, "s"), "text");
    EXPECT_EQ(childString(*e, "b"), ""); // never a child element's text
    EXPECT_TRUE(elementExists(*e, "b"));
    EXPECT_FALSE(elementExists(*e, "s"));
    EXPECT_TRUE(attributeExists(*e, "s"));
    EXPECT_EQ(elementsForName(*e, "a").size(), 1u);
}

TEST(ProfileXML, ALabelFieldIsZeroBehindItsText) {
    char field[8];
    std::memset(field, '-', sizeof field);
    childString(*Parse("<e a=\"ab\"/>"), "a", field, sizeof field);
    EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0\0\0\0\0\0", 8));
    childString(*Parse("<e a=\"Gobo Wheel\"/>"), "a", field, sizeof field);
    EXPECT_STREQ(field, "Gobo Wh");
    childString(*Parse("<e a=\"\xC3\xA9t\xC3\xA9\"/>"), "a", field, sizeof field);
    EXPECT_STREQ(field, ""); // no ASCII form
}

TEST(ProfileXML, DatesOfTheProfileFiles) {
    EXPECT_DOUBLE_EQ(DateWithXMLDateString("2001-01-01T00:00:00.999-00:30").timeIntervalSinceReferenceDate(),
                     1800);
    EXPECT_TRUE(DateWithXMLDateString("2001-01-01T00:00:00Z").isNil());
    EXPECT_TRUE(DateWithXMLDateString("").isNil());
}
