// Animation events of an animated entity: the client events its cycle
// passed since the last frame, dispatched by id to sounds, footsteps,
// muzzle flashes, brass, sparks and named effects, and the short dynamic
// light of the networked muzzle-flash counter.
//
// Event options come from model files: every number read from them
// saturates, every name is cut to its buffer, and attachment numbers are
// checked against the model before use.
#include <cstring>

#include "animation/c_baseanimating.h"
#include "animation/eventlist.h"
#include "animation/studio.h"
#include "animation/studio_sequence.h"
#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/recipientfilter.h"
#include "effects/tempents.h"
#include "engine/enginerandom.h"
#include "engine/enginerender.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "entities/effectdata.h"
#include "entities/entitysound.h"
#include "entities/physics.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "lattice/keyvalues_text.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "render/viewrender.h"

namespace {

// Event ids this file handles.
enum : int32_t {
    kEventPlaySound = 15,           // "AE_CL_PLAYSOUND"
    kEventStopSound = 17,           // "AE_CL_STOPSOUND"
    kEventEffectAttach = 20,        // "AE_CLIENT_EFFECT_ATTACH"
    kEventMuzzleFlash = 21,         // "AE_MUZZLEFLASH"
    kEventNpcMuzzleFlash = 22,      // "AE_NPC_MUZZLEFLASH"
    kEventFirstPersonFlash = 5001,  // + 10 per attachment, four of them
    kEventSparks = 5002,
    kEventThirdPersonFlash = 5003,  // + 10 per attachment, four of them
    kEventSound = 5004,
    kEventEjectBrass = 6001,
    kEventFootstepLeft = 6004,
    kEventFootstepRight = 6005,
    kEventSurfaceStepLeftQuiet = 6006,
    kEventSurfaceStepRightQuiet = 6007,
    kEventSurfaceStepLeft = 6008,
    kEventSurfaceStepRight = 6009,
    kEventNamedEffect = 9001,  // + 10 per attachment, ten of them
};

// The cycle an event pass starts below, so that events at cycle 0 fire.
constexpr float kCycleBeforeStart = -0.01f;
// A cycle that fell back by at most this much was corrected, not wrapped.
constexpr float kLargestCorrection = 0.5f;

// Brass is thrown only where the view can see it: 256 units.
constexpr float kBrassDistanceSquared = 65536.0f;
// Above 150 units/s along the ground footsteps take the running sound.
constexpr float kRunSpeedSquared = 22500.0f;
constexpr float kFootTraceLength = 48.0f;
// Solid, window, grate, monster and debris contents a foot stands on.
constexpr uint32_t kFootTraceMask = 0x0600400B;

constexpr int32_t kEffectNameBytes = 128;  // 127 characters kept
constexpr int32_t kSoundNameBytes = 256;

// The light's key keeps muzzle lights apart from other lights of the entity.
constexpr int32_t kMuzzleLightKeyBase = 0x40000000;
constexpr float kMuzzleLightLife = 0.05f;  // seconds

// The word of `text` starting at `*cursor` (spaces end it), cut to `size`;
// the cursor moves past the word and the spaces after it.
void NextWord(const char*& cursor, char* out, int32_t size) {
    while (*cursor == ' ') ++cursor;
    int32_t n = 0;
    while (*cursor && *cursor != ' ') {
        if (n < size - 1) out[n++] = *cursor;
        ++cursor;
    }
    out[n] = '\0';
    while (*cursor == ' ') ++cursor;
}

int32_t OptionInt(const char* text) { return text ? kvtext::AtoI(text) : 0; }

Vector ForwardOf(const QAngle& angles) {
    Vector forward;
    QAngle_ToForward(angles, forward);
    return forward;
}

}  // namespace

// ---- Event pass -----------------------------------------------------------

