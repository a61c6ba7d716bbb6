#include "showdata/VBlobFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "showdata/BlobFileFixture.h"

namespace {

class BlobFileCrashTest : public BlobFileFixture {};

using State = std::vector<Bytes>; // index 0 unused; empty for an empty slot

State ReadState(VBlobFile& f, int count) {
    State s(count + 1);
    for (int i = 1; i <= count; ++i) s[i] = RecordIn(StoredArea(f, i));
    return s;
}

// Whether every slot holds what it held after op j or after op j + 1, for
// one j: the file shows the ops before the crash and at most the one in flight.
bool IsPrefixOf(const State& got, const std::vector<State>& history, std::string& why) {
    for (size_t j = 0; j < history.size(); ++j) {
        const State& before = history[j];
        const State& after = history[std::min(j + 1, history.size() - 1)];
        bool fits = true;
        for (size_t i = 1; i < got.size() && fits; ++i) fits = got[i] == before[i] || got[i] == after[i];
        if (fits) return true;
    }
    why.clear();
    for (size_t i = 1; i < got.size(); ++i)
        why += " slot " + std::to_string(i) + ":" + std::to_string(got[i].size());
    return false;
}

// Writes the deterministic step s of a long run of writes, rewrites and erases.
constexpr int kSlots = 16;
struct Step {
    int slot;
    bool erase;
    Bytes record;
};
Step StepAt(uint32_t s) {
    Step st;
    st.slot = static_cast<int>((s * 7) % kSlots) + 1;
    st.erase = s % 11 == 0;
    uint32_t payload = (s * 53) % 700 + (s % 13 == 0 ? 2500 : 0);
    if (!st.erase) st.record = MakeRecord(198, 0, static_cast<uint32_t>(st.slot), payload, s);
    return st;
}
State StateAfter(uint32_t steps) {
    State s(kSlots + 1);
    for (uint32_t k = 1; k <= steps; ++k) {
        Step st = StepAt(k);
        s[st.slot] = st.record;
    }
    return s;
}

TEST_F(BlobFileCrashTest, AWriterKilledInTheMiddleLeavesAFileKnownUncleanThatReadsOldOrNew) {
    { VBlobFile(Spec(), kSlots, true).CloseFile(); }
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(acks[0]);
        VBlobFile f(Spec(), kSlots, true);
        for (uint32_t s = 1;; ++s) {
            Step st = StepAt(s);
            if (f.WriteBlob(st.slot, st.record.data(), static_cast<int>(st.record.size())) != 0) _exit(2);
            if (write(acks[1], &s, sizeof s) != sizeof s) _exit(3);
        }
    }
    close(acks[1]);
    uint32_t last = 0, s = 0;
    while (last < 150 && read(acks[0], &s, sizeof s) == sizeof s) last = s;
    ASSERT_EQ(last, 150u) << "the writer stopped early";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    while (read(acks[0], &s, sizeof s) == sizeof s) last = s;
    close(acks[0]);

    {
        VBlobFile reader(Spec(), kSlots, false);
        EXPECT_EQ(reader.Sanity(198, 0, kSlots), VBlobFile::kNotClosedCleanly);
    }
    VBlobFile f(Spec(), kSlots, true);
    EXPECT_FALSE(f.OpenOK());
    State got = ReadState(f, kSlots);
    State acked = StateAfter(last), inFlight = StateAfter(last + 1);
    for (int i = 1; i <= kSlots; ++i)
        EXPECT_TRUE(got[i] == acked[i] || got[i] == inFlight[i]) << "slot " << i << " after step " << last;

    // Writing on after the crash must not land on anything still in use; the
    // slots left alone show it.
    for (int i = 1; i <= kSlots; i += 2) {
        Bytes r = MakeRecord(198, 0, static_cast<uint32_t>(i), 40 + 30 * i, 9000 + i);
        ASSERT_EQ(f.WriteBlob(i, r.data(), static_cast<int>(r.size())), 0);
        got[i] = r;
    }
    f.CloseFile();
    VBlobFile reader(Spec(), kSlots, false);
    EXPECT_EQ(ReadState(reader, kSlots), got);
    EXPECT_EQ(reader.Sanity(198, 0, kSlots), 0u);
}

