/*
 * Burns an entity on the client in one of two ways, chosen when the flame arrives: fires pinned to
 * random points in its hit boxes, or flame particles dropped along its path. StepFrame keeps the
 * chosen way going, moving the fires with their bones or emitting particles. RunClientThink
 * shrinks the fires and, once one has finished, has BurnOut end the effect. The slot number n ties
 * m_hFires, m_vecFireOffset and m_nHitbox together, and fires are looked up afresh through their
 * handles on each use.
 */
#include "effects/c_entityflame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "effects/c_firesmoke.h"
#include "effects/effectsclient.h"
#include "effects/particlemgr.h"
#include "engine/enginerender.h"
#include "entities/entitysound.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"
#include "math/matrix.h"

// ============================================================================
// Receive table and registration
// ============================================================================

namespace {

// The server sends the switch as a byte; any value but 0 is true.
void RecvProxy_ByteToBool(const NetReceiveProxyData* data, void*, void* out) {
    *static_cast<bool*>(out) = data->m_Value.m_Int != 0;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FLAME_FIELD(field) static_cast<int32_t>(offsetof(C_EntityFlame, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_EntityFlame)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flSize", FLAME_FIELD(m_flSize)),
    NetProp_Int("m_hEntAttached", FLAME_FIELD(m_hEntAttached), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_bUseHitboxes", FLAME_FIELD(m_bUseHitboxes), 1, 0, RecvProxy_ByteToBool),
    NetProp_Float("m_flLifetime", FLAME_FIELD(m_flLifetime)),
END_NET_RECV_TABLE()
// clang-format on

#undef FLAME_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_EntityFlameClass("CEntityFlame", &C_EntityFlame::CreateNetworked, nullptr,
                                 &DT_EntityFlame::g_RecvTable);

constexpr int32_t kFlameSpriteEffects = EF_NOSHADOW | EF_NORECEIVESHADOW;  // 0x50
constexpr int32_t kOrderedFires = 5;          // fires 0..4 take the largest boxes in turn
constexpr float kFireScaleTime = 1.5f;        // s, what a server fire would carry
constexpr float kFireStartScale = 0.1f;
constexpr float kFireSpread = 20.0f;
constexpr float kFireGrowSeconds = 2.0f;
// With the volume limits below, a fire's full scale runs from 1000 * 0.00012 = 0.12 to 4000 *
// 0.00012 = 0.48; a box of 10 x 20 x 15 units gives 0.36.
constexpr float kFireScalePerVolume = 0.00012f;  // cubic units -> flame scale
constexpr float kMinFireVolume = 1000.0f;
constexpr float kMaxFireVolume = 4000.0f;
constexpr float kFadedScale = 0.00001f;
constexpr float kFlameletLife = 0.4f;  // s
// Caps the work after a long jump: at the default size of 4 a particle is due every 2 units, so
// past 16 units the gaps widen instead of the count rising.
constexpr int32_t kMaxFlameletsPerFrame = 8;

const char* const kFlameletMaterials[C_EntityFlame::kFlamelets] = {
    "sprites/flamelet1", "sprites/flamelet2", "sprites/flamelet3", "sprites/flamelet4", "sprites/flamelet5"};

// An int for RandomInt from a received float: NaN 0, held well inside the
// int range so the conversion is defined.
int32_t BoundedInt(float value) {
    if (!(value > -1.0e6f)) return value != value ? 0 : -1000000;
    if (value > 1.0e6f) return 1000000;
    return static_cast<int32_t>(value);
}

float BoxVolume(const StudioHitbox& box) {
    const Vector size = box.Max() - box.Min();
    const float volume = std::fabs(size.x * size.y * size.z);
    // A box that is not a number sorts as empty rather than breaking the sort.
    return volume == volume ? volume : 0.0f;
}

}  // namespace

// Sorts box indexes in two passes, by volume and then by random key inside each run of near-equal
// volumes. A single comparison with a tolerance would not do: 1000 ties with 960 and 960 with 920,
// but 1000 does not tie with 920, and std::stable_sort needs ties to carry over.
void EntityFlame_OrderHitboxes(const float* volumes, const int32_t* keys, int32_t count, int32_t* order) {
    for (int32_t i = 0; i < count; ++i) order[i] = i;
    // Largest first; equal volumes keep their box order.
    std::stable_sort(order, order + count, [volumes](int32_t a, int32_t b) { return volumes[a] > volumes[b]; });
    // A run of neighbours each within the tie of the next goes in key order.
    int32_t start = 0;
    while (start < count) {
        // Neighbours are compared, not the ends of the run. Volumes 1000, 960, 920 and 500 give
        // one run of three, as each step is 40, although its ends differ by 80; 500 then stands
        // alone.
        int32_t end = start + 1;
        while (end < count && volumes[order[end - 1]] - volumes[order[end]] < kHitboxVolumeTie) ++end;
        std::stable_sort(order + start, order + end, [keys](int32_t a, int32_t b) { return keys[a] < keys[b]; });
        start = end;
    }
}

// ============================================================================
// Construction and destruction
// ============================================================================

C_EntityFlame::C_EntityFlame() = default;

C_EntityFlame::~C_EntityFlame() { DeleteHitBoxFires(); }

IClientNetworkable* C_EntityFlame::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EntityFlame>(entityIndex, serial);
}

NetClassEntry* C_EntityFlame::GetNetClassEntry() { return &g_EntityFlameClass; }

C_FireSmoke* C_EntityFlame::Fire(int32_t n) const {
    if (n < 0 || n >= kHitboxFlames) return nullptr;
    return dynamic_cast<C_FireSmoke*>(ClientEntityList().BaseEntityFromHandle(m_hFires[n]));
}

void C_EntityFlame::DeleteHitBoxFires() {
    for (EHandle& handle : m_hFires) {
        // Each leaves the entity list and the partition as it is destroyed.
        if (C_FireSmoke* fire = Fire(static_cast<int32_t>(&handle - m_hFires))) delete fire;
        handle = EHandle();
    }
}

// Looks the burning entity up on each call rather than keeping a pointer, since it may be removed
// while the flame lives.
C_BaseAnimating* C_EntityFlame::Attached() const {
    C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(m_hEntAttached);
    return entity ? entity->AsAnimating() : nullptr;
}

// ============================================================================
// Creation
// ============================================================================

void C_EntityFlame::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // The choice between fires and particles is made once, on creation; later updates refresh the
    // received fields but build nothing.
    if (updateType != DATA_UPDATE_CREATED) return;
    if (!ClientEntityList().BaseEntityFromHandle(m_hEntAttached)) return;
    if (m_bUseHitboxes && Attached()) {
        AttachToHitBoxes();
        return;
    }
    CreateEmitter();
}