void C_BaseAnimating::RunAnimationEvents(CStudioHeader* hdr) {
    if (!hdr || !hdr->IsValid() || m_nSequence == -1) return;

    const bool listed = LeafHandleRef() != INVALID_CLIENT_RENDER_HANDLE;
    if (!listed && !IsViewModelEntity()) {
        // An entity that is not drawn still records its muzzle light while
        // the tools record; nothing else of it runs.
        if (ClientTools()->IsInRecordingMode() && m_nMuzzleFlashParity != m_nOldMuzzleFlashParity) {
            m_nOldMuzzleFlashParity = m_nMuzzleFlashParity;
            MuzzleFlashLight();
        }
        return;
    }

    if (m_nMuzzleFlashParity != m_nOldMuzzleFlashParity) {
        m_nOldMuzzleFlashParity = m_nMuzzleFlashParity;
        MuzzleFlashLight();
    }

    if (m_nSequence < 0 || m_nSequence >= hdr->SequenceCount()) return;
    const StudioSequenceDesc seq = hdr->Sequence(m_nSequence);
    if (seq.NumEvents() == 0) return;
    const int32_t events = Sequence_GetEvents(seq);

    float cycle = m_flCycle;
    if (m_nEventSequence != m_nSequence || m_nResetEventsParity != m_nPrevResetEventsParity) {
        m_nEventSequence = m_nSequence;
        m_flPrevEventCycle = kCycleBeforeStart;
        cycle = 0.0f;
    }
    m_nPrevResetEventsParity = m_nResetEventsParity;

    if (cycle == m_flPrevEventCycle) return;

    // A handler may change the sequence under the pass; the records stay
    // those of the sequence the pass started with.
    if (cycle < m_flPrevEventCycle) {
        if (m_flPrevEventCycle - cycle <= kLargestCorrection) return;
        for (int32_t k = 0; k < events; ++k) {
            const StudioEvent ev = seq.Event(k);
            if (!ev.IsValid() || !IsClientEvent(ev)) continue;
            if (ev.Cycle() > m_flPrevEventCycle)
                HandleAnimEvent(GetWorldPosition(), GetWorldRotation(), ev.Event(), ev.Options());
        }
        m_flPrevEventCycle = kCycleBeforeStart;
    }

    const float last = m_flPrevEventCycle;
    for (int32_t k = 0; k < events; ++k) {
        const StudioEvent ev = seq.Event(k);
        if (!ev.IsValid() || !IsClientEvent(ev)) continue;
        if (ev.Cycle() > last && ev.Cycle() <= cycle)
            HandleAnimEvent(GetWorldPosition(), GetWorldRotation(), ev.Event(), ev.Options());
    }
    m_flPrevEventCycle = cycle;
}

// ---- Event handling -------------------------------------------------------

namespace {

int32_t AttachmentCountOf(C_BaseAnimating* entity) {
    CStudioHeader* hdr = entity->GetStudioHeader();
    return hdr ? hdr->AttachmentCount() : 0;
}

// The entity the view is drawn from, as a handle; none when the view has
// no entity.
EHandle ViewEntityHandle() {
    if (!g_pRenderView) return EHandle();
    return ClientEntityList().GetHandleAt(g_pRenderView->GetViewEntityIndex());
}

}  // namespace

