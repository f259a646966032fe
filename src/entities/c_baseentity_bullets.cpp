// Bullets on the client: firing with spread, water entry, damage gathering,
// impact effects, decals, the blood trail and tracers; and the traces every
// entity uses.
#include <cmath>

#include "effects/dispatcheffect.h"
#include "effects/recipientfilter.h"
#include "effects/tempentssystem.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "entities/ammodef.h"
#include "entities/bullets.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamerules.h"
#include "frame/sharedutil.h"
#include "frame/takedamageinfo.h"
#include "frame/tracefilters.h"
#include "game/ammodef_game.h"
#include "hud/debugoverlayline.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/decalemitter.h"
#include "trellis/trellis.h"

// Turns one fire request into damage, blood, impact effects and tracers. ShootBullets picks a
// direction for a bullet, traces it, settles whether water was met, then hands the hit to the
// struck entity, whose ApplyShotHit gathers the damage and draws the blood. Impact effects and
// tracers follow from the same trace result, so the trace has to come first. The trace helpers at
// file level share one path to the engine and can draw what they traced. State that outlives a
// call is small: the tracer count, the ring of temporary vectors and the gathered damage that
// ShootBullets resets before firing.
ConVar ai_shot_bias_min("ai_shot_bias_min", "-1.0", 0x2000);
ConVar ai_shot_bias_max("ai_shot_bias_max", "1.0", 0x2000);
ConVar ai_debug_shoot_positions("ai_debug_shoot_positions", "0", 0x6000);
ConVar qx2_episodic("qx2_episodic", "0", 0x2000);
ConVar r_visualizetraces("r_visualizetraces", "0", 0x4000);

