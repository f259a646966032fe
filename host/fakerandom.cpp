/*
 * Draws pop a queued value first and fall through to the process-wide generator once the queue is
 * empty.
 */
#include "host/fakerandom.h"

namespace host {

void FakeEngineRandom::SetSeed(int32_t seed) { ::RandomSeed(seed); }

float FakeEngineRandom::RandomFloat(float low, float high) {
    ++m_floatDraws;
    if (!m_queuedFloats.empty()) {
        const float value = m_queuedFloats.front();
        m_queuedFloats.pop_front();
        return value;
    }
    return ::RandomFloat(low, high);
}

int32_t FakeEngineRandom::RandomInt(int32_t low, int32_t high) {
    ++m_intDraws;
    // Checked before the queue, so a pinned draw still counts a reversed range.
    if (high < low) ++m_emptyIntRanges;
    if (!m_queuedInts.empty()) {
        const int32_t value = m_queuedInts.front();
        m_queuedInts.pop_front();
        return value;
    }
    return ::RandomInt(low, high);
}

}  // namespace host
