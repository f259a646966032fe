#include "effects/c_te_shattersurface.h"

#include <cmath>

#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "effects/spatialparticle.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "engine/engineclient.h"
#include "engine/recvtable.h"
#include "frame/clienteffectprecache.h"
#include "frame/enginerandomdraw.h"
#include "math/doublelength.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEShatterSurface, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEShatterSurface, m_vecOrigin)),
    NetProp_Vector("m_vecAngles", TE_FIELD(C_TEShatterSurface, m_vecAngles)),
    NetProp_Vector("m_vecForce", TE_FIELD(C_TEShatterSurface, m_vecForce)),
    NetProp_Vector("m_vecForcePos", TE_FIELD(C_TEShatterSurface, m_vecForcePos)),
    NetProp_Float("m_flWidth", TE_FIELD(C_TEShatterSurface, m_flWidth)),
    NetProp_Float("m_flHeight", TE_FIELD(C_TEShatterSurface, m_flHeight)),
    NetProp_Float("m_flShardSize", TE_FIELD(C_TEShatterSurface, m_flShardSize)),
    NetProp_Int("m_nSurfaceType", TE_FIELD(C_TEShatterSurface, m_nSurfaceType)),
    NetProp_Int("m_uchFrontColor[0]", TE_FIELD(C_TEShatterSurface, m_uchFrontColor[0]), 1),
    NetProp_Int("m_uchFrontColor[1]", TE_FIELD(C_TEShatterSurface, m_uchFrontColor[1]), 1),
    NetProp_Int("m_uchFrontColor[2]", TE_FIELD(C_TEShatterSurface, m_uchFrontColor[2]), 1),
    NetProp_Int("m_uchBackColor[0]", TE_FIELD(C_TEShatterSurface, m_uchBackColor[0]), 1),
    NetProp_Int("m_uchBackColor[1]", TE_FIELD(C_TEShatterSurface, m_uchBackColor[1]), 1),
    NetProp_Int("m_uchBackColor[2]", TE_FIELD(C_TEShatterSurface, m_uchBackColor[2]), 1),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEShatterSurface, "CTEShatterSurface", DT_TEShatterSurface)

CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectGlassShatter)
CLIENTEFFECT_MATERIAL("effects/fleck_glass1")
CLIENTEFFECT_MATERIAL("effects/fleck_glass2")
CLIENTEFFECT_MATERIAL("effects/fleck_tile1")
CLIENTEFFECT_MATERIAL("effects/fleck_tile2")
CLIENTEFFECT_REGISTER_END()

namespace {
// Shards take this share of the way from the point's light to full white:
// glass and glaze catch more light than the wall around them.
constexpr float kLightLift = 0.3f;
// The blow's force at a shard falls off with the squared distance, scaled
// by this.
constexpr float kForceFalloff = 40.0f;
// Each shard's velocity is jittered by up to this much on each axis.
constexpr float kJitter = 25.0f;
constexpr float kAngularSpeed = 400.0f;  // degrees/s, either way
constexpr float kMinLife = 2.0f;         // seconds
constexpr float kMaxLife = 5.0f;
// Fastest a blow may throw a shard, units/s before the jitter. A blow of a
// few hundred next to the pane already gives thousands; past this a shard
// is gone from view within a frame anyway, while its five seconds of flight
// stay far inside the map's coordinates. The force comes from the server
// and is scaled up without limit near its point (40 / distance squared), so
// without a bound a shard's speed, its collision probe and the emitter's
// bounds could all reach infinity.
constexpr double kMaxShardSpeed = 10000.0;

// A grid count from a float: truncated, never negative, and held at the
// shard limit before the conversion.
int32_t GridCount(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(C_TEShatterSurface::kMaxShards)) return C_TEShatterSurface::kMaxShards;
    return static_cast<int32_t>(value);
}

// A received force that is not finite is no blow at all: any share of it
// would be infinite or NaN.
Vector FiniteForce(const Vector& force) {
    if (std::isfinite(force.x) && std::isfinite(force.y) && std::isfinite(force.z)) return force;
    return Vector(0.0f, 0.0f, 0.0f);
}

// The blow's push on a shard `away` from its point: the force scaled by
// kForceFalloff / |away|^2 (unscaled when that is 0), held to
// kMaxShardSpeed with its direction kept. All of it is worked in double and
// only the held velocity becomes float: a point a hair from the blow scales
// by more than a float holds, and a zero force times that would be NaN.
Vector BlowVelocity(const Vector& force, const Vector& away) {
    const double distanceSqr = Vector_LengthSqrInDouble(away);
    double scale = distanceSqr > 0.0 ? kForceFalloff / distanceSqr : 1.0;
    const double length = Vector_LengthInDouble(force);
    if (length * scale > kMaxShardSpeed) scale = kMaxShardSpeed / length;
    return Vector(static_cast<float>(force.x * scale), static_cast<float>(force.y * scale),
                  static_cast<float>(force.z * scale));
}

float Jitter() { return static_cast<float>(Random_Int0To32767()) / 32767.0f * (2.0f * kJitter) - kJitter; }

}  // namespace

void C_TEShatterSurface::GridFor(float width, float height, float shardSize, int32_t* columns, int32_t* rows) {
    int32_t c = 0;
    int32_t r = 0;
    if (shardSize > 0.0f && std::isfinite(shardSize) && std::isfinite(width) && std::isfinite(height)) {
        c = GridCount(width / shardSize);
        r = GridCount(height / shardSize);
        if (c > 0 && r > kMaxShards / c) r = kMaxShards / c;
    }
    if (columns) *columns = c;
    if (rows) *rows = r;
}

