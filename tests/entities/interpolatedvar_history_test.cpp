// The history's search and its stream: the neighbours found for a target
// time must be those of a plain walk from the newest entry whatever the
// history went through (holds, zeroed entries, pruning, replaced records,
// times that go back), and a variable that has been interpolated frame after
// frame must give bit for bit the values of a fresh variable holding the same
// history, angles included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/globals.h"
#include "entities/interpolatedvar.h"
#include "frame/engineinterfaces.h"
#include "interpclock.h"

namespace {

// ---- Reading the history --------------------------------------------------

// What a search reports, with the entries as ages (-1: none).
struct Found {
    int32_t prev = -1;
    int32_t next = -1;
    int32_t oldest = -1;
    float fraction = 0.0f;
    bool noMoreChanges = false;
};

template <class T>
Found Search(const CInterpolatedVarArrayBase<T>& var, float t) {
    HistoryNeighbours nb;
    Found f;
    if (!var.FindHistoryNeighbours(t, nb)) return f;
    f.prev = nb.prev;
    f.next = nb.next;
    f.oldest = nb.oldest;
    f.fraction = nb.fraction;
    f.noMoreChanges = nb.noMoreChanges;
    return f;
}

// The reference: walk from the newest entry to the first one at or before
// t; a zeroed entry ends what the history knows.
template <class T>
Found Walk(const CInterpolatedVarArrayBase<T>& var, float t, bool linearOnly) {
    constexpr float kSameTime = interp_detail::kSameTime;
    const int32_t count = var.HistoryCount();
    const size_t bytes = static_cast<size_t>(var.GetElementCount()) * sizeof(T);
    auto same = [&](int32_t a, int32_t b) {
        return std::memcmp(var.HistoryValues(a), var.HistoryValues(b), bytes) == 0;
    };
    Found f;
    if (count == 0) return f;
    int32_t next = -1;
    for (int32_t i = 0; i < count; ++i) {
        const float time = var.HistoryTime(i);
        if (time == 0.0f) break;
        if (time > t) {
            next = i;
            continue;
        }
        f.prev = i;
        if (next < 0) {
            f.next = i;
            f.noMoreChanges = true;
            return f;
        }
        f.next = next;
        const float span = var.HistoryTime(next) - time;
        if (span > kSameTime) {
            const float x = (t - time) / span;
            f.fraction = x < 2.0f ? x : 2.0f;
        }
        if (!linearOnly && i + 1 < count && time - var.HistoryTime(i + 1) > kSameTime) f.oldest = i + 1;
        f.noMoreChanges = next == 0 && same(i, next) && (f.oldest < 0 || same(i, f.oldest));
        return f;
    }
    f.prev = f.next = next >= 0 ? next : 0;
    return f;
}

void ExpectSameFound(const Found& got, const Found& want, float t) {
    SCOPED_TRACE(::testing::Message() << "target " << t);
    EXPECT_EQ(got.prev, want.prev);
    EXPECT_EQ(got.next, want.next);
    EXPECT_EQ(got.oldest, want.oldest);
    EXPECT_EQ(std::memcmp(&got.fraction, &want.fraction, sizeof(float)), 0)
        << got.fraction << " vs " << want.fraction;
    EXPECT_EQ(got.noMoreChanges, want.noMoreChanges);
}

// ---- Fixture --------------------------------------------------------------

class InterpHistoryTest : public EngineClockTest {};

// ---- Neighbours against the walk ------------------------------------------

// One step in building a history.
struct Op {
    enum Kind { kRecord, kReset, kInterpolate } kind;
    float time;   // record time, the clock for a reset, the frame time to interpolate at
    float value;  // x of the recorded position
};

// Target times from before the oldest to past the newest entry, forwards,
// then backwards, then repeating each one, then jumping about.
std::vector<float> Sweep(const std::vector<float>& times) {
    float lo = 0.0f, hi = 0.0f;
    for (float t : times) {
        lo = std::fmin(lo, t);
        hi = std::fmax(hi, t);
    }
    lo -= 0.1f;
    hi += 0.1f;
    std::vector<float> up;
    for (float t = lo; t <= hi; t += 0.0125f) up.push_back(t);
    for (float t : times) {  // exactly on every entry, and a hair either side
        up.push_back(t);
        up.push_back(std::nextafter(t, -1e9f));
        up.push_back(std::nextafter(t, 1e9f));
    }
    std::vector<float> sweep;
    std::vector<float> sorted = up;
    std::sort(sorted.begin(), sorted.end());
    sweep.insert(sweep.end(), sorted.begin(), sorted.end());
    sweep.insert(sweep.end(), sorted.rbegin(), sorted.rend());
    for (float t : sorted) {
        sweep.push_back(t);
        sweep.push_back(t);
    }
    uint32_t state = 12345;
    for (int i = 0; i < 64; ++i) {
        state = state * 1664525u + 1013904223u;
        sweep.push_back(sorted[state % sorted.size()]);
    }
    return sweep;
}

TEST_F(InterpHistoryTest, NeighboursOfEveryTargetAreThoseOfAWalkFromTheNewestEntry) {
    struct Case {
        const char* name;
        uint8_t flags;
        std::vector<Op> ops;
    };
    const Case cases[] = {
        {"evenly spaced",
         0,
         {{Op::kRecord, 1.0f, 0}, {Op::kRecord, 1.1f, 1}, {Op::kRecord, 1.2f, 2}, {Op::kRecord, 1.3f, 3}}},
        {"unevenly spaced, linear only",
         INTERPOLATE_LINEAR_ONLY,
         {{Op::kRecord, 1.0f, 0}, {Op::kRecord, 1.05f, 1}, {Op::kRecord, 1.3f, 2}, {Op::kRecord, 1.31f, 3}}},
        {"one entry", 0, {{Op::kRecord, 1.0f, 5}}},
        {"held values then a move",
         0,
         {{Op::kRecord, 1.0f, 5}, {Op::kRecord, 1.1f, 5}, {Op::kRecord, 1.2f, 5}, {Op::kRecord, 1.3f, 6}}},
        {"equal newest values",
         0,
         {{Op::kRecord, 1.0f, 4}, {Op::kRecord, 1.1f, 5}, {Op::kRecord, 1.2f, 5}, {Op::kRecord, 1.3f, 5}}},
        {"reset: three at one instant", 0, {{Op::kRecord, 0.5f, 1}, {Op::kReset, 2.0f, 0}}},
        {"reset, then records",
         0,
         {{Op::kReset, 2.0f, 0}, {Op::kRecord, 2.1f, 1}, {Op::kRecord, 2.2f, 2}, {Op::kRecord, 2.25f, 2}}},
        {"zeroed entry below newer ones",
         0,
         {{Op::kRecord, 0.0f, 0}, {Op::kRecord, 1.0f, 1}, {Op::kRecord, 1.2f, 2}}},
        {"only a zeroed entry", 0, {{Op::kRecord, 0.0f, 3}}},
        {"negative times", 0, {{Op::kRecord, -1.0f, 0}, {Op::kRecord, -0.5f, 1}, {Op::kRecord, -0.25f, 2}}},
        {"records replaced at the same instant and earlier",
         0,
         {{Op::kRecord, 1.0f, 0},
          {Op::kRecord, 1.1f, 1},
          {Op::kRecord, 1.2f, 2},
          {Op::kRecord, 1.10005f, 7},
          {Op::kRecord, 1.15f, 8}}},
        {"pruned while interpolating",
         0,
         {{Op::kRecord, 1.0f, 0},
          {Op::kRecord, 1.1f, 1},
          {Op::kRecord, 1.2f, 2},
          {Op::kRecord, 1.3f, 3},
          {Op::kRecord, 1.4f, 4},
          {Op::kRecord, 1.5f, 5},
          {Op::kInterpolate, 1.55f, 0},
          {Op::kRecord, 1.6f, 6},
          {Op::kInterpolate, 1.9f, 0}}},
        {"long history, many grows", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_globals.curtime = 1.0f;
        Vector live;
        CInterpolatedVar<Vector> var;
        var.BindValue(&live, static_cast<uint8_t>(LATCH_SIMULATION_VAR | c.flags));
        var.SetInterpAmount(0.1f);
        std::vector<Op> ops = c.ops;
        if (ops.empty())
            for (int i = 0; i < 70; ++i)
                ops.push_back(
                    {Op::kRecord, 1.0f + 0.015f * static_cast<float>(i), static_cast<float>(i % 5)});
        for (const Op& op : ops) {
            switch (op.kind) {
                case Op::kRecord:
                    live = Vector(op.value, 0, 0);
                    var.RecordChange(op.time);
                    break;
                case Op::kReset:
                    m_globals.curtime = op.time;
                    live = Vector(op.value, 0, 0);
                    var.ResetHistory();
                    break;
                case Op::kInterpolate:
                    var.InterpolateAt(op.time);
                    break;
            }
            // Searched after every step, so that what the last search left
            // behind meets every kind of change.
            const std::vector<float> times = HistoryTimes(var);
            for (float t : Sweep(times))
                ExpectSameFound(Search(var, t), Walk(var, t, c.flags & INTERPOLATE_LINEAR_ONLY), t);
            if (HasFailure()) return;
        }
    }
}

TEST_F(InterpHistoryTest, ASnapshotStreamFindsTheWalksNeighboursEveryFrame) {
    // Snapshots every 15 ms, frames every 10 ms 0.1 s behind, now and then a
    // snapshot lost, a frame that goes back, and a reset; the history
    // prunes as it goes.
    Vector live;
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, LATCH_SIMULATION_VAR);
    var.SetInterpAmount(0.1f);
    float nextTick = 1.0f;
    for (int frame = 0; frame < 600; ++frame) {
        m_globals.curtime = 1.0f + 0.01f * static_cast<float>(frame);
        while (nextTick <= m_globals.curtime) {
            const int tick = static_cast<int>(std::lround((nextTick - 1.0f) / 0.015f));
            if (tick % 17 != 5) {
                live = Vector(static_cast<float>(tick % 9), 0, 0);
                var.RecordChange(nextTick);
            }
            nextTick += 0.015f;
        }
        if (frame == 300) var.ResetHistory();
        float t = m_globals.curtime - 0.1f;
        if (frame % 50 == 49) t -= 0.2f;  // a frame that goes back
        SCOPED_TRACE(frame);
        ExpectSameFound(Search(var, t), Walk(var, t, false), t);
        var.InterpolateAt(t + 0.1f);
        if (HasFailure()) return;
    }
}

// ---- Values bit for bit -----------------------------------------------------

// A fresh variable of the same kind holding `from`'s history, recorded
// oldest first with nothing pruned, with the same settings.
template <class T, int N>
void FreshCopy(const CInterpolatedVarArray<T, N>& from, CInterpolatedVarArray<T, N>& to, T* live,
               EngineGlobals& globals, float networkTime) {
    const float savedTime = globals.curtime;
    to.BindValue(live, from.GetKindFlags());
    to.SetInterpAmount(from.GetInterpAmount());
    for (int32_t i = 0; i < N; ++i) to.SetLooping(from.IsLooping(i), i);
    SetNetworkUpdateTime(networkTime);
    for (int32_t age = from.HistoryCount(); age-- > 0;) {
        globals.curtime = from.HistoryTime(age);  // nothing recorded is old enough to prune
        std::memcpy(static_cast<void*>(live), from.HistoryValues(age), sizeof(T) * N);
        to.RecordChange(from.HistoryTime(age));
    }
    globals.curtime = savedTime;
}

template <class T, int N>
void ExpectSameBits(const T* got, const T* want, const char* what) {
    EXPECT_EQ(std::memcmp(got, want, sizeof(T) * N), 0) << what;
}

TEST_F(InterpHistoryTest, AStreamedVariableGivesTheValuesOfAFreshCopyBitForBit) {
    // Angles that turn with every snapshot, some held, one element looping;
    // positions on the curve; every frame also extrapolates when the stream
    // pauses.
    constexpr int kAngles = 3;
    QAngle angles[kAngles];
    Vector origin[2];
    CInterpolatedVarArray<QAngle, kAngles> angleVar;
    CInterpolatedVarArray<Vector, 2> originVar;
    angleVar.BindValue(angles, LATCH_SIMULATION_VAR);
    originVar.BindValue(origin, LATCH_SIMULATION_VAR);
    angleVar.SetInterpAmount(0.1f);
    originVar.SetInterpAmount(0.1f);
    angleVar.SetLooping(true, 2);

    CInterpolationContextScope context;
    context.SetAllowExtrapolation(true);
    float nextTick = 1.0f;
    for (int frame = 0; frame < 400; ++frame) {
        m_globals.curtime = 1.0f + 0.01f * static_cast<float>(frame);
        const bool paused = frame % 100 >= 80;  // the stream stops for a while
        while (nextTick <= m_globals.curtime) {
            const float k = static_cast<float>(std::lround((nextTick - 1.0f) / 0.015f));
            if (!paused) {
                SetNetworkUpdateTime(nextTick);
                context.SetLastSnapshotTime(nextTick);
                const bool held = static_cast<int>(k) % 7 == 3;
                if (!held) {
                    angles[0] =
                        QAngle(10.0f * std::sin(k * 0.1f), 170.0f + 3.7f * k, 5.0f * std::cos(k * 0.3f));
                    angles[1] = QAngle(-80.0f + k, -179.0f + 2.1f * k, 0.0f);
                    angles[2] = QAngle(k, 355.0f + k, -k);
                }
                origin[0] = Vector(k, 2.0f * k, std::sin(k));
                origin[1] = Vector(-k * 0.5f, 1.0f, 0.0f);
                angleVar.RecordChange(nextTick);
                originVar.RecordChange(nextTick);
            }
            nextTick += 0.015f;
        }
        if (frame == 150) {
            // The client decides one element: every entry changes at once.
            angleVar.SetElementInHistory(0, QAngle(1.0f, 2.0f, 3.0f));
        }
        if (frame == 170) {
            // A record replacing the newest at the same instant, turned.
            angles[1] = QAngle(30.0f, 60.0f, 90.0f);
            angleVar.RecordChange(angleVar.HistoryTime(0));
        }
        SCOPED_TRACE(frame);
        // Copied before interpolating: interpolating prunes.
        QAngle freshAngles[kAngles];
        Vector freshOrigin[2];
        CInterpolatedVarArray<QAngle, kAngles> freshAngleVar;
        CInterpolatedVarArray<Vector, 2> freshOriginVar;
        FreshCopy(angleVar, freshAngleVar, freshAngles, m_globals, angleVar.GetLastChangeTime());
        FreshCopy(originVar, freshOriginVar, freshOrigin, m_globals, originVar.GetLastChangeTime());
        angleVar.InterpolateAt(m_globals.curtime);
        originVar.InterpolateAt(m_globals.curtime);
        freshAngleVar.InterpolateAt(m_globals.curtime);
        freshOriginVar.InterpolateAt(m_globals.curtime);
        ExpectSameBits<QAngle, kAngles>(angles, freshAngles, "angles");
        ExpectSameBits<Vector, 2>(origin, freshOrigin, "origin");
        if (HasFailure()) return;
    }
}

}  // namespace
