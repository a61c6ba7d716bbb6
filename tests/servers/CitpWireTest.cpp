// The CITP messages the program reads, against bytes written out by hand
// from the CITP and MSEX layout, and the bounds every reader keeps.

#include "CitpTestSupport.h"

#include "servers/citp/CitpWire.h"

#include <gtest/gtest.h>

using namespace citptest;

namespace {

const Bytes kGoldenPLoc = {
    0x43, 0x49, 0x54, 0x50, 0x01, 0x00, 0x00, 0x00, 0x34, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x50, 0x49,
    0x4E, 0x46, 0x50, 0x4C, 0x6F, 0x63, 0x88, 0x13, 0x4D, 0x65, 0x64, 0x69, 0x61, 0x53, 0x65, 0x72, 0x76, 0x65,
    0x72, 0x00, 0x50, 0x65, 0x78, 0x61, 0x41, 0x00, 0x52, 0x75, 0x6E, 0x6E, 0x69, 0x6E, 0x67, 0x00};

const Bytes kGoldenStFr = {0x43, 0x49, 0x54, 0x50, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0x00, 0x00, 0x4D, 0x53, 0x45, 0x58, 0x01, 0x00, 0x53, 0x74, 0x46, 0x72, 0x03, 0x00,
                           0x4A, 0x50, 0x45, 0x47, 0x40, 0x00, 0x30, 0x00, 0x04, 0x00, 0xFF, 0xD8, 0xFF, 0xD9};

const Bytes kGoldenSInf = {0x43, 0x49, 0x54, 0x50, 0x01, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0x00, 0x00, 0x4D, 0x53, 0x45, 0x58, 0x01, 0x00, 0x53, 0x49, 0x6E, 0x66, 0x50, 0x00,
                           0x65, 0x00, 0x78, 0x00, 0x61, 0x00, 0x00, 0x00, 0x02, 0x03, 0x08, 0x00};

} // namespace

TEST(CitpWire, TheGoldenMessagesReadAsTheServerMeantThem) {
    // The tests' own encoder puts the same bytes on the wire.
    ASSERT_EQ(PLoc(5000, "MediaServer", "PexaA", "Running"), kGoldenPLoc);
    ASSERT_EQ(StFr(3, "JPEG", 64, 48, {0xFF, 0xD8, 0xFF, 0xD9}), kGoldenStFr);
    ASSERT_EQ(SInf(u"Pexa", 2, 3, 8), kGoldenSInf);

    citp::Presence p;
    ASSERT_EQ(citp::ReadPresence(kGoldenPLoc.data(), kGoldenPLoc.size(), &p), citp::PresenceResult::kTaken);
    EXPECT_EQ(p.tcpPort, 5000);
    EXPECT_EQ(p.type, "MediaServer");
    EXPECT_EQ(p.name, "PexaA");
    EXPECT_EQ(p.state, "Running");

    const auto frame = citp::ReadStreamFrame(kGoldenStFr.data(), kGoldenStFr.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->sourceIdentifier, 3);
    EXPECT_EQ(frame->frameFormat, 0x4A504547u); // "JPEG", first character most significant
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 48);
    ASSERT_EQ(frame->bufferSize, 4);
    EXPECT_EQ(frame->buffer, kGoldenStFr.data() + 38);

    const auto info = citp::ReadServerInformation(kGoldenSInf.data(), kGoldenSInf.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->productName, "Pexa");
    EXPECT_TRUE(info->haveVersion);
    EXPECT_EQ(info->versionMajor, 2);
    EXPECT_EQ(info->versionMinor, 3);
    EXPECT_EQ(info->layerCount, 8);

    const Bytes wrapped = Fwd(0x7F000001, kGoldenPLoc);
    const auto forwarded = citp::ReadForwarded(wrapped.data(), wrapped.size());
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->originator, 0x7F000001u);
    EXPECT_EQ(forwarded->length, kGoldenPLoc.size());
    EXPECT_EQ(forwarded->packet, wrapped.data() + 8);
}