void C_EntityFlame::CreateEmitter() {
    // Starting from the present position keeps the first EmitFlamelets from drawing a streak from
    // wherever the field stood before.
    m_vecLastPosition = GetRenderPosition();
    m_pEmitter = CSimpleEmitter::Create("C_EntityFlame::Create");
    if (!m_pEmitter) return;
    for (int32_t i = 0; i < kFlamelets; ++i) m_MaterialHandle[i] = m_pEmitter->FindParticleMaterial(kFlameletMaterials[i]);
    m_pEmitter->SetSortOrigin(GetWorldPosition());
}

// Serves both the first set-up and a change of model. Slots that hold a fire are reset in place
// and the others get a new one; a failed call returns before it touches a fire.
bool C_EntityFlame::AttachToHitBoxes() {
    C_BaseAnimating* animating = Attached();
    if (!animating) return false;
    CStudioHeader* hdr = animating->GetStudioHeader();
    if (!hdr) return false;
    const StudioHitboxSet set = animating->HitboxSetInUse();
    if (!set.IsValid() || set.NumHitboxes() <= 0) return false;
    // The arrays below have MAXSTUDIOBONES entries, so boxes beyond that number get no fire. The
    // count is at least 1 here, which the random pick from 0 to count - 1 needs.
    const int32_t count = std::min(set.NumHitboxes(), static_cast<int32_t>(MAXSTUDIOBONES));
    // Stored only after the header and hit boxes were found: when either is lacking after a model
    // change, StepFrame still sees a different model and tries again next frame.
    m_pCachedModel = animating->GetModel();
    const uint8_t* bones[MAXSTUDIOBONES];
    if (!animating->GetHitboxBoneMatrices(bones)) return false;
    const int32_t boneCount = std::min(hdr->BoneCount(), static_cast<int32_t>(MAXSTUDIOBONES));

    float volumes[MAXSTUDIOBONES];
    int32_t keys[MAXSTUDIOBONES];
    int32_t order[MAXSTUDIOBONES];
    for (int32_t h = 0; h < count; ++h) {
        volumes[h] = BoxVolume(set.Hitbox(h));
        keys[h] = EngineRandomInt(0, 0x7FFF);
    }
    EntityFlame_OrderHitboxes(volumes, keys, count, order);

    const float now = EffectsTime();
    const int32_t flameModel = g_pModelInfo ? g_pModelInfo->GetModelIndex("sprites/fire1.kmt") : -1;
    const int32_t aboveModel = g_pModelInfo ? g_pModelInfo->GetModelIndex("sprites/flamefromabove.kmt") : -1;
    for (int32_t n = 0; n < kHitboxFlames; ++n) {
        // Spreads the first fires over different boxes before a box is chosen at random. With 3
        // boxes, fires 0 to 2 take one each in sorted order, and fires 3 to 9 land anywhere,
        // perhaps on a box already burning.
        const int32_t k = (n < kOrderedFires && n < count) ? n : EngineRandomInt(0, count - 1);
        const int32_t box = order[k];
        const StudioHitbox hitbox = set.Hitbox(box);
        Matrix3x4 bone;
        C_FireSmoke* fire = Fire(n);
        if (!HitboxBone(hitbox, bones, boneCount, bone)) {
            if (fire) HideFire(fire, n);
            continue;
        }
        const Vector mins = hitbox.Min();
        const Vector maxs = hitbox.Max();
        // The point is kept in bone space, so MoveFiresWithBones can put the fire back on the same
        // spot of the body by applying the bone's present matrix.
        m_vecFireOffset[n] = EngineRandomVector(mins, maxs);
        m_nHitbox[n] = box;
        Vector at;
        Matrix3x4_TransformPoint(m_vecFireOffset[n], bone, at);

        // A fire already made is set up afresh: the fires are in the entity
        // list, which may be walking past them while this runs.
        const bool fresh = fire == nullptr;
        if (fresh) fire = new C_FireSmoke;
        fire->SetWorldPosition(at);
        fire->m_nFlags = C_FireSmoke::kFlagActive;
        fire->m_nFlameModelIndex = flameModel;
        fire->m_nFlameFromAboveModelIndex = aboveModel;
        fire->m_flScale = 0.0f;
        fire->m_flStartScale = 0.0f;
        fire->m_flScaleTime = kFireScaleTime;
        fire->m_flScaleRegister = kFireStartScale;
        fire->m_flChildFlameSpread = kFireSpread;
        fire->m_flScaleStart = 0.0f;
        fire->m_flScaleEnd = std::clamp(volumes[box], kMinFireVolume, kMaxFireVolume) * kFireScalePerVolume;
        fire->m_flScaleTimeStart = now;
        fire->m_flScaleTimeEnd = now + kFireGrowSeconds;
        fire->SetOwningEntity(this);
        // Needed for a reused fire: left true, RunClientThink would take the growing fire for a
        // fading one and burn out once its growth time had passed.
        fire->m_bFadingOut = false;
        fire->Start();
        if (!fresh) continue;
        m_hFires[n] = ClientEntityList().AddNonNetworkableEntity(fire);
        if (!m_hFires[n].IsValid()) {
            // A full entity list: the entity burns with one fire fewer (a fire
            // outside the list could never be found again to be freed).
            delete fire;
            continue;
        }
        fire->m_Collision.CreatePartitionEntry();
        fire->AddEffectBits(kFlameSpriteEffects);
        fire->AddToLeafSystemGroup(RENDER_GROUP_TRANSLUCENT_ENTITY);
    }
    m_bAttachedToHitboxes = true;
    return true;
}

