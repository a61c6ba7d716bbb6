#include "foundation/VOrderedGroup.h"

#include "foundation/VLog.h"
#include "foundation/VOBufferStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint16_t ChannelOf(uint16_t entry) {
    return entry & VOrderedGroup::kChannelMask;
}
bool StartsPart(uint16_t entry) {
    return entry & VOrderedGroup::kPartStart;
}

} // namespace

// Where the encoder's records go: words into a stream, or text into log lines.
class VOrderedGroup::Sink {
public:
    explicit Sink(VOBufferStream* stream) : mStream(stream) {}
    Sink(uint8_t logCode, const char* prefix) : mLogCode(logCode), mText(prefix ? prefix : "") {}

    void Word(uint16_t w) {
        if (!mStream) return;
        uint8_t b[2];
        if (mStream->IsBigEndian()) {
            b[0] = static_cast<uint8_t>(w >> 8);
            b[1] = static_cast<uint8_t>(w);
        } else {
            b[0] = static_cast<uint8_t>(w);
            b[1] = static_cast<uint8_t>(w >> 8);
        }
        mStream->Write(b, 2);
    }
    void Text(const char* text) {
        if (mStream) return;
        mText += text;
        if (mText.size() > 80) Flush();
    }
    void Flush() {
        if (mStream || mText.empty()) return;
        VLog::Log(mLogCode, mText.c_str());
        mText.clear();
    }
    bool TextMode() const { return mStream == nullptr; }

private:
    VOBufferStream* mStream = nullptr;
    uint8_t mLogCode = 0;
    std::string mText;
};

// ---------------------------------------------------------------------------

VOrderedGroup::VOrderedGroup() {
    mEntries[0] = 0;
}

VOrderedGroup::VOrderedGroup(const VChannelBits& channels) : VOrderedGroup() {
    AddParts(channels);
}

VOrderedGroup::VOrderedGroup(const uint16_t* stream) : VOrderedGroup() {
    Add(stream);
}

VOrderedGroup::VOrderedGroup(const void* stream, uint32_t length) : VOrderedGroup() {
    AddBounded(stream, length);
}

VOrderedGroup::VOrderedGroup(const VOrderedGroup& other) : VOrderedGroup() {
    *this = other;
}

VOrderedGroup& VOrderedGroup::operator=(const VOrderedGroup& other) {
    if (this == &other) return *this;
    mCount = other.mCount;
    std::memcpy(mEntries, other.mEntries, sizeof(uint16_t) * (mCount + 1u));
    mChannels = other.mChannels;
    return *this;
}

void VOrderedGroup::Clear() {
    mCount = 0;
    mEntries[0] = 0;
    mChannels.ClearAll();
}

void VOrderedGroup::SetAll() {
    Clear();
    AddParts(1, kMaxChannel);
}

void VOrderedGroup::Update() {
    mChannels.ClearAll();
    for (uint16_t i = 0; i < mCount; ++i) {
        uint16_t c = ChannelOf(mEntries[i]);
        if (ValidChannel(c)) mChannels.Set(c - 1, true);
    }
}

bool VOrderedGroup::Append(uint16_t entry) {
    if (mCount >= kMaxEntries) return false;
    mEntries[mCount++] = entry;
    mEntries[mCount] = 0;
    uint16_t c = ChannelOf(entry);
    if (ValidChannel(c)) mChannels.Set(c - 1, true);
    return true;
}

