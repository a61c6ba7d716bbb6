// Binary property lists through libplist. libplist trusts its input more than
// a reader of files from outside may, so every offset, count, reference and
// the nesting of the whole object graph are checked here first; libplist only
// ever parses data that passed.

#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPlistCodecs.h"
#include "platform/foundation/PlUnicode.h"
#include "platform/foundation/PlValueImpl.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace platform::detail {

PlObject PlistBuilder::string(std::string utf8) const {
    return MakeString(SanitizeUtf8(utf8), leavesMutable());
}

PlObject PlistBuilder::data(const std::uint8_t* bytes, std::size_t length) const {
    return MakeData(bytes ? std::vector<std::uint8_t>(bytes, bytes + length) : std::vector<std::uint8_t>(),
                    leavesMutable());
}

namespace {

std::uint64_t ReadBE(const std::uint8_t* p, unsigned size) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

class BinaryValidator {
public:
    BinaryValidator(const std::uint8_t* p, std::size_t n, const PlReadLimits& limits, std::string& error)
        : p_(p), n_(n), limits_(limits), error_(error) {}

    bool run() {
        if (n_ < 8 + 1 + 1 + 32) return fail("too short for a binary property list");
        if (std::memcmp(p_, "bplist00", 8) != 0) return fail("not a binary property list of version 00");
        const std::uint8_t* t = p_ + n_ - 32;
        offSize_ = t[6];
        refSize_ = t[7];
        numObjects_ = ReadBE(t + 8, 8);
        const std::uint64_t top = ReadBE(t + 16, 8);
        tableOff_ = ReadBE(t + 24, 8);
        if (offSize_ < 1 || offSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return fail("bad integer sizes in trailer");
        if (numObjects_ == 0 || top >= numObjects_) return fail("bad object count in trailer");
        if (tableOff_ < 9 || tableOff_ >= n_ - 32) return fail("offset table outside the file");
        if (numObjects_ > (n_ - 32 - tableOff_) / offSize_) return fail("offset table runs past the trailer");
        if (numObjects_ > limits_.maxObjects) return fail("more objects than the limit");
        offsets_.resize(numObjects_);
        for (std::uint64_t i = 0; i < numObjects_; ++i) {
            offsets_[i] = ReadBE(p_ + tableOff_ + i * offSize_, offSize_);
            if (offsets_[i] < 8 || offsets_[i] >= tableOff_)
                return fail("object offset outside the object area");
        }
        state_.assign(numObjects_, 0);
        expanded_.assign(numObjects_, 0);
        std::uint64_t total = 0;
        return visit(top, 0, total);
    }

private:
    bool fail(const std::string& what) {
        error_ = "damaged binary property list: " + what;
        return false;
    }

    // Count of an object whose low nibble may say "count follows as an integer".
    bool readCount(std::uint64_t off, unsigned info, std::uint64_t& count, std::uint64_t& start) {
        if (info != 0xF) {
            count = info;
            start = off + 1;
            return true;
        }
        if (off + 2 > tableOff_) return fail("count runs past the object area");
        const std::uint8_t m = p_[off + 1];
        if ((m >> 4) != 0x1 || (m & 0xF) > 3) return fail("bad count marker");
        const unsigned size = 1u << (m & 0xF);
        if (off + 2 + size > tableOff_) return fail("count runs past the object area");
        count = ReadBE(p_ + off + 2, size);
        start = off + 2 + size;
        return true;
    }

    bool fits(std::uint64_t start, std::uint64_t count, std::uint64_t unit) {
        if (start > tableOff_ || (unit != 0 && count > (tableOff_ - start) / unit))
            return fail("object runs past the object area");
        return true;
    }

    bool isStringObject(std::uint64_t ref) const {
        const unsigned type = p_[offsets_[ref]] >> 4;
        return type == 0x5 || type == 0x6;
    }

    bool visit(std::uint64_t idx, int depth, std::uint64_t& total) {
        if (depth > limits_.maxDepth) return fail("nesting deeper than the limit");
        if (state_[idx] == 1) return fail("an object contains itself");
        if (state_[idx] == 2) return add(total, expanded_[idx]);
        state_[idx] = 1;
        const std::uint64_t off = offsets_[idx];
        const std::uint8_t marker = p_[off];
        const unsigned type = marker >> 4, info = marker & 0xF;
        std::uint64_t mine = 1;
        switch (type) {
        case 0x0:
            if (info != 0x8 && info != 0x9) return fail("unsupported null or fill object");
            break;
        case 0x1:
            if (info > 4 || !fits(off + 1, 1u << info, 1)) return fail("bad integer");
            break;
        case 0x2:
            if ((info != 2 && info != 3) || !fits(off + 1, 1u << info, 1)) return fail("bad real");
            break;
        case 0x3:
            if (info != 3 || !fits(off + 1, 8, 1)) return fail("bad date");
            break;
        case 0x4:
        case 0x5: {
            std::uint64_t count, start;
            if (!readCount(off, info, count, start) || !fits(start, count, 1)) return false;
            break;
        }
        case 0x6: {
            std::uint64_t count, start;
            if (!readCount(off, info, count, start) || !fits(start, count, 2)) return false;
            for (std::uint64_t k = 0; k < count; ++k) {
                const auto u = static_cast<std::uint16_t>(ReadBE(p_ + start + 2 * k, 2));
                if (u >= 0xD800 && u <= 0xDBFF) {
                    const auto v =
                        k + 1 < count ? static_cast<std::uint16_t>(ReadBE(p_ + start + 2 * k + 2, 2)) : 0;
                    if (v < 0xDC00 || v > 0xDFFF) return fail("unpaired surrogate in a string");
                    ++k;
                } else if (u >= 0xDC00 && u <= 0xDFFF) {
                    return fail("unpaired surrogate in a string");
                }
            }
            break;
        }
        case 0x8:
            if (!fits(off + 1, info + 1, 1)) return fail("bad UID");
            break;
        case 0xA:
        case 0xD: {
            std::uint64_t count, start;
            if (!readCount(off, info, count, start)) return false;
            const std::uint64_t refs = type == 0xD ? 2 : 1;
            if (count > std::numeric_limits<std::uint64_t>::max() / refs ||
                !fits(start, count * refs, refSize_))
                return false;
            for (std::uint64_t k = 0; k < count * refs; ++k) {
                const std::uint64_t ref = ReadBE(p_ + start + k * refSize_, refSize_);
                if (ref >= numObjects_) return fail("reference to a missing object");
                if (type == 0xD && k < count && !isStringObject(ref))
                    return fail("dictionary key is not a string");
                if (!visit(ref, depth + 1, mine)) return false;
            }
            break;
        }
        default:
            return fail("unsupported object type");
        }
        state_[idx] = 2;
        expanded_[idx] = mine;
        return add(total, mine);
    }

    bool add(std::uint64_t& total, std::uint64_t n) {
        total += n;
        if (total > limits_.maxObjects) return fail("more values than the limit");
        return true;
    }

    const std::uint8_t* p_;
    std::uint64_t n_;
    const PlReadLimits& limits_;
    std::string& error_;
    unsigned offSize_ = 0, refSize_ = 0;
    std::uint64_t numObjects_ = 0, tableOff_ = 0;
    std::vector<std::uint64_t> offsets_;
    std::vector<std::uint8_t> state_; // 0 unseen, 1 on the current path, 2 checked
    std::vector<std::uint64_t> expanded_;
};

struct PlistFree {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

bool FromLibplist(plist_t node, const PlistBuilder& b, int depth, const PlReadLimits& limits, PlObject& out,
                  std::string& error) {
    if (depth > limits.maxDepth) {
        error = "property list nested deeper than the limit";
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        out = PlNumber::numberWithBool(v != 0);
        return true;
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        out = PlNumber::numberWithInteger(static_cast<std::int64_t>(v));
        return true;
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        out = PlNumber::numberWithDouble(v);
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t len = 0;
        const char* s = plist_get_string_ptr(node, &len);
        out = b.string(s ? std::string(s, len) : std::string());
        return true;
    }
    case PLIST_DATA: {
        std::uint64_t len = 0;
        const char* d = plist_get_data_ptr(node, &len);
        out = b.data(reinterpret_cast<const std::uint8_t*>(d), d ? len : 0);
        return true;
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        out = PlDate::dateWithTimeIntervalSinceReferenceDate(sec + usec / 1e6);
        return true;
    }
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        DictMap m;
        m.emplace("CF$UID", PlNumber::numberWithInteger(static_cast<std::int64_t>(v)));
        out = MakeDictionary(std::move(m), b.containersMutable());
        return true;
    }
    case PLIST_ARRAY: {
        const std::uint32_t n = plist_array_get_size(node);
        std::vector<PlObject> items;
        items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            PlObject v;
            if (!FromLibplist(plist_array_get_item(node, i), b, depth + 1, limits, v, error)) return false;
            items.push_back(std::move(v));
        }
        out = MakeArray(std::move(items), b.containersMutable());
        return true;
    }
    case PLIST_DICT: {
        DictMap m;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            PlObject v;
            ok = FromLibplist(value, b, depth + 1, limits, v, error);
            if (ok) m.insert_or_assign(SanitizeUtf8(key ? key : ""), std::move(v));
            std::free(key);
            if (!ok) break;
        }
        std::free(it);
        if (!ok) return false;
        out = MakeDictionary(std::move(m), b.containersMutable());
        return true;
    }
    default:
        error = "unsupported value in property list";
        return false;
    }
}

