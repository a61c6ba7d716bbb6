// The OSC decoder against fixed byte strings: messages, bundles, the
// argument types it reads or skips, and the packets it refuses.

#include "control/osc/OscCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;
using platform::PlDictionary;
using platform::PlString;

namespace {

struct Decoded {
    bool whole = false;
    std::vector<std::string> lines; // "path|v1,v2|F|client" per message
};

Decoded Decode(const std::string& bytes, const char* client = nullptr) {
    Decoded d;
    d.whole = OscDecodePacket({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                              client ? PlString(client) : PlString(), [&](const PlDictionary& m) {
                                  std::string line = m.stringForKey("path").str() + "|";
                                  if (!m.containsKey("values"))
                                      line += "-";
                                  else
                                      for (std::size_t i = 0; i < m.arrayForKey("values").count(); ++i) {
                                          char num[32];
                                          std::snprintf(num, sizeof num, "%s%g", i ? "," : "",
                                                        m.arrayForKey("values").objectAtIndex(i).doubleValue());
                                          line += num;
                                      }
                                  line += m.containsKey("hasFloatVal") ? "|F" : "|";
                                  line += "|" + m.stringForKey("client").str();
                                  d.lines.push_back(line);
                              });
    return d;
}

const std::string kWyResend = "/wy\0,\0\0\0"s;
const std::string kOpacityHalf = "/wy/selected/opacity\0\0\0\0,f\0\0\x3f\0\0\0"s;
const std::string kIntTwo = "/wy/scene\0\0\0,i\0\0\0\0\0\x02"s;

TEST(OscCodec, PacketsDecodeIntoOneRecordPerMessageInOrder) {
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"empty packet does nothing", "", true, {}},
        {"root with an empty type-tag string", kWyResend, true, {"/wy|||"}},
        {"root without type tags is too short", "/wy\0"s, false, {}},
        {"a float argument", kOpacityHalf, true, {"/wy/selected/opacity|0.5|F|"}},
        {"an integer argument", kIntTwo, true, {"/wy/scene|2||"}},
        {"a double is skipped, the float after it kept",
         "/wy/selected/opacity\0\0\0\0,df\0\0\0\0\0\0\0\0\0\x3f\x80\0\0"s, true, {"/wy/selected/opacity|1|F|"}},
        {"tags without data add nothing", "/a\0\0,TFNI\0\0\0"s, true, {"/a|||"}},
        {"no type-tag string: path only, the next message follows", "/a\0\0"s + kWyResend, true,
         {"/a|-||", "/wy|||"}},
        {"messages back to back", kIntTwo + kOpacityHalf, true, {"/wy/scene|2||", "/wy/selected/opacity|0.5|F|"}},
        {"a string argument rejects the rest", kIntTwo + "/x\0\0,s\0\0ab\0\0"s + kWyResend, false,
         {"/wy/scene|2||"}},
        {"an argument running past the end", "/wy/scene\0\0\0,i\0\0\0\0"s, false, {}},
        {"a type-tag string without its NUL", "/wy\0,ffff"s, false, {}},
        {"an address without its NUL", "/wy/selected"s, false, {}},
        {"an array tag is refused", "/a\0\0,[i]\0\0\0\0\0\0\0\x01"s, false, {}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.bytes);
        EXPECT_EQ(d.whole, c.whole) << c.name;
        EXPECT_EQ(d.lines, c.lines) << c.name;
    }
}

TEST(OscCodec, BundlesDispatchTheirMessagesAtOnceAndStopAtAFault) {
    const std::string head = "#bundle\0"s + "\0\0\0\0\0\0\0\x01"s; // a time tag in the past
    auto element = [](const std::string& m) {
        std::string size(4, '\0');
        size[3] = static_cast<char>(m.size());
        return size + m;
    };
    Decoded d = Decode(head + element(kIntTwo) + element(kOpacityHalf) + element(kWyResend), "10.0.0.7");
    EXPECT_TRUE(d.whole);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"/wy/scene|2||10.0.0.7", "/wy/selected/opacity|0.5|F|10.0.0.7",
                                                  "/wy|||10.0.0.7"}));

    d = Decode(head + element(kIntTwo) + element("/x\0\0,s\0\0ab\0\0"s) + element(kWyResend));
    EXPECT_FALSE(d.whole);
    EXPECT_EQ(d.lines, std::vector<std::string>{"/wy/scene|2||"});

    // A wrong element size is not followed: the message's own end counts.
    std::string lying = element(kIntTwo);
    lying[3] = 100;
    d = Decode(head + lying + element(kWyResend));
    EXPECT_TRUE(d.whole);
    EXPECT_EQ(d.lines.size(), 2u);

    EXPECT_FALSE(Decode(head).whole) << "a time tag with nothing after it";
    EXPECT_FALSE(Decode(head + "\0\0\0\x10"s).whole) << "a size with nothing after it";
}

TEST(OscCodec, OnlyTheFirstTenArgumentsAreKeptAndTheNextMessageStillLinesUp) {
    std::string m = "/wy/selected/opacity\0\0\0\0,iiiiiiiiiiii\0\0\0"s;
    for (int i = 1; i <= 12; ++i) m += "\0\0\0"s + static_cast<char>(i);
    const Decoded d = Decode(m + kWyResend);
    ASSERT_TRUE(d.whole);
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0], "/wy/selected/opacity|1,2,3,4,5,6,7,8,9,10||");
    EXPECT_EQ(d.lines[1], "/wy|||");
}

TEST(OscCodec, BuiltMessagesHaveTheWireForm) {
    const platform::PlData bare = OscMessageForPath("/wy", std::nullopt);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bare.bytes()), bare.length()), kWyResend);
    const platform::PlData one = OscMessageForPath("/wy/selected/opacity", 0.5f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(one.bytes()), one.length()), kOpacityHalf);
    // And they decode again.
    EXPECT_EQ(Decode(std::string(reinterpret_cast<const char*>(one.bytes()), one.length())).lines,
              std::vector<std::string>{"/wy/selected/opacity|0.5|F|"});
}

} // namespace
