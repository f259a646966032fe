/*
 * Creates furry balls on a console command and runs each one from its per-frame think. ClientThink
 * turns and moves the ball, carries the hair roots into world space and then advances the hair
 * physics, which calls back into the delegate for gravity and length limits. That order matters:
 * the delegate pins each hair to the world-space roots, so they must be current before the physics
 * runs. DrawModel only reads the smoothed node positions left by the last think.
 */
#include "effects/c_hairball.h"

#include <cmath>

#include "engine/clientinterfaces.h"
#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "render/beamsegdraw.h"
#include "trellis/trellis.h"

namespace {

constexpr int32_t kBallsPerCommand = 20;
constexpr float kPlaceAhead = 300.0f;
constexpr float kPlaceSpread = 100.0f;
constexpr float kFirstChoiceDelay = 5.0f;
constexpr int32_t kDirectionTries = 15;
constexpr float kProbeLength = 10000.0f;
constexpr float kSpeed = 650.0f;
constexpr uint32_t kMoveMask = 0x200400B;
constexpr float kGravity = -1500.0f;

// Normalises a random point of a cube, so directions toward the cube's corners come up somewhat
// more often than those along the axes.
Vector RandomDirection() {
    Vector direction = PlatformRandomVector(-1.0f, 1.0f);
    Vector_NormalizeInline(direction);
    return direction;
}

void CreateHairballCommand() { CreateHairballs(); }
ConCommand CreateHairball("CreateHairball", CreateHairballCommand, nullptr, 0x4000);

}  // namespace

C_Hairball::C_Hairball() {
    m_Physics.SetStep(kTimeStep);
    for (Vector& root : m_HairPositions) {
        // Roots are picked by angle around and angle up, then scaled to the sphere: both at 0 give
        // (20, 0, 0). Even spacing in angle packs more hairs near the top and bottom than around
        // the middle.
        const float theta = RandomFloat(-MATH_PI, MATH_PI);
        const float phi = RandomFloat(-MATH_PI / 2.0f, MATH_PI / 2.0f);
        root = Vector(std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi)) * kSphereRadius;
    }
}

void C_Hairball::Turn(float dt) {
    m_flCurSpinTime += dt;
    // The fraction f climbs from 0 to 1 over the turn and is 0.5 at half time.
    if (m_flCurSpinTime < m_flSpinDuration) {
        // The eased fraction is added every frame of the turn, not its change.
        const float f = (1.0f - std::cos(MATH_PI * m_flCurSpinTime / m_flSpinDuration)) * 0.5f;
        QAngle angles = GetParentRelativeRotation();
        angles.x += f * m_flSpinRateX;
        angles.y += f * m_flSpinRateY;
        SetParentRelativeRotation(angles);
        return;
    }
    // Turns and pauses alternate: after a turn the rates drop to zero for 1 to 2 seconds, and
    // after a pause new rates are drawn for 1 to 4. The rates start at zero, so a new ball pauses
    // first. A drawn pitch rate within 0.01 of zero counts as a pause here.
    if (std::fabs(m_flSpinRateX) > 0.01f) {
        m_flSpinRateX = m_flSpinRateY = 0.0f;
        m_flSpinDuration = RandomFloat(1.0f, 2.0f);
    } else {
        m_flSpinRateX = RandomFloat(-3.0f * MATH_PI, 3.0f * MATH_PI);
        m_flSpinRateY = RandomFloat(-0.3f * MATH_PI, 0.3f * MATH_PI);
        m_flSpinDuration = RandomFloat(1.0f, 4.0f);
    }
    m_flCurSpinTime = 0.0f;
}

void C_Hairball::Move(float dt) {
    // Keeps the ball's own traces from hitting the ball.
    CTraceFilterSimple filter(this, 0);
    const Vector origin = GetWorldPosition();
    // Waiting state: the timer runs down, and in the frame it ends a direction is chosen. Movement
    // itself starts with the next think.
    if (m_flSitStillTime > 0.0f) {
        m_flSitStillTime -= dt;
        if (m_flSitStillTime > 0.0f) return;
        float best = 0.0f;
        Vector bestDirection(1.0f, 0.0f, 0.0f);
        for (int32_t i = 0; i < kDirectionTries; ++i) {
            const Vector direction = RandomDirection();
            TraceResult trace;
            Trace_LineFiltered(origin, origin + direction * kProbeLength, kMoveMask, &filter, &trace);
            // Keeps the direction with the farthest hit. A trace that hits nothing within the
            // probe length is passed over, so the ball heads for a surface it has found; if no try
            // qualifies, it goes along +x.
            if (trace.fraction < 1.0f && trace.fraction > best) {
                best = trace.fraction;
                bestDirection = direction;
            }
        }
        m_vVel = bestDirection * kSpeed;
        m_flSitStillTime = -1.0f;
        return;
    }
    TraceResult trace;
    // Tests just this frame's step, 13 units at 0.02 s. On a hit the ball stays where it is
    // instead of moving up to the surface, and waits 1 to 3 seconds before choosing again.
    Trace_LineFiltered(origin, origin + m_vVel * dt, kMoveMask, &filter, &trace);
    if (trace.fraction < 1.0f) {
        m_flSitStillTime = RandomFloat(1.0f, 3.0f);
        return;
    }
    SetWorldPosition(origin + m_vVel * dt);
}

