#pragma once

// Model objects do their periodic work in idle time: each idler says how many
// milliseconds later it wants to run again, and the model loop waits no
// longer than until the next one is due.

#include <cstdint>

class SbIdler {
public:
    static constexpr int kMaxIdlers = 30;

    // Registers in the first free entry, due at once; with every entry taken
    // the object is not registered and never runs.
    SbIdler();
    SbIdler(const SbIdler&) = delete;
    SbIdler& operator=(const SbIdler&) = delete;
    virtual ~SbIdler();

    // Milliseconds until this idler wants to run again (0 or less: at once).
    virtual int Idle() = 0;
    // Due at now + ms (ms may be negative) when registered.
    virtual void SetIdleDelay(int ms);

    // Milliseconds until due; 0 when due or not registered.
    uint64_t GetMyDelay() const;
    bool IsRegistered() const;

    // 0 when any registered idler is due, else the time until the next one,
    // at most 1000.
    static uint32_t GetDelay();
    // Runs every idler that is due at the moment of the call once.
    static void DoIdlers();
    static void Init();
};
