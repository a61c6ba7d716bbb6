#pragma once

// Broadcast lists of the console code. Every instantiation (one per kind
// number) shares one static table of 50 listener slots, so any notifier
// object of a kind reaches every listener that was added for that kind.

#include <array>
#include <cstdint>

template <class A, class B, int Kind>
class VNotifier;

template <class A, class B, int Kind>
class VListener {
public:
    VListener() = default;
    VListener(const VListener&) = delete;
    VListener& operator=(const VListener&) = delete;
    // A listener that goes away must not stay in the shared table.
    virtual ~VListener() { VNotifier<A, B, Kind>::Remove(this); }

    virtual void Notification(A a, B b, int kind) = 0;

    uint32_t GetListenerID() const { return mListenerID; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }

private:
    friend class VNotifier<A, B, Kind>;
    uint32_t mListenerID = 0;
    bool mEnabled = true;
};

template <class A, class B, int Kind>
class VNotifier {
public:
    using Listener = VListener<A, B, Kind>;
    static constexpr int kSlots = 50;

    // 0 when the listener is already present or every slot is taken.
    static uint32_t Add(Listener* listener) {
        if (listener == nullptr) return 0;
        for (Listener* l : sListeners)
            if (l == listener) return 0;
        for (Listener*& slot : sListeners) {
            if (slot == nullptr) {
                slot = listener;
                listener->mListenerID = sNextID++;
                return listener->mListenerID;
            }
        }
        return 0;
    }

    static void Remove(Listener* listener) {
        for (Listener*& slot : sListeners)
            if (slot == listener) slot = nullptr;
    }

    // With listenerID 0 every enabled listener in slot order, otherwise only
    // the listener with that ID. A listener's exception never reaches the
    // sender.
    static void Notify(A a, B b, uint32_t listenerID = 0) {
        for (Listener* l : sListeners) {
            if (l == nullptr || !l->mEnabled) continue;
            if (listenerID != 0 && l->mListenerID != listenerID) continue;
            try {
                l->Notification(a, b, Kind);
            } catch (...) {
            }
            if (listenerID != 0) return;
        }
    }

    static int CountListeners() {
        int n = 0;
        for (Listener* l : sListeners) n += l != nullptr;
        return n;
    }

private:
    static inline std::array<Listener*, kSlots> sListeners{};
    static inline uint32_t sNextID = 1;
};
