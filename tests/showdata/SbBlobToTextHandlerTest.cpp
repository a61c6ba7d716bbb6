#include "showdata/SbBlobToTextHandler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/VDateTime.h"
#include "showdata/SbEvent.h"

namespace {

std::string Keyword(int16_t k) {
    std::ostringstream s;
    SbEvent::Obj()->KeywordIDText(k, s);
    return s.str();
}

std::string Pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

TRef<VBlob*> Blob(uint16_t cls, uint16_t sub, uint16_t console) {
    TRef<VBlob*> b(new VBlob(cls, sub, 5, 1, 4));
    BlobHeader* h = b->GetHeader();
    h->stampSequence = 3;
    h->stampSeconds = 700000000;
    h->consoleID = console;
    h->checkSum = 0x0ABC;
    return b;
}

TEST(BlobTextTest, TheDefaultLineShowsEveryHeaderFieldInItsColumn) {
    char when[32] = {};
    VTimeToText(700000000, when);
    struct Case {
        uint16_t sub;
        uint16_t console;
        std::string subText;
        std::string consoleText;
    };
    const Case cases[] = {
        {0, 9001, "      ", "  1"},
        {220, 9012, Pad(Keyword(220), 6), " 12"},
        {0, 0, "      ", "-9000"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        SbBlobToTextHandler::GetHandler(137)->BlobText(Blob(137, c.sub, c.console), out);
        std::string expected = std::string("\xA5") + "BH  c: " + Pad(Keyword(137), 10) +
                               "  sc: " + c.subText + "  i: 5      " + "  t: " + when +
                               "  seq:   3  v:   1  l:      28  ck: 0ABC  con: " + c.consoleText + "\n";
        EXPECT_EQ(out.str(), expected) << c.sub << " " << c.console;
    }
}

TEST(BlobTextTest, NothingIsWrittenForAMissingBlobAndTheStreamKeepsItsFormat) {
    std::ostringstream out;
    SbBlobToTextHandler* h = SbBlobToTextHandler::GetHandler(137);
    h->BlobText(TRef<VBlob*>(), out);
    h->BlobText(TRef<VBlob*>(new VBlob(static_cast<BlobHeader*>(nullptr), 0, false)), out);
    EXPECT_EQ(out.str(), "");
    h->BlobText(Blob(137, 0, 9001), out);
    out.str("");
    out << 255;
    EXPECT_EQ(out.str(), "255") << "decimal, no fill: the line leaves the stream as it found it";
}

TEST(BlobTextTest, ClassesWithoutAFormatterOfTheirOwnGetTheDefault) {
    SbBlobToTextHandler* fallback = SbBlobToTextHandler::GetHandler(0);
    EXPECT_EQ(SbBlobToTextHandler::GetHandler(233), fallback);
    EXPECT_EQ(SbBlobToTextHandler::GetHandler(124), fallback);
    {
        SbBlobToTextHandler own(124);
        EXPECT_EQ(SbBlobToTextHandler::GetHandler(124), &own);
        SbBlobToTextHandler beyond(233);
        EXPECT_EQ(SbBlobToTextHandler::GetHandler(233), fallback);
    }
    EXPECT_EQ(SbBlobToTextHandler::GetHandler(124), fallback);
}

} // namespace
