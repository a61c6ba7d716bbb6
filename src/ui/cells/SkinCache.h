#pragma once
// The process-wide list of painted skins of one cell class, keyed by visual
// state: cells in the same state share one entry, and an entry's skin is
// painted once and then only blitted and stretched. The list is bounded:
// past its limit the entry used least recently goes (a state that comes
// back is painted again), so that controls of ever new sizes cannot grow it
// without end. Every skin painted is counted, for the views' repaint checks.
// Main thread only.

#include "ui/theme/StretchImage.h"

#include <cstddef>
#include <list>

namespace ui {

template <class Entry>
class SkinCache {
public:
    using State = decltype(Entry::bstate);

    explicit SkinCache(std::size_t limit) : limit_(limit) {}

    // The entry for the state, added without a skin when none is equal; it
    // stays valid until the list passes its limit again.
    Entry& entryFor(const State& state) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->bstate == state) {
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front();
            }
        }
        entries_.push_front(Entry{});
        entries_.front().bstate = state;
        if (entries_.size() > limit_) entries_.pop_back();
        return entries_.front();
    }
    // Whether an entry for the state exists (without using it).
    bool contains(const State& state) const {
        for (const Entry& e : entries_)
            if (e.bstate == state) return true;
        return false;
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t limit() const { return limit_; }
    // Skins painted since start (or the last reset).
    int skinsPainted() const { return painted_; }
    void notePainted() { ++painted_; }
    // Forgets every entry (a theme change makes every skin stale).
    void clear() { entries_.clear(); }
    void resetCounts() { painted_ = 0; }

private:
    std::list<Entry> entries_;
    std::size_t limit_;
    int painted_ = 0;
};

// Opens a new skin of the size and caps with the program theme's shadows
// mirrored for the bitmap, and closes it again; the painter runs y up over
// (0, 0, size), which shows the same way as the frame's own numbers do in a
// flipped view.
class SkinPainting {
public:
    SkinPainting(int32_t leftCap, int32_t rightCap, const QSizeF& size);
    ~SkinPainting();
    SkinPainting(const SkinPainting&) = delete;
    SkinPainting& operator=(const SkinPainting&) = delete;

    QPainter* painter() const { return painter_; }
    platform::PlRef<StretchImage> finish();

private:
    platform::PlRef<StretchImage> image_;
    QPainter* painter_ = nullptr;
    bool finished_ = false;
};

// The skin should be painted anew: none yet, or one larger than the frame
// in either direction (the skin keeps the smallest size drawn so far).
bool SkinNeedsPainting(const platform::PlRef<StretchImage>& skin, const QRectF& frame);

} // namespace ui
