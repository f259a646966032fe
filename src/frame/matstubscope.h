// Renders a stretch of work through the material-system stub when
// "mat_stub" is on: the frame runs every step but draws nothing, which is
// how the cost of the client's own work is measured apart from drawing.
#pragma once

class ConVar;
class IMaterialSystem;

// Non-zero: each frame renders through the stub.
extern ConVar mat_stub;

class CMatStubScope {
public:
    CMatStubScope();
    ~CMatStubScope();
    CMatStubScope(const CMatStubScope&) = delete;
    CMatStubScope& operator=(const CMatStubScope&) = delete;

private:
    // The real system while the stub stands in for it; null when the stub
    // was not engaged.
    IMaterialSystem* m_pOldMaterialSystem = nullptr;
};
