// The registry of client effects whose materials are cached for each level:
// every effect registers once at module load and caches its materials at
// level start and lets them go at level end.
#pragma once
#include "frame/gamesystem.h"
#include "lattice/utlvector.h"

// Base of an effect's registration object; constructing one registers it.
// The object must live as long as the module (a static).
class CClientEffect {
public:
    CClientEffect();
    // true: find and hold the effect's materials; false: release them.
    virtual void Cache(bool precache = true) = 0;

protected:
    ~CClientEffect() = default;
};

class CClientEffectPrecacheSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "CCLientEffectPrecacheSystem"; }
    bool Init() override { return true; }
    void Shutdown() override;
    void LevelInitBeforeEntities() override;
    void LevelShutdownAfterEntities() override;

    void Register(CClientEffect* effect);
    int32_t Count() const { return m_Effects.Count(); }

private:
    CUtlVector<CClientEffect*> m_Effects;
};

// Made on first use, as the registrations reach it from their own static
// constructors; destroyed at module exit.
CClientEffectPrecacheSystem* Get_ClientEffectPrecacheSystem();
