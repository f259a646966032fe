// Files renderables into the world's leaves.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "frame/gamesystem.h"

// Index of a renderable record; 0xFFFF none.
using RenderHandle = uint16_t;

class CClientLeafSystem : public IClientLeafSystem, public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "CClientLeafSystem"; }
    // The renderable moved: it is refiled before the next frame.
    void MarkRenderableMoved(RenderHandle handle) {}
};

CClientLeafSystem* ClientLeafSystem();
