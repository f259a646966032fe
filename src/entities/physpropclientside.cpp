// Client-side physics props, the whole-text pass over the map's entity text
// that makes them, and the static precache registrations.
//
//   Console variables and the prop list
//   Map text
//   Initialisation and spawn
//   Damage, breaking, copies and fading
//   Precache registrations
#include "entities/physpropclientside.h"

#include <cstring>

#include "effects/dispatcheffect.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "entities/effectdata.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "entities/propdata.h"
#include "frame/clientthinklist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/gamestringpool.h"
#include "frame/mapentities.h"
#include "frame/modelcache.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "trellis/trellis.h"

// ---- Console variables and the prop list ---------------------------------------

ConVar cl_phys_props_max("cl_phys_props_max", "300", 0, "Maximum clientside physic props");
// Read only in Initialize, for a prop whose m_fadeMinDist is negative: it gives both ends of that
// prop's fade range.
ConVar r_propsmaxdist("r_propsmaxdist", "1200", 0, "Maximum visible distance");
// RecreateAll is where this is checked, so a change made during a level leaves existing props
// alone until the next rebuild.
ConVar cl_phys_props_enable("cl_phys_props_enable", "1", 0,
                            "Disable clientside physics props (must be set before loading a level).");
// Side length of a cube. PropPhysicsModeForSize compares its volume with that of the prop's box,
// so the default 5 means 125 cubic units.
ConVar sv_pushaway_clientside_size("sv_pushaway_clientside_size", "5", 0x2000,
                                   "Minimum size of pushback objects");

// Holds every constructed prop, including one whose Initialize has yet to run or has failed. The
// constructor and destructor keep it up to date, and its count is what the prop limit is tested
// against.
CUtlVector<C_PhysPropClientside*> C_PhysPropClientside::s_PhysPropList;

namespace {

constexpr int32_t kSolidVPhysics = 6;
constexpr uint16_t kSolidNotSolid = 0x0004;
constexpr int32_t kCollisionGroupInteractiveDebris = 4;
constexpr int32_t kCollisionGroupClientProp = 17;
constexpr int32_t kRenderTransTexture = 2;

// Damage types the prop tells apart.
constexpr int32_t kDamageBullet = 2;
constexpr int32_t kDamageCrush = 64;

// Force per unit of trace length of a crushing blow, and of a shot.
constexpr float kCrushForceScale = 500.0f;
// A flat force, whatever the trace length, because ShowImpactAtTrace scales the shot's direction
// to unit length first.
constexpr float kShotForce = 4000.0f;
constexpr int32_t kBulletDamage = 30;
constexpr int32_t kOtherDamage = 50;

constexpr float kTouchInterval = 0.1f;  // seconds between touch hooks
constexpr float kBreakBurstScale = 100.0f;
// A copy or piece flies off a little faster or slower than asked.
constexpr float kVelocitySpread = 0.025f;

}  // namespace

// Joining the list here means that DestroyAll can find the prop however it was made.
C_PhysPropClientside::C_PhysPropClientside() { s_PhysPropList.Append(this); }

// Friction sound and physics object are let go while the prop is still whole. Leaving the list is
// also what lets the loop in DestroyAll come to an end.
C_PhysPropClientside::~C_PhysPropClientside() {
    PhysicsCollisionEvents().StopFrictionSound(this);
    DravixReleaseObject();
    s_PhysPropList.RemoveFirstEqual(this);
}

// Gives a bare prop: the caller still has to fill in its model and other keys, call Initialize,
// and call NetworkRelease if that returns false. Without force the result is null once the list
// holds the maximum, so with 300 the 301st prop is refused.
C_PhysPropClientside* C_PhysPropClientside::CreateNew(bool force) {
    if (s_PhysPropList.Count() >= cl_phys_props_max.GetInt() && !force) {
        DevMsg("Warning! Client physic props overflow *max %i).\n", cl_phys_props_max.GetInt());
        return nullptr;
    }
    return new C_PhysPropClientside;
}

// The old props go even when client props are disabled, so calling this with cl_phys_props_enable
// at 0 just empties the list.
void C_PhysPropClientside::RecreateAll() {
    DestroyAll();
    if (cl_phys_props_enable.GetInt() != 0 && g_pEngineClient)
        MapEntity_ParseAllEntities(g_pEngineClient->GetMapEntitiesString());
}

// Takes entry 0 each time instead of walking an index, since releasing a prop removes it from the
// list and moves the others down.
void C_PhysPropClientside::DestroyAll() {
    while (s_PhysPropList.Count() > 0) s_PhysPropList[0]->NetworkRelease();
    // Between levels the list keeps no storage.
    s_PhysPropList.ClearAndFree();
}

