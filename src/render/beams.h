// The beam manager: every temporary beam the client draws.
#pragma once

class IViewRenderBeams {
public:
    virtual void ClearAllBeams() = 0;
    // Steps the beams made by temp entities (render start).
    virtual void UpdateTempEntBeams() = 0;

protected:
    ~IViewRenderBeams() = default;
};

// Beam creation, simulation and drawing come with the beam code; until then
// there is never a beam to clear.
class CViewRenderBeams : public IViewRenderBeams {
public:
    void ClearAllBeams() override {}
    void UpdateTempEntBeams() override {}
};

extern IViewRenderBeams* g_pViewRenderBeams;