void C_TEShatterSurface::PostDataUpdate(int32_t) {
    const float s = m_flShardSize;
    CTEToolRecord(16, "TE_ShatterSurface")
        .Vec("origin", m_vecOrigin)
        .Angles(m_vecAngles)
        .Vec("force", m_vecForce)
        .Vec("forcepos", m_vecForcePos)
        .Colour("frontcolor", m_uchFrontColor[0], m_uchFrontColor[1], m_uchFrontColor[2], 255)
        .Colour("backcolor", m_uchBackColor[0], m_uchBackColor[1], m_uchBackColor[2], 255)
        .Float("width", m_flWidth)
        .Float("height", m_flHeight)
        .Float("size", s)
        .Int("surfacetype", m_nSurfaceType);

    int32_t columns = 0;
    int32_t rows = 0;
    GridFor(m_flWidth, m_flHeight, s, &columns, &rows);
    if (columns == 0 || rows == 0) return;

    CSmartPtr<CSimple3DEmitter> emitter = CSimple3DEmitter::Create("C_TEShatterSurface 1");
    if (!emitter) return;
    emitter->SetSortOrigin(m_vecOrigin);

    const Vector force = FiniteForce(m_vecForce);
    Vector light(1.0f, 1.0f, 1.0f);
    if (g_pEngineClient) g_pEngineClient->GetLightForPoint(m_vecOrigin, true, light);
    for (int32_t i = 0; i < 3; ++i) light[i] += (1.0f - light[i]) * kLightLift;

    static const char* const kGlass[2] = {"effects/fleck_glass1", "effects/fleck_glass2"};
    static const char* const kTile[2] = {"effects/fleck_tile1", "effects/fleck_tile2"};
    const char* const* names = m_nSurfaceType == 0 ? kGlass : kTile;
    const PMaterialHandle materials[2] = {emitter->FindParticleMaterial(names[0]),
                                          emitter->FindParticleMaterial(names[1])};

    Vector right;
    Vector up;
    QAngle_ToBasis(m_vecAngles, nullptr, &right, &up);
    right = right * s;
    up = up * s;

    Vector p = m_vecOrigin + Vector(s * 0.5f, 0.0f, s * 0.5f);
    float fastest = 0.0f;
    float slowest = 1e10f;
    for (int32_t column = 0; column < columns; ++column) {
        for (int32_t row = 0; row < rows; ++row) {
            const PMaterialHandle material = EngineRandomInt(0, 1) != 0 ? materials[0] : materials[1];
            SpatialParticle* shard = reinterpret_cast<SpatialParticle*>(
                emitter->AddSimpleParticle(static_cast<int32_t>(sizeof(SpatialParticle)), material, p));

            Vector v(0.0f, 0.0f, 0.0f);
            if (EngineRandomInt(0, 3) != 0) v = BlowVelocity(force, p - m_vecForcePos);

            if (shard) {
                shard->m_flLifeRemaining = EngineRandomFloat(kMinLife, kMaxLife);
                shard->m_vecVelocity = v;
                shard->m_vecVelocity.x += Jitter();
                shard->m_vecVelocity.y += Jitter();
                shard->m_vecVelocity.z += Jitter();
                shard->m_uchSize = ByteTruncNaNToZero(s + EngineRandomFloat(-s * 0.5f, s * 0.5f));
                shard->m_vAngles = Vector(m_vecAngles.x, m_vecAngles.y, m_vecAngles.z);
                shard->m_flAngSpeed = EngineRandomFloat(-kAngularSpeed, kAngularSpeed);
                for (int32_t k = 0; k < 3; ++k) {
                    shard->m_uchFrontColor[k] = ByteTruncNaNToZero(static_cast<float>(m_uchFrontColor[k]) * light[k]);
                    shard->m_uchBackColor[k] = ByteTruncNaNToZero(static_cast<float>(m_uchBackColor[k]) * light[k]);
                }
            }

            const float speed = Vector_Length(v);
            if (speed > fastest) fastest = speed;
            if (speed < slowest) slowest = speed;
            p = p + up;
        }
        p = p - up * static_cast<float>(rows) + right;
    }

    // A force too long to square in a float is brought near unit length
    // first; the direction is the same.
    Vector dir = force;
    const double length = Vector_LengthInDouble(force);
    if (length > 1.0e18) dir = dir * static_cast<float>(1.0 / length);
    Vector_NormalizeReturnLength(dir);
    emitter->Collision().Setup(m_vecOrigin, &dir, slowest, fastest, kShardGravity, kShardRestitution);
}

void TE_ShatterSurface(const C_RecipientFilter&, float, const Vector* origin, const QAngle* angles,
                       const Vector* force, const Vector* forcePosition, float width, float height, float shardSize,
                       int32_t surfaceType, uint8_t frontR, uint8_t frontG, uint8_t frontB, uint8_t backR,
                       uint8_t backG, uint8_t backB) {
    C_TEShatterSurface* te = C_TEShatterSurface::Instance();
    te->m_vecOrigin = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    te->m_vecAngles = angles ? *angles : QAngle(0.0f, 0.0f, 0.0f);
    te->m_vecForce = force ? *force : Vector(0.0f, 0.0f, 0.0f);
    te->m_vecForcePos = forcePosition ? *forcePosition : Vector(0.0f, 0.0f, 0.0f);
    te->m_flWidth = width;
    te->m_flHeight = height;
    te->m_flShardSize = shardSize;
    te->m_nSurfaceType = surfaceType;
    te->m_uchFrontColor[0] = frontR;
    te->m_uchFrontColor[1] = frontG;
    te->m_uchFrontColor[2] = frontB;
    te->m_uchBackColor[0] = backR;
    te->m_uchBackColor[1] = backG;
    te->m_uchBackColor[2] = backB;
    te->PostDataUpdate(0);
}