// Takes over just the break data; a null source leaves the current value as it is.
void C_PhysPropClientside::CopyBreakData(const C_BreakableProp* other) {
    if (other) m_iBreakData = other->m_iBreakData;
}

// ---- Map text ---------------------------------------------------------------------

void MapEntity_ParseAllEntities(const char* text) {
    MapToken token;
    const char* cursor = MapEntity_NextToken(text, token);
    while (cursor) {
        if (token[0] != '{') Error("MapEntity_ParseAllEntities: found %s when expecting {", token);
        cursor = MapEntity_ParseClientProp(cursor);
        if (!cursor) break;
        cursor = MapEntity_NextToken(cursor, token);
    }
}

const char* MapEntity_ParseClientProp(const char* text) {
    // Held until the function returns, so it spans the model work done by Initialize below.
    CModelCacheLock lock;
    CEntityMapData data(text);
    MapToken className;
    if (!data.ValueOfKey("classname", className)) Error("classname missing from entity!\n");

    if (std::strcmp(className, "prop_physics_multiplayer") == 0) {
        // Map props are the level's own: they are not held to the limit.
        C_PhysPropClientside* prop = C_PhysPropClientside::CreateNew(true);
        prop->ReadMapKeys(&data);
        // A prop that fails has already joined the list and may already own a physics object, so
        // it is released at once.
        if (!prop->Initialize()) prop->NetworkRelease();
    } else {
        MapToken key;
        MapToken value;
        if (data.RewindAndGetKey(key, value))
            while (data.GetNextKey(key, value)) {
            }
    }
    MapToken token;
    // The skip starts again from the original text, so the place returned does not depend on how
    // many keys were read above.
    return MapEntity_SkipToEndOfEntity(text, token);
}

// Key names match in any letter case. Keys not handled here, and calls with a null key or value,
// go to the base class, whose answer is returned.
bool C_PhysPropClientside::SetKeyValue(const char* key, const char* value) {
    if (!key || !value) return C_BreakableProp::SetKeyValue(key, value);
    if (!V_CompareNoCase(key, "physdamagescale")) {
        m_impactEnergyScale = static_cast<float>(kvtext::AtoF(value));
    } else if (!V_CompareNoCase(key, "health")) {
        m_iHealth = V_ParseInt(value);
    } else if (!V_CompareNoCase(key, "spawnflags")) {
        m_spawnflags = V_ParseInt(value);
    } else if (!V_CompareNoCase(key, "model")) {
        // The prop keeps this name for later use by Initialize and SpawnCopy, so it stores the
        // pooled string and not the caller's pointer.
        m_ModelName = GameStrings_Intern(value);
    } else if (!V_CompareNoCase(key, "fademaxdist")) {
        m_fadeMaxDist = V_ParseFloat(value);
    } else if (!V_CompareNoCase(key, "fademindist")) {
        m_fadeMinDist = V_ParseFloat(value);
    } else if (!V_CompareNoCase(key, "fadescale")) {
        m_flFadeScale = V_ParseFloat(value);
    } else if (!V_CompareNoCase(key, "inertiaScale")) {
        m_inertiaScale = V_ParseFloat(value);
    } else if (!V_CompareNoCase(key, "skin")) {
        m_nSkin = V_ParseInt(value);
    } else {
        return C_BreakableProp::SetKeyValue(key, value);
    }
    return true;
}

// Picks the mode by volume first, then by mass. With the default side of 5, a 4x4x4 box (64 < 125)
// is client only; a 5x5x5 box is not, as the test is strict, and gets 2 at mass 7 or 1 at mass 8.
int32_t PropPhysicsModeForSize(const Vector& size, float mass) {
    const float side = sv_pushaway_clientside_size.GetFloat();
    if (side * side * side > size.x * size.y * size.z) return kPhysicsModeClientOnly;
    return mass < 8.0f ? 2 : 1;
}

// ---- Initialisation and spawn --------------------------------------------------------

