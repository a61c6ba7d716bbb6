#include "showdata/SbBlobToTextHandler.h"

#include <iomanip>
#include <sstream>

#include "foundation/VDateTime.h"
#include "showdata/SbEvent.h"

SbBlobToTextHandler* SbBlobToTextHandler::sHandlers[SbBlobToTextHandler::kClassCount];
SbBlobToTextHandler* SbBlobToTextHandler::sDefaultHandler = nullptr;

SbBlobToTextHandler::SbBlobToTextHandler(uint16_t classID_) : classID(classID_) {
    if (classID < kClassCount) sHandlers[classID] = this;
}

SbBlobToTextHandler::~SbBlobToTextHandler() {
    if (classID < kClassCount && sHandlers[classID] == this) sHandlers[classID] = nullptr;
    if (sDefaultHandler == this) sDefaultHandler = nullptr;
}

SbBlobToTextHandler* SbBlobToTextHandler::GetHandler(uint16_t cls) {
    if (cls < kClassCount && sHandlers[cls]) return sHandlers[cls];
    if (!sDefaultHandler) sDefaultHandler = new SbBlobToTextHandler(0);
    return sDefaultHandler;
}

namespace {

std::string KeywordText(uint16_t keyword) {
    std::ostringstream text;
    SbEvent::Obj()->KeywordIDText(static_cast<int16_t>(keyword), text);
    return text.str();
}

} // namespace

void SbBlobToTextHandler::BlobText(const TRef<VBlob*>& blob, std::ostream& out) {
    if (!blob || !blob->GetHeader()) return;
    const BlobHeader& h = *blob->GetHeader();
    std::ios_base::fmtflags flags = out.flags();
    char fill = out.fill();
    char when[32] = {};
    VTimeToText(static_cast<int>(h.stampSeconds), when);

    out << std::left << std::setfill(' ') << '\xA5' << "BH  c: " << std::setw(10) << KeywordText(h.classID);
    out << "  sc: ";
    if (h.subClassID)
        out << std::setw(6) << KeywordText(h.subClassID);
    else
        out << "      ";
    out << "  i: " << std::setw(7) << h.index;
    out << std::right << "  t: " << when << "  seq: " << std::setw(3) << h.stampSequence
        << "  v: " << std::setw(3) << h.version << "  l: " << std::setw(7) << h.length;
    out << "  ck: " << std::uppercase << std::hex << std::setfill('0') << std::setw(4) << h.checkSum
        << std::dec << std::nouppercase << std::setfill(' ');
    out << "  con: " << std::setw(3) << (static_cast<int>(h.consoleID) - 9000) << std::endl;
    out.flags(flags);
    out.fill(fill);
}