// A file that loses every write from the n-th on, as the disk sees a power
// cut; with tearing, the n-th write reaches the disk only up to a sector
// boundary inside it.
class CutFile : public VPBFile {
public:
    CutFile(const VFSSpec& spec, long budget, bool tear) : VPBFile(spec), budget(budget), tear(tear) {}
    using VPBFile::Write;
    int Write(const void* buffer, int count, int offset) override {
        if (budget < 0 || writes < budget) {
            ++writes;
            return VPBFile::Write(buffer, count, offset);
        }
        if (writes == budget && tear) {
            int head = ((offset + count / 2) & ~511) - offset;
            if (head > 0) VPBFile::Write(buffer, head, offset);
        }
        ++writes;
        return count; // the writer believes it got through
    }
    void SetEOF(int64_t length, short mode) override {
        if (budget < 0 || writes < budget) VPBFile::SetEOF(length, mode);
    }
    long writes = 0;

private:
    long budget;
    bool tear;
};

TEST_F(BlobFileCrashTest, ACutAtAnyWriteLeavesEverySlotOldOrNew) {
    constexpr int kCount = 6;
    {
        VBlobFile f(Spec("Base"), kCount, true);
        for (int i = 1; i <= 5; ++i) {
            Bytes r = MakeRecord(123, 0, static_cast<uint32_t>(i), i == 5 ? 2000 : 20 * i,
                                 static_cast<uint32_t>(i));
            ASSERT_EQ(f.WriteBlob(i, r.data(), static_cast<int>(r.size())), 0);
        }
        ASSERT_EQ(f.WriteBlob(4, nullptr, 0), 0);
        Bytes r4 = MakeRecord(123, 0, 4, 80, 44);
        ASSERT_EQ(f.WriteBlob(4, r4.data(), static_cast<int>(r4.size())), 0);
        f.CloseFile();
    }
    const Bytes base = FileBytes("Base");

    struct Op {
        int slot;
        Bytes record; // empty: erase
    };
    const std::vector<Op> ops = {
        {1, MakeRecord(123, 0, 1, 20, 101)},
        {2, MakeRecord(123, 0, 2, 200, 102)},
        {3, {}},
        {6, MakeRecord(123, 0, 6, 64, 106)},
        {5, MakeRecord(123, 0, 5, 2000, 105)},
        {4, MakeRecord(123, 0, 4, 8, 104)},
        {3, MakeRecord(123, 0, 3, 500, 103)},
    };
    std::vector<State> history;
    {
        VBlobFile f(Spec("Base"), kCount, false);
        history.push_back(ReadState(f, kCount));
    }
    for (const Op& op : ops) {
        State next = history.back();
        next[op.slot] = op.record;
        history.push_back(next);
    }
    auto run = [&](VBlobFile& f) {
        for (const Op& op : ops)
            f.WriteBlob(op.slot, op.record.empty() ? nullptr : op.record.data(), int(op.record.size()));
        f.CloseFile();
    };

    WriteFileBytes(base, "Cut");
    auto counting = std::make_unique<CutFile>(Spec("Cut"), -1, false);
    CutFile* counter = counting.get();
    long total;
    {
        VBlobFile f(std::move(counting), kCount, true);
        run(f);
        total = counter->writes;
        ASSERT_EQ(ReadState(f, kCount), history.back());
    }
    ASSERT_GT(total, 10);

    for (bool tear : {false, true}) {
        for (long cut = 0; cut <= total; ++cut) {
            WriteFileBytes(base, "Cut");
            {
                VBlobFile f(std::make_unique<CutFile>(Spec("Cut"), cut, tear), kCount, true);
                run(f);
            }
            SCOPED_TRACE("cut at write " + std::to_string(cut) + (tear ? " torn" : ""));
            {
                VBlobFile reader(Spec("Cut"), kCount, false);
                EXPECT_EQ(reader.Sanity(123, 0, kCount) & ~VBlobFile::kNotClosedCleanly, 0u);
                std::string why;
                EXPECT_TRUE(IsPrefixOf(ReadState(reader, kCount), history, why)) << why;
            }
            VBlobFile f(Spec("Cut"), kCount, true);
            State now = ReadState(f, kCount);
            for (int i = 1; i <= kCount; i += 2) {
                Bytes r = MakeRecord(123, 0, static_cast<uint32_t>(i), 16 * i, 500 + i);
                ASSERT_EQ(f.WriteBlob(i, r.data(), static_cast<int>(r.size())), 0);
                now[i] = r;
            }
            f.CloseFile();
            VBlobFile reader(Spec("Cut"), kCount, false);
            EXPECT_EQ(ReadState(reader, kCount), now);
            EXPECT_EQ(reader.Sanity(123, 0, kCount), 0u);
        }
    }
}

} // namespace
