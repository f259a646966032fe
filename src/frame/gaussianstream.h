// The module's normally distributed random stream, drawing on a uniform
// stream it is attached to (the engine's, from start-up on).
#pragma once
#include "trellis/trellis.h"

class CGaussianRandomStream {
public:
    void AttachToStream(IUniformRandomStream* stream);
    IUniformRandomStream* AttachedStream() const { return m_pUniformStream; }
    // A normally distributed value around mean with standard deviation
    // halfWidth. Draws come in pairs: every second call answers the one kept
    // from the call before. Without a stream: mean.
    float RandomFloat(float mean = 0.0f, float halfWidth = 1.0f);

private:
    IUniformRandomStream* m_pUniformStream = nullptr;
    bool m_bHaveValue = false;
    float m_flRandomValue = 0.0f;  // the second of the last pair, unit deviation
};

extern CGaussianRandomStream g_GaussianRandomStream;
