#pragma once

// A running average over the last four (or fewer) integer samples: the LTC
// decoder's bit-cell length.

class averageValue {
public:
    static constexpr int kMaxWindow = 4;

    averageValue() { reset(); }

    void addSample(int v) {
        sum_ += v;
        if (full_) sum_ -= slots_[next_];
        slots_[next_] = v;
        if (++next_ >= window_) {
            next_ = 0;
            full_ = true;
        }
    }

    // 0 before the first sample.
    int average() const {
        const int count = full_ ? window_ : next_;
        return count ? sum_ / count : 0;
    }

    void reset() { reset(kMaxWindow); }
    // A window of 1 to 4 samples; anything larger is 4.
    void reset(int size) {
        window_ = size >= 1 && size <= kMaxWindow ? size : kMaxWindow;
        next_ = 0;
        sum_ = 0;
        full_ = false;
        for (int& s : slots_) s = 0;
    }

private:
    int next_ = 0;
    int window_ = kMaxWindow;
    int sum_ = 0;
    bool full_ = false;
    int slots_[kMaxWindow] = {};
};
