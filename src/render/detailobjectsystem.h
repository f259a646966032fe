// The small static decorations a map scatters over its ground.
#pragma once
#include <cstdint>

#include "frame/gamesystem.h"

class IClientRenderable;

class CDetailObjectSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "DetailObjectSystem"; }

    // The renderable of detail prop `index`, null when there is none. The
    // map's detail props are loaded by the detail-object code; until then
    // the renderables are the ones handed over with SetDetailRenderables.
    IClientRenderable* GetDetailModelRenderable(int32_t index);
    // Borrowed array, one renderable per detail index; null clears it.
    void SetDetailRenderables(IClientRenderable* const* renderables, int32_t count);

private:
    IClientRenderable* const* m_ppRenderables = nullptr;
    int32_t m_Count = 0;
};

CDetailObjectSystem* DetailObjectSystem();