// Dates that libplist can carry (whole seconds in 32 bits around 2001).
void SplitDate(double t, std::int32_t& sec, std::int32_t& usec) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min(),
                     hi = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(t) || t < lo || t >= hi) {
        PlLog(PlLogLevel::Warning, "date outside 1933 to 2069 clamped for writing a property list");
        t = std::isnan(t) ? 0 : std::min(std::max(t, lo), hi - 1);
    }
    double whole = std::floor(t);
    double micro = std::round((t - whole) * 1e6);
    if (micro >= 1e6) whole += 1, micro = 0;
    sec = static_cast<std::int32_t>(whole);
    usec = static_cast<std::int32_t>(micro);
}

bool ToLibplist(const PlObject& o, int depth, std::string& path, plist_t& out, std::string& error) {
    if (depth > kMaxWalkDepth) {
        error =
            "value nested deeper than " + std::to_string(kMaxWalkDepth) + " levels (does it contain itself?)";
        return false;
    }
    switch (o.kind()) {
    case PlKind::String:
        out = plist_new_string(AsString(o)->text.c_str());
        return true;
    case PlKind::Number: {
        auto* n = AsNumber(o);
        if (n->type == PlNumberType::Boolean)
            out = plist_new_bool(n->i != 0);
        else if (n->type == PlNumberType::Real)
            out = plist_new_real(n->d);
        else
            out = plist_new_uint(static_cast<std::uint64_t>(n->i));
        return true;
    }
    case PlKind::Data: {
        auto* d = AsData(o);
        out = plist_new_data(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
        return true;
    }
    case PlKind::Date: {
        std::int32_t sec, usec;
        SplitDate(AsDate(o)->seconds, sec, usec);
        out = plist_new_date(sec, usec);
        return true;
    }
    case PlKind::Array: {
        PlistPtr arr(plist_new_array());
        const auto& items = AsArray(o)->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t mark = path.size();
            path += "[" + std::to_string(i) + "]";
            plist_t child = nullptr;
            if (!ToLibplist(items[i], depth + 1, path, child, error)) return false;
            path.resize(mark);
            plist_array_append_item(arr.get(), child);
        }
        out = arr.release();
        return true;
    }
    case PlKind::Dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [k, v] : AsDict(o)->items) {
            const std::size_t mark = path.size();
            path += (path.empty() ? "" : ".") + k;
            plist_t child = nullptr;
            if (!ToLibplist(v, depth + 1, path, child, error)) return false;
            path.resize(mark);
            plist_dict_set_item(dict.get(), k.c_str(), child);
        }
        out = dict.release();
        return true;
    }
    default:
        error = "a value of class " + o.className() + (path.empty() ? std::string() : " at " + path) +
                " cannot be written to a property list";
        return false;
    }
}

} // namespace

