#include "platform/foundation/PlData.h"

#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlValueImpl.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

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

DataBytes::DataBytes(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) return;
    block_ = Allocate(length);
    if (bytes)
        std::memcpy(BytesOf(block_), bytes, length);
    else
        std::memset(BytesOf(block_), 0, length);
    block_->size = length;
}

DataBytes::Block* DataBytes::Allocate(std::size_t capacity) {
    if (capacity > std::numeric_limits<std::size_t>::max() - sizeof(Block)) throw std::bad_alloc();
    void* raw = ::operator new(sizeof(Block) + capacity);
    Block* b = ::new (raw) Block;
    b->refs.store(1, std::memory_order_relaxed);
    b->size = 0;
    b->capacity = capacity;
    return b;
}

void DataBytes::Release(Block* b) noexcept {
    if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        ::operator delete(b);
    }
}

std::uint8_t* DataBytes::mutableData() {
    if (empty()) return nullptr;
    if (!unique()) {
        Block* own = Allocate(block_->size);
        std::memcpy(BytesOf(own), BytesOf(block_), block_->size);
        own->size = block_->size;
        Release(std::exchange(block_, own));
    }
    return BytesOf(block_);
}

void DataBytes::replace(std::size_t location, std::size_t length, const std::uint8_t* bytes, std::size_t count) {
    const std::size_t old = size();
    if (location > old || length > old - location) throw std::out_of_range("data range outside the bytes");
    const std::uint8_t* from = data();
    if (bytes && count && from && bytes < from + old && from < bytes + count) {
        // From its own buffer, which the edit moves or overwrites.
        const std::vector<std::uint8_t> copy(bytes, bytes + count);
        replace(location, length, copy.data(), count);
        return;
    }
    const std::size_t tail = old - location - length;
    const std::size_t wanted = old - length + count;
    if (unique() && block_->capacity >= wanted) {
        std::uint8_t* p = BytesOf(block_);
        if (count != length && tail) std::memmove(p + location + count, p + location + length, tail);
        if (count) {
            if (bytes)
                std::memcpy(p + location, bytes, count);
            else
                std::memset(p + location, 0, count);
        }
        block_->size = wanted;
        return;
    }
    if (wanted == 0) {
        Release(std::exchange(block_, nullptr));
        return;
    }
    // Growing by appends (a cue written record by record) stays linear.
    const std::size_t room = wanted > old ? std::max(wanted, old + old / 2) : wanted;
    Block* own = Allocate(room);
    std::uint8_t* p = BytesOf(own);
    if (location) std::memcpy(p, from, location);
    if (count) {
        if (bytes)
            std::memcpy(p + location, bytes, count);
        else
            std::memset(p + location, 0, count);
    }
    if (tail) std::memcpy(p + location + count, from + location + length, tail);
    own->size = wanted;
    Release(std::exchange(block_, own));
}

void DataBytes::resize(std::size_t length) {
    const std::size_t old = size();
    if (length < old)
        replace(length, old - length, nullptr, 0);
    else if (length > old)
        replace(old, 0, nullptr, length - old);
}

PlData MakeData(DataBytes bytes, bool isMutable) {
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
    return MakeData(p ? DataBytes(p, length) : DataBytes(), false);
}
PlData PlData::mutableDataWithBytes(const void* bytes, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return MakeData(p ? DataBytes(p, length) : DataBytes(), true);
}
PlData PlData::dataWithLength(std::size_t length) {
    return MakeData(DataBytes(nullptr, length), true);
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
    return MakeData(DataBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), false);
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
    // Whoever asks may write: the bytes become this value's own.
    return d && d->isMutable && !d->bytes.empty() ? d->bytes.mutableData() : nullptr;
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
    d->bytes.replace(d->bytes.size(), 0, static_cast<const std::uint8_t*>(bytes), length);
}

void PlData::appendData(const PlData& other) const {
    appendBytes(other.bytes(), other.length());
}

void PlData::setLength(std::size_t length) const {
    if (auto* d = Editable(*this, "setLength")) d->bytes.resize(length);
}

void PlData::replaceBytesInRange(PlRange range, const void* bytes, std::size_t length) const {
    auto* d = Editable(*this, "replaceBytesInRange");
    if (!d) return;
    if (!RangeInside(range, d->bytes.size())) {
        PlLog(PlLogLevel::Warning, "replaceBytesInRange outside the data refused");
        return;
    }
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    d->bytes.replace(range.location, range.length, p, p ? length : 0);
}

void PlData::resetBytesInRange(PlRange range) const {
    auto* d = Editable(*this, "resetBytesInRange");
    if (!d) return;
    if (!RangeInside(range, d->bytes.size())) {
        PlLog(PlLogLevel::Warning, "resetBytesInRange outside the data refused");
        return;
    }
    d->bytes.replace(range.location, range.length, nullptr, range.length);
}

void PlData::setData(const PlData& other) const {
    auto* d = Editable(*this, "setData");
    if (!d) return;
    const auto span = other.span();
    d->bytes.assign(span.data(), span.size());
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
