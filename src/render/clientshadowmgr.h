// Shadows of renderables and the flashlight's projection.
#pragma once
#include "frame/gamesystem.h"

class CClientShadowMgr : public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "CCLientShadowMgr"; }
};

CClientShadowMgr* ClientShadowMgr();