bool C_PhysPropClientside::Initialize() {
    if (!InitClientOnly(m_ModelName, 0)) return false;

    if (const model_t* model = GetModel(); model && g_pModelInfo) {
        Vector mins, maxs;
        g_pModelInfo->GetModelBounds(model, mins, maxs);
        // The box must be set before the mode is chosen below, because the choice uses its volume.
        SetBoxSize(mins, maxs);
    }

    PhysSolid solid;
    if (!PhysModelParseSolid(solid, this, GetModelSlot(), -1)) {
        DevMsg("C_PhysPropClientside::Initialize: PhysModelParseSolid failed for entity %i.\n",
               GetModelSlot());
        return false;
    }
    IPhysicsObject* object =
        DravixInitNormal(kSolidVPhysics, 0, (m_spawnflags & kPropSpawnStartAsleep) != 0, &solid);
    if (!object) {
        DevMsg(" C_PhysPropClientside::Initialize: DravixInitNormal() failed for %s.\n",
               m_ModelName ? m_ModelName : "");
        return false;
    }
    if (m_spawnflags & kPropSpawnMotionDisabled) object->EnableMotion(false);

    // Runs once the physics object exists, and reads the model's prop data before the mode and
    // fade distances are settled.
    OnNetworkSpawn();

    // A mode that is already set is kept. SpawnCopy relies on this: it sets client only
    // beforehand, so a copy of any size passes the next test.
    if (m_iPhysicsMode == 0)
        m_iPhysicsMode = PropPhysicsModeForSize(CollisionProp()->GetBoxSize(), object->GetMass());
    // A prop too large for client only mode is turned away here, even though its model and physics
    // object were made without trouble.
    if ((m_spawnflags & kPropSpawnServerOnly) || m_iPhysicsMode != kPhysicsModeClientOnly) return false;
    if (g_pEngineClient && g_pEngineClient->RefusesClientProps()) return false;

    // A negative minimum stands for no distance given. With r_propsmaxdist at 1200 the prop fades
    // from 900 to 1200, and any maximum it had is replaced.
    if (m_fadeMinDist < 0.0f) {
        m_fadeMaxDist = r_propsmaxdist.GetFloat();
        m_fadeMinDist = 0.75f * r_propsmaxdist.GetFloat();
    }

    SetCollisionClass(kCollisionGroupClientProp);
    UpdatePartitionLists();
    CollisionProp()->UpdatePartitionEntry();
    SetEntityBit25Clear(false);
    UpdateShadow();
    RefreshVisibility();
    // The prop needs no thinking until BeginFadeOut schedules it.
    ScheduleClientThink(CLIENT_THINK_NEVER);
    return true;
}

void C_PhysPropClientside::OnNetworkSpawn() {
    m_flDmgModBullet = 1.0f;
    m_flDmgModClub = 1.0f;
    m_flDmgModExplosive = 1.0f;
    C_BreakableProp::OnNetworkSpawn();

    CUtlVector<BreakModel> pieces;
    BuildBreakModelList(pieces, GetModelSlot(), 0.0f, 0);
    m_iNumBreakableChunks = pieces.Count();
    // Comes before the fallback count and the damage mode, since the reader is handed this prop
    // and both depend on fields that it may fill in.
    ReadModelPropData();
    // When the model lists no pieces of its own, the generic breakable model and its count stand
    // in.
    if (m_iNumBreakableChunks == 0 && m_iszBreakableModel && m_iBreakableCount != 0)
        m_iNumBreakableChunks = m_iBreakableCount;
    // A prop with zero health at this point gets mode 0, and ApplyDamage then ignores every hit.
    m_nDamageMode = m_iHealth != 0 ? 2 : 0;
}

// Parses the model's key values into a temporary tree and passes its prop_data section to the prop
// data reader. Missing text, text that does not parse and a missing section all give
// kPropDataNone.
int32_t C_PhysPropClientside::ReadModelPropData() {
    const char* text = g_pModelInfo && GetModel() ? g_pModelInfo->GetModelKeyValueText(GetModel()) : nullptr;
    if (!text) return kPropDataNone;
    const char* name = m_ModelName ? m_ModelName : "";
    KeyValues* tree = new KeyValues(name);
    int32_t result = kPropDataNone;
    if (tree->LoadFromText(name, text)) {
        if (KeyValues* section = tree->FindKey("prop_data"))
            result = PropData().ReadPropData(this, section, tree);
    }
    // Reached whether or not the parse succeeded, so the tree is freed on each path.
    tree->Destroy();
    return result;
}

float C_PhysPropClientside::GetBodyMass() {
    IPhysicsObject* object = GetPhysicsObject();
    return object ? object->GetMass() : 0.0f;
}

// A prop without a physics object counts as asleep.
bool C_PhysPropClientside::IsPhysicsAsleep() {
    IPhysicsObject* object = GetPhysicsObject();
    return object ? object->IsAsleep() : true;
}

void C_PhysPropClientside::SetPropDataBlocksLOS(bool blocks) {
    // Raised for either value, so an explicit false can be told from a value that was never given.
    m_bBlockLOSSet = true;
    SetEntityBit25Clear(blocks);
}

