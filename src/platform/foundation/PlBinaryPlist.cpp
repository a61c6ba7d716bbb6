// Binary property lists, read and written here; libplist writes the XML form.
// The reader checks every offset, count and reference and the nesting of the
// whole object graph (cycles, depth, and shared references that would expand
// beyond the limit) before it makes a single value, so damaged or hostile
// files are refused with the reason. Reading them with libplist instead would
// trust them further and lose integers above the signed 64-bit range and dates
// outside 1933 to 2069; its writer slows with the square of the object count.

#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPlistCodecs.h"
#include "platform/foundation/PlUnicode.h"
#include "platform/foundation/PlValueImpl.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>

namespace platform::detail {

PlObject PlistBuilder::string(std::string utf8) const {
    return MakeString(SanitizeUtf8(utf8), leavesMutable());
}

PlObject PlistBuilder::data(const std::uint8_t* bytes, std::size_t length) const {
    if (!bytes || length == 0) return MakeData(DataBytes(), leavesMutable());
    const std::string_view key(reinterpret_cast<const char*>(bytes), length);
    if (const auto seen = dataSeen.find(key); seen != dataSeen.end())
        return leavesMutable() ? PlObject(MakeData(AsData(seen->second)->bytes, true)) : seen->second;
    PlData made = MakeData(DataBytes(bytes, length), leavesMutable());
    dataSeen.emplace(AsData(made)->bytes.view(), made);
    return made;
}

namespace {

std::uint64_t ReadBE(const std::uint8_t* p, unsigned size) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

class BinaryReader {
public:
    BinaryReader(const std::uint8_t* p, std::size_t n, const PlReadLimits& limits, std::string& error)
        : p_(p), n_(n), limits_(limits), error_(error) {}