TEST(CitpWire, APresenceIsTakenOnlyWhenItsTextsEndInsideTheDatagramAndTheDeclaredSize) {
    const Bytes whole = PLoc(5000, "MediaServer", "PexaA", "Running");
    struct Case {
        const char* what;
        Bytes bytes;
        citp::PresenceResult result;
    } cases[] = {
        {"declared 37", PLoc(5000, "MediaServer", "PexaA", "Running", 37u), citp::PresenceResult::kTooSmall},
        {"declared 38, name cut off", PLoc(5000, "MediaServer", "PexaA", "Running", 38u),
         citp::PresenceResult::kBadText},
        {"declared size ends inside the state", PLoc(5000, "MediaServer", "PexaA", "Running", 50u),
         citp::PresenceResult::kBadText},
        {"declared far beyond the datagram", PLoc(5000, "MediaServer", "PexaA", "Running", 100000u),
         citp::PresenceResult::kTaken},
        {"datagram ends inside the state", Bytes(whole.begin(), whole.end() - 1), citp::PresenceResult::kBadText},
        {"empty name", PLoc(5000, "MediaServer", "", "Running"), citp::PresenceResult::kBadText},
        {"name not UTF-8", PLoc(5000, "MediaServer", "Pexa\xC3", "Running"), citp::PresenceResult::kBadText},
        {"another layer", CitpMessage("MSEX", {1, 0, 'S', 't', 'F', 'r'}), citp::PresenceResult::kNotPresence},
        {"a console's presence reads (the reader filters it)", PLoc(0, "LightingConsole", "Desk", "Idle"),
         citp::PresenceResult::kTaken},
        {"header only", Bytes(whole.begin(), whole.begin() + 20), citp::PresenceResult::kNotPresence},
    };
    for (const Case& c : cases) {
        citp::Presence p;
        EXPECT_EQ(citp::ReadPresence(c.bytes.data(), c.bytes.size(), &p), c.result) << c.what;
    }
}

TEST(CitpWire, AStreamFrameWhoseBufferReachesPastTheDatagramIsNotRead) {
    const Bytes buffer(100, 0xAB);
    EXPECT_TRUE(citp::ReadStreamFrame(StFr(1, "JPEG", 8, 8, buffer).data(), StFr(1, "JPEG", 8, 8, buffer).size()));
    const Bytes longer = StFr(1, "JPEG", 8, 8, buffer, 101);
    EXPECT_FALSE(citp::ReadStreamFrame(longer.data(), longer.size()));
    const Bytes cut(kGoldenStFr.begin(), kGoldenStFr.begin() + 37);
    EXPECT_FALSE(citp::ReadStreamFrame(cut.data(), cut.size()));
    const Bytes other = CitpMessage("MSEX", {1, 0, 'V', 'S', 'r', 'c', 0, 0});
    EXPECT_FALSE(citp::ReadStreamFrame(other.data(), other.size()));
}

TEST(CitpWire, ServerInformationKeepsTheLowBytesUpToItsEndAndNoMoreThan63Characters) {
    const Bytes longName = SInf(std::u16string(80, u'x'), 1, 2, 3);
    auto info = citp::ReadServerInformation(longName.data(), longName.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->productName, std::string(63, 'x'));
    EXPECT_TRUE(info->haveVersion);

    // A name that runs to the end of what arrived is taken as far as it goes.
    const Bytes cut(kGoldenSInf.begin(), kGoldenSInf.begin() + 35);
    info = citp::ReadServerInformation(cut.data(), cut.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->productName, "Pexa");
    EXPECT_FALSE(info->haveVersion);

    const Bytes wide = SInf(u"P\u0150xa", 1, 0, 1); // a character beyond Latin-1 keeps its low byte
    info = citp::ReadServerInformation(wide.data(), wide.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->productName, "P\x50xa");

    const Bytes tooShort(kGoldenSInf.begin(), kGoldenSInf.begin() + 34);
    EXPECT_FALSE(citp::ReadServerInformation(tooShort.data(), tooShort.size()));
}

TEST(CitpWire, TheRelayWrapperNeedsACitpPacketBehindIt) {
    EXPECT_FALSE(citp::ReadForwarded(Fwd(0x7F000001, {'X', 'I', 'T', 'P', 0, 0}).data(), 14));
    const Bytes shortWrap = {'F', 'W', 'D', ' ', 127, 0, 0, 1, 'C', 'I', 'T'};
    EXPECT_FALSE(citp::ReadForwarded(shortWrap.data(), shortWrap.size()));
}
