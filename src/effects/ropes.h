// The rope manager.
#pragma once

class C_RopeKeyframe;

// Clears the per-frame counters (render start).
void Rope_ResetCounters();

// Ropes drawn in one opaque pass are gathered by material and drawn together
// at its end.
class IRopeManager {
public:
    virtual ~IRopeManager() = default;
    virtual void ClearRenderCache() = 0;
    virtual void AddToRenderCache(C_RopeKeyframe* rope) = 0;
    virtual void DrawRenderCache() = 0;
};

// Ropes come with the rope code; until then nothing is ever cached, so the
// cache is cleared and drawn empty.
class CRopeManager : public IRopeManager {
public:
    void ClearRenderCache() override {}
    void AddToRenderCache(C_RopeKeyframe*) override {}
    void DrawRenderCache() override;
};

IRopeManager* RopeManager();