void C_PhysPropClientside::SetPropDataIsAIWalkable(bool walkable) {
    m_bIsWalkableSet = true;
    SetEntityBit26Clear(walkable);
}

// Each interaction is one bit of m_iInteractions: number 3 sets the value 8. Numbers outside 0 to
// 31 are ignored, which keeps the shift within the 32 bits.
void C_PhysPropClientside::SetInteraction(int32_t interaction) {
    if (interaction >= 0 && interaction < 32) m_iInteractions |= 1 << interaction;
}

bool C_PhysPropClientside::HasInteraction(int32_t interaction) {
    return interaction >= 0 && interaction < 32 && (m_iInteractions & (1 << interaction)) != 0;
}

// ---- Damage, breaking, copies and fading ------------------------------------------------

void C_PhysPropClientside::ShowImpactAtTrace(const TraceResult& trace, int32_t damageType,
                                             const char* effect) {
    IPhysicsObject* object = GetPhysicsObject();
    if (!object) return;
    const Vector direction = trace.endpos - trace.startpos;
    int32_t damage;
    if (damageType == kDamageCrush) {
        // A crushing blow does damage by the trace's length, cut to a whole number: a length of
        // 12.7 gives 12 damage and a force of 6350.
        damage = kvtext::TruncateToInt(Vector_Length(direction));
        object->ApplyForceCenter(direction * kCrushForceScale);
    } else {
        const Vector hit = trace.startpos + direction * trace.fraction;
        Vector unit = direction;
        const float length = Vector_Length(unit);
        // A trace of zero length keeps its zero direction, which avoids a division by zero and
        // gives no push.
        if (length > 0.0f) unit = unit / length;
        object->ApplyForceOffset(unit * kShotForce, hit);

        CEffectData data;
        data.m_vOrigin = trace.endpos;
        data.m_vStart = trace.startpos;
        data.m_nSurfaceProp = trace.surfaceProps;
        data.m_nHitBox = trace.hitbox;
        data.m_nDamageType = damageType;
        data.m_hEntity = GetOwnHandle();
        DispatchEffect(effect ? effect : "Impact", data);
        damage = damageType == kDamageBullet ? kBulletDamage : kOtherDamage;
    }
    // May release the prop: nothing of it is touched afterwards.
    ApplyDamage(damage);
}

void C_PhysPropClientside::ApplyDamage(int32_t amount) {
    if (m_nDamageMode == 0) return;
    m_iHealth -= amount;
    // Breaks at zero or below. With 50 health, a first bullet leaves 20 and a second leaves -10,
    // which breaks the prop.
    if (m_iHealth < 1) BreakApart();
}

void C_PhysPropClientside::BreakApart() {
    // Cleared first, so that damage arriving while the pieces are made cannot start a second
    // break.
    m_nDamageMode = 0;
    CollisionProp()->SetSolidBits(static_cast<uint16_t>(GetSolidBits() | kSolidNotSolid));

    Vector velocity, angularVelocity, position;
    QAngle angles;
    IPhysicsObject* object = GetPhysicsObject();
    if (object) {
        object->GetVelocity(&velocity, &angularVelocity);
        object->GetPosition(&position, &angles);
        // Has to follow the change of solid bits above, so that the filter is asked again with the
        // prop already marked not solid.
        object->RecheckCollisionFilter();
    } else {
        velocity = GetWorldVelocity();
        angularVelocity = m_vecAngVelocity;
        position = GetWorldPosition();
        angles = GetWorldRotation();
    }

    BreakParams params;
    // The parameters hold pointers to these locals, so they are good only until this function
    // returns.
    params.origin = &position;
    params.angles = &angles;
    params.velocity = &velocity;
    params.angularVelocity = &angularVelocity;
    params.impactEnergyScale = m_impactEnergyScale;
    params.defaultBurstScale = kBreakBurstScale;
    params.defaultCollisionGroup =
        m_CollisionGroup != 0 ? m_CollisionGroup : kCollisionGroupInteractiveDebris;
    PropBreakableCreateAll(GetModelSlot(), object, params, this, -1, false, true);
    // Comes last because the piece creation above still uses the prop and its physics object.
    NetworkRelease();
}