void C_Hairball::ClientThink() {
    const float dt = engineglobals::FrameTime();
    Turn(dt);
    Move(dt);

    Matrix3x4 transform;
    // Built after Turn and Move, so the roots match where the ball is drawn this frame.
    QAngle_ToMatrix3x4WithOrigin(GetWorldRotation(), GetWorldPosition(), transform);
    for (int32_t h = 0; h < kHairs; ++h)
        Matrix3x4_TransformPoint(m_HairPositions[h], transform, m_TransformedHairPositions[h]);

    // Cannot be done in the constructor, because the ball is placed in the world only afterwards.
    // Setting the current and previous positions alike starts the hairs without any velocity, and
    // they then fall out of their roots.
    if (m_bFirstThink) {
        for (int32_t h = 0; h < kHairs; ++h) {
            for (int32_t k = 0; k < kNodesPerHair; ++k) {
                CSimplePhysics::Node& node = m_Nodes[h * kNodesPerHair + k];
                node.m_vPos = node.m_vPrevPos = node.m_vSmoothPos = m_TransformedHairPositions[h];
            }
        }
        m_bFirstThink = false;
    }
    m_Physics.Advance(m_Nodes, kHairs * kNodesPerHair, &m_Delegate, dt, kDamping);
}

// The same pull goes to every node, roots included; Constrain puts the roots back.
void C_Hairball::CHairballDelegate::NodeForce(CSimplePhysics::Node*, int32_t, Vector* force) {
    *force = Vector(0.0f, 0.0f, kGravity);
}

void C_Hairball::CHairballDelegate::Constrain(CSimplePhysics::Node* nodes, int32_t) {
    for (int32_t h = 0; h < kHairs; ++h) {
        CSimplePhysics::Node* hair = &nodes[h * kNodesPerHair];
        for (int32_t k = 0; k + 1 < kNodesPerHair; ++k) {
            Vector& a = hair[k].m_vPos;
            Vector& b = hair[k + 1].m_vPos;
            const Vector d = b - a;
            const float length = Vector_Length(d);
            // Only stretched links are corrected, so a hair can fold or bunch up but not hang much
            // longer than its links.
            if (length > kSpringLength) {
                // Each end takes half of the excess: at length 14 the factor is 4 / 14 * 0.5,
                // which moves both ends 2 units and leaves them 10 apart. The length is above
                // kSpringLength here, so it is never zero.
                const Vector half = d * ((length - kSpringLength) / length * 0.5f);
                a = a + half;
                b = b - half;
            }
        }
        // Comes after the links, since correcting the first one also moves the root; the hair
        // would otherwise slide off the ball.
        hair[0].m_vPos = m_pParent->m_TransformedHairPositions[h];
    }
}

int32_t C_Hairball::DrawModel(int32_t) {
    if (!m_pMaterial) return 0;
    for (int32_t h = 0; h < kHairs; ++h) {
        // Each hair gets a beam of its own, so the end of one is not joined to the root of the
        // next. Start is given the same node count that the loop supplies.
        CBeamSegDraw beam;
        beam.Start(kNodesPerHair, m_pMaterial);
        for (int32_t k = 0; k < kNodesPerHair; ++k) {
            const BeamSegment segment{m_Nodes[h * kNodesPerHair + k].m_vSmoothPos, Vector(0.0f, 0.0f, 0.0f), 0.0f,
                                      1.0f, 0.0f};
            beam.NextSeg(segment);
        }
        beam.End();
    }
    return 1;
}

int32_t CreateHairballs() {
    int32_t made = 0;
    for (int32_t i = 0; i < kBallsPerCommand; ++i) {
        // A full entity list refuses the ball (and says so once per level).
        auto* ball = new C_Hairball;
        // A refused ball is released and ends the loop, and it is not counted in the result.
        if (!ball->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY)) {
            ball->NetworkRelease();
            break;
        }
        ++made;
        // Room for the hairs hanging their full length off the ball.
        const float reach = C_Hairball::kSphereRadius + (C_Hairball::kNodesPerHair - 1) * C_Hairball::kSpringLength;
        // The reach is 20 + 2 * 10 = 40 units on each side of the centre.
        ball->CollisionProp()->SetCollisionBox(Vector(-reach, -reach, -reach), Vector(reach, reach, reach));
        ball->ScheduleClientThink(CLIENT_THINK_ALWAYS);
        ball->m_pMaterial = materials ? materials->FindMaterial("cable/cable", "Other textures", true) : nullptr;
        // An error material is treated like a missing one, so DrawModel draws nothing instead of
        // showing the placeholder.
        if (ball->m_pMaterial && ball->m_pMaterial->IsErrorMaterial()) ball->m_pMaterial = nullptr;
        // Replaces the default of -1, which would mean the ball is already moving; it first waits
        // five seconds.
        ball->m_flSitStillTime = kFirstChoiceDelay;
        C_BasePlayer* player = C_BasePlayer::LocalPlayer();
        if (!player) break;
        Vector forward;
        QAngle_ToForward(player->GetWorldRotation(), forward);
        // The offset is 0 to 100 on each world axis, so the balls spread toward the positive axes
        // from the point ahead of the player instead of around it.
        const Vector spread = PlatformRandomVector(0.0f, kPlaceSpread);
        ball->SetWorldPosition(player->GetWorldPosition() + forward * kPlaceAhead + spread);
    }
    return made;
}