void C_BaseAnimating::HandleAnimEvent(const Vector& origin, const QAngle& angles, int32_t event,
                                      const char* options) {
    (void)origin;
    (void)angles;
    if (!options) options = "";
    const int32_t attachments = AttachmentCountOf(this);

    switch (event) {
        case kEventPlaySound: {
            Vector where = GetWorldPosition();
            if (attachments > 0) {
                QAngle unused;
                GetAttachmentTransform(1, where, unused);
            }
            CLocalPlayerFilter filter;
            CBaseEntity::EmitSoundToFilter(filter, GetHandleSlot(), options, &where);
            return;
        }
        case kEventStopSound:
            C_BaseEntity::StopSound(GetHandleSlot(), options);
            return;
        case kEventEffectAttach: {
            char effectName[kEffectNameBytes];
            char word[kEffectNameBytes];
            const char* cursor = options;
            NextWord(cursor, effectName, kEffectNameBytes);
            NextWord(cursor, word, kEffectNameBytes);
            const int32_t attachment = OptionInt(word);
            NextWord(cursor, word, kEffectNameBytes);
            const int32_t flags = OptionInt(word);
            // Attachment numbers count from 1; a model's number outside its
            // attachments names nothing.
            if (attachment < 1 || attachment > attachments) return;
            CEffectData data;
            GetAttachmentTransform(attachment, data.m_vOrigin, data.m_vAngles);
            data.m_vNormal = ForwardOf(data.m_vAngles);
            data.m_hEntity = GetOwnHandle();
            data.m_nAttachmentIndex = attachment + 1;
            data.m_fFlags = flags;
            DispatchEffectAtOrigin(effectName, data);
            return;
        }
        case kEventMuzzleFlash:
            MuzzleFlashFromOptions(options, true);
            return;
        case kEventNpcMuzzleFlash:
            MuzzleFlashFromOptions(options, false);
            return;
        case kEventSparks: {
            Vector where;
            QAngle direction;
            GetAttachmentTransform(1, where, direction);
            const Vector forward = ForwardOf(direction);
            EffectsClient()->Sparks(where, OptionInt(options), 1, &forward);
            return;
        }
        case kEventSound: {
            CLocalPlayerFilter filter;
            if (attachments > 0) {
                Vector where;
                QAngle unused;
                GetAttachmentTransform(1, where, unused);
                CBaseEntity::EmitSoundToFilter(filter, GetHandleSlot(), options, &where);
            } else {
                CBaseEntity::EmitSoundToFilter(filter, GetHandleSlot(), options, nullptr);
            }
            return;
        }
        case kEventEjectBrass: {
            if (attachments <= 0) return;
            const Vector delta = View_CurrentOrigin() - GetWorldPosition();
            if (DotProduct(delta, delta) >= kBrassDistanceSquared) return;
            Vector where;
            QAngle direction;
            if (!GetAttachmentTransform(2, where, direction)) return;
            g_pTempEnts->EjectShell(where, direction, GetWorldRotation(), OptionInt(options));
            return;
        }
        case kEventFootstepLeft:
        case kEventFootstepRight: {
            const char* base = options[0] ? options : "NPC_CombineS";
            Vector velocity;
            EstimateWorldVelocity(velocity);
            char name[kSoundNameBytes];
            V_FormatN(name, kSoundNameBytes, FootstepSoundFormat(event == kEventFootstepLeft, velocity),
                      base);
            CBaseEntity::EmitSound(this, name);
            return;
        }
        case kEventSurfaceStepLeftQuiet:
        case kEventSurfaceStepRightQuiet:
            SurfaceFootstep(event == kEventSurfaceStepLeftQuiet, 0.5f);
            return;
        case kEventSurfaceStepLeft:
        case kEventSurfaceStepRight:
            SurfaceFootstep(event == kEventSurfaceStepLeft, 1.0f);
            return;
        default:
            break;
    }

    // The four muzzle-flash ids per view, one per attachment.
    for (int32_t i = 0; i < 4; ++i) {
        const bool firstPerson = event == kEventFirstPersonFlash + 10 * i;
        if (!firstPerson && event != kEventThirdPersonFlash + 10 * i) continue;
        if (attachments <= i) return;
        Vector where;
        QAngle direction;
        GetAttachmentTransform(i + 1, where, direction);
        g_pTempEnts->MuzzleFlashAt(where, direction, OptionInt(options), ViewEntityHandle(), firstPerson);
        return;
    }

    if (event >= kEventNamedEffect && event <= kEventNamedEffect + 90 &&
        (event - kEventNamedEffect) % 10 == 0) {
        const int32_t i = (event - kEventNamedEffect) / 10;
        if (attachments <= i) return;
        CEffectData data;
        GetAttachmentTransform(i + 1, data.m_vOrigin, data.m_vAngles);
        data.m_vNormal = ForwardOf(data.m_vAngles);
        data.m_hEntity = GetOwnHandle();
        data.m_nAttachmentIndex = i + 1;
        DispatchEffectAtOrigin(options, data);
    }
}

const char* FootstepSoundFormat(bool left, const Vector& velocity) {
    const bool running = velocity.x * velocity.x + velocity.y * velocity.y > kRunSpeedSquared;
    if (running) return left ? "%s.RunFootstepLeft" : "%s.RunFootstepRight";
    return left ? "%s.FootstepLeft" : "%s.FootstepRight";
}

// ---- Muzzle flashes ---------------------------------------------------------

int32_t MuzzleFlashKindOfWord(const char* word) {
    struct Kind {
        const char* word;
        int32_t kind;
    };
    static constexpr Kind kKinds[] = {{"COMBINE", 5}, {"SMG1", 2}, {"PISTOL", 4},
                                      {"SHOTGUN", 1}, {"357", 6},  {"RPG", 7}};
    if (!word) return 0;
    for (const Kind& k : kKinds)
        if (V_CompareNoCase(word, k.word) == 0) return k.kind;
    return 0;
}

