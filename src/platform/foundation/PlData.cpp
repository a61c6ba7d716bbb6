#include "platform/foundation/PlData.h"

#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlValueImpl.h"

#include <algorithm>
#include <cstring>

namespace platform {

using namespace detail;

namespace detail {

std::string DataImpl::description() const {
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i && i % 4 == 0) out.push_back(' ');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 15]);
    }
    out.push_back('>');
    return out;
}

bool DataImpl::isEqual(const PlBase& other) const {
    return other.kind() == PlKind::Data && static_cast<const DataImpl&>(other).bytes == bytes;
}

std::size_t DataImpl::hash() const noexcept {
    // Like the platform: the length and the first bytes are enough.
    std::size_t h = bytes.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 80); ++i) h = h * 31 + bytes[i];
    return h;
}

PlData MakeData(std::vector<std::uint8_t> bytes, bool isMutable) {
    return PlData::cast(PlObject(PlMake<DataImpl>(std::move(bytes), isMutable)));
}

} // namespace detail

namespace {

DataImpl* Editable(const PlData& d, const char* op) {
    auto* impl = AsData(d);
    if (!impl || !CheckMutable(impl->isMutable, "data", op)) return nullptr;
    return impl;
}

bool RangeInside(PlRange r, std::size_t length) {
    return r.location <= length && r.length <= length - r.location;
}

} // namespace

PlData PlData::cast(const PlObject& o) {
    PlData d;
    if (o.isData()) d.ref_ = o.ref();
    return d;
}

PlData PlData::data() {
    return MakeData({}, false);
}
PlData PlData::mutableData() {
    return MakeData({}, true);
}
PlData PlData::dataWithBytes(const void* bytes, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return MakeData(p ? std::vector<std::uint8_t>(p, p + length) : std::vector<std::uint8_t>(), false);
}
PlData PlData::mutableDataWithBytes(const void* bytes, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return MakeData(p ? std::vector<std::uint8_t>(p, p + length) : std::vector<std::uint8_t>(), true);
}
PlData PlData::dataWithLength(std::size_t length) {
    return MakeData(std::vector<std::uint8_t>(length), true);
}
PlData PlData::dataWithData(const PlData& other) {
    return dataWithBytes(other.bytes(), other.length());
}
PlData PlData::mutableDataWithData(const PlData& other) {
    return mutableDataWithBytes(other.bytes(), other.length());
}

PlData PlData::dataWithContentsOfFile(PlTextRef path, std::string* error, std::size_t maxBytes) {
    std::string bytes;
    if (!PlReadFile(path.view(), maxBytes, bytes, error)) return PlData();
    return MakeData(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), false);
}

const std::uint8_t* PlData::bytes() const noexcept {
    auto* d = AsData(*this);
    return d && !d->bytes.empty() ? d->bytes.data() : nullptr;
}
std::size_t PlData::length() const noexcept {
    auto* d = AsData(*this);
    return d ? d->bytes.size() : 0;
}
std::uint8_t* PlData::mutableBytes() const noexcept {
    auto* d = AsData(*this);
    return d && d->isMutable && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

void PlData::getBytes(void* out, PlRange range) const {
    auto* d = AsData(*this);
    if (!d || !out || range.location >= d->bytes.size()) return;
    const std::size_t n = std::min(range.length, d->bytes.size() - range.location);
    std::memcpy(out, d->bytes.data() + range.location, n);
}

PlData PlData::subdataWithRange(PlRange range) const {
    auto* d = AsData(*this);
    if (!d) return PlData();
    if (!RangeInside(range, d->bytes.size())) {
        PlLog(PlLogLevel::Warning, "subdataWithRange outside the data refused");
        return PlData();
    }
    return dataWithBytes(d->bytes.data() + range.location, range.length);
}

void PlData::appendBytes(const void* bytes, std::size_t length) const {
    auto* d = Editable(*this, "appendBytes");
    if (!d || !bytes || length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // The source may be this data's own buffer, which insert could move.
    std::vector<std::uint8_t> copy(p, p + length);
    d->bytes.insert(d->bytes.end(), copy.begin(), copy.end());
}

void PlData::appendData(const PlData& other) const {
    appendBytes(other.bytes(), other.length());
}

void PlData::setLength(std::size_t length) const {
    if (auto* d = Editable(*this, "setLength")) d->bytes.resize(length, 0);
}

void PlData::replaceBytesInRange(PlRange range, const void* bytes, std::size_t length) const {
    auto* d = Editable(*this, "replaceBytesInRange");
    if (!d) return;
    if (!RangeInside(range, d->bytes.size())) {
        PlLog(PlLogLevel::Warning, "replaceBytesInRange outside the data refused");
        return;
    }
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::vector<std::uint8_t> copy =
        p ? std::vector<std::uint8_t>(p, p + length) : std::vector<std::uint8_t>();
    auto first = d->bytes.begin() + static_cast<std::ptrdiff_t>(range.location);
    d->bytes.erase(first, first + static_cast<std::ptrdiff_t>(range.length));
    d->bytes.insert(d->bytes.begin() + static_cast<std::ptrdiff_t>(range.location), copy.begin(), copy.end());
}

void PlData::resetBytesInRange(PlRange range) const {
    auto* d = Editable(*this, "resetBytesInRange");
    if (!d) return;
    if (!RangeInside(range, d->bytes.size())) {
        PlLog(PlLogLevel::Warning, "resetBytesInRange outside the data refused");
        return;
    }
    std::fill_n(d->bytes.begin() + static_cast<std::ptrdiff_t>(range.location), range.length, 0);
}

void PlData::setData(const PlData& other) const {
    auto* d = Editable(*this, "setData");
    if (!d) return;
    const auto span = other.span();
    d->bytes.assign(span.begin(), span.end());
}

bool PlData::writeToFile(PlTextRef path, bool atomically, std::string* error) const {
    if (isNil()) {
        if (error) *error = "no data to write";
        return false;
    }
    return atomically ? PlWriteFileAtomically(path.view(), bytes(), length(), error)
                      : PlWriteFile(path.view(), bytes(), length(), error);
}

} // namespace platform