// ============================================================================
// Every frame
// ============================================================================

void C_EntityFlame::StepFrame() {
    C_BaseEntity::StepFrame();
    if (!(GetGlobalFrameTime() > 0.0f)) return;

    if (m_bAttachedToHitboxes) {
        C_BaseAnimating* animating = Attached();
        if (!animating) return;
        if (animating->GetModel() != m_pCachedModel) {
            // The fires are set up afresh for the new model rather than
            // destroyed: the frame's walk of the entity list may be about to
            // reach them.
            if (!AttachToHitBoxes()) {
                for (int32_t n = 0; n < kHitboxFlames; ++n)
                    if (C_FireSmoke* fire = Fire(n)) HideFire(fire, n);
                return;
            }
        }
        MoveFiresWithBones(animating);
        return;
    }
    if (m_pEmitter) EmitFlamelets();
}

// Leaves the fire in the entity list with its handle in the slot, so AttachToHitBoxes can light it
// again without allocating.
void C_EntityFlame::HideFire(C_FireSmoke* fire, int32_t n) {
    fire->m_nFlags = 0;
    for (C_FireSprite& sprite : fire->m_entFlames) sprite.SetRenderTint(0, 0, 0, 0);
    for (C_FireFromAboveSprite& sprite : fire->m_entFlamesFromAbove) sprite.SetRenderTint(0, 0, 0, 0);
    m_nHitbox[n] = -1;
}