PlObject ReadBinaryPlist(const std::uint8_t* bytes, std::size_t length, const PlistBuilder& builder,
                         const PlReadLimits& limits, std::string& error) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        error = "binary property list larger than 4 GiB";
        return PlObject();
    }
    BinaryValidator validator(bytes, length, limits, error);
    if (!validator.run()) return PlObject();
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes), static_cast<std::uint32_t>(length), &root);
    PlistPtr holder(root);
    if (!root) {
        error = "damaged binary property list";
        return PlObject();
    }
    PlObject out;
    if (!FromLibplist(root, builder, 0, limits, out, error)) return PlObject();
    return out;
}

bool WriteLibplist(const PlObject& plist, bool binary, std::string& out, std::string& error) {
    out.clear();
    if (plist.isNil()) {
        error = "no value to write";
        return false;
    }
    std::string path;
    plist_t root = nullptr;
    if (!ToLibplist(plist, 0, path, root, error)) return false;
    PlistPtr holder(root);
    char* buf = nullptr;
    std::uint32_t len = 0;
    if (binary) {
        plist_to_bin(root, &buf, &len);
        if (!buf) {
            error = "could not make the binary property list";
            return false;
        }
        out.assign(buf, len);
        plist_to_bin_free(buf);
    } else {
        plist_to_xml(root, &buf, &len);
        if (!buf) {
            error = "could not make the XML property list";
            return false;
        }
        out.assign(buf, len);
        plist_to_xml_free(buf);
    }
    return true;
}

} // namespace platform::detail
