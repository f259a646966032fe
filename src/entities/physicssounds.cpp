// The sounds and effects of the physics step: impacts merged per step and
// played at its end, looping scrapes in eight slots, dust and sparks at hard
// sliding contacts, and the splashes of ragdolls entering water or slime.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/effectsclient.h"
#include "effects/fx_water.h"
#include "effects/recipientfilter.h"
#include "engine/enginerandom.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/entitysound.h"
#include "entities/physics.h"
#include "entities/soundenvelope.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "math/mathlib.h"

namespace {

// Impacts: only collisions at least this far apart in time and this fast
// make a sound.
constexpr float kMinImpactDeltaTime = 0.1f;
// The test asks for more than this, so exactly 70 stays silent; just above it the impact volume is
// about 0.048.
constexpr float kMinImpactSpeed = 70.0f;
// (speed / 320) squared is the impact's volume.
constexpr float kImpactVolumeScale = 9.765625e-6f;
// More records than this merge into the last one: at most five sounds a step.
constexpr int32_t kMaxImpactRecords = 4;
constexpr int32_t kImpactChannel = 6;
constexpr float kImpactSpeedEpsilon = 0.0001f;

// Scrapes.
constexpr float kMinFrictionEnergy = 0.05f;
// A cheap first cut: at 75 the volume would be (75 / 15500) squared, about 0.00002. Passing
// kMinScrapeVolume takes an energy of about 1370.
constexpr float kMinScrapeEnergy = 75.0f;
constexpr float kScrapeVolumeScale = 6.4516e-5f;  // 1 / 15500
constexpr float kMinScrapeVolume = 1.0f / 128.0f;
// Starting a scrape takes a louder contact than keeping one. For a sound whose own volume is 1 a
// start needs an energy of about 4900, while about 1370 keeps it going, so a slide near the limit
// does not switch on and off.
constexpr float kMinNewScrapeVolume = 0.1f;
constexpr float kScrapeChangeTime = 0.1f;
// Has to exceed the gap between two friction reports of one continuous slide, or the scrape would
// be cut and started again.
constexpr float kScrapeTimeout = 0.1f;
// In multiplayer a sliding entity changes its sound at most this often.
constexpr float kMultiplayerScrapeInterval = 0.5f;
constexpr int32_t kScrapeChannel = 4;

// Dust and sparks.
constexpr float kDustEnergyConcrete = 7840.0f;
constexpr float kDustEnergyDirt = 2250.0f;
constexpr float kDustSize = 1.0f;
constexpr float kDustSpeed = 16.0f;
constexpr float kSparksEnergy = 25000.0f;

// Splashes.
constexpr float kFluidRetouchAge = 0.5f;
// Longer than kFluidRetouchAge, so an entry stays listed for the whole time in which it holds back
// a new splash.
constexpr float kFluidTouchLifetime = 2.0f;
// Must not be below kFluidRetouchAge, or an entity's first touch would make no splash.
constexpr float kNewFluidTouchAge = 2.0f;
constexpr float kMinSplashSpeed = 25.0f;
constexpr float kBigSplashSpeed = 150.0f;

// Default parameters a lookup starts from.
constexpr int32_t kDefaultPitch = 100;

// Null for a negative index or without the surface service. Callers that got a record may
// therefore use g_pPhysicsSurfaceProps without testing it again.
PhysSurfaceRecord* Surface(int32_t index) {
    return g_pPhysicsSurfaceProps && index >= 0 ? g_pPhysicsSurfaceProps->GetSurfaceData(index) : nullptr;
}

SoundParams_t DefaultSoundParams() {
    SoundParams_t params;
    params.channel = 0;
    params.volume = 1.0f;
    params.pitch = params.pitchlow = params.pitchhigh = kDefaultPitch;
    params.soundlevel = kDefaultSoundLevel;
    return params;
}

}  // namespace

// ---- Surface records ---------------------------------------------------------