    bool run() {
        if (n_ < 8 + 1 + 1 + 32) return fail("too short for a binary property list");
        if (std::memcmp(p_, "bplist00", 8) != 0) return fail("not a binary property list of version 00");
        const std::uint8_t* t = p_ + n_ - 32;
        offSize_ = t[6];
        refSize_ = t[7];
        numObjects_ = ReadBE(t + 8, 8);
        top_ = ReadBE(t + 16, 8);
        const std::uint64_t top = top_;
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

    // The values of a list that passed run(): every offset, count and reference is known to be good.
    PlObject build(const PlistBuilder& b) {
        leaves_.assign(numObjects_, PlObject());
        return object(top_, b);
    }

private:
    std::uint64_t countAt(std::uint64_t off, unsigned info, std::uint64_t& start) const {
        if (info != 0xF) {
            start = off + 1;
            return info;
        }
        const unsigned size = 1u << (p_[off + 1] & 0xF);
        start = off + 2 + size;
        return ReadBE(p_ + off + 2, size);
    }

    static double RealOf(const std::uint8_t* p, unsigned size) {
        if (size == 4) {
            const auto bits = static_cast<std::uint32_t>(ReadBE(p, 4));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        const std::uint64_t bits = ReadBE(p, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    PlObject object(std::uint64_t idx, const PlistBuilder& b) {
        const std::uint64_t off = offsets_[idx];
        const unsigned type = p_[off] >> 4, info = p_[off] & 0xF;
        const bool container = type == 0xA || type == 0xD || type == 0x8;
        const bool shareable =
            !container && !(b.leavesMutable() && (type == 0x4 || type == 0x5 || type == 0x6));
        if (shareable && !leaves_[idx].isNil()) return leaves_[idx];
        PlObject out;
        switch (type) {
        case 0x0:
            out = PlNumber::numberWithBool(info == 0x9);
            break;
        case 0x1: {
            const unsigned size = 1u << info;
            if (size == 16) {
                // The platform writes integers above the signed range in sixteen bytes; the high half is
                // zero.
                out = PlNumber::numberWithUnsignedInteger(ReadBE(p_ + off + 9, 8));
            } else if (size == 8) {
                out = PlNumber::numberWithInteger(static_cast<std::int64_t>(ReadBE(p_ + off + 1, 8)));
            } else {
                out = PlNumber::numberWithInteger(static_cast<std::int64_t>(ReadBE(p_ + off + 1, size)));
            }
            break;
        }
        case 0x2:
            out = PlNumber::numberWithDouble(RealOf(p_ + off + 1, 1u << info));
            break;
        case 0x3:
            out = PlDate::dateWithTimeIntervalSinceReferenceDate(RealOf(p_ + off + 1, 8));
            break;
        case 0x4: {
            std::uint64_t start;
            const std::uint64_t count = countAt(off, info, start);
            out = b.data(p_ + start, count);
            break;
        }
        case 0x5: {
            std::uint64_t start;
            const std::uint64_t count = countAt(off, info, start);
            out = b.string(std::string(reinterpret_cast<const char*>(p_ + start), count));
            break;
        }
        case 0x6: {
            std::uint64_t start;
            const std::uint64_t count = countAt(off, info, start);
            std::u16string units(count, u'\0');
            for (std::uint64_t k = 0; k < count; ++k)
                units[k] = static_cast<char16_t>(ReadBE(p_ + start + 2 * k, 2));
            out = b.string(Utf16ToUtf8(units));
            break;
        }
        case 0x8: {
            DictMap m;
            m.emplace("CF$UID",
                      PlNumber::numberWithUnsignedInteger(ReadBE(p_ + off + 1, std::min(info + 1, 8u))));
            out = MakeDictionary(std::move(m), b.containersMutable());
            break;
        }
        case 0xA: {
            std::uint64_t start;
            const std::uint64_t count = countAt(off, info, start);
            std::vector<PlObject> items;
            items.reserve(count);
            for (std::uint64_t k = 0; k < count; ++k)
                items.push_back(object(ReadBE(p_ + start + k * refSize_, refSize_), b));
            out = MakeArray(std::move(items), b.containersMutable());
            break;
        }
        case 0xD: {
            std::uint64_t start;
            const std::uint64_t count = countAt(off, info, start);
            DictEntryList m;
            m.reserve(count);
            for (std::uint64_t k = 0; k < count; ++k) {
                const PlObject key = object(ReadBE(p_ + start + k * refSize_, refSize_), b);
                PlObject value = object(ReadBE(p_ + start + (count + k) * refSize_, refSize_), b);
                m.emplace_back(key.asString().str(), std::move(value));
            }
            out = MakeReadDictionary(std::move(m), b.containersMutable());
            break;
        }
        default:
            break; // run() admits no other type
        }
        if (shareable) leaves_[idx] = out;
        return out;
    }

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
    std::uint64_t top_ = 0;
    std::vector<PlObject> leaves_; // immutable leaves read once, shared by every reference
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
            path += path.empty() ? "" : ".";
            path += k;
            plist_t child = nullptr;
            if (!ToLibplist(v, depth + 1, path, child, error)) return false;
            path.resize(mark);
            plist_dict_set_item(dict.get(), std::string(k).c_str(), child);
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

// Pages mapped for one writer's tables and unmapped when it is done. The
// settings, which hold a whole show, are written on a thread of its own, and
// the room a thread's heap once grew to stays resident for the rest of the
// program (only the main heap's top is ever given back), so the tables that
// grow with the show are kept off the general heap.
class MappedPages final : public std::pmr::memory_resource {
    static std::size_t Rounded(std::size_t bytes) noexcept {
        constexpr std::size_t kPage = 4096;
        return (bytes + kPage - 1) / kPage * kPage;
    }
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (alignment > 4096 || bytes > std::numeric_limits<std::size_t>::max() - 4096) throw std::bad_alloc();
        void* p = mmap(nullptr, Rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t) override { munmap(p, Rounded(bytes)); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// The binary form written here rather than by libplist, whose writer slows
// down with the square of the number of objects (seconds for a large show).
// Strings, numbers and dates are written once and shared, as the platform does.
class BinaryWriter {
public:
    explicit BinaryWriter(std::string& error) : error_(error) {}

    // The whole form into `out`; or, with a sink, handed to it in parts of
    // about kPart bytes (`out` is then the part being filled), so that a
    // show's tens of megabytes are never held whole.
    bool write(const PlObject& root, std::string& out, const PlFileWrite* sink = nullptr) {
        std::uint64_t top;
        if (!flatten(root, 0, top)) {
            if (!unwritable_.empty()) {
                // Where the value lies, from the top down: "Fixtures[0].Name".
                std::string path;
                for (auto part = where_.rbegin(); part != where_.rend(); ++part)
                    path += (part->front() == '[' || path.empty() ? "" : ".") + *part;
                error_ = "a value of class " + unwritable_ + (path.empty() ? std::string() : " at " + path) +
                         " cannot be written to a property list";
            }
            return false;
        }
        const std::uint64_t count = entries_.size();
        refSize_ = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFFFFull ? 4 : 8;
        // Each entry's length is known before it is written, so the offset
        // table is worked out again after the objects rather than kept, 8
        // bytes a value, while they go out.
        std::uint64_t objects = 0, lastLength = 0;
        for (const Entry& e : entries_) objects += (lastLength = encodedSize(e));
        const std::uint64_t table = 8 + objects;
        const std::uint64_t last = table - lastLength;
        const unsigned offSize = last <= 0xFF ? 1 : last <= 0xFFFF ? 2 : last <= 0xFFFFFFFFull ? 4 : 8;
        out.clear();
        if (sink)
            out.reserve(kPart + 64);
        else
            // The whole form in one allocation: a show is tens of megabytes,
            // and growing by doubling copied and faulted in most of it twice.
            out.reserve(table + count * offSize + 32);
        out.assign("bplist00");
        std::uint64_t handed = 0; // bytes already given to the sink
        auto pass = [&](bool all) {
            if (!sink || (!all && out.size() < kPart)) return true;
            if (!(*sink)(out.data(), out.size())) {
                error_ = "the property list could not be written out";
                return false;
            }
            handed += out.size();
            out.clear();
            return true;
        };
        for (const Entry& e : entries_) {
            encode(e, out);
            if (!pass(false)) return false;
        }
        if (handed + out.size() != table) {
            // The table would point beside the objects: nothing is handed on as a property list.
            error_ = "the property list's objects came out at another length than measured";
            return false;
        }
        std::uint64_t at = 8;
        for (const Entry& e : entries_) {
            putBE(out, at, offSize);
            at += encodedSize(e);
            if (!pass(false)) return false;
        }
        out.append(6, '\0');
        out.push_back(static_cast<char>(offSize));
        out.push_back(static_cast<char>(refSize_));
        putBE(out, count, 8);
        putBE(out, top, 8);
        putBE(out, table, 8);
        return pass(true);
    }

private:
    enum class Type : std::uint8_t { Bool, Int, UInt, Real, Date, Data, String, Array, Dict };
    // One for each value written, held until the last byte is out: a
    // show's settings write keeps hundreds of thousands of them while the
    // program goes on, so an entry is 16 bytes and the containers'
    // references sit together in refs_.
    struct Entry {
        // No length or count reaches 56 bits: the bytes or references
        // counted are all in memory.
        explicit Entry(Type t, std::uint64_t size = 0) : head((static_cast<std::uint64_t>(t) << 56) | size) {}
        Type type() const noexcept { return static_cast<Type>(head >> 56); }
        // Strings and data: the length of their bytes. Containers: their
        // count of references (a dictionary's keys, then its values).
        std::uint64_t size() const noexcept { return head & ((std::uint64_t{1} << 56) - 1); }
        std::uint64_t head;
        union {
            std::uint64_t bits = 0; // numbers and dates
            const char* bytes;      // strings and data
            std::size_t first;      // containers: where their references start in refs_
        };
    };
    static_assert(sizeof(Entry) == 16);
    static std::string_view TextOf(const Entry& e) noexcept { return {e.bytes, e.size()}; }
    std::span<const std::uint32_t> refsOf(const Entry& e) const noexcept {
        return {refs_.data() + e.first, e.size()};
    }
    // References are indexes of entries_, which cannot outgrow them.
    static constexpr std::size_t kMostEntries = std::numeric_limits<std::uint32_t>::max();

    static void putBE(std::string& out, std::uint64_t v, unsigned bytes) {
        for (int i = static_cast<int>(bytes) - 1; i >= 0; --i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    std::uint64_t add(Entry e) {
        entries_.push_back(std::move(e));
        return entries_.size() - 1;
    }

    std::uint64_t addString(std::string_view text) {
        auto it = strings_.find(text);
        if (it != strings_.end()) return it->second;
        Entry e(Type::String, text.size());
        e.bytes = text.data();
        const std::uint64_t i = add(std::move(e));
        strings_.emplace(text, i);
        return i;
    }

    std::uint64_t addScalar(Type type, std::uint64_t bits) {
        const auto key = std::make_pair(static_cast<int>(type), bits);
        auto it = scalars_.find(key);
        if (it != scalars_.end()) return it->second;
        Entry e(type);
        e.bits = bits;
        const std::uint64_t i = add(std::move(e));
        scalars_.emplace(key, i);
        return i;
    }

    static std::uint64_t DoubleBits(double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        return b;
    }

    // The path of a value that cannot be written is told only then: the
    // containers it lies in name their part of it as the failure comes back
    // up, so that a large show's millions of values cost no path each.
    bool flatten(const PlObject& o, int depth, std::uint64_t& index) {
        if (depth > kMaxWalkDepth) {
            error_ = "value nested deeper than " + std::to_string(kMaxWalkDepth) +
                     " levels (does it contain itself?)";
            return false;
        }
        if (entries_.size() + 2 > kMostEntries) {
            error_ = "more values than a binary property list can refer to";
            return false;
        }
        switch (o.kind()) {
        case PlKind::String:
            index = addString(AsString(o)->text);
            return true;
        case PlKind::Number: {
            auto* n = AsNumber(o);
            if (n->type == PlNumberType::Boolean)
                index = addScalar(Type::Bool, n->i != 0);
            else if (n->type == PlNumberType::Real)
                index = addScalar(Type::Real, DoubleBits(n->d));
            else
                index = addScalar(n->isUnsigned ? Type::UInt : Type::Int, static_cast<std::uint64_t>(n->i));
            return true;
        }
        case PlKind::Date:
            index = addScalar(Type::Date, DoubleBits(AsDate(o)->seconds));
            return true;
        case PlKind::Data: {
            auto* d = AsData(o);
            Entry e(Type::Data, d->bytes.size());
            e.bytes = reinterpret_cast<const char*>(d->bytes.data());
            index = add(std::move(e));
            return true;
        }
        case PlKind::Array: {
            index = add(Entry(Type::Array));
            const auto& items = AsArray(o)->items;
            const std::size_t first = refs_.size();
            refs_.resize(first + items.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                std::uint64_t child;
                if (!flatten(items[i], depth + 1, child)) {
                    where_.push_back("[" + std::to_string(i) + "]");
                    return false;
                }
                refs_[first + i] = static_cast<std::uint32_t>(child);
            }
            entries_[index] = Entry(Type::Array, items.size());
            entries_[index].first = first;
            return true;
        }
        case PlKind::Dictionary: {
            index = add(Entry(Type::Dict));
            const auto& items = AsDict(o)->items;
            const std::size_t n = items.size();
            const std::size_t first = refs_.size();
            refs_.resize(first + 2 * n);
            std::size_t k = 0;
            for (const auto& [key, value] : items) {
                refs_[first + k] = static_cast<std::uint32_t>(addString(key));
                std::uint64_t child;
                if (!flatten(value, depth + 1, child)) {
                    where_.emplace_back(key);
                    return false;
                }
                refs_[first + n + k] = static_cast<std::uint32_t>(child);
                ++k;
            }
            entries_[index] = Entry(Type::Dict, 2 * n);
            entries_[index].first = first;
            return true;
        }
        default:
            unwritable_ = o.className();
            return false;
        }
    }

    static void marker(std::string& out, unsigned type, std::uint64_t count) {
        if (count < 15) {
            out.push_back(static_cast<char>((type << 4) | count));
            return;
        }
        out.push_back(static_cast<char>((type << 4) | 0xF));
        integer(out, count);
    }

    static void integer(std::string& out, std::uint64_t v) {
        if (v <= 0xFF) {
            out.push_back('\x10');
            putBE(out, v, 1);
        } else if (v <= 0xFFFF) {
            out.push_back('\x11');
            putBE(out, v, 2);
        } else if (v <= 0xFFFFFFFFull) {
            out.push_back('\x12');
            putBE(out, v, 4);
        } else {
            out.push_back('\x13');
            putBE(out, v, 8);
        }
    }

    static std::uint64_t integerSize(std::uint64_t v) {
        return v <= 0xFF ? 2 : v <= 0xFFFF ? 3 : v <= 0xFFFFFFFFull ? 5 : 9;
    }
    static std::uint64_t markerSize(std::uint64_t count) { return count < 15 ? 1 : 1 + integerSize(count); }

    // The bytes encode() writes for the entry, exactly: the offset table is made from them.
    std::uint64_t encodedSize(const Entry& e) const {
        switch (e.type()) {
        case Type::Bool:
            return 1;
        case Type::Int:
            return static_cast<std::int64_t>(e.bits) < 0 ? 9 : integerSize(e.bits);
        case Type::UInt:
            return 17;
        case Type::Real:
        case Type::Date:
            return 9;
        case Type::Data:
            return markerSize(e.size()) + e.size();
        case Type::String:
            if (IsAscii(TextOf(e))) return markerSize(e.size()) + e.size();
            {
                const std::uint64_t units = Utf8ToUtf16(TextOf(e)).size();
                return markerSize(units) + 2 * units;
            }
        case Type::Array:
            return markerSize(e.size()) + e.size() * refSize_;
        case Type::Dict:
            return markerSize(e.size() / 2) + e.size() * refSize_;
        }
        return 0;
    }

    void encode(const Entry& e, std::string& out) const {
        switch (e.type()) {
        case Type::Bool:
            out.push_back(e.bits ? '\x09' : '\x08');
            return;
        case Type::Int:
            // Negative integers take eight bytes, as the platform writes them.
            if (static_cast<std::int64_t>(e.bits) < 0) {
                out.push_back('\x13');
                putBE(out, e.bits, 8);
            } else {
                integer(out, e.bits);
            }
            return;
        case Type::UInt:
            out.push_back('\x14');
            putBE(out, 0, 8);
            putBE(out, e.bits, 8);
            return;
        case Type::Real:
            out.push_back('\x23');
            putBE(out, e.bits, 8);
            return;
        case Type::Date:
            out.push_back('\x33');
            putBE(out, e.bits, 8);
            return;
        case Type::Data:
            marker(out, 0x4, e.size());
            out.append(TextOf(e));
            return;
        case Type::String:
            if (IsAscii(TextOf(e))) {
                marker(out, 0x5, e.size());
                out.append(TextOf(e));
            } else {
                const std::u16string units = Utf8ToUtf16(TextOf(e));
                marker(out, 0x6, units.size());
                for (char16_t u : units) putBE(out, u, 2);
            }
            return;
        case Type::Array:
            marker(out, 0xA, e.size());
            for (std::uint32_t r : refsOf(e)) putBE(out, r, refSize_);
            return;
        case Type::Dict:
            marker(out, 0xD, e.size() / 2);
            for (std::uint32_t r : refsOf(e)) putBE(out, r, refSize_);
            return;
        }
    }

    static constexpr std::size_t kPart = std::size_t(256) << 10;

    struct ScalarHash {
        std::size_t operator()(const std::pair<int, std::uint64_t>& k) const noexcept {
            return std::hash<std::uint64_t>()(k.second * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(k.first));
        }
    };

    std::string& error_;
    std::string unwritable_;        // the class of the value that cannot be written
    std::vector<std::string> where_; // its place, innermost part first
    // Every table below is cut from these, all given back at once at the end.
    MappedPages pages_;
    std::pmr::monotonic_buffer_resource tables_{std::size_t{64} << 10, &pages_};
    std::pmr::vector<Entry> entries_{&tables_};
    std::pmr::vector<std::uint32_t> refs_{&tables_}; // the containers' references, each container's together
    std::pmr::unordered_map<std::string_view, std::uint64_t> strings_{&tables_};
    std::pmr::unordered_map<std::pair<int, std::uint64_t>, std::uint64_t, ScalarHash> scalars_{&tables_};
    unsigned refSize_ = 1;
};

} // namespace

PlObject ReadBinaryPlist(const std::uint8_t* bytes, std::size_t length, const PlistBuilder& builder,
                         const PlReadLimits& limits, std::string& error) {
    BinaryReader reader(bytes, length, limits, error);
    if (!reader.run()) return PlObject();
    return reader.build(builder);
}

bool WriteBinaryPlistTo(const PlObject& plist, const PlFileWrite& sink, std::string& error) {
    if (plist.isNil()) {
        error = "no value to write";
        return false;
    }
    std::string part;
    return BinaryWriter(error).write(plist, part, &sink);
}

bool WriteLibplist(const PlObject& plist, bool binary, std::string& out, std::string& error) {
    out.clear();
    if (plist.isNil()) {
        error = "no value to write";
        return false;
    }
    if (binary) return BinaryWriter(error).write(plist, out);
    std::string path;
    plist_t root = nullptr;
    if (!ToLibplist(plist, 0, path, root, error)) return false;
    PlistPtr holder(root);
    char* buf = nullptr;
    std::uint32_t len = 0;
    plist_to_xml(root, &buf, &len);
    if (!buf) {
        error = "could not make the XML property list";
        return false;
    }
    out.assign(buf, len);
    plist_to_xml_free(buf);
    return true;
}

} // namespace platform::detail