int VOrderedGroup::Find(uint16_t channel) const {
    if (!ValidChannel(channel) || !mChannels.Get(channel - 1)) return -1;
    for (uint16_t i = 0; i < mCount; ++i)
        if (ChannelOf(mEntries[i]) == channel) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Adding

void VOrderedGroup::AddPart(uint16_t channel) {
    if (ValidChannel(channel)) Append(channel | kPartStart);
}

void VOrderedGroup::AddChannel(uint16_t channel) {
    if (!ValidChannel(channel)) return;
    if (mCount == 0) {
        Append(channel | kPartStart);
    } else if (mEntries[mCount - 1] == kPartStart) {
        mEntries[mCount - 1] = channel | kPartStart;
        mChannels.Set(channel - 1, true);
    } else {
        Append(channel);
    }
}

void VOrderedGroup::AddChannels(const VChannelBits& channels) {
    AddEmptyPart();
    for (int i = channels.FirstBit(); i >= 0 && i < kMaxChannel; i = channels.NextBit(i))
        AddChannel(static_cast<uint16_t>(i + 1));
}

void VOrderedGroup::AddParts(const VChannelBits& channels) {
    for (int i = channels.FirstBit(); i >= 0 && i < kMaxChannel && mCount < kMaxEntries;
         i = channels.NextBit(i))
        AddPart(static_cast<uint16_t>(i + 1));
}

void VOrderedGroup::AddParts(uint16_t from, uint16_t to) {
    if (!ValidChannel(from) || !ValidChannel(to)) return;
    int step = from <= to ? 1 : -1;
    for (int c = from;; c += step) {
        AddPart(static_cast<uint16_t>(c));
        if (c == to) break;
    }
}

void VOrderedGroup::AddEmptyPart() {
    Append(kPartStart);
}

void VOrderedGroup::AddOGPart(const VOrderedGroup& other, uint16_t part) {
    if (part == 0) return;
    // Copied first: the other group may be this one.
    VOrderedGroup source(other);
    uint16_t current = 0;
    for (uint16_t i = 0; i < source.mCount; ++i) {
        if (StartsPart(source.mEntries[i])) ++current;
        if (current > part) break;
        if (current == part && ChannelOf(source.mEntries[i])) AddChannel(ChannelOf(source.mEntries[i]));
    }
}

void VOrderedGroup::Add(const VOrderedGroup& other) {
    VOrderedGroup source(other);
    for (uint16_t i = 0; i < source.mCount && mCount < kMaxEntries; ++i) Append(source.mEntries[i]);
    mChannels |= source.mChannels;
}

// ---------------------------------------------------------------------------
// Removing and combining

void VOrderedGroup::Clear(const VChannelBits& channels, bool) {
    if (channels.IsClear()) return;
    uint16_t kept = 0;
    bool carryPartStart = false;
    for (uint16_t i = 0; i < mCount; ++i) {
        uint16_t e = mEntries[i];
        uint16_t c = ChannelOf(e);
        if (ValidChannel(c) && channels.Get(c - 1)) {
            // The part goes on with the entry behind the removed one.
            carryPartStart = carryPartStart || StartsPart(e);
            continue;
        }
        if (carryPartStart) e |= kPartStart;
        carryPartStart = false;
        mEntries[kept++] = e;
    }
    mCount = kept;
    mEntries[mCount] = 0;
    Update();
}

void VOrderedGroup::Clear(uint16_t channel, bool) {
    if (!ValidChannel(channel)) return;
    VChannelBits one;
    one.Set(channel - 1, true);
    Clear(one);
}

void VOrderedGroup::Clear(uint16_t from, uint16_t to, bool) {
    if (!ValidChannel(from) || !ValidChannel(to)) return;
    VChannelBits range;
    range.Set(from - 1, to - 1, true);
    Clear(range);
}

VOrderedGroup& VOrderedGroup::operator&=(const VChannelBits& channels) {
    Clear(mChannels - channels);
    return *this;
}

VOrderedGroup& VOrderedGroup::operator|=(const VChannelBits& channels) {
    AddParts(channels - mChannels);
    return *this;
}

VOrderedGroup& VOrderedGroup::operator^=(const VChannelBits& channels) {
    VChannelBits added = channels - mChannels;
    Clear(mChannels & channels);
    AddParts(added);
    return *this;
}

void VOrderedGroup::Invert(uint16_t channel) {
    if (!ValidChannel(channel)) return;
    if (mChannels.Get(channel - 1)) {
        Clear(channel);
    } else {
        AddPart(channel);
    }
}

void VOrderedGroup::Invert(uint16_t from, uint16_t to) {
    if (!ValidChannel(from) || !ValidChannel(to)) return;
    int step = from <= to ? 1 : -1;
    for (int c = from;; c += step) {
        Invert(static_cast<uint16_t>(c));
        if (c == to) break;
    }
}

bool VOrderedGroup::operator==(const VOrderedGroup& other) const {
    return mCount == other.mCount && std::memcmp(mEntries, other.mEntries, sizeof(uint16_t) * mCount) == 0;
}

// ---------------------------------------------------------------------------
// Queries

uint16_t VOrderedGroup::CountChannels() const {
    uint16_t n = 0;
    for (uint16_t i = 0; i < mCount; ++i)
        if (ChannelOf(mEntries[i])) ++n;
    return n;
}

uint16_t VOrderedGroup::GetMaxPart() const {
    uint16_t n = 0;
    for (uint16_t i = 0; i < mCount; ++i)
        if (StartsPart(mEntries[i])) ++n;
    return n;
}

uint16_t VOrderedGroup::GetChannelPart(uint16_t channel) const {
    int at = Find(channel);
    if (at < 0) return 0;
    uint16_t part = 0;
    for (int i = 0; i <= at; ++i)
        if (StartsPart(mEntries[i])) ++part;
    return part;
}

uint16_t VOrderedGroup::FirstChannel() const {
    for (uint16_t i = 0; i < mCount; ++i)
        if (ChannelOf(mEntries[i])) return ChannelOf(mEntries[i]);
    return 0;
}

uint16_t VOrderedGroup::LastChannel() const {
    for (int i = mCount - 1; i >= 0; --i)
        if (ChannelOf(mEntries[i])) return ChannelOf(mEntries[i]);
    return 0;
}

uint16_t VOrderedGroup::NextChannel(uint16_t channel) const {
    int at = Find(channel);
    if (at < 0 || at + 1 >= mCount) return 0;
    return ChannelOf(mEntries[at + 1]);
}

uint16_t VOrderedGroup::PrevChannel(uint16_t channel) const {
    int at = Find(channel);
    if (at <= 0) return 0;
    return ChannelOf(mEntries[at - 1]);
}

bool VOrderedGroup::Sanity() const {
    return mCount == 1 && mEntries[0] == (kPartStart | 1);
}

// ---------------------------------------------------------------------------
// The compressed stream

void VOrderedGroup::BuildCompressedStream(VOBufferStream& stream) const {
    CompressContext context;
    Sink sink(&stream);
    Encode(context, sink);
    sink.Word(0);
}

void VOrderedGroup::Log(uint8_t logCode, const char* prefix) const {
    CompressContext context;
    context.textMode = true;
    Sink sink(logCode, prefix);
    Encode(context, sink);
    sink.Flush();
}

void VOrderedGroup::Encode(CompressContext& ctx, Sink& sink) const {
    char text[64];
    auto partText = [&](uint16_t first, uint16_t last) {
        if (first == last) {
            snprintf(text, sizeof(text), " P %u", first);
        } else {
            snprintf(text, sizeof(text), " P %u-%u", first, last);
        }
        sink.Text(text);
    };
    while (ctx.index < mCount) {
        uint16_t e = mEntries[ctx.index];
        uint16_t c = ChannelOf(e);
        if (c == 0) {
            uint16_t run = 0;
            while (ctx.index + run < mCount && ChannelOf(mEntries[ctx.index + run]) == 0) ++run;
            uint16_t firstPart = static_cast<uint16_t>(ctx.part + 1);
            ctx.part = static_cast<uint16_t>(ctx.part + run);
            if (sink.TextMode()) {
                partText(firstPart, ctx.part);
            } else if (run <= 2) {
                for (uint16_t i = 0; i < run; ++i) sink.Word(kPartStart);
            } else {
                sink.Word(kPartStart | kRunFlag);
                sink.Word(run);
            }
            ctx.index = static_cast<uint16_t>(ctx.index + run);
            continue;
        }
        if (StartsPart(e)) ++ctx.part;
        uint16_t firstPart = ctx.part;
        // The longest run of entries behind E with one step and one part flag.
        uint16_t length = 1;
        int step = 0;
        bool partRun = false;
        uint16_t i = ctx.index;
        if (i + 1 < mCount && ChannelOf(mEntries[i + 1]) != 0 &&
            !(!StartsPart(e) && StartsPart(mEntries[i + 1]))) {
            step = ChannelOf(mEntries[i + 1]) - c;
            partRun = StartsPart(mEntries[i + 1]);
            if (step != 0 && (!partRun || step == 1 || step == -1)) {
                length = 2;
                while (i + length < mCount) {
                    uint16_t next = mEntries[i + length];
                    if (ChannelOf(next) == 0 || StartsPart(next) != partRun ||
                        ChannelOf(next) - ChannelOf(mEntries[i + length - 1]) != step)
                        break;
                    ++length;
                }
            }
        }
        if (partRun && length > 1) ctx.part = static_cast<uint16_t>(ctx.part + length - 1);
        uint16_t last = ChannelOf(mEntries[i + length - 1]);
        int magnitude = step < 0 ? -step : step;
        if (sink.TextMode()) {
            if (StartsPart(e)) partText(firstPart, ctx.part);
            if (length == 1) {
                snprintf(text, sizeof(text), " C %u", c);
            } else if (length == 2 && magnitude != 1) {
                snprintf(text, sizeof(text), " C %u C %u", c, last);
            } else if (magnitude != 1) {
                snprintf(text, sizeof(text), " C %u-%u by %d", c, last, magnitude);
            } else {
                snprintf(text, sizeof(text), " C %u-%u", c, last);
            }
            sink.Text(text);
        } else if (length == 1) {
            sink.Word(e & ~kRunFlag);
        } else if (length == 2 && magnitude != 1) {
            sink.Word(e & ~kRunFlag);
            sink.Word(last);
        } else {
            sink.Word(e | kRunFlag);
            if (partRun) {
                sink.Word(last | kPartStart);
            } else if (magnitude == 1) {
                sink.Word(last);
            } else {
                sink.Word(last | kRunFlag);
                sink.Word(static_cast<uint16_t>(magnitude));
            }
        }
        ctx.index = static_cast<uint16_t>(ctx.index + length);
    }
}

void VOrderedGroup::Add(const uint16_t* stream, uint16_t) {
    if (stream) Decode(reinterpret_cast<const uint8_t*>(stream), nullptr);
}

void VOrderedGroup::AddBounded(const void* stream, uint32_t length) {
    if (stream) Decode(static_cast<const uint8_t*>(stream), static_cast<const uint8_t*>(stream) + length);
}

void VOrderedGroup::Decode(const uint8_t* bytes, const uint8_t* end) {
    mDecodeCursor = bytes;
    // The next word, or 0 (the end) when the bytes are used up.
    auto next = [&]() -> uint16_t {
        if (end && end - mDecodeCursor < 2) {
            mDecodeCursor = end;
            return 0;
        }
        uint16_t w;
        std::memcpy(&w, mDecodeCursor, 2);
        mDecodeCursor += 2;
        return w;
    };
    for (;;) {
        uint16_t w = next();
        if (w == 0 || mCount >= kMaxEntries) break;
        uint16_t c = ChannelOf(w);
        if (c == 0) {
            uint16_t n = (w & kRunFlag) ? next() : 1;
            for (uint16_t i = 0; i < n && mCount < kMaxEntries; ++i) Append(kPartStart);
            continue;
        }
        // Channels beyond the console's end stop the decoding, as runs do.
        if (!ValidChannel(c)) break;
        if (!(w & kRunFlag)) {
            Append(w & (kPartStart | kChannelMask));
            continue;
        }
        uint16_t second = next();
        if (second == 0) break;
        uint16_t last = ChannelOf(second);
        if (!ValidChannel(last)) break;
        int step = 1;
        bool partRun = StartsPart(second);
        if (!partRun && (second & kRunFlag)) step = next();
        if (step == 0) break;
        int direction = c <= last ? 1 : -1;
        bool first = true;
        for (int ch = c; direction > 0 ? ch <= last : ch >= last; ch += direction * step) {
            uint16_t entry = static_cast<uint16_t>(ch);
            if (partRun || (first && StartsPart(w))) entry |= kPartStart;
            if (!Append(entry)) break;
            first = false;
        }
    }
    mEntries[mCount] = 0;
}

// ---------------------------------------------------------------------------

void VOGIterator::Reset() {
    mIndex = mGroup.GetCount();
    mPart = 0;
}

bool VOGIterator::Next() {
    uint16_t count = mGroup.GetCount();
    if (count == 0 || (mIndex < count && mIndex + 1 >= count)) {
        Reset();
        return false;
    }
    if (mIndex >= count) {
        mIndex = 0;
        mPart = 0;
    } else {
        ++mIndex;
    }
    if (mGroup.GetEntry(mIndex) & VOrderedGroup::kPartStart) ++mPart;
    return true;
}

bool VOGIterator::Prev() {
    uint16_t count = mGroup.GetCount();
    if (count == 0 || mIndex == 0) {
        Reset();
        return false;
    }
    if (mIndex >= count) {
        mIndex = static_cast<uint16_t>(count - 1);
        mPart = mGroup.GetMaxPart();
        return true;
    }
    if ((mGroup.GetEntry(mIndex) & VOrderedGroup::kPartStart) && mPart > 0) --mPart;
    --mIndex;
    return true;
}

uint16_t VOGIterator::Channel() const {
    return mIndex < mGroup.GetCount() ? mGroup.GetEntry(mIndex) & VOrderedGroup::kChannelMask : 0;
}
