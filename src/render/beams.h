// The beam manager: every temporary beam the client draws.
#pragma once

class IViewRenderBeams {
public:
    virtual void ClearAllBeams() = 0;

protected:
    ~IViewRenderBeams() = default;
};

// Beam creation, simulation and drawing come with the beam code; until then
// there is never a beam to clear.
class CViewRenderBeams : public IViewRenderBeams {
public:
    void ClearAllBeams() override {}
};

extern IViewRenderBeams* g_pViewRenderBeams;