bool C_BaseAnimating::MuzzleFlashFromOptions(const char* options, bool firstPerson) {
    // Each word is a name; a word longer than a name can be matches nothing.
    char word[kEffectNameBytes];
    const char* cursor = options ? options : "";
    NextWord(cursor, word, kEffectNameBytes);
    const int32_t kind = MuzzleFlashKindOfWord(word);
    NextWord(cursor, word, kEffectNameBytes);
    const int32_t attachment = FindAttachment(word);
    if (attachment <= 0) return false;
    g_pTempEnts->MuzzleFlashFromAttachment(kind, GetOwnHandle(), attachment, firstPerson);
    return true;
}

void C_BaseAnimating::MuzzleFlashLight() {
    if (!muzzleflash_light.GetBool() || AttachmentCountOf(this) <= 0) return;
    if (!g_pEngineEffects) return;
    Vector where;
    QAngle unused;
    GetAttachmentTransform(1, where, unused);
    dlight_t* light = g_pEngineEffects->CL_AllocDlight(index + kMuzzleLightKeyBase);
    if (!light) return;
    light->origin = where;
    const int32_t radius = EngineRandomInt(32, 64);
    light->radius = static_cast<float>(radius);
    light->decay = light->radius * 20.0f;
    light->r = 255;
    light->g = 192;
    light->b = 64;
    light->exponent = 5;
    light->die = (g_pGlobals ? g_pGlobals->curtime : 0.0f) + kMuzzleLightLife;
}

// ---- Footsteps ---------------------------------------------------------------

void C_BaseAnimating::SurfaceFootstep(bool left, float volume) {
    const int32_t foot = FindAttachment(left ? "LeftFoot" : "RightFoot");
    if (foot <= 0) return;
    Vector start;
    QAngle unused;
    if (!GetAttachmentTransform(foot, start, unused)) return;
    TraceResult trace;
    Trace_Line(start, start - Vector(0.0f, 0.0f, kFootTraceLength), kFootTraceMask, this, 0, &trace);
    if (!(trace.fraction < 1.0f) || !trace.entity || !g_pPhysicsSurfaceProps) return;
    const PhysSurfaceMoveRecord* surface = g_pPhysicsSurfaceProps->GetSurfaceMoveRecord(trace.surfaceProps);
    if (!surface) return;
    const char* sound = g_pPhysicsSurfaceProps->GetString(left ? surface->stepLeft : surface->stepRight);
    if (!sound || !sound[0]) return;

    CPASAttenuationFilter filter(this, 75);
    EmitSoundParams_t params;
    params.m_pSoundName = sound;
    params.m_flVolume = volume;
    params.m_bWarnOnDirectWaveReference = true;
    CBaseEntity::EmitSoundWithParams(filter, GetHandleSlot(), params);
}

// ---- "PrecacheBaseAnimating" --------------------------------------------------

namespace {

// The fire sprite client effects draw with: one reference from the
// precache effect until the level ends, so that it never outlives the
// material system it came from.
IMaterial* g_pFireSprite = nullptr;

void PrecacheFireSprite(const CEffectData&) { PrecacheBaseAnimating_Precache(); }

CClientEffectRegistration g_PrecacheBaseAnimating("PrecacheBaseAnimating", PrecacheFireSprite);

// The level's end reaches the sprite through the effects' level caching;
// its precache stays the effect's own.
class FireSpriteRelease final : public IClientEffect {
public:
    void Cache(bool precache) override {
        if (!precache) PrecacheBaseAnimating_Release();
    }
};
FireSpriteRelease g_FireSpriteRelease;

}  // namespace

void PrecacheBaseAnimating_Precache() {
    if (g_pFireSprite || !materials) return;
    IMaterial* material = materials->FindMaterial("sprites/fire", "ClientEffect textures", true);
    if (!material || material->IsErrorMaterial()) return;
    material->IncrementReferenceCount();
    g_pFireSprite = material;
}

void PrecacheBaseAnimating_Release() {
    if (g_pFireSprite) g_pFireSprite->DecrementReferenceCount();
    g_pFireSprite = nullptr;
}

bool PrecacheBaseAnimating_Held() { return g_pFireSprite != nullptr; }
