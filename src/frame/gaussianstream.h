// The module's normally distributed random stream, drawing on a uniform
// stream it is attached to (the engine's, from start-up on).
#pragma once
#include "trellis/trellis.h"

class CGaussianRandomStream {
public:
    void AttachToStream(IUniformRandomStream* stream) { m_pUniformStream = stream; }
    IUniformRandomStream* AttachedStream() const { return m_pUniformStream; }

private:
    IUniformRandomStream* m_pUniformStream = nullptr;
};

extern CGaussianRandomStream g_GaussianRandomStream;
