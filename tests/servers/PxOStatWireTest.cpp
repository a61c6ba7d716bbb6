// The status and control protocol on the wire: every message the program
// sends, byte for byte, and every message it reads, with the bounds that
// keep a reader inside the datagram.

#include "servers/status/PxOStatWire.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pxostat;

namespace {

Bytes Magic() {
    return {'P', 'x', 'O', 'S', 't', 'a', 't', 0};
}

// The 14-byte head written out: size, magic, version 0, operation, flags.
Bytes H(uint16_t size, uint8_t op, uint16_t flags) {
    Bytes b = {static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    const Bytes m = Magic();
    b.insert(b.end(), m.begin(), m.end());
    b.insert(b.end(), {0, op, static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)});
    return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Str(const char* s, size_t n) {
    return Bytes(s, s + n);
}

} // namespace

TEST(PxOStatWire, EveryRequestGoesOutByteForByte) {
    const uint8_t data[] = {1, 2, 3};
    const uint8_t go[] = {'g', 'o', 0};
    struct Case {
        const char* what;
        Bytes built, golden;
    } cases[] = {
        {"general status only", StatusRequest({1, 0, 0}), H(14, 10, 0x0001)},
        {"full-size picture of layer 3", StatusRequest({0x8000, 3, 0x400}), H(14, 10, 0x8403)},
        {"mix 5", StatusRequest({0x2000, 5, 0}), H(14, 10, 0x2005)},
        {"older code", StatusRequest({2, 0x0303, 0}), H(14, 10, 0x0303)},
        {"layer detail of layer 2", LayerDetailRequest(2), H(14, 10, 0x8002)},
        {"preferences list", PrefsListRequest(), H(14, 16, 0)},
        {"get DMX_Univ: 25 bytes, size 25", GetPref("DMX_Univ"),
         Cat(H(25, 18, 0), Cat({0x00, 0x09}, Str("DMX_Univ\0", 9)))},
        {"set alias to A: 24 bytes, size 14, length 8", SetPref("alias", "A"),
         Cat(H(14, 20, 0), Cat({0x00, 0x08}, Str("alias\0A\0", 8)))},
        {"remote control group 10 index 2", RemoteCommand(21u | (2u << 8) | (10u << 16)), H(14, 21, 0x0A02)},
        {"remote command with data", RemoteCommand(0x30, data, 3),
         Cat(Cat({0x00, 0x0F}, Magic()), {0x00, 0x30, 1, 2, 3})},
        {"content request", ContentMessage("x", false), Cat(H(14, 22, 0), {0x00, 0x03, 'x', 0, 0})},
        {"content set", ContentMessage("x", true), Cat(H(14, 24, 0), {0x00, 0x03, 'x', 0, 0})},
        {"daemon SHOW, short form", DaemonCommand(FourCC("SHOW")), Str("PxOC\x0C\0\0\0SHOW", 12)},
        {"daemon EXEC with a text", DaemonCommand(FourCC("EXEC"), go, 3),
         Str("PxOC\x13\0\0\0EXEC\0\0\0\x03go\0", 19)},
        {"thumbnail of folder 2 file 3", FileTransferRequest(FourCC("GtTh"), {1, 0, 2, 3}),
         Str("PxOC\0\0\0\x14GtTh\x01\0\x02\x03\0\0\0\0", 20)},
        {"content database", FileTransferRequest(FourCC("GtDB"), {0, 0, 0, 0}),
         Str("PxOC\0\0\0\x14GtDB\0\0\0\0\0\0\0\0", 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.golden) << c.what;
    EXPECT_TRUE(StatusRequest({0, 0, 0}).empty()) << "a word of type 0 sends nothing";
    EXPECT_EQ(Encode(blank_stat), H(0, 0, 0));
}

TEST(PxOStatWire, ItemTypesNameTheirRecordOrPicture) {
    struct Case {
        uint16_t type;
        ItemKind kind;
        PxReqV4 picture;
        int layer;
    } cases[] = {
        {0x8800, ItemKind::kGeneralStatus, {}, -1},  {0x8803, ItemKind::kLayerDetail, {}, 2},
        {0x8003, ItemKind::kImage, {0x8000, 3, 0}, -1}, {0x8403, ItemKind::kImage, {0x8000, 3, 0x400}, -1},
        {0x4000, ItemKind::kImage, {0x4000, 0, 0}, -1}, {0x2005, ItemKind::kImage, {0x2000, 5, 0}, -1},
        {0x4800, ItemKind::kGeneralStatus, {}, -1},  {0x8000, ItemKind::kUnknown, {}, -1},
        {0x0301, ItemKind::kImage, {2, 0x0301, 0}, -1}, {0x0002, ItemKind::kGeneralStatus, {}, -1},
        {0x0005, ItemKind::kLayerDetail, {}, 2},     {0x0000, ItemKind::kUnknown, {}, -1},
    };
    for (const Case& c : cases) {
        const StatusItem item = ClassifyItem(8, c.type, nullptr, 4);
        EXPECT_EQ(item.kind, c.kind) << std::hex << c.type;
        EXPECT_EQ(item.layer, c.layer) << std::hex << c.type;
        if (c.kind == ItemKind::kImage) {
            EXPECT_EQ(item.imageRequest.type, c.picture.type) << std::hex << c.type;
            EXPECT_EQ(item.imageRequest.num, c.picture.num) << std::hex << c.type;
            EXPECT_EQ(item.imageRequest.optionBits, c.picture.optionBits) << std::hex << c.type;
        }
    }
}

TEST(PxOStatWire, AStatusReplyIsWalkedOnlyWithinItsDatagram) {
    // Two items, then one that claims more than is left.
    Bytes reply = H(14, 11, 0);
    reply.insert(reply.end(), {0x00, 0x08, 0x80, 0x03, 0, 1, 0, 1}); // a layer-2 picture item of 8 bytes
    reply.insert(reply.end(), {0x00, 0x06, 0x00, 0x00, 9, 9});       // an unknown one
    reply.insert(reply.end(), {0x01, 0x00, 0x88, 0x00, 1, 2, 3});    // 256 bytes claimed, 7 there
    StatusItemReader reader(reply.data(), reply.size());
    StatusItem item;
    ASSERT_TRUE(reader.Next(&item));
    EXPECT_EQ(item.size, 8);
    EXPECT_EQ(item.bodyLength, 4u);
    EXPECT_EQ(item.body, reply.data() + 18);
    ASSERT_TRUE(reader.Next(&item));
    EXPECT_EQ(item.kind, ItemKind::kUnknown);
    EXPECT_FALSE(reader.Next(&item));

    Bytes empty = Cat(H(14, 11, 0), {0, 0, 0x88, 0x00});
    StatusItemReader none(empty.data(), empty.size());
    EXPECT_FALSE(none.Next(&item)) << "a first size of 0 ends the chain";

    // A picture item: sizes, then a JPEG that must fit in the item.
    const Bytes body = {0, 160, 0, 90, 0x07, 0x80, 0x04, 0x38, 0, 3, 0xFF, 0xD8, 0xFF};
    StatusItem picture = ClassifyItem(4 + 13, 0x4001, body.data(), body.size());
    auto image = ReadImageItem(picture);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 160);
    EXPECT_EQ(image->height, 90);
    EXPECT_EQ(image->sourceWidth, 1920);
    EXPECT_EQ(image->sourceHeight, 1080);
    EXPECT_EQ(image->jpegLength, 3);
    EXPECT_EQ(image->jpeg, body.data() + 10);
    picture.bodyLength = 12; // one byte of the picture missing
    EXPECT_FALSE(ReadImageItem(picture));
}

TEST(PxOStatWire, TheGeneralStatusRecordReadsItsFieldsWhereTheTableHasThem) {
    GeneralStatus s;
    auto& b = s.bytes;
    b[0] = 0x80;
    b[1] = 0x0B;
    b[2] = 7;
    b[4] = 16;
    b[5] = 1;
    b[6] = 0x07, b[7] = 0x80;
    b[8] = 0x04, b[9] = 0x38;
    b[20] = 0x01, b[21] = 0x02, b[22] = 0x03, b[23] = 0x04;
    b[24] = 0x2A;
    b[25] = 20;
    b[28] = 4, b[29] = 2;
    b[35] = 0x45;
    b[36] = 3;
    b[37] = 6;
    b[38] = 9;
    b[39] = 1;
    b[40 + 24 + 0] = 77;                                           // level of the block's second entry
    b[40 + 24 + 8] = 0x00, b[40 + 24 + 9] = 0x00, b[40 + 24 + 10] = 0x0A, b[40 + 24 + 11] = 0x00; // length
    std::memcpy(&b[396], "Stage Right", 11);
    EXPECT_EQ(s.flags(), 0x80);
    EXPECT_EQ(s.usb_stat(), 0x0B);
    EXPECT_EQ(s.universe(), 7);
    EXPECT_EQ(s.profile(), 16);
    EXPECT_EQ(s.is_windowed(), 1);
    EXPECT_EQ(s.width(), 1920);
    EXPECT_EQ(s.height(), 1080);
    EXPECT_EQ(s.tc_value(), 0x01020304u);
    EXPECT_EQ(s.expanded(), 0x2A);
    EXPECT_EQ(s.layercount(), 20);
    EXPECT_EQ(s.vMajor(), 4);
    EXPECT_EQ(s.vMinor(), 2);
    EXPECT_EQ(s.prefUpdates(), 0x45);
    EXPECT_EQ(s.pref_incr_t(), 3);
    EXPECT_EQ(s.DMX_MasterCount(), 6);
    EXPECT_EQ(s.pref_incr(), 9);
    EXPECT_EQ(s.flex_data(), 1);
    EXPECT_EQ(s.flexLayerStats(1).level(), 77);
    EXPECT_EQ(s.flexLayerStats(1).length(), 0x0A00u);
    EXPECT_EQ(s.alias(), "Stage Right");

    LayerDetail d;
    d.bytes[1] = 3;
    d.bytes[2] = 4;
    d.bytes[44] = 0x1D, d.bytes[45] = 0xF8;
    std::memset(&d.bytes[64], 'a', 64); // a name without its zero byte
    EXPECT_EQ(d.texlib(), 3);
    EXPECT_EQ(d.texnum(), 4);
    EXPECT_EQ(d.file_fps(), 0x1DF8);
    EXPECT_EQ(d.texname(), std::string(63, 'a'));
    EXPECT_EQ(d.objname(), "");
}

TEST(PxOStatWire, RepliesAreReadWithinTheirBytes) {
    // Operation 17: length, then the text; a length past the end is cut.
    Bytes list = Cat(H(14, 17, 0), Cat({0x00, 0x05}, Str("<a/>\0", 5)));
    EXPECT_EQ(ReadPrefsList(list.data(), list.size()), "<a/>");
    Bytes longer = Cat(H(14, 17, 0), Cat({0xFF, 0xFF}, Str("<a/>", 4)));
    EXPECT_EQ(ReadPrefsList(longer.data(), longer.size()), "<a/>");

    // Operation 19: two bytes, the name and the value.
    Bytes value = Cat(H(14, 19, 0), Cat({9, 9}, Str("DMX_Univ\0" "12\0", 12)));
    auto pv = ReadPrefValue(value.data(), value.size());
    ASSERT_TRUE(pv);
    EXPECT_EQ(pv->name, "DMX_Univ");
    EXPECT_EQ(pv->value, "12");
    value.pop_back();
    EXPECT_FALSE(ReadPrefValue(value.data(), value.size())) << "a value without its zero byte";

    Bytes content = Cat(H(14, 23, 0), Cat({0, 0}, Str("clip\0", 5)));
    EXPECT_EQ(ReadContentItem(content.data(), content.size()), "clip");

    // The daemon's status, of a version 4 daemon and of an older one.
    Bytes daemon(63, 0);
    std::memcpy(daemon.data(), "BFTP", 4);
    std::memcpy(daemon.data() + 32, "BFTT", 4);
    const uint8_t v4[] = {0x04, 0x01, 0, 0, 0x04, 0x02, 0, 0, 0, 30, 0, 120, 0xFF, 0xFF, 0, 0};
    std::memcpy(daemon.data() + 36, v4, sizeof v4);
    daemon[60] = 0x1F, daemon[61] = 0x90, daemon[62] = 7;
    for (char c : std::string("2024-05-01")) daemon.push_back(static_cast<uint8_t>(c));
    daemon.push_back(0);
    auto d = ReadDaemonStatus(daemon.data(), daemon.size());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->hasProgress);
    EXPECT_EQ(d->progressSecs, 30);
    EXPECT_EQ(d->progressMax, 120);
    EXPECT_EQ(d->subnetMask, 0xFFFF0000u);
    EXPECT_EQ(d->fileTransferPort, 8080);
    EXPECT_EQ(d->collectionID, 7);
    EXPECT_EQ(d->timeStamp, "2024-05-01");
    daemon[36] = 0x03;
    d = ReadDaemonStatus(daemon.data(), daemon.size());
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->hasProgress);
    EXPECT_EQ(d->progressMax, 0);
    EXPECT_FALSE(ReadDaemonStatus(daemon.data(), 62));
    std::memcpy(daemon.data() + 32, "XXXX", 4);
    EXPECT_EQ(Classify(daemon.data(), daemon.size()), Kind::kIgnored);