float surfacerecord::Float(const PhysSurfaceRecord* record, int32_t offset) {
    // Copying the bytes works at whatever alignment the offset has; dereferencing a cast pointer
    // would be undefined for a misaligned one.
    float value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

uint16_t surfacerecord::U16(const PhysSurfaceRecord* record, int32_t offset) {
    uint16_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

// Gives a bare address with no promise of alignment, so users have to copy through it with memcpy,
// as UpdateFrictionSound does.
void* surfacerecord::At(PhysSurfaceRecord* record, int32_t offset) {
    return reinterpret_cast<uint8_t*>(record) + offset;
}

// ---- Impacts ---------------------------------------------------------------

void CPhysicsSystem::AddImpactSound(C_BaseEntity* entity, IPhysicsObject* object, int32_t surface,
                                    int32_t otherSurface, float volume, float speed) {
    // The scan runs from the newest record. While there are fewer than five it looks for the same
    // surface; with five, the first pass already accepts the last record, even if an earlier one
    // has the surface. With surfaces 1 to 5 listed, a new hit on 1 lands in the record of 5, which
    // keeps its surface.
    int32_t found = -1;
    for (int32_t i = m_impactSounds.Count() - 1; i >= 0; --i) {
        if (m_impactSounds[i].surface == surface || m_impactSounds.Count() > kMaxImpactRecords) {
            found = i;
            break;
        }
    }
    Vector origin;
    if (object) object->GetPosition(&origin, nullptr);
    if (found >= 0) {
        impactsound_t& record = m_impactSounds[found];
        // The louder impact decides where the sound comes from and which partner it is judged
        // against. The comparison is with the sum so far: after 0.3 and 0.3, an impact of 0.5 does
        // not take over the record.
        if (volume > record.volume) {
            record.entity = entity;
            record.entityIndex = 0;
            record.channel = kImpactChannel;
            record.origin = origin;
            record.otherSurface = static_cast<int16_t>(otherSurface);
        }
        // The sum may pass 1; PlayImpactSounds limits it when playing. It must be raised after the
        // comparison above, which needs the old value.
        record.volume += volume;
        record.speed = std::max(record.speed, speed + kImpactSpeedEpsilon);
        return;
    }
    impactsound_t record;
    record.entity = entity;
    record.entityIndex = 0;
    record.channel = kImpactChannel;
    record.volume = volume;
    record.speed = speed + kImpactSpeedEpsilon;
    record.surface = static_cast<int16_t>(surface);
    record.otherSurface = static_cast<int16_t>(otherSurface);
    record.origin = origin;
    m_impactSounds.Append(record);
}

void CPhysicsSystem::PlayImpactSounds() {
    // References into the list are held during the loop, and m_pOrigin points into a record, so
    // nothing may be added or removed until the loop is done.
    for (int32_t i = m_impactSounds.Count() - 1; i >= 0; --i) {
        const impactsound_t& record = m_impactSounds[i];
        const PhysSurfaceRecord* surface = Surface(record.surface);
        // An index the module does not know plays nothing.
        if (!surface) continue;
        uint16_t sound = surfacerecord::U16(surface, surfacerecord::kImpactHard);
        if (sound == 0) continue;
        // The partner's index can be negative or unknown. The record is then null and the hard
        // sound stays.
        const PhysSurfaceRecord* partner = Surface(record.otherSurface);
        const uint16_t soft = surfacerecord::U16(surface, surfacerecord::kImpactSoft);
        const float speedThreshold = surfacerecord::Float(surface, surfacerecord::kHardVelocityThreshold);
        // The soft sound replaces the hard one when the partner is softer than this surface's
        // threshold, or when the impact is slower than a positive speed threshold. The recorded
        // speed is already squared.
        if (partner && soft != 0 &&
            (surfacerecord::Float(partner, surfacerecord::kHardness) <
                 surfacerecord::Float(surface, surfacerecord::kHardThreshold) ||
             (speedThreshold > 0.0f && speedThreshold > record.speed)))
            sound = soft;
        const char* soundName = g_pPhysicsSurfaceProps->GetString(sound);
        SoundParams_t params = DefaultSoundParams();
        if (!soundName || !C_BaseEntity::GetParametersForSound(soundName, params, nullptr)) break;
        params.soundname[sizeof params.soundname - 1] = '\0';
        // Limits the merged sum before the script's own volume is applied: three impacts of 0.5
        // add up to 1.5 and play at exactly the script's volume.
        const float volume = std::min(record.volume, 1.0f);
        CPASAttenuationFilter filter(record.origin, params.soundlevel);
        EmitSoundParams_t emit;
        emit.m_nChannel = record.channel;
        emit.m_pSoundName = params.soundname;
        emit.m_flVolume = params.volume * volume;
        emit.m_SoundLevel = params.soundlevel;
        emit.m_nPitch = params.pitch;
        emit.m_nFlags = 0;
        emit.m_pOrigin = &record.origin;
        emit.m_nSpeakerEntity = -1;
        CBaseEntity::EmitSoundWithParams(filter, record.entityIndex, emit);
    }
    // The records belong to one step only; left in the list, they would sound again after the next
    // one.
    m_impactSounds.RemoveAll();
}

// The empty initializer zeroes the slots. That matters because a null entity is what marks a slot
// as free.
CCollisionEvent::CCollisionEvent() : m_current() {}

void CCollisionEvent::OnPostCollision(PhysCollisionEventData* event) {
    // Written as negated comparisons so that a NaN time or speed is rejected as well.
    if (!event || !(event->deltaCollisionTime > kMinImpactDeltaTime) ||
        !(event->collisionSpeed > kMinImpactSpeed))
        return;
    // Each side is judged by itself, so two moving objects can add two records. A static side adds
    // none, but its surface still serves as the partner of the other side.
    for (int32_t side = 0; side < 2; ++side) {
        IPhysicsObject* object = event->objects[side];
        if (!object || object->IsStatic()) continue;
        C_BaseEntity* entity = EntityOf(object);
        const int32_t surface = event->surfaceProps[side];
        if (!entity || surface < 0) continue;
        const float speed = event->collisionSpeed;
        // At speed 160 this gives 0.25, at 320 it reaches 1, and faster impacts stay at 1.
        const float volume = std::min(speed * speed * kImpactVolumeScale, 1.0f);
        // The speed is handed on squared, the form in which the record stores and compares it.
        PhysicsSystem().AddImpactSound(entity, object, surface, event->surfaceProps[1 - side], volume,
                                       speed * speed);
    }
}

// ---- Scrapes -----------------------------------------------------------------

int32_t CCollisionEvent::FindFrictionSlot(const C_BaseEntity* entity) const {
    // Two passes, so that a slot the entity already holds wins over an earlier free one: with slot
    // 0 free and the entity in slot 3 the answer is 3. Stopping at the first free slot would start
    // a second scrape for the same entity. Callers must compare the slot's entity to tell the two
    // results apart.
    for (int32_t i = 0; i < kFrictionSlots; ++i)
        if (m_current[i].entity == entity) return i;
    for (int32_t i = 0; i < kFrictionSlots; ++i)
        if (!m_current[i].entity) return i;
    return -1;
}

CSoundPatch* CCollisionEvent::FrictionPatch(int32_t slot) const {
    return slot >= 0 && slot < kFrictionSlots ? m_current[slot].patch : nullptr;
}

const C_BaseEntity* CCollisionEvent::FrictionEntity(int32_t slot) const {
    return slot >= 0 && slot < kFrictionSlots ? m_current[slot].entity : nullptr;
}

void CCollisionEvent::OnFriction(IPhysicsObject* object, float energy, int32_t surfaceProps,
                                 int32_t surfacePropsHit, IPhysicsCollisionData* data) {
    // Negative surface indexes have no record, and the negated energy test drops NaN too.
    if (!object || !(energy >= kMinFrictionEnergy) || surfaceProps < 0 || surfacePropsHit < 0) return;
    Vector contact;
    if (data) data->GetContactPoint(&contact);
    Vector velocity;
    object->GetVelocityAtPoint(contact, &velocity);
    if (C_BaseEntity* entity = EntityOf(object)) {
        const int32_t slot = FindFrictionSlot(entity);
        const bool multiplayer = g_pGlobals && g_pGlobals->maxClients > 1;
        // The slot may be a free one, so its entity is compared before its times are believed.
        if (multiplayer && slot >= 0 && m_current[slot].entity == entity &&
            m_current[slot].lastUpdate + kMultiplayerScrapeInterval > engineglobals::Now()) {
            // Only the contact time is renewed. Without it UpdateFrictionSounds would end the
            // scrape after 0.1 s, well inside the 0.5 s in which changes are held back. The update
            // time stays, or the wait would never run out, and the return also leaves out dust and
            // sparks for this contact.
            m_current[slot].lastContact = engineglobals::Now();
            return;
        }
        PhysFrictionSound(entity, object, energy, surfaceProps, surfacePropsHit);
    }
    PhysFrictionEffect(contact, velocity, energy, surfaceProps, surfacePropsHit);
}

void PhysFrictionSound(C_BaseEntity* entity, IPhysicsObject* object, float energy, int32_t surface,
                       int32_t otherSurface) {
    if (!entity || energy < kMinScrapeEnergy || surface < 0 || otherSurface < 0) return;
    PhysSurfaceRecord* record = Surface(surface);
    const PhysSurfaceRecord* partner = Surface(otherSurface);
    if (!record || !partner) return;
    // A surface with game material 'X' on either side silences the scrape.
    if (surfacerecord::U16(record, surfacerecord::kGameMaterial) == 'X' ||
        surfacerecord::U16(partner, surfacerecord::kGameMaterial) == 'X')
        return;
    uint16_t sound = surfacerecord::U16(record, surfacerecord::kScrapeSmooth);
    const uint16_t rough = surfacerecord::U16(record, surfacerecord::kScrapeRough);
    if (rough != 0 && surfacerecord::Float(partner, surfacerecord::kRoughness) <
                          surfacerecord::Float(record, surfacerecord::kRoughThreshold))
        sound = rough;
    // Squaring makes weak contacts fade quickly: an energy of 7750 scales to 0.5 and plays at
    // 0.25. The result may exceed 1 here and is limited in UpdateFrictionSound.
    const float scaled = energy * kScrapeVolumeScale;
    const char* name = g_pPhysicsSurfaceProps->GetString(sound);
    if (!name) return;
    // Passes the address of the cached handle inside the module's own record, so a handle found
    // once serves later scrapes of this surface.
    PhysicsCollisionEvents().UpdateFrictionSound(
        entity, object, name, surfacerecord::At(record, surfacerecord::kScrapeHandle), scaled * scaled);
}

void CCollisionEvent::UpdateFrictionSound(C_BaseEntity* entity, IPhysicsObject*, const char* soundName,
                                          void* handleSlot, float volume) {
    volume = std::min(volume, 1.0f);
    // Quieter contacts return before the times are renewed, so a scrape that fades below this runs
    // out by itself in UpdateFrictionSounds.
    if (!(volume > kMinScrapeVolume)) return;
    const int32_t slot = FindFrictionSlot(entity);
    // All eight slots belong to other entities; a new scrape is dropped rather than pushing out a
    // running one.
    if (slot < 0) return;
    friction_t& friction = m_current[slot];

    SoundParams_t params = DefaultSoundParams();
    int32_t handle = -1;
    // The handle goes through a local because the slot may be misaligned. It is written back even
    // when the lookup fails, so the record keeps whatever the lookup left in it.
    if (handleSlot) std::memcpy(&handle, handleSlot, sizeof handle);
    const bool found = C_BaseEntity::GetParametersForSoundByHandle(soundName, handle, params, nullptr);
    if (handleSlot) std::memcpy(handleSlot, &handle, sizeof handle);
    if (!found) return;
    params.soundname[sizeof params.soundname - 1] = '\0';

    CSoundEnvelopeController& controller = CSoundEnvelopeController::GetController();
    if (friction.entity == entity) {
        // The pitch climbs with the volume: between 90 and 110, a volume of 0.25 gives 95.
        const float pitch = static_cast<float>(params.pitchlow) +
                            static_cast<float>(params.pitchhigh - params.pitchlow) * volume;
        if (friction.patch) {
            controller.ChangeVolume(friction.patch, params.volume * volume, kScrapeChangeTime);
            controller.ChangePitch(friction.patch, pitch, kScrapeChangeTime);
        }
    } else {
        // Tested before the slot is claimed, so a contact too quiet to start leaves the slot free
        // for others.
        if (!(params.volume * volume > kMinNewScrapeVolume)) return;
        friction.entity = entity;
        CPASAttenuationFilter filter(entity, params.soundlevel);
        // A negative entity index becomes 0, the world's.
        const int32_t entityIndex = std::max(entity->GetEntityIndex(), 0);
        friction.patch = controller.CreatePatchWithLevel(filter, entityIndex, kScrapeChannel, soundName,
                                                         params.soundlevel);
        controller.Play(friction.patch, params.volume * volume, static_cast<float>(params.pitch));
    }
    // Reached only after a change or a start. The contact time keeps the scrape alive, and the
    // update time begins the multiplayer wait in OnFriction.
    friction.lastContact = engineglobals::Now();
    friction.lastUpdate = engineglobals::Now();
}

void CCollisionEvent::UpdateFrictionSounds() {
    for (friction_t& friction : m_current) {
        if (!friction.patch || !(friction.lastContact < engineglobals::Now() - kScrapeTimeout)) continue;
        // The patch is destroyed while the slot still holds its pointer. Both fields are then
        // cleared together, since the null entity frees the slot and a leftover patch pointer
        // would be destroyed twice.
        CSoundEnvelopeController::GetController().DestroyPatch(friction.patch);
        friction.patch = nullptr;
        friction.entity = nullptr;
    }
}

void CCollisionEvent::StopFrictionSound(C_BaseEntity* entity) {
    for (friction_t& friction : m_current) {
        // Runs through every slot without stopping at a match, and leaves alone slots that play
        // nothing.
        if (friction.entity != entity || !friction.patch) continue;
        CSoundEnvelopeController::GetController().DestroyPatch(friction.patch);
        friction.patch = nullptr;
        friction.entity = nullptr;
    }
}

void PhysFrictionEffect(const Vector& contactPoint, const Vector& velocity, float energy, int32_t surface,
                        int32_t otherSurface) {
    const PhysSurfaceRecord* record = Surface(surface);
    const PhysSurfaceRecord* partner = Surface(otherSurface);
    if (!record || !partner) return;
    // Points against the motion, so dust and sparks fly back along the path of the slide.
    const Vector direction = Vector_NormalizedByReciprocal(velocity * -1.0f);
    const uint16_t material = surfacerecord::U16(record, surfacerecord::kGameMaterial);
    const uint16_t partnerMaterial = surfacerecord::U16(partner, surfacerecord::kGameMaterial);
    // Dust depends on the surface being slid over: at an energy of 5000 material 'D' gives dust
    // and 'C' does not.
    if ((partnerMaterial == 'C' && energy >= kDustEnergyConcrete) ||
        (partnerMaterial == 'D' && energy >= kDustEnergyDirt))
        EffectsClient()->Dust(contactPoint, direction, kDustSize, kDustSpeed);
    // Sparks need the right material on both sides. At 30000, an 'M' object on 'C' makes both dust
    // and sparks.
    if (energy > kSparksEnergy && (material == 'M' || material == 'G') &&
        (partnerMaterial == 'C' || partnerMaterial == 'M'))
        EffectsClient()->MetalSparks(contactPoint, direction);
}

// ---- Splashes ----------------------------------------------------------------

float CCollisionEvent::FluidTouchAge(C_BaseEntity* entity) {
    // The start time is not renewed by later touches, so the age counts from the first one until
    // PruneFluidTouches drops the entry.
    for (const fluidtouch_t& touch : m_fluidTouches)
        if (touch.entity == entity) return engineglobals::Now() - touch.startTime;
    m_fluidTouches.Append(fluidtouch_t{entity, engineglobals::Now()});
    return kNewFluidTouchAge;
}

void CCollisionEvent::PruneFluidTouches() {
    // Walking down makes the swap removal work: the last entry, moved into the gap, has already
    // been checked. The order of the list is not kept.
    for (int32_t i = m_fluidTouches.Count() - 1; i >= 0; --i) {
        if (!(engineglobals::Now() - m_fluidTouches[i].startTime > kFluidTouchLifetime)) continue;
        m_fluidTouches[i] = m_fluidTouches[m_fluidTouches.Count() - 1];
        m_fluidTouches.RemoveAt(m_fluidTouches.Count() - 1);
    }
}

void CCollisionEvent::OnFluidStartTouch(IPhysicsObject* object, IPhysicsFluidController* fluid) {
    if (!object || !fluid) return;
    C_BaseEntity* entity = EntityOf(object);
    if (!entity) return;
    // An object bobbing at the surface does not splash each time: a touch 0.3 s after the first is
    // ignored, one after 0.6 s splashes. The call also lists a new entity, whose answer of 2 lets
    // it through.
    if (FluidTouchAge(entity) < kFluidRetouchAge) return;
    PhysicsSplash(fluid, object, entity);
}

void PhysicsSplash(IPhysicsFluidController* fluid, IPhysicsObject* object, C_BaseEntity* entity) {
    // Entities of other kinds get no splash here; only objects flagged as ragdoll elements go on.
    if (!fluid || !object || !entity || !(object->GetGameFlags() & kFlagRagdollElement)) return;
    Vector velocity;
    object->GetVelocity(&velocity, nullptr);
    const float speed = Vector_Length(velocity);
    if (speed < kMinSplashSpeed) return;

    Vector normal;
    float distance = 0.0f;
    fluid->GetSurfacePlane(&normal, &distance);

    // The axes, position and rotation read below must belong to the current pose, so the transform
    // is brought up to date first.
    entity->RecomputeWorldTransform();
    const Matrix3x4& transform = entity->GetWorldTransform();
    // Finds the entity axis closest to the surface normal; the columns of the transform are the
    // axes. Starting at -1 lets the first axis always be taken.
    int32_t axis = 0;
    float best = -1.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const Vector column(transform[0][i], transform[1][i], transform[2][i]);
        const float along = std::fabs(DotProduct(column, normal));
        if (along > best) {
            best = along;
            axis = i;
        }
    }
    // The axis after the closest one cannot be near parallel to the normal: with perpendicular
    // unit axes its share along the normal is at most about 0.71. The cross product below
    // therefore never shrinks to nothing.
    const int32_t next = (axis + 1) % 3;
    const Vector reference(transform[0][next], transform[1][next], transform[2][next]);
    const Vector b = Vector_NormalizedByReciprocal(CrossProduct(normal, reference));
    // Together a, b and the normal form a perpendicular set, with a and b lying in the fluid
    // surface.
    const Vector a = Vector_NormalizedByReciprocal(CrossProduct(b, normal));

    const CPhysCollide* collide = object->GetCollide();
    const Vector& origin = entity->GetWorldPosition();
    const QAngle& angles = entity->GetWorldRotation();
    // The point of the collision model farthest along a direction. Without the collision service
    // each extent is the entity's position, and the rectangle below shrinks to one point.
    auto extent = [&](const Vector& direction) {
        return g_pPhysicsCollision ? g_pPhysicsCollision->CollideGetExtent(collide, origin, angles, direction)
                                   : origin;
    };
    const Vector minA = extent(a * -1.0f);
    const Vector maxA = extent(a);
    const Vector minB = extent(b * -1.0f);
    const Vector maxB = extent(b);
    // Halfway between the two extremes along each direction. With a model reaching from -10 to 30
    // along a, the middle is 10 and the half width 20.
    const float midA = (DotProduct(a, minA) + DotProduct(a, maxA)) * 0.5f;
    const float midB = (DotProduct(b, minB) + DotProduct(b, maxB)) * 0.5f;
    // Because the three directions are perpendicular units, the plane distance and the two middles
    // can be added as coordinates. The result lies on the surface, under or over the middle of the
    // model.
    const Vector centre = normal * distance + a * midA + b * midB;
    const Vector halfA = a * (DotProduct(a, maxA) - midA);
    const Vector halfB = b * (DotProduct(b, maxB) - midB);
    const Vector corners[4] = {centre - halfA - halfB, centre + halfA - halfB, centre + halfA + halfB,
                               centre - halfA + halfB};

    // Samples 2 units below the centre, since the centre itself lies right on the surface, where
    // the contents could be those above it.
    const bool slime = g_pEngineTrace && (g_pEngineTrace->GetPointContents(
                                              Vector(centre.x, centre.y, centre.z - 2.0f), nullptr) &
                                          kContentsSlime) != 0;
    Vector colour(0.0f, 0.0f, 0.0f);
    float luminosity = 1.0f;
    // Colour and luminosity are used by the ripples alone, and slime draws none.
    if (!slime) FX_SplashLightingAt(centre + normal * 8.0f, &colour, &luminosity);

    auto splash = [&](float scale) {
        if (slime)
            FX_GunshotSlimeSplash(centre, normal, scale);
        else
            FX_GunshotSplash(centre, normal, scale);
    };
    // Above 150 there are five splashes, one large and four smaller at the corners. From 25 to
    // 150, water gets ripples in the same places and slime shows nothing.
    const bool big = speed > kBigSplashSpeed;
    if (big) {
        splash(EngineRandomFloat(8.0f, 10.0f));
    } else if (!slime) {
        FX_WaterRipple(centre, 1.5f, &colour, 1.5f, luminosity);
    }
    for (const Vector& corner : corners) {
        Vector jitter;
        jitter.SetRandom(-32.0f, 32.0f);
        // Only x and y are shifted, so the point keeps the corner's height.
        const Vector point(corner.x + jitter.x, corner.y + jitter.y, corner.z);
        if (big) {
            splash(EngineRandomFloat(4.0f, 6.0f));
        } else if (!slime) {
            // One statement per draw: the compiler picks the order of a call's arguments.
            const float scale = EngineRandomFloat(0.25f, 0.5f);
            const float alpha = EngineRandomFloat(0.5f, 1.0f);
            FX_WaterRipple(point, scale, &colour, luminosity, alpha);
        }
    }
}
