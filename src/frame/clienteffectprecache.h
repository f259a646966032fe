// The registry of client effects whose materials are cached for each level:
// every effect registers once at module load and caches its materials at
// level start and lets them go at level end.
#pragma once
#include "frame/gamesystem.h"
#include "lattice/utlvector.h"

class IMaterial;

// Base of an effect's registration object; constructing one registers it.
// The object must live as long as the module (a static).
class IClientEffect {
public:
    IClientEffect();
    // true: find and hold the effect's materials; false: release them.
    virtual void Cache(bool precache = true) = 0;

protected:
    ~IClientEffect() = default;
};

// An effect family's fixed list of materials, found in the texture group
// "ClientEffect textures": each found material that is not the error
// material gains a reference at level start and loses one at level end.
// Declared through the macros below, as the family's nested class
// ClientEffectRegister.
class CClientEffect : public IClientEffect {
public:
    // Both lists are borrowed and must outlive the registration; `held`
    // has a slot per name, null while that material is not held.
    CClientEffect(const char* const* materialNames, IMaterial** held, int32_t count);
    // What it holds is what it lets go of: a second start holds nothing
    // twice, and a release needs no lookup.
    void Cache(bool precache = true) override;

    static constexpr const char* kTextureGroup = "ClientEffect textures";

private:
    const char* const* m_pMaterialNames;
    IMaterial** m_ppHeld;
    int32_t m_nCount;
};

// One material found at its first use in a level and held with one
// reference until the level ends, when the effects' level caching gives it
// back: it never outlives the material system it came from, and the next
// system is asked itself. For materials a level may never draw (nothing is
// looked for at the level's start). A static, like every registration; the
// names are borrowed.
class CLevelHeldMaterial final : public IClientEffect {
public:
    CLevelHeldMaterial(const char* name, const char* textureGroup)
        : m_pName(name), m_pTextureGroup(textureGroup) {}
    // The material, found now when not held (the error material for an
    // unknown name); null without a material system.
    IMaterial* Find();
    // Level end (false) gives the reference back; a level's start finds nothing.
    void Cache(bool precache = true) override;

private:
    const char* m_pName;
    const char* m_pTextureGroup;
    IMaterial* m_pHeld = nullptr;
};

// CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectPuff)
// CLIENTEFFECT_MATERIAL("effects/puff")
// CLIENTEFFECT_REGISTER_END()
#define CLIENTEFFECT_REGISTER_BEGIN(family) \
    namespace family {                      \
    const char* const kMaterialNames[] = {
#define CLIENTEFFECT_MATERIAL(name) name,
#define CLIENTEFFECT_REGISTER_END()                                                                    \
    }                                                                                                  \
    ;                                                                                                  \
    IMaterial* g_HeldMaterials[sizeof kMaterialNames / sizeof(const char*)] = {};                      \
    class ClientEffectRegister final : public CClientEffect {                                          \
    public:                                                                                            \
        ClientEffectRegister()                                                                         \
            : CClientEffect(kMaterialNames, g_HeldMaterials,                                           \
                            static_cast<int32_t>(sizeof kMaterialNames / sizeof(const char*))) {}      \
    };                                                                                                 \
    ClientEffectRegister g_ClientEffectRegister;                                                       \
    }

class CClientEffectPrecacheSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "CCLientEffectPrecacheSystem"; }
    bool Init() override { return true; }
    void Shutdown() override;
    void LevelInitBeforeEntities() override;
    void LevelShutdownAfterEntities() override;

    void Register(IClientEffect* effect);
    int32_t Count() const { return m_Effects.Count(); }

private:
    CUtlVector<IClientEffect*> m_Effects;
};

// Made on first use, as the registrations reach it from their own static
// constructors; destroyed at module exit.
CClientEffectPrecacheSystem* Get_ClientEffectPrecacheSystem();
