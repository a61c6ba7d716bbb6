#pragma once
// Internal: the heap objects behind the value handles. Only this library's
// sources include it.

#include "platform/foundation/PlObject.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::detail {

struct StringImpl final : PlBase {
    StringImpl(std::string s, bool m) : text(std::move(s)), isMutable(m) {}
    PlKind kind() const noexcept override { return PlKind::String; }
    std::string className() const override { return isMutable ? "NSMutableString" : "NSString"; }
    std::string description() const override { return text; }
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return std::hash<std::string>()(text); }
    std::string text; // always valid UTF-8
    bool isMutable;
};

struct NumberImpl final : PlBase {
    PlKind kind() const noexcept override { return PlKind::Number; }
    std::string className() const override { return "NSNumber"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override;
    PlNumberType type = PlNumberType::Integer;
    bool isUnsigned = false; // an integer above INT64_MAX, kept in `i` as its bits
    std::int64_t i = 0;
    double d = 0;
};

// The bytes of a data value. Values read from one file that hold the same
// bytes share one buffer (a show's keyframes of alike fixtures are often
// equal), so a copy of the handle shares and every edit first makes the
// bytes this value's own: the others keep what they held.
class DataBytes {
public:
    DataBytes() noexcept = default;
    DataBytes(const std::uint8_t* bytes, std::size_t length);
    DataBytes(const DataBytes& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    DataBytes(DataBytes&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    DataBytes& operator=(DataBytes other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~DataBytes() { Release(block_); }

    const std::uint8_t* data() const noexcept { return block_ ? BytesOf(block_) : nullptr; }
    std::size_t size() const noexcept { return block_ ? block_->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    std::span<const std::uint8_t> span() const noexcept { return {data(), size()}; }
    std::string_view view() const noexcept { return {reinterpret_cast<const char*>(data()), size()}; }
    std::uint8_t operator[](std::size_t i) const noexcept { return BytesOf(block_)[i]; }
    friend bool operator==(const DataBytes& a, const DataBytes& b) noexcept {
        return a.block_ == b.block_ || a.view() == b.view();
    }
    bool sharesBufferWith(const DataBytes& other) const noexcept { return block_ && block_ == other.block_; }

    // The edits. Each leaves the bytes this value's own.
    std::uint8_t* mutableData(); // null when empty
    // Replaces `length` bytes at `location` (inside the bytes) with `count`
    // bytes from `bytes`, or with zeros when `bytes` is null; `bytes` may lie
    // in this value's own buffer.
    void replace(std::size_t location, std::size_t length, const std::uint8_t* bytes, std::size_t count);
    void resize(std::size_t length); // new bytes are zero
    void assign(const std::uint8_t* bytes, std::size_t count) { replace(0, size(), bytes, count); }

private:
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::size_t size;
        std::size_t capacity;
    };
    static std::uint8_t* BytesOf(Block* b) noexcept { return reinterpret_cast<std::uint8_t*>(b + 1); }
    static Block* Allocate(std::size_t capacity);
    static void Release(Block* b) noexcept;
    bool unique() const noexcept { return block_ && block_->refs.load(std::memory_order_acquire) == 1; }

    Block* block_ = nullptr;
};

struct DataImpl final : PlBase {
    DataImpl(DataBytes b, bool m) : bytes(std::move(b)), isMutable(m) {}
    PlKind kind() const noexcept override { return PlKind::Data; }
    std::string className() const override { return isMutable ? "NSMutableData" : "NSData"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override;
    DataBytes bytes;
    bool isMutable;
};

struct DateImpl final : PlBase {
    explicit DateImpl(double t) : seconds(t) {}
    PlKind kind() const noexcept override { return PlKind::Date; }
    std::string className() const override { return "NSDate"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return std::hash<double>()(seconds); }
    double seconds; // since 2001-01-01 00:00:00 UTC
};

struct ArrayImpl final : PlBase {
    ArrayImpl(std::vector<PlObject> v, bool m) : items(std::move(v)), isMutable(m) {}
    PlKind kind() const noexcept override { return PlKind::Array; }
    std::string className() const override { return isMutable ? "NSMutableArray" : "NSArray"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return items.size(); }
    std::vector<PlObject> items;
    bool isMutable;
};

using DictMap = std::map<std::string, PlObject, std::less<>>;
using DictEntry = DictMap::value_type;
// Entries as a reader or a copy makes them, in any order; a later one of the
// same key takes the place of an earlier one, as in a file that repeats a key.
using DictEntryList = std::vector<std::pair<std::string, PlObject>>;

struct DictImpl;

// Entries packed in one block that copies share and nothing changes: the
// entries sorted by key, each 16 bytes (where its key's bytes are, and the
// value), and all keys' bytes after them, in one allocation. A show's cue
// lists hold tens of thousands of keyframes whose short keys took a string
// object's 32 bytes each, and the block's table and its array were each
// allocations of their own.
class PackedEntries {
public:
    struct Entry {
        std::uint32_t keyAt;
        std::uint32_t keyLength;
        PlObject value;
    };
    static_assert(sizeof(Entry) == 16);

    // The sorted entries of `list`, one a key; null when their keys' bytes
    // are too many to be told in 32 bits (the caller keeps a tree then).
    static PackedEntries* Make(DictEntryList& list);
    PackedEntries(const PackedEntries&) = delete;
    PackedEntries& operator=(const PackedEntries&) = delete;

    void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept;

    std::size_t size() const noexcept { return count_; }
    const Entry* entries() const noexcept { return reinterpret_cast<const Entry*>(this + 1); }
    std::string_view keyOf(const Entry& e) const noexcept {
        return {reinterpret_cast<const char*>(entries() + count_) + e.keyAt, e.keyLength};
    }
    // The entry of `key`, or null.
    const Entry* find(std::string_view key) const noexcept;

private:
    explicit PackedEntries(std::uint32_t count) noexcept : count_(count) {}
    ~PackedEntries();
    mutable std::atomic<std::uint32_t> refs_{1};
    std::uint32_t count_;
};
static_assert(sizeof(PackedEntries) % alignof(PackedEntries::Entry) == 0);

// A counted hold on a packed block.
class PackedRef {
public:
    PackedRef() noexcept = default;
    explicit PackedRef(PackedEntries* adopted) noexcept : p_(adopted) {}
    PackedRef(const PackedRef& o) noexcept : p_(o.p_) {
        if (p_) p_->retain();
    }
    PackedRef(PackedRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    PackedRef& operator=(PackedRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~PackedRef() {
        if (p_) p_->release();
    }
    const PackedEntries* get() const noexcept { return p_; }
    const PackedEntries* operator->() const noexcept { return p_; }
    const PackedEntries& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { PackedRef().swap(*this); }
    void swap(PackedRef& o) noexcept { std::swap(p_, o.p_); }

private:
    PackedEntries* p_ = nullptr;
};

// What iterating a dictionary's entries gives: its key's text and its value,
// wherever the entry is kept.
struct DictEntryView {
    std::string_view first;
    const PlObject& second;
};

// A dictionary's entries: its own, or, until its first edit, those of an
// immutable dictionary it was copied from whole. A show's running tree is a
// mutable copy of the settings' mirror, and its cue lists (a key and an
// immutable value for each keyframe, tens of thousands in a show of many
// keyframes) are then held once instead of twice; a save's immutable copy of
// an unedited list is the mirror's own list again. The immutable entries
// never change, so a writer that reads the mirror on a thread of its own
// never sees the running show change under it.
//
// Entries that are read or copied whole and then only looked up sit packed
// in one sorted block (PackedEntries), which copies of the dictionary
// share: a tree node per key was about twice the entry itself, for every
// keyframe of a show. The first edit moves them into a tree of their own, so
// editing stays logarithmic however the keys arrive.
class DictEntries {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DictEntryView;
        using difference_type = std::ptrdiff_t;
        using reference = DictEntryView;
        struct pointer {
            DictEntryView entry;
            const DictEntryView* operator->() const noexcept { return &entry; }
        };

        const_iterator() = default;
        reference operator*() const noexcept {
            return block_ ? DictEntryView{block_->keyOf(*packed_), packed_->value}
                          : DictEntryView{tree_->first, tree_->second};
        }
        pointer operator->() const noexcept { return {**this}; }
        const_iterator& operator++() noexcept {
            if (block_)
                ++packed_;
            else
                ++tree_;
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
            return a.block_ || b.block_ ? a.packed_ == b.packed_ : a.tree_ == b.tree_;
        }

    private:
        friend class DictEntries;
        const_iterator(const PackedEntries* block, const PackedEntries::Entry* at) noexcept
            : block_(block), packed_(at) {}
        explicit const_iterator(DictMap::const_iterator t) noexcept : tree_(t) {}
        const PackedEntries* block_ = nullptr;
        const PackedEntries::Entry* packed_ = nullptr;
        DictMap::const_iterator tree_{};
    };

    DictEntries() = default;
    // A new map: entries of their own (taken implicitly, as the writers
    // build them).
    DictEntries(DictMap map) : own_(std::move(map)) {}
    // Entries read through those of `of`, an immutable dictionary.
    static DictEntries ReadThrough(const DictImpl& of);
    // The entries of `list` packed, for a dictionary that is built once and
    // then read.
    static DictEntries Pack(DictEntryList list);
    // These entries for an immutable copy: shared when they are packed or
    // read through, packed when they are a tree.
    DictEntries frozen() const;

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    const_iterator find(std::string_view key) const;
    // The immutable dictionary whose entries these are, or nil when they
    // are their own.
    const PlObject& readsThrough() const noexcept { return source_; }

    // The entries to change, this dictionary's own.
    DictMap& edit();

private:
    const DictEntries& held() const noexcept;

    DictMap own_;
    PackedRef packed_; // when set, the entries (own_ is then empty)
    PlObject source_;
};

struct DictImpl final : PlBase {
    DictImpl(DictEntries m, bool mut) : items(std::move(m)), isMutable(mut) {}
    PlKind kind() const noexcept override { return PlKind::Dictionary; }
    std::string className() const override { return isMutable ? "NSMutableDictionary" : "NSDictionary"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return items.size(); }
    DictEntries items;
    bool isMutable;
};

inline const DictEntries& DictEntries::held() const noexcept {
    return source_.isNil() ? *this : static_cast<const DictImpl*>(source_.get())->items;
}
inline DictEntries::const_iterator DictEntries::begin() const noexcept {
    const DictEntries& h = held();
    return h.packed_ ? const_iterator(h.packed_.get(), h.packed_->entries()) : const_iterator(h.own_.begin());
}
inline DictEntries::const_iterator DictEntries::end() const noexcept {
    const DictEntries& h = held();
    return h.packed_ ? const_iterator(h.packed_.get(), h.packed_->entries() + h.packed_->size())
                     : const_iterator(h.own_.end());
}
inline std::size_t DictEntries::size() const noexcept {
    const DictEntries& h = held();
    return h.packed_ ? h.packed_->size() : h.own_.size();
}

inline StringImpl* AsString(const PlObject& o) noexcept {
    return o.kind() == PlKind::String ? static_cast<StringImpl*>(o.get()) : nullptr;
}
inline NumberImpl* AsNumber(const PlObject& o) noexcept {
    return o.kind() == PlKind::Number ? static_cast<NumberImpl*>(o.get()) : nullptr;
}
inline DataImpl* AsData(const PlObject& o) noexcept {
    return o.kind() == PlKind::Data ? static_cast<DataImpl*>(o.get()) : nullptr;
}
inline DateImpl* AsDate(const PlObject& o) noexcept {
    return o.kind() == PlKind::Date ? static_cast<DateImpl*>(o.get()) : nullptr;
}
inline ArrayImpl* AsArray(const PlObject& o) noexcept {
    return o.kind() == PlKind::Array ? static_cast<ArrayImpl*>(o.get()) : nullptr;
}
inline DictImpl* AsDict(const PlObject& o) noexcept {
    return o.kind() == PlKind::Dictionary ? static_cast<DictImpl*>(o.get()) : nullptr;
}

PlString MakeString(std::string utf8, bool isMutable);
PlArray MakeArray(std::vector<PlObject> items, bool isMutable);
PlDictionary MakeDictionary(DictEntries items, bool isMutable);
// A dictionary a reader made of `entries` as they came (a later repeat of a
// key wins): packed when immutable, a tree of its own when it is to be edited.
PlDictionary MakeReadDictionary(DictEntryList entries, bool isMutable);
PlData MakeData(DataBytes bytes, bool isMutable);

// Logs the refused edit of an immutable object; false when the object may not be edited.
bool CheckMutable(bool isMutable, const char* className, const char* operation);

// Nesting limit of every recursive walk (copies, comparisons, writers), so a
// structure that contains itself is refused instead of overflowing the stack.
inline constexpr int kMaxWalkDepth = 512;

// Old-style text of a value, as the platform's description writes it.
void AppendDescription(std::string& out, const PlObject& o, int indent, int depth);

} // namespace platform::detail