void C_EntityFlame::MoveFiresWithBones(C_BaseAnimating* animating) {
    // Poses the skeleton for the present time before the matrices are fetched; in the other order
    // the fires could trail behind the body.
    animating->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, EffectsTime());
    CStudioHeader* hdr = animating->GetStudioHeader();
    const StudioHitboxSet set = animating->HitboxSetInUse();
    const uint8_t* bones[MAXSTUDIOBONES];
    if (!hdr || !set.IsValid() || !animating->GetHitboxBoneMatrices(bones)) return;
    const int32_t boneCount = std::min(hdr->BoneCount(), static_cast<int32_t>(MAXSTUDIOBONES));
    for (int32_t n = 0; n < kHitboxFlames; ++n) {
        C_FireSmoke* fire = Fire(n);
        // The upper bound is tested each frame because the set in use may change to one with fewer
        // boxes without the model changing.
        if (!fire || m_nHitbox[n] < 0 || m_nHitbox[n] >= set.NumHitboxes()) continue;
        Matrix3x4 bone;
        if (!HitboxBone(set.Hitbox(m_nHitbox[n]), bones, boneCount, bone)) continue;
        Vector at;
        Matrix3x4_TransformPoint(m_vecFireOffset[n], bone, at);
        fire->SetWorldPosition(at);
    }
}

// Spaces particles evenly over the path since the last frame, about half of m_flSize apart, so a
// fast mover leaves a joined stream. Size 4 and a move of 9 units give 9 / 2 = 4.5, cut to 4
// particles, at 2.25, 4.5, 6.75 and 9 units.
void C_EntityFlame::EmitFlamelets() {
    const Vector origin = GetRenderPosition();
    m_pEmitter->SetSortOrigin(origin);
    const Vector delta = origin - m_vecLastPosition;
    const float length = Vector_Length(delta);
    const Vector direction = Vector_NormalizedOrZero(delta);
    // The count is worked out in floating point first: a size of 0 or a
    // distance that is not a number must not reach the conversion.
    float steps = length / (m_flSize * 0.5f);
    // An entity that stands still, or a NaN from 0 / 0, still gets one particle per frame; the
    // infinity from a size of 0 and a real move is cut to the cap below.
    if (!(steps >= 1.0f)) steps = 1.0f;
    if (steps > static_cast<float>(kMaxFlameletsPerFrame)) steps = static_cast<float>(kMaxFlameletsPerFrame);
    const auto n = static_cast<int32_t>(steps);

    const int32_t minSize = BoundedInt(m_flSize / 4.0f);
    const int32_t maxSize = BoundedInt(m_flSize / 2.0f);
    for (int32_t h = 1; h <= n; ++h) {
        const Vector at = m_vecLastPosition + direction * (static_cast<float>(h) * length / static_cast<float>(n));
        const PMaterialHandle material = m_MaterialHandle[EngineRandomInt(0, kFlamelets - 1)];
        SimpleParticle* p = m_pEmitter->AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)), material, at);
        if (!p) break;  // the budget is spent
        p->m_flDieTime = kFlameletLife;
        p->m_flLifetime = 0.0f;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        const uint8_t size =
            ByteTruncNaNToZero(static_cast<float>(EngineRandomInt(minSize, std::max(minSize, maxSize))));
        p->m_uchStartSize = size;
        p->m_uchEndSize = ByteTruncNaNToZero(static_cast<float>(size) * 2.0f);
        Vector velocity = EngineRandomVector(Vector(-1.0f, -1.0f, 0.5f), Vector(1.0f, 1.0f, 1.0f));
        velocity = velocity * static_cast<float>(EngineRandomInt(4, 32));
        // Replaces the scaled z, so the rise is 32 to 64 whatever the sideways speed, which stays
        // within 32 on each axis.
        velocity.z = static_cast<float>(EngineRandomInt(32, 64));
        p->m_vecVelocity = velocity;
    }
    m_vecLastPosition = origin;
}

