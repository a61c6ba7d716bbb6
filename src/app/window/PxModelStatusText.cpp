#include "app/window/PxModelStatusText.h"

#include "foundation/VData.h"

#include <QString>

#include <algorithm>

std::optional<std::string> PxModelStatusText::textOfRecord(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 12) return std::nullopt;
    const int kind = bytes[4] & 0x1F;
    if (kind != 2 && kind != 4 && kind != 6) return std::nullopt;
    const std::size_t count = std::min<std::size_t>(bytes[11], length - 12);
    const char* start = reinterpret_cast<const char*>(bytes + 12);
    // UTF-8 when the bytes are; else each byte as the Latin-1 character.
    QString text = QString::fromUtf8(start, static_cast<qsizetype>(count));
    if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(start, static_cast<qsizetype>(count));
    std::string utf8 = text.toStdString();
    if (kind == 4 && utf8.rfind("Warning", 0) != 0) return std::nullopt;
    return utf8;
}

void PxModelStatusText::handleData(uint32_t, uint64_t value, TRef<VData*> data) {
    if (value != kStatusValue || !data) return;
    if (std::optional<std::string> text = textOfRecord(data->GetBytes(), data->GetLength()); text && show_)
        show_(*text);
}