namespace {

constexpr int32_t kTempVectors = 128;

// Every player traces its odd bullets as this box, so a spray of pellets
// also catches what a thin line would slip past.
const Vector kPelletMins(-3.0f, -3.0f, -3.0f);
const Vector kPelletMaxs(3.0f, 3.0f, 3.0f);

// The bias variables come from the server; values far outside -1..1 make
// almost every draw fall outside the unit disc. With the default range a
// draw is rejected at most half the time, so this many rejections in a row
// never happens by chance.
constexpr int32_t kMaxSpreadDraws = 100;

// The damage-type bits the blood trail answers to, and the one that sends
// it further.
constexpr int32_t kBleedingDamageBits = 0x20000C7;
constexpr int32_t kLongBleedDamageBit = 0x2000000;
constexpr uint32_t kMaskBloodTrail = 0x4003u;

constexpr int32_t kDamageTypeNeverGib = 0x1000;
constexpr int32_t kDamageTypeAlwaysGib = 0x2000;
// Above this much damage a bullet may gib.
constexpr int32_t kGibDamageThreshold = 16;

constexpr int32_t kSolidPhysics = 6;
constexpr int32_t kGameMaterialGlass = 71;
constexpr uint8_t kRenderModeNoDecals = 4;

constexpr int32_t kTracerNoWhiz = 1;
constexpr int32_t kTracerWithWhiz = 4;

// Counts every bullet of every entity that asks for tracers, so a burst
// split over several calls keeps its rhythm.
int32_t g_TracerCount = 0;

CAmmoDef* Ammo() { return Get_AmmoDef(); }

// Without a rules object the game counts as single player, so callers need no null check of their
// own.
bool IsMultiplayer() {
    C_GameRules* rules = GameRules();
    return rules && rules->IsMultiplayerGame();
}

// The base entity behind a traced element; null for anything that is not a
// listed client entity.
C_BaseEntity* HitEntityOf(const TraceResult& trace) {
    return trace.entity ? ClientEntityList().BaseEntityFromHandle(trace.entity->GetOwnHandle()) : nullptr;
}

// Without an engine trace interface the contents are 0, which no liquid test matches, so shots
// then behave as if there were no water.
int32_t PointContents(const Vector& point) {
    return g_pEngineTrace ? g_pEngineTrace->GetPointContents(point, nullptr) : 0;
}

// Common end of the trace helpers. Without an engine the result is reset and filled as an
// unobstructed path: a ray from (0,0,0) with delta (100,0,0) ends at (100,0,0). startOffset is
// added because a ray's start need not be the point the caller gave, as with a box ray.
void TraceThrough(const RaySweep& ray, uint32_t mask, ITraceFilter* filter, TraceResult* result) {
    if (!result) return;
    if (!g_pEngineTrace) {
        *result = TraceResult();
        result->startpos = ray.start + ray.startOffset;
        result->endpos = result->startpos + ray.delta;
        return;
    }
    g_pEngineTrace->TraceRay(ray, mask, filter, result);
}

void Visualize(const TraceResult& result, int32_t r, int32_t g, int32_t b) {
    if (r_visualizetraces.GetInt() != 0)
        Draw_DebugOverlayLine(result.startpos, result.endpos, r, g, b, true, -1.0f);
}

// Bias 0..1 slides the draw from the centre-weighted end of the bias range
// to the other; the result is not normalised.
Vector SpreadDirection(const Vector& direction, const Vector& right, const Vector& up, const Vector& spread,
                       float bias) {
    // The clamp keeps b between the two variables. With the defaults -1 and 1, bias 1 gives b = 1,
    // bias 0.5 gives b = 0 and bias 0 gives b = -1.
    if (bias < 0.0f) bias = 0.0f;
    if (bias > 1.0f) bias = 1.0f;
    const float low = ai_shot_bias_min.GetFloat();
    const float high = ai_shot_bias_max.GetFloat();
    const float b = low + bias * (high - low);
    // Flatness sets how far two uniform draws are mixed. At b = 0 it is 0 and x is a single
    // uniform draw; at b = 1 it is 0.5 and x is the average of two draws, which gathers near the
    // centre.
    const float flatness = std::fabs(b) * 0.5f;

    float x = 0.0f;
    float y = 0.0f;
    bool inside = false;
    for (int32_t draw = 0; draw < kMaxSpreadDraws && !inside; ++draw) {
        const float r1 = EngineRandomFloat(-1.0f, 1.0f);
        const float r2 = EngineRandomFloat(-1.0f, 1.0f);
        const float r3 = EngineRandomFloat(-1.0f, 1.0f);
        const float r4 = EngineRandomFloat(-1.0f, 1.0f);
        x = r2 * (1.0f - flatness) + r1 * flatness;
        y = r4 * (1.0f - flatness) + r3 * flatness;
        // A negative b turns the weighting inside out by mirroring each half about its middle: 0.2
        // becomes 0.8 and -0.3 becomes -0.7, so draws near the centre move to the rim. The sign is
        // kept, so the side does not change.
        if (b < 0.0f) {
            x = x >= 0.0f ? 1.0f - x : -1.0f - x;
            y = y >= 0.0f ? 1.0f - y : -1.0f - y;
        }
        // Keeps the pattern round instead of square: x = y = 0.9 gives 1.62 and is drawn again,
        // while x = y = 0.7 gives 0.98 and is kept.
        inside = x * x + y * y <= 1.0f;
    }
    // Bias values that never land inside the disc fire straight.
    if (!inside) x = y = 0.0f;
    // The disc point is scaled by the spread per axis, so unequal values give an ellipse. With
    // spread.x = 0.05 and x = 1, a shot of 1000 units ends 50 units to the side.
    return direction + right * (x * spread.x) + up * (y * spread.y);
}

// Where a tracer leaves from: in a multiplayer game a marker the tracer
// effect replaces with the weapon's attachment; a player's from just in
// front of and below its eye; any other shooter's from the muzzle
// (attachment 1) of the weapon in its hand, or the shot's start without one.
Vector TracerStart(C_BaseEntity* shooter, const Vector& shotStart) {
    if (IsMultiplayer()) return Vector(999.0f, 999.0f, 999.0f);
    // The player cast further down relies on this test. A shooter that is no combat character,
    // holds no weapon or has no pose for attachment 1 falls back to the shot's start.
    if (!shooter->IsPlayerEntity()) {
        C_BaseCombatCharacter* character = shooter->AsCombatCharacter();
        C_BaseCombatWeapon* weapon = character ? character->GetHeldWeapon() : nullptr;
        Vector muzzle;
        QAngle angles;
        if (weapon && weapon->GetAttachmentPose(1, muzzle, angles)) return muzzle;
        return shotStart;
    }
    Vector forward;
    Vector right;
    static_cast<C_BasePlayer*>(shooter)->EyeVectors(&forward, &right, nullptr);
    // The offset follows the view except for the drop, which is along world z: from an eye at
    // height 64 with a level view, the tracer starts at height 60.
    Vector start = shotStart + forward * 16.0f + right * 2.0f;
    start.z -= 4.0f;
    return start;
}

// Blood sprayed behind a wound onto whatever lies within reach.
void TraceBleed(C_BaseEntity* victim, float damage, const Vector& direction, const TraceResult& trace,
                int32_t damageType) {
    // Called from ApplyShotHit once the damage has been added, so leaving early here costs decals
    // but no damage. The long-bleed bit is itself one of the bleeding bits, so damage carrying
    // just that bit passes the second test.
    const int32_t color = victim->GetBleedColor();
    if (color == kBloodColorNone || color == kBloodColorSparks) return;
    if (damage == 0.0f || (damageType & kBleedingDamageBits) == 0) return;

    int32_t count;
    float noise;
    // Harder hits leave more and wider-scattered stains: 9 damage gives one trace with noise 0.1,
    // 10 gives two with 0.2, and 25 or more gives four with 0.3.
    if (damage < 10.0f) {
        count = 1;
        noise = 0.1f;
    } else if (damage < 25.0f) {
        count = 2;
        noise = 0.2f;
    } else {
        count = 4;
        noise = 0.3f;
    }
    const float distance = (damageType & kLongBleedDamageBit) ? 384.0f : 172.0f;

    for (int32_t i = 0; i < count; ++i) {
        // The direction is reversed here and subtracted again in the trace below, so the blood
        // travels onward along the bullet's path. The noise is added before scaling, so at 172
        // units a noise of 0.1 shifts the end by up to 17.2 units per axis.
        Vector d = direction * -1.0f;
        d.x += EngineRandomFloat(-noise, noise);
        d.y += EngineRandomFloat(-noise, noise);
        d.z += EngineRandomFloat(-noise, noise);
        TraceResult bleed;
        // The victim is ignored, as the trace starts at its own wound and would otherwise be able
        // to stop there. A trace that reaches its full length found no surface and leaves no
        // decal.
        Trace_Line(trace.endpos, trace.endpos - d * distance, kMaskBloodTrail, victim, 0, &bleed);
        if (bleed.fraction < 1.0f) Blood_Decal(bleed, color);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Traces

Vector& AllocTempVector() {
    static Vector s_vectors[kTempVectors];
    static int32_t s_next = 0;
    Vector& v = s_vectors[s_next];
    s_next = (s_next + 1) % kTempVectors;
    return v;
}

// The filter lives on this stack frame, which is enough because the trace finishes before the call
// returns.
void Trace_Line(const Vector& start, const Vector& end, uint32_t mask, IHandleEntity* ignore,
                int32_t collisionGroup, TraceResult* result) {
    CTraceFilterSimple filter(ignore, collisionGroup);
    Trace_LineFiltered(start, end, mask, &filter, result);
}

// A null result is turned away here, before the trace, because Visualize dereferences it
// afterwards. Line traces are drawn red and box traces yellow.
void Trace_LineFiltered(const Vector& start, const Vector& end, uint32_t mask, ITraceFilter* filter,
                        TraceResult* result) {
    if (!result) return;
    RaySweep ray;
    ray.Init(start, end);
    TraceThrough(ray, mask, filter, result);
    Visualize(*result, 255, 0, 0);
}

// mins and maxs are relative to the swept point, so -3 and 3 on an axis sweep a box 6 units wide
// around the line.
void Trace_HullFiltered(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs,
                        uint32_t mask, ITraceFilter* filter, TraceResult* result) {
    if (!result) return;
    RaySweep ray;
    ray.InitBox(start, end, mins, maxs);
    TraceThrough(ray, mask, filter, result);
    Visualize(*result, 255, 255, 0);
}

void Trace_Hull(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs, uint32_t mask,
                IHandleEntity* ignore, int32_t collisionGroup, TraceResult* result) {
    CTraceFilterSimple filter(ignore, collisionGroup);
    Trace_HullFiltered(start, end, mins, maxs, mask, &filter, result);
}

// For callers that have already built their ray, whether line or box; the visualization draws it
// red in both cases.
void Trace_Ray(const RaySweep& ray, uint32_t mask, IHandleEntity* ignore, int32_t collisionGroup,
               TraceResult* result) {
    if (!result) return;
    CTraceFilterSimple filter(ignore, collisionGroup);
    TraceThrough(ray, mask, &filter, result);
    Visualize(*result, 255, 0, 0);
}

// ---------------------------------------------------------------------------
// Firing

void C_BaseEntity::ShootBullets(const BulletShotInfo& info) {
    const CAmmoDef* ammo = Ammo();
    const int32_t ammoType = info.m_iAmmoType;
    const int32_t damageType = ammo->DamageBits(ammoType);
    int32_t playerDamage = info.m_iPlayerDamage;
    // A player damage given in the request wins. The ammo type's own value fills in when the
    // request has 0 and the type carries the flag; otherwise it stays 0, and players take the
    // ordinary damage.
    if (playerDamage == 0 && (ammo->EntryFlags(ammoType) & kAmmoFlagPlayerDamageWhenNone) != 0)
        playerDamage = ammo->PlayerDamage(ammoType);
    C_BaseEntity* attacker = info.m_pAttacker ? info.m_pAttacker : this;

    // Done once, ahead of the loop: the hits below add to the same gathered damage, so a reset
    // between bullets would disturb what earlier ones added. The damage type is set after the
    // reset so that the reset cannot undo it.
    FlushMultiDamage();
    ResetMultiDamage();
    g_MultiDamage.m_bitsDamageType = damageType | kDamageTypeNeverGib;

    // Skips the shooter and one more entity. HandleShotIntoWater receives this same filter, so the
    // water trace ignores the same two entities as the bullet.
    CTraceFilterSkipTwoEntities filter(this, info.m_pAdditionalIgnoreEnt, 0);

    const bool startedInWater =
        TracesShotWaterStart() && (PointContents(info.m_vecSrc) & kContentsLiquid) != 0;

    // A player's spread comes from the prediction seed, so running the same command again yields
    // the same pattern. Other shooters leave the generator as it is.
    const bool player = IsPlayerEntity();
    int32_t seed = player ? (GetPredictionRandomSeed() & 0xFF) : 0;
    Vector right;
    Vector up;
    Vector_BasisFromForward(info.m_vecDirShooting, right, up);

    for (int32_t shot = 0; shot < info.m_iShots; ++shot) {
        // Reseeding per bullet makes a bullet's spread independent of how many numbers the earlier
        // ones used up, which varies with rejected draws and splashes. The mask applies to the
        // first seed alone: a start of 255 goes on to 256 and 257.
        if (player) RandomSeed(seed);

        Vector direction;
        // The exact first bullet applies to bursts of two or more; a single shot is spread even
        // with the flag set.
        if (shot == 0 && info.m_iShots > 1 && (info.m_nFlags & kShotFirstAlongAim) != 0)
            direction = info.m_vecDirShooting;
        else
            direction = SpreadDirection(info.m_vecDirShooting, right, up, info.m_vecSpread, 1.0f);

        const Vector end = info.m_vecSrc + direction * info.m_flDistance;
        TraceResult trace;
        // In a player's burst of eight, bullets 1, 3, 5 and 7 sweep the box while 0, 2, 4 and 6
        // are thin lines. A lone shot is a line.
        if (player && info.m_iShots > 1 && (shot % 2) == 1)
            Trace_HullFiltered(info.m_vecSrc, end, kPelletMins, kPelletMaxs, kMaskShot, &filter, &trace);
        else
            Trace_LineFiltered(info.m_vecSrc, end, kMaskShot, &filter, &trace);

        // Taken from the traced path because the spread direction is not normalised. Force, damage
        // and blood all use this unit vector.
        Vector hitDirection = trace.endpos - trace.startpos;
        g_FastMath.Normalize(hitDirection);

        // Serves to work out the force and position, which are copied into the hit's own damage
        // info below. The scale is applied after ComputeBulletForce has filled in the force, since
        // scaling earlier would be overwritten.
        CTakeDamageInfo forceInfo(attacker, attacker, static_cast<float>(info.m_iDamage), damageType);
        ComputeBulletForce(&forceInfo, ammoType, hitDirection, trace.endpos, 1.0f);
        forceInfo.m_vecDamageForce = forceInfo.m_vecDamageForce * info.m_flDamageForceScale;
        forceInfo.m_iAmmoType = ammoType;
        if (ammoType == -1) {
            DevMsg("ERROR: Undefined ammo type!\n");
            return;
        }

        if (trace.fraction != 1.0f) {
            // A shot that began in water counts as having hit it without a splash. Otherwise the
            // surface is looked for when the bullet ended in liquid, and the answer can still be
            // no if the water trace finds none.
            bool hitWater = startedInWater;
            if (!startedInWater && (PointContents(trace.endpos) & kContentsLiquid) != 0) {
                Vector waterPosition;
                hitWater = HandleShotIntoWater(info, end, &filter, waterPosition);
            }

            C_BaseEntity* hit = HitEntityOf(trace);
            float amount = static_cast<float>(info.m_iDamage);
            // The replacement is chosen per bullet, so in one burst a player can take the player
            // damage while a wall or another entity takes the ordinary amount.
            if (playerDamage != 0 && hit && hit->IsPlayerEntity()) amount = static_cast<float>(playerDamage);
            int32_t actualType = damageType;
            // Zero means the request leaves the amount to the game rules, and then neither gib bit
            // is added. A given amount gets one of them: 16 adds the never-gib bit and 17 the
            // always-gib bit.
            if (amount == 0.0f) {
                C_GameRules* rules = GameRules();
                amount = rules ? static_cast<float>(rules->AmmoDamageFor(attacker, hit, ammoType)) : 0.0f;
            } else {
                actualType |= amount > static_cast<float>(kGibDamageThreshold) ? kDamageTypeAlwaysGib
                                                                               : kDamageTypeNeverGib;
            }

            // With the no-damage flag, a bullet that met water, or started in it, does nothing
            // more at its target: no damage, no blood and no impact effect. Its tracer is still
            // handled below.
            if (!hitWater || (info.m_nFlags & kShotNoDamageInWater) == 0) {
                CTakeDamageInfo hitInfo(this, attacker, amount, actualType);
                hitInfo.m_vecDamageForce = forceInfo.m_vecDamageForce;
                hitInfo.m_vecDamagePosition = forceInfo.m_vecDamagePosition;
                hitInfo.m_iAmmoType = ammoType;
                if (hit) hit->ForwardShotHit(hitInfo, hitDirection, trace);

                // Just one case takes the other branch: a shot fired from outside the water that
                // went into it without the water-impact flag. It sends the lighter RagdollImpact
                // data, with no surface or hitbox, in place of the full impact.
                if (startedInWater || !hitWater || (info.m_nFlags & kShotWaterImpactEffects) != 0) {
                    ShowImpactEffect(trace, actualType);
                } else {
                    CEffectData data;
                    data.m_vOrigin = trace.endpos;
                    data.m_vStart = trace.startpos;
                    data.m_nDamageType = actualType;
                    DispatchEffect("RagdollImpact", data);
                }
            }
        }

        // Runs for misses too. The count is tested before its increment takes effect, so with a
        // frequency of 2 the bullets numbered 0, 2 and 4 draw tracers. Zero turns tracers off and
        // leaves the count alone.
        if (info.m_iTracerFreq != 0) {
            const int32_t count = g_TracerCount;
            // Wraps rather than overflowing after two billion bullets.
            g_TracerCount = count == 0x7FFFFFFF ? 0 : count + 1;
            if (count % info.m_iTracerFreq == 0) {
                const TraceResult copy = trace;
                SpawnTracer(TracerStart(this, info.m_vecSrc), copy, ammo->TracerKind(ammoType));
            }
        }
        ++seed;
    }
}

// Retraces the shot with a mask that includes water to find where the surface was crossed. Returns
// true when liquid was found there, whether or not a splash was shown; position is written just in
// that case.
bool C_BaseEntity::HandleShotIntoWater(const BulletShotInfo& info, const Vector& end, ITraceFilter* filter,
                                       Vector& position) {
    TraceResult water;
    Trace_LineFiltered(info.m_vecSrc, end, kMaskShotWater, filter, &water);
    // The trace stops at the surface itself, where a contents test could fall on either side, so
    // the point tested lies 0.1 units lower.
    const Vector below(water.endpos.x, water.endpos.y, water.endpos.z - 0.1f);
    if ((PointContents(below) & kContentsLiquid) == 0) return false;

    if (ShowsWaterImpacts()) {
        const CAmmoDef* ammo = Ammo();
        CEffectData data;
        data.m_vOrigin = water.endpos;
        data.m_vNormal = water.planeNormal;
        data.m_flScale = EngineRandomFloat(static_cast<float>(ammo->SplashSizeMin(info.m_iAmmoType)),
                                           static_cast<float>(ammo->SplashSizeMax(info.m_iAmmoType)));
        if (water.contents & kContentsSlime) data.m_fFlags |= 1;
        DispatchEffect("gunshotsplash", data);
    }
    position = water.endpos;
    return true;
}

// ShootBullets calls this on the entity that was hit, not on the shooter; this version passes the
// hit straight on.
void C_BaseEntity::ForwardShotHit(const CTakeDamageInfo& info, const Vector& direction,
                                  const TraceResult& trace) {
    ApplyShotHit(info, direction, trace);
}

void C_BaseEntity::ApplyShotHit(const CTakeDamageInfo& info, const Vector& direction,
                                const TraceResult& trace) {
    // The blood drips start 4 units back along the bullet's path, in front of the wound instead of
    // on the surface.
    const Vector impact = trace.endpos - direction * 4.0f;
    if (m_nDamageMode == 0) return;
    // Added before the blood colour is looked at, so an entity that does not bleed still takes
    // damage. A damage mode of 0 has already left, with neither damage nor blood.
    AddMultiDamage(info, this);
    const int32_t color = GetBleedColor();
    if (color == kBloodColorNone) return;
    Blood_Drips(impact, direction, color, static_cast<int32_t>(info.m_flDamage));
    TraceBleed(this, info.m_flDamage, direction, trace, info.m_bitsDamageType);
}

// ---------------------------------------------------------------------------
// Impacts and decals

void C_BaseEntity::ShowImpactEffect(const TraceResult& trace, int32_t damageType) {
    Trace_ImpactEffect(trace, damageType, nullptr);
}

// Packs the trace into effect data and dispatches the named effect, or Impact when the name is
// null. The struck entity is looked up again by index, and an empty handle is sent if the lookup
// finds nothing.
void C_BaseEntity::ShowImpactAtTrace(const TraceResult& trace, int32_t damageType, const char* effect) {
    CEffectData data;
    data.m_vOrigin = trace.endpos;
    data.m_vStart = trace.startpos;
    data.m_nSurfaceProp = trace.surfaceProps;
    data.m_nDamageType = damageType;
    data.m_nHitBox = trace.hitbox;
    C_BaseEntity* hit = HitEntityOf(trace);
    const int32_t hitIndex = hit ? hit->GetEntityIndex() : -1;
    C_BaseEntity* listed = hitIndex < -1 ? nullptr : GetEntityAtIndex(hitIndex);
    data.m_hEntity = listed ? listed->GetOwnHandle() : EHandle();
    DispatchEffect(effect ? effect : "Impact", data);
}

// The order of the tests decides: render mode 4 is answered before the glass test, so glass in
// that mode does not get BulletProof, and glass that is not drawn normally wins over the damage
// type.
const char* C_BaseEntity::PickDamageDecal(int32_t damageType, int32_t material) {
    if (m_nRenderMode == kRenderModeNoDecals) return "";
    if (m_nRenderMode != kRenderNormal && material == kGameMaterialGlass) return "BulletProof";
    if (damageType == 4) return "GyrrikCut";
    return "Impact.Concrete";
}

// A name the decal system answers with a negative index places nothing. A trace that struck no
// listed entity is sent with entity index -1.
void C_BaseEntity::PlaceDecalAtTrace(const TraceResult& trace, const char* decalName) {
    const int32_t decal = decalsystem()->ChooseDecalIndex(decalName);
    if (decal < 0) return;
    CBroadcastRecipientFilter filter;
    C_BaseEntity* hit = HitEntityOf(trace);
    g_pTempEntsSystem->Decal(filter, 0.0f, &trace.endpos, &trace.startpos, hit ? hit->GetEntityIndex() : -1,
                             trace.hitbox, decal);
}

// Puts a decal on this entity's own model, by a path that depends on the model type. With doTrace
// the ray is first clipped against this entity and a miss ends the call; without it the caller's
// trace is taken as it stands. centre and hitbox have no effect here.
void C_BaseEntity::PlaceDecal(const Vector& rayStart, const Vector& rayEnd, const Vector& centre,
                              int32_t hitbox, int32_t decalIndex, bool doTrace, TraceResult& trace,
                              int32_t maxLodLevel) {
    (void)centre;
    (void)hitbox;
    // Reach a little past the point so a decal aimed at the surface lands.
    RaySweep ray;
    ray.Init(rayStart, rayEnd);
    // A ray of 100 units reaches 110, which matters when rayEnd lies exactly on the surface.
    ray.delta = ray.delta * 1.1f;

    const int32_t type = m_Model && g_pModelInfo ? g_pModelInfo->GetModelType(m_Model) : 0;
    // Neither a brush nor a studio model, or no model at all: the fraction of 1 reports a miss to
    // the caller.
    if (type != MODEL_TYPE_BRUSH && type != MODEL_TYPE_STUDIO) {
        trace.fraction = 1.0f;
        return;
    }
    if (doTrace) {
        if (!g_pEngineTrace) return;
        g_pEngineTrace->ClipRayToEntity(ray, kMaskShot, this, &trace);
        if (trace.fraction == 1.0f) return;
    }

    if (type == MODEL_TYPE_BRUSH) {
        if (g_pEngineEffects)
            g_pEngineEffects->DecalShoot(decalIndex, index, m_Model, GetWorldPosition(), GetWorldRotation());
        return;
    }

    // Set before the model decal checks, so the caller sees this entity as struck even when model
    // decals are switched off.
    trace.entity = this;
    if (r_drawmodeldecals.GetInt() == 0 || !g_pModelRender) return;
    // Has to come before both AddDecal calls, which pass the instance slot.
    EnsureModelInstance();
    const Vector up(0.0f, 0.0f, 1.0f);
    if (doTrace && GetSolidKind() == kSolidPhysics && !trace.startsolid && !trace.allsolid) {
        // A physics object's shape is not what the shot's path says it
        // met; press the decal straight into the surface instead.
        RaySweep pressed;
        const float length = std::sqrt(DotProduct(ray.delta, ray.delta));
        // The new ray starts at the hit point and runs against the surface normal, as long as the
        // lengthened original. It needs a usable hit point and normal, so traces that started
        // inside something go to the ordinary path below.
        pressed.Init(trace.endpos, trace.endpos - trace.planeNormal * length);
        g_pModelRender->AddDecal(m_ModelInstanceSlot, pressed, up, decalIndex, GetDecalBody(), 1,
                                 maxLodLevel);
        return;
    }
    g_pModelRender->AddDecal(m_ModelInstanceSlot, ray, up, decalIndex, GetDecalBody(), 0, maxLodLevel);
}

// ---------------------------------------------------------------------------
// Tracers

void C_BaseEntity::SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType) {
    const char* name = GetTracerEffectName();
    Vector from = start;
    int32_t attachment = -1;
    // In multiplayer the start's x is overwritten, so the marker from TracerStart leaves here as
    // (1, 999, 999) together with attachment 0. Otherwise the start is used as given, with
    // attachment -1.
    if (IsMultiplayer()) {
        attachment = 0;
        from.x = 1.0f;
    }
    if (tracerType == kTracerNoWhiz)
        Effect_DispatchTracer(from, trace.endpos, index, attachment, 0.0f, false, name);
    else if (tracerType == kTracerWithWhiz)
        Effect_DispatchTracer(from, trace.endpos, index, attachment, 0.0f, true, name);
}