// ============================================================================
// Burning out
// ============================================================================

void C_EntityFlame::RunClientThink() {
    const float now = EffectsTime();
    ScheduleClientThink(now + kThinkInterval);
    for (int32_t n = 0; n < kHitboxFlames; ++n) {
        C_FireSmoke* fire = Fire(n);
        if (!fire) continue;
        if (!fire->m_bFadingOut) {
            // The first think turns each fire's growth into a shrink from its full scale, over 2
            // s; later thinks, 0.1 s apart, wait for that time to pass.
            fire->m_flScaleStart = fire->m_flScaleEnd;
            fire->m_flScaleEnd = kFadedScale;
            fire->m_flScaleTimeStart = now;
            fire->m_flScaleTimeEnd = now + kFadeSeconds;
            fire->m_flScaleRegister = -1.0f;
            fire->m_bFadingOut = true;
        } else if (fire->m_flScaleTimeEnd < now) {
            // One finished fire ends the whole flame: fires that began to fade on the same think
            // share one end time. The return matters, as BurnOut may have released this object or
            // deleted the fires.
            BurnOut();
            return;
        }
    }
}

void C_EntityFlame::BurnOut() {
    // Played before CleanUp, which clears m_hEntAttached and with it the way to the entity.
    if (C_BaseEntity* attached = ClientEntityList().BaseEntityFromHandle(m_hEntAttached))
        CBaseEntity::EmitSound(attached, "General.StopBurning");
    CleanUp();
    // An index of -1 marks a flame without a server entity; after its release no member may be
    // touched, hence the return.
    if (index == -1) {
        // Made here: nobody else will release it.
        NetworkRelease();
        return;
    }
    // The server's entity is the server's to remove: it goes dark and waits.
    DeleteHitBoxFires();
    m_bAttachedToHitboxes = false;
    ScheduleClientThink(CLIENT_THINK_NEVER);
}

void C_EntityFlame::CleanUpOnRemoval() {
    CleanUp();
    C_BaseEntity::CleanUpOnRemoval();
}

void C_EntityFlame::CleanUp() {
    if (C_BaseEntity* attached = ClientEntityList().BaseEntityFromHandle(m_hEntAttached)) {
        attached->RemoveFlagBits(kFlagBurning);
        // Another flame may have taken the entity over since: its link stays.
        if (ClientEntityList().BaseEntityFromHandle(attached->m_hEffectEntity) == this)
            attached->SetEffectEntity(nullptr);
        const int32_t entityIndex = attached->GetEntityIndex();
        C_BaseEntity::StopSound(entityIndex, "General.BurningFlesh");
        C_BaseEntity::StopSound(entityIndex, "General.BurningObject");
    }
    // With the handle cleared a second call finds no entity, so a flame that took over later keeps
    // its flag and sounds.
    m_hEntAttached = EHandle();
}
