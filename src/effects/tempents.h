// Temporary entities: the networked temp-entity classes and the local
// temp-entity manager.
#pragma once

class C_BaseTempEntity {
public:
    // Runs the precache of every temp-entity class (once, at start-up).
    static void PrecacheAllClasses();
    // Deletes every temp entity made as an entity (level start, shutdown).
    static void ClearDynamicTempEnts();
    // Deletes the temp entities whose life is over, keeps the others.
    static void ExpireDynamicTempEnts();
};

class ITempEnts {
public:
    virtual ~ITempEnts() = default;
    virtual void Init() = 0;
    virtual void Reset() = 0;
    virtual void LevelInit() = 0;
    virtual void LevelShutdown() = 0;
    virtual void Update() = 0;
    virtual void Clear() = 0;
};

// The pool, the priorities and the per-frame step come with the temp-entity
// code; until then the manager never holds an entity.
class CTempEnts : public ITempEnts {
public:
    void Init() override { Clear(); }
    void Reset() override { LevelShutdown(); }
    void LevelInit() override {}
    void LevelShutdown() override { Clear(); }
    void Update() override {}
    void Clear() override {}
};

extern ITempEnts* g_pTempEnts;