C_PhysPropClientside* C_PhysPropClientside::SpawnCopy(const Vector& velocity) {
    // The limit is tested here, before the forced CreateNew, so copies are held to it although map
    // props are not.
    if (s_PhysPropList.Count() >= cl_phys_props_max.GetInt()) {
        DevMsg("Warning! Client physic props overflow *max %i).\n", cl_phys_props_max.GetInt());
        return nullptr;
    }
    C_PhysPropClientside* copy = CreateNew(true);
    // The copy must be free to move: with the motion disabled flag kept, Initialize would freeze
    // it and the push below would be lost.
    copy->m_spawnflags = m_spawnflags & ~kPropSpawnMotionDisabled;
    copy->m_flDmgModBullet = m_flDmgModBullet;
    copy->m_flDmgModClub = m_flDmgModClub;
    copy->m_flDmgModExplosive = m_flDmgModExplosive;
    copy->m_ModelName = m_ModelName;
    copy->SetParentRelativePosition(GetParentRelativePosition());
    copy->SetParentRelativeRotation(GetParentRelativeRotation());
    copy->SetOwningEntity(this);
    copy->m_iPhysicsMode = kPhysicsModeClientOnly;
    if (!copy->Initialize()) {
        copy->NetworkRelease();
        return nullptr;
    }
    copy->m_nSkin = m_nSkin;
    // Set after Initialize, so the source's present health replaces whatever the spawn left in the
    // copy.
    copy->m_iHealth = m_iHealth;
    if (copy->m_iHealth == 0) {
        copy->m_nDamageMode = 0;
        copy->SetCollisionClass(0);
    }
    IPhysicsObject* object = copy->GetPhysicsObject();
    if (!object) {
        copy->NetworkRelease();
        return nullptr;
    }
    // One random factor scales the whole vector, so the direction is kept: a speed of 400 becomes
    // something between 390 and 410.
    const Vector push = velocity * (1.0f + RandomFloat(-kVelocitySpread, kVelocitySpread));
    object->AddVelocity(&push, nullptr);
    return copy;
}

// Thinking starts after the delay and the prop lives one second more. Called at time 100 with a
// delay of 5, it first thinks at 105 and is released at the first think from 106 on.
void C_PhysPropClientside::BeginFadeOut(float delay) {
    const float now = engineglobals::Now();
    m_fDeathTime = now + delay + 1.0f;
    ScheduleClientThink(now + delay);
}

void C_PhysPropClientside::FadeThink() {
    // A negative death time means that no fade is under way, so thinking is switched off again.
    if (m_fDeathTime < 0.0f) {
        ScheduleClientThink(CLIENT_THINK_NEVER);
        return;
    }
    const float now = engineglobals::Now();
    if (m_fDeathTime <= now) {
        NetworkRelease();
        return;
    }
    SetRenderStyle(kRenderTransTexture);
    const uint8_t alpha = static_cast<uint8_t>(kvtext::TruncateToInt((m_fDeathTime - now) * 256.0f) & 0xFF);
    if (m_clrRender[3] != alpha) SetRenderTintAlpha(alpha);
    // Keeps the think running so that the alpha follows the clock until the death time is reached.
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

void C_PhysPropClientside::OnTouchBegin(C_BaseEntity* other) {
    const float now = engineglobals::Now();
    // m_flTouchDelta holds the time before which OnTouch is held back, shared by everything that
    // touches the prop. After a touch at 10.0, one at 10.05 reaches only the base class.
    if (m_flTouchDelta < now) {
        OnTouch(other);
        m_flTouchDelta = now + kTouchInterval;
    }
    C_BreakableProp::OnTouchBegin(other);
}

// ---- Precache registrations ----------------------------------------------------------------

PrecacheRegistration* PrecacheRegistration::s_pHead = nullptr;

// Adds itself at the head of the list, so PrecacheRegistration_RunAll calls the registrations in
// the reverse of the order they were constructed.
PrecacheRegistration::PrecacheRegistration(PrecacheFn function, const char* name)
    : m_pFunction(function), m_pName(name), m_pNext(s_pHead) {
    s_pHead = this;
}

PrecacheRegistration::~PrecacheRegistration() {
    // Walks the links themselves and not the entries, so removing the head needs no special case.
    for (PrecacheRegistration** link = &s_pHead; *link; link = &(*link)->m_pNext)
        if (*link == this) {
            *link = m_pNext;
            return;
        }
}

void PrecacheRegistration_RunAll() {
    for (PrecacheRegistration* r = PrecacheRegistration::s_pHead; r; r = r->m_pNext)
        if (r->m_pFunction) r->m_pFunction(r->m_pName);
}

void UTIL_PrecacheOtherCallback(const char* name) { UTIL_PrecacheOther(name); }

void ClientSideProps_Recreate() { C_PhysPropClientside::RecreateAll(); }
void ClientSideProps_DeleteAll() { C_PhysPropClientside::DestroyAll(); }
