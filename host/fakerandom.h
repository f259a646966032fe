// The engine's random stream ("VEngineRandom001"). The engine and the
// platform library share one generator: every draw and seed here goes to
// the platform library's process-wide stream, so a module that re-seeds
// through `RandomSeed` and then draws from the engine sees one sequence.
// Tests may queue values that the next float draws answer first, to pin a
// spread or a blood spray exactly; queued integers pin a style choice.
#pragma once
#include <cstdint>
#include <deque>

#include "trellis/trellis.h"

namespace host {

class FakeEngineRandom final : public IUniformRandomStream {
public:
    void SetSeed(int32_t seed) override;
    // A queued value when there is one (returned as given, whatever the
    // range), else the shared stream's draw.
    float RandomFloat(float low = 0.0f, float high = 1.0f) override;
    // Likewise from the integer queue.
    int32_t RandomInt(int32_t low, int32_t high) override;

    void QueueFloat(float value) { m_queuedFloats.push_back(value); }
    int32_t QueuedFloats() const { return static_cast<int32_t>(m_queuedFloats.size()); }
    void QueueInt(int32_t value) { m_queuedInts.push_back(value); }
    void ClearQueue() {
        m_queuedFloats.clear();
        m_queuedInts.clear();
    }
    // Float draws answered, queued or not.
    int32_t FloatDraws() const { return m_floatDraws; }
    // The same for integer draws: a queued value is answered as given.
    int32_t QueuedInts() const { return static_cast<int32_t>(m_queuedInts.size()); }
    int32_t IntDraws() const { return m_intDraws; }
    // Integer draws asked for a range with no value in it (high below low).
    int32_t EmptyIntRanges() const { return m_emptyIntRanges; }

private:
    std::deque<float> m_queuedFloats;
    std::deque<int32_t> m_queuedInts;
    int32_t m_floatDraws = 0;
    int32_t m_intDraws = 0;
    int32_t m_emptyIntRanges = 0;
};

}  // namespace host