    const Bytes reply = Str("PxOC\0\0\0\0DATA\0\0\x01\x00", 16);
    EXPECT_EQ(ReadFileTransferReplyHeader(reply.data(), reply.size()), 256u);
    const Bytes notData = Str("PxOC\0\0\0\0DAT!\0\0\x01\x00", 16);
    EXPECT_FALSE(ReadFileTransferReplyHeader(notData.data(), notData.size()));
}

TEST(PxOStatWire, OnlyAPexaServersPresenceOfAtLeast42BytesCounts) {
    auto presence = [](const std::string& name, uint32_t declared) {
        Bytes content = Str("PLoc\x88\x13", 6);
        for (const std::string& t : {std::string("MediaServer"), name, std::string("Running")}) {
            content.insert(content.end(), t.begin(), t.end());
            content.push_back(0);
        }
        Bytes b = Str("CITP\x01\0\0\0", 8);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(declared >> (8 * i)));
        b.insert(b.end(), {1, 0, 0, 0, 'P', 'I', 'N', 'F'});
        return Cat(b, content);
    };
    const Bytes ok = presence("PexaA", 52);
    auto p = ReadServerPresence(ok.data(), ok.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tcpPort, 5000);
    EXPECT_EQ(p->name, "PexaA");
    EXPECT_TRUE(p->running());
    EXPECT_EQ(Classify(ok.data(), ok.size()), Kind::kPresence);
    EXPECT_FALSE(ReadServerPresence(presence("PexaA", 41).data(), 52));
    EXPECT_FALSE(ReadServerPresence(presence("Other", 52).data(), 52));
    EXPECT_EQ(Classify(presence("Other", 52).data(), 52), Kind::kIgnored);
    const Bytes status = H(14, 11, 0);
    EXPECT_EQ(Classify(status.data(), status.size()), Kind::kStatusProtocol);
    const Bytes other = Str("hello there", 11);
    EXPECT_EQ(Classify(other.data(), other.size()), Kind::kOther);
}
