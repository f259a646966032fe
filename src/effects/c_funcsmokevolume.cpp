/*
 * Fills a brush volume's box with a grid of smoke cells and keeps the smoke churning by trading
 * particles between neighbouring cells. When the entity is created, OnDataChanged builds the grid
 * and then calls Start, which registers the effect and fills the cells; the grid has to come
 * first, because filling does nothing without it. After that Update ramps the density and advances
 * the swaps, StepParticles turns the particles and DrawParticles colours and fades them. The cell
 * array is the shared state: a cell keeps the light and opacity of its place, while its particle
 * carries the blended values that get drawn.
 */
#include "effects/c_funcsmokevolume.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/enginetrace.h"
#include "entities/bullets.h"
#include "entities/networkedfactory.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Receive props find their fields by byte offset from the start of the entity. The class has bases
// and virtual methods, so it is not standard layout, and the warning offsetof gives for that is
// silenced around the table.
#define SMOKE_FIELD(field) static_cast<int32_t>(offsetof(C_FuncSmokeVolume, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_FuncSmokeVolume)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Int("m_Color1", SMOKE_FIELD(m_Color1), 4, 0, NetProxy_ColorBytes),
    NetProp_Int("m_Color2", SMOKE_FIELD(m_Color2), 4, 0, NetProxy_ColorBytes),
    NetProp_String("m_MaterialName", SMOKE_FIELD(m_MaterialName), 255),
    NetProp_Float("m_ParticleDrawWidth", SMOKE_FIELD(m_ParticleDrawWidth)),
    NetProp_Float("m_ParticleSpacingDistance", SMOKE_FIELD(m_ParticleSpacingDistance)),
    NetProp_Float("m_DensityRampSpeed", SMOKE_FIELD(m_DensityRampSpeed)),
    NetProp_Float("m_RotationSpeed", SMOKE_FIELD(m_RotationSpeed)),
    NetProp_Float("m_MovementSpeed", SMOKE_FIELD(m_MovementSpeed)),
    NetProp_Float("m_Density", SMOKE_FIELD(m_Density)),
    NetProp_Int("m_spawnflags", SMOKE_FIELD(m_spawnflags), 4),
    NetProp_DataTable("m_Collision", SMOKE_FIELD(m_Collision), 0, &DT_CollisionProperty::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

#undef SMOKE_FIELD
#pragma GCC diagnostic pop

namespace {

// Ties the network class name to its factory and receive table. GetNetClassEntry hands out this
// same object.
NetClassEntry g_FuncSmokeVolumeClass("CFuncSmokeVolume", &C_FuncSmokeVolume::CreateNetworked, nullptr,
                                     &DT_FuncSmokeVolume::g_RecvTable);

// Solid, window, grate and monster clip: what thins the smoke near a wall.
constexpr uint32_t kWallMask = 0x400B;
// Moves and turns smaller than this leave the render box alone.
constexpr float kBoundsSlack = 0.1f;
// Distance fade: nothing nearer than kFadeNear, full beyond kFadeFar.
constexpr float kFadeNear = 10.0f;
constexpr float kFadeFar = 30.0f;
// One over the 20 unit fade band, 0.05 per unit: a depth of 20 gives (20 - 10) * 0.05 = 0.5.
constexpr float kFadeScale = 1.0f / (kFadeFar - kFadeNear);

// The difference is taken in float because b may be below a: 200 to 100 at 0.25 gives 175. The
// result is truncated, and f must stay within 0..1 for the cast to fit a byte.
uint8_t LerpByte(uint8_t a, uint8_t b, float f) {
    return static_cast<uint8_t>(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * f);
}

// Tests each axis on its own rather than the distance. A NaN component compares false and so
// counts as no difference.
bool DiffersBy(const Vector& a, const Vector& b, float slack) {
    return std::fabs(a.x - b.x) > slack || std::fabs(a.y - b.y) > slack || std::fabs(a.z - b.z) > slack;
}

// Angles are compared as plain numbers, so crossing from 359 to 0 degrees counts as a large turn.
// For UpdateBounds that costs no more than one extra refresh.
bool DiffersBy(const QAngle& a, const QAngle& b, float slack) {
    return std::fabs(a.x - b.x) > slack || std::fabs(a.y - b.y) > slack || std::fabs(a.z - b.z) > slack;
}

// Cells along one axis, or -1 when the size and spacing give no count.
int64_t AxisCells(float size, float spacing) {
    // Adding a half rounds to the nearest count: size 100 at spacing 30 gives 3.83, so 3 cells,
    // and size 110 gives 4.17, so 4. A size under half the spacing gives 0.
    const double n = static_cast<double>(size) / static_cast<double>(spacing) + 0.5;
    // Written as a negated test so that NaN is refused as well. The upper limit must be checked
    // before the cast, since converting a double that does not fit the integer is undefined.
    if (!(n >= 0.0) || n > static_cast<double>(C_FuncSmokeVolume::kMaxCells) + 1.0) return -1;
    return static_cast<int64_t>(n);
}

}  // namespace

int32_t SmokeVolume_FindSwapPartner(const SmokeVolumeCell* cells, int32_t x, int32_t y, int32_t z, int32_t nx,
                                    int32_t ny, int32_t nz, int32_t yStride, int32_t zStride) {
    static const int32_t kOffsets[3] = {-1, 0, 1};
    // One draw per axis, made once before the loops, picks where that axis starts in kOffsets.
    // With r1 = 4 the x offsets come as 0, 1, -1, because (0 + 4) % 3 is 1. All 27 combinations
    // are still visited at most once.
    const int32_t r1 = Random_Int0To32767();
    const int32_t r2 = Random_Int0To32767();
    const int32_t r3 = Random_Int0To32767();
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t dx = kOffsets[(i + r1) % 3];
        const int32_t bx = x + dx;
        // The range tests must come before the index is built: an x of -1 would otherwise land on
        // the last cell of the row before.
        if (bx < 0 || bx >= nx) continue;
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t dy = kOffsets[(j + r2) % 3];
            const int32_t by = y + dy;
            if (by < 0 || by >= ny) continue;
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t dz = kOffsets[(k + r3) % 3];
                const int32_t bz = z + dz;
                // The centre is left out because the asking cell has a particle and no partner
                // itself, and would be matched with itself.
                if ((dx == 0 && dy == 0 && dz == 0) || bz < 0 || bz >= nz) continue;
                const int32_t b = bx + by * yStride + bz * zStride;
                if (cells[b].m_pParticle && cells[b].m_SwapPartner == -1) return b;
            }
        }
    }
    return -1;
}

void SmokeVolume_StepSwap(SmokeVolumeCell& cellA, SmokeVolumeCell& cellB, const Vector& pa, const Vector& pb,
                          float dt, float pi) {
    // Both cells carry the same clock; B's is advanced and copied to A so the two cannot drift
    // apart.
    cellB.m_SwapTime += dt;
    cellA.m_SwapTime = cellB.m_SwapTime;
    SmokeVolumeParticle* particleA = cellA.m_pParticle;
    SmokeVolumeParticle* particleB = cellB.m_pParticle;
    // The swap is over: each particle is put exactly on the other cell's centre, then the pointers
    // are exchanged so that each cell again owns the particle standing in it. Alpha and colour are
    // not settled here; the resting branch of AdvanceSwaps or the blend of a following swap sets
    // them.
    if (!(cellA.m_SwapTime < cellA.m_SwapDuration)) {
        cellA.m_SwapPartner = cellB.m_SwapPartner = -1;
        particleA->m_Pos = pb;
        particleB->m_Pos = pa;
        cellA.m_pParticle = particleB;
        cellB.m_pParticle = particleA;
        return;
    }
    // f eases from 1 to 0 and g from 0 to 1, slow at both ends: a quarter of the way in, f is
    // about 0.854 and g about 0.146. With a non-negative time, the test above lets only a positive
    // duration reach this division.
    const float f = (std::cos(cellA.m_SwapTime / cellA.m_SwapDuration * pi) + 1.0f) * 0.5f;
    const float g = 1.0f - f;
    const float opA = cellA.m_Opacity;
    const float opB = cellB.m_Opacity;
    // A starts from its own cell's opacity and B from its own, and they meet halfway: opacities
    // 1.0 and 0.2 give both particles 0.6 at f = g = 0.5. Colour and position use the same two
    // weights.
    particleA->m_FadeAlpha = opA + (opB - opA) * g;
    particleB->m_FadeAlpha = opA + (opB - opA) * f;
    for (int32_t c = 0; c < 3; ++c) {
        particleA->m_Color[c] = LerpByte(cellA.m_Color[c], cellB.m_Color[c], g);
        particleB->m_Color[c] = LerpByte(cellA.m_Color[c], cellB.m_Color[c], f);
    }
    particleA->m_Pos = pa + (pb - pa) * g;
    particleB->m_Pos = pa + (pb - pa) * f;
}

IClientNetworkable* C_FuncSmokeVolume::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FuncSmokeVolume>(entityIndex, serial);
}

NetClassEntry* C_FuncSmokeVolume::GetNetClassEntry() { return &g_FuncSmokeVolumeClass; }

C_FuncSmokeVolume::C_FuncSmokeVolume() = default;

C_FuncSmokeVolume::~C_FuncSmokeVolume() { FreeGrid(); }

// The sizes are cleared with the pointer so that CellCount never describes an array that is gone.
// Calling it with no grid is harmless, since delete[] accepts null. The particles are not freed
// here, as the cells only point at them.
void C_FuncSmokeVolume::FreeGrid() {
    delete[] m_pCells;
    m_pCells = nullptr;
    m_xSize = m_ySize = m_zSize = 0;
}

// The derived colours and radii are refreshed on every update, but the grid is built only on
// creation.
void C_FuncSmokeVolume::OnDataChanged(int32_t updateType) {
    m_vColor1 = Vector(m_Color1[0], m_Color1[1], m_Color1[2]) * (1.0f / 255.0f);
    m_vColor2 = Vector(m_Color2[0], m_Color2[1], m_Color2[2]) * (1.0f / 255.0f);
    m_ParticleRadius = m_ParticleDrawWidth * 0.5f;
    m_SpacingRadius = m_ParticleSpacingDistance * 0.5f;
    // Particle positions are centres, so the quads reach one radius past them.
    m_ParticleEffect.SetBBoxPadding(m_ParticleRadius);

    if (updateType == DATA_UPDATE_CREATED) {
        // A new volume starts at its target density; the ramp in Update acts only on later
        // changes.
        m_CurrentDensity = m_Density;
        // AllocateGrid overwrites m_pCells without freeing it, so an old array has to go first. If
        // no grid results, Start still registers the effect and FillVolume returns at once.
        FreeGrid();
        AllocateGrid();
        Start(ParticleMgr(), nullptr);
    }
    C_BaseParticleEntity::OnDataChanged(updateType);
}

bool C_FuncSmokeVolume::AllocateGrid() {
    const float spacing = m_ParticleSpacingDistance;
    const Vector& mins = CollisionProp()->GetBoxMins();
    const Vector& maxs = CollisionProp()->GetBoxMaxs();
    // The negated comparison refuses NaN along with zero and negative spacing, before AxisCells
    // divides by it.
    if (!(spacing > 0.0f) || !std::isfinite(spacing)) {
        Warning("C_FuncSmokeVolume: particle spacing %f gives no grid; the smoke is not drawn\n", spacing);
        return false;
    }
    const int64_t nx = AxisCells(maxs.x - mins.x, spacing);
    const int64_t ny = AxisCells(maxs.y - mins.y, spacing);
    const int64_t nz = AxisCells(maxs.z - mins.z, spacing);
    // Each count is already at most kMaxCells + 1, so the product fits.
    const int64_t cells = (nx < 0 || ny < 0 || nz < 0) ? -1 : nx * ny * nz;
    // A count of zero passes: the method succeeds with no array, and the null checks on m_pCells
    // elsewhere cover it.
    if (cells < 0 || cells > kMaxCells) {
        Warning("C_FuncSmokeVolume: a grid of %lld cells is more than %lld; the smoke is not drawn\n",
                static_cast<long long>(cells), static_cast<long long>(kMaxCells));
        return false;
    }
    m_xSize = static_cast<int32_t>(nx);
    m_ySize = static_cast<int32_t>(ny);
    m_zSize = static_cast<int32_t>(nz);
    Vector worldMaxs;
    // The world-space low corner is the point from which GetCellPosition measures every cell.
    CollisionProp()->CollisionBoxToWorldBox(mins, maxs, &m_vGridMins, &worldMaxs);
    if (cells > 0) {
        m_pCells = new SmokeVolumeCell[static_cast<size_t>(cells)];
        // new[] leaves these plain structs uninitialised. Zeroing makes each cell read as empty
        // even if Start returns before FillVolume runs.
        std::memset(m_pCells, 0, sizeof(SmokeVolumeCell) * static_cast<size_t>(cells));
        // Zero is a valid cell index, so the cleared memory would otherwise mean a swap with cell
        // 0.
        for (int64_t i = 0; i < cells; ++i) m_pCells[i].m_SwapPartner = -1;
    }
    return true;
}

void C_FuncSmokeVolume::Start(CParticleMgr* mgr, IPrototypeArgAccess*) {
    // Without a manager, or if it refuses the effect, nothing is filled and m_bStarted stays
    // false. Registration comes before FillVolume, which adds its particles through
    // m_ParticleEffect.
    if (!mgr || !mgr->AddEffect(&m_ParticleEffect, this)) return;
    // The name comes from the server: it must end inside its buffer and stay
    // inside the game's folders before the material system sees it.
    m_hMaterial = nullptr;
    // memchr runs first, so the name check is reached only when a terminator lies within the 255
    // bytes and cannot read past the buffer. A refused name leaves the material null, and the
    // volume is filled all the same.
    if (std::memchr(m_MaterialName, '\0', sizeof m_MaterialName) && StringTables_IsSafeResourceName(m_MaterialName))
        m_hMaterial = mgr->FindParticleMaterial(m_MaterialName);
    else
        Warning("C_FuncSmokeVolume: material name refused\n");
    FillVolume();
    m_bStarted = true;
}

Vector C_FuncSmokeVolume::GetCellPosition(int32_t x, int32_t y, int32_t z) const {
    // Counts in half cells to reach the centre: with spacing 20 the spacing radius is 10, so x = 0
    // lies 10 units from the mins and x = 3 lies 7 * 10 = 70.
    return m_vGridMins + Vector(static_cast<float>(2 * x + 1), static_cast<float>(2 * y + 1),
                                static_cast<float>(2 * z + 1)) *
                             m_SpacingRadius;
}

void C_FuncSmokeVolume::FillVolume() {
    if (!m_pCells) return;
    static const Vector kDirections[6] = {Vector(1, 0, 0),  Vector(-1, 0, 0), Vector(0, 1, 0),
                                          Vector(0, -1, 0), Vector(0, 0, 1),  Vector(0, 0, -1)};
    for (int32_t x = 0; x < m_xSize; ++x) {
        for (int32_t y = 0; y < m_ySize; ++y) {
            for (int32_t z = 0; z < m_zSize; ++z) {
                SmokeVolumeCell& cell = m_pCells[GetCellIndex(x, y, z)];
                // Reset before the early exits below, so that a skipped cell counts as empty in
                // the swap search and in AdvanceSwaps.
                cell.m_pParticle = nullptr;
                cell.m_SwapPartner = -1;
                const Vector p = GetCellPosition(x, y, z);
                if (g_pEngineTrace && (g_pEngineTrace->GetPointContents(p, nullptr) & kContentsSolid)) continue;

                auto* particle = static_cast<SmokeVolumeParticle*>(
                    m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(SmokeVolumeParticle)), m_hMaterial));
                if (!particle) continue;
                particle->m_Pos = p;
                // Scales the draw to a byte in integers; the largest product, 32767 * 255, fits in
                // 32 bits. A draw of 16384 gives 127, and only 32767 gives 255.
                particle->m_ColorInterp = static_cast<uint8_t>((Random_Int0To32767() * 255) / 32767);
                particle->m_RotationSpeedFactor = UnitRandom() * 2.0f - 1.0f;
                particle->m_CurRotation = -m_RotationSpeed + UnitRandom() * (2.0f * m_RotationSpeed);
                // Provisional: the resting branch of AdvanceSwaps replaces it with the cell's
                // opacity.
                particle->m_FadeAlpha = 1.0f;

                // White is the light a cell gets when there is no engine client to ask.
                Vector light(1.0f, 1.0f, 1.0f);
                if (g_pEngineClient) g_pEngineClient->GetLightForPoint(p, true, light);
                cell.m_Color[0] = static_cast<uint8_t>(Gamma_LinearToScreenByte(light.x));
                cell.m_Color[1] = static_cast<uint8_t>(Gamma_LinearToScreenByte(light.y));
                cell.m_Color[2] = static_cast<uint8_t>(Gamma_LinearToScreenByte(light.z));
                for (int32_t c = 0; c < 3; ++c) particle->m_Color[c] = cell.m_Color[c];

                // Opacity starts full and is multiplied down by each close wall, so a corner is
                // thinner than a single wall.
                cell.m_Opacity = 1.0f;
                if (g_pEngineTrace) {
                    for (const Vector& dir : kDirections) {
                        TraceResult tr;
                        Trace_Line(p, p + dir * kWallProbeDistance, kWallMask, nullptr, 0, &tr);
                        if (!(tr.fraction < 1.0f)) continue;
                        // Perpendicular distance from the cell centre to the plane that was hit,
                        // not the length of the trace, so slanted walls are measured properly. A
                        // floor with normal (0, 0, 1) and distance 64 is 16 units from a centre at
                        // z = 80.
                        const float d = DotProduct(tr.planeNormal, p) - tr.planeDist;
                        // The centre lies behind the surface. The zero is final, since the later
                        // steps only multiply it or set it to zero again.
                        if (d < 0.0f) {
                            cell.m_Opacity = 0.0f;
                        } else if (d < m_ParticleRadius) {
                            // The cube thins the smoke steeply near a wall: radius 32 and distance
                            // 16 give 0.5, so a factor of 0.125, and two such walls give about
                            // 0.016. Reaching this branch means the radius is above zero, so the
                            // division holds.
                            const float f = d / m_ParticleRadius;
                            cell.m_Opacity *= f * f * f;
                        }
                    }
                }
                cell.m_pParticle = particle;
            }
        }
    }
}

void C_FuncSmokeVolume::UpdateBounds() {
    const Vector& origin = GetWorldPosition();
    const QAngle& angles = GetWorldRotation();
    // Compares with the place of the last refresh, not of the last frame, so slow drift adds up:
    // at 0.06 units a frame the second frame reaches 0.12 and refreshes the box. The dirty flag
    // forces the first pass.
    if (!m_bBoundsDirty && !DiffersBy(origin, m_vLastOrigin, kBoundsSlack) &&
        !DiffersBy(angles, m_vLastAngles, kBoundsSlack))
        return;
    m_vLastOrigin = origin;
    m_vLastAngles = angles;
    m_bBoundsDirty = false;
    Vector mins, maxs;
    CollisionProp()->CollisionBoxToWorldBox(CollisionProp()->GetBoxMins(), CollisionProp()->GetBoxMaxs(), &mins,
                                            &maxs);
    // The box encloses particle centres at most, so it grows by a radius to keep the outer quads
    // inside.
    const Vector pad(m_ParticleRadius, m_ParticleRadius, m_ParticleRadius);
    m_ParticleEffect.SetFixedBounds(mins - pad, maxs + pad, true);
}

void C_FuncSmokeVolume::Update(float dt) {
    UpdateBounds();

    // The density moves by at most this step and is clamped on reaching the target, so it cannot
    // oscillate around it. From 0.9 toward 1.0, a step of 0.125 would give 1.025 and is cut to
    // 1.0.
    const float step = dt * m_DensityRampSpeed;
    if (m_CurrentDensity < m_Density) {
        m_CurrentDensity += step;
        if (m_CurrentDensity > m_Density) m_CurrentDensity = m_Density;
    } else if (m_CurrentDensity > m_Density) {
        m_CurrentDensity -= step;
        if (m_CurrentDensity < m_Density) m_CurrentDensity = m_Density;
    }
    // The exact comparison works because the clamp stores m_Density itself, so a fade-out ends on
    // precisely 0. Swaps stand still while the cloud is hidden, and stepping and drawing use the
    // same test.
    if (m_CurrentDensity == 0.0f) return;

    // Seconds to cross one cell, with 0.1 added so that a speed of 0 does not divide by zero.
    // Spacing 20 and speed 9.9 give swaps of 1 to 2 seconds; speed 0 gives 100 to 200.
    const float maxSwap = m_ParticleSpacingDistance / (m_MovementSpeed + 0.1f);
    const float minSwap = maxSwap * 0.5f;
    if (!std::isfinite(maxSwap) || !std::isfinite(minSwap)) return;
    AdvanceSwaps(dt, minSwap, maxSwap);
}

// Walks the cells once: resting ones look for a partner, and swapping ones are moved as pairs. A
// pair formed in this pass first moves in the next one, since its lower cell has been visited by
// then and its higher cell is skipped.
void C_FuncSmokeVolume::AdvanceSwaps(float dt, float minSwap, float maxSwap) {
    if (!m_pCells) return;
    const int32_t count = CellCount();
    const int32_t plane = m_xSize * m_ySize;
    for (int32_t a = 0; a < count; ++a) {
        SmokeVolumeCell& cellA = m_pCells[a];
        if (!cellA.m_pParticle) continue;

        if (cellA.m_SwapPartner == -1) {
            // At rest the particle takes its cell's own values, which also clears what a finished
            // swap left behind.
            cellA.m_pParticle->m_FadeAlpha = cellA.m_Opacity;
            for (int32_t c = 0; c < 3; ++c) cellA.m_pParticle->m_Color[c] = cellA.m_Color[c];

            // Undoes GetCellIndex: in a grid 4 wide and 3 deep a plane has 12 cells, so index 17
            // gives z = 1, y = 5 / 4 = 1 and x = 1.
            const int32_t z = a / plane;
            const int32_t y = (a - z * plane) / m_xSize;
            const int32_t x = a - z * plane - y * m_xSize;
            const int32_t b =
                SmokeVolume_FindSwapPartner(m_pCells, x, y, z, m_xSize, m_ySize, m_zSize, m_xSize, plane);
            if (b >= 0) {
                SmokeVolumeCell& cellB = m_pCells[b];
                // The link must be set on both cells: the search passes over any cell with a
                // partner, which keeps a cell from joining two swaps.
                cellA.m_SwapPartner = b;
                cellB.m_SwapPartner = a;
                cellA.m_SwapTime = cellB.m_SwapTime = 0.0f;
                // A random length between the two limits keeps neighbouring pairs from finishing
                // in step.
                const float duration = minSwap + UnitRandom() * (maxSwap - minSwap);
                cellA.m_SwapDuration = cellB.m_SwapDuration = duration;
            }
            continue;
        }

        // The pair moves once a frame, from its lower cell.
        const int32_t b = cellA.m_SwapPartner;
        // Stepping from both cells would advance the shared clock twice in one pass.
        if (b < a) continue;
        // The end points are worked out again from the indices, because the particles themselves
        // are somewhere between the cells during a swap.
        const int32_t az = a / plane, ay = (a - az * plane) / m_xSize, ax = a - az * plane - ay * m_xSize;
        const int32_t bz = b / plane, by = (b - bz * plane) / m_xSize, bx = b - bz * plane - by * m_xSize;
        SmokeVolume_StepSwap(cellA, m_pCells[b], GetCellPosition(ax, ay, az), GetCellPosition(bx, by, bz), dt,
                             MATH_PI);
    }
}

void C_FuncSmokeVolume::StepParticles(CParticleSimulateIterator* iterator) {
    if (m_CurrentDensity == 0.0f) return;
    // Degrees to radians once for the whole loop: 90 degrees a second over 0.1 s is about 0.157
    // radians, and a particle with factor -0.5 turns by about -0.079.
    const float turn = m_RotationSpeed * iterator->GetTimeDelta() * (MATH_PI / 180.0f);
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<SmokeVolumeParticle*>(it);
        p->m_CurRotation += p->m_RotationSpeedFactor * turn;
    }
}

void C_FuncSmokeVolume::DrawParticles(CParticleRenderIterator* iterator) {
    if (m_CurrentDensity == 0.0f) return;
    const Matrix4x4& modelView = iterator->GetModelView();
    ParticleDrawContext* draw = iterator->GetParticleDraw();
    const bool additive = (m_spawnflags & SF_SMOKEVOLUME_ADDITIVE_LIGHTING) != 0;
    const Vector colourRange = m_vColor2 - m_vColor1;
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const SmokeVolumeParticle*>(it);
        // The opacity of the particle's place is scaled by the density of the whole cloud.
        const float alpha = p->m_FadeAlpha * m_CurrentDensity;
        // The scale is just under 1/255, so a blend byte of 255 reaches 0.9996 of the way to the
        // second colour.
        const Vector base = m_vColor1 + colourRange * (static_cast<float>(p->m_ColorInterp) * kSmokeColourBlendScale);
        const Vector light = Vector(p->m_Color[0], p->m_Color[1], p->m_Color[2]) * (1.0f / 255.0f);
        Vector colour;
        // A tint of 0.6 under light 0.7 adds up to 1.3 and is clamped to 1, while scaling gives
        // 0.42 and needs no clamp.
        if (additive) {
            colour = Vector(Clamp01(base.x + light.x), Clamp01(base.y + light.y), Clamp01(base.z + light.z));
        } else {
            colour = Vector(base.x * light.x, base.y * light.y, base.z * light.z);
        }
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        // View space looks down negative z, so the sign is flipped to make depth positive ahead of
        // the camera. Particles behind it get a negative depth and a fade of 0.
        const float depth = -view.z;
        float fade = 0.0f;
        if (depth > kFadeFar)
            fade = 1.0f;
        else if (depth > kFadeNear)
            fade = (depth - kFadeNear) * kFadeScale;
        DrawParticleQuadColorSizeRoll(*draw, view, colour, alpha * fade, m_ParticleRadius, p->m_CurRotation);
        it = iterator->GetNext(1.0f);
    }
}

// Zero sizes make CellCount 0, so AdvanceSwaps never follows the cells' stale particle pointers.
// The array itself stays until FreeGrid deletes it.
void C_FuncSmokeVolume::OnEffectRemoved() {
    // The binding frees the particles the cells point at.
    m_xSize = m_ySize = m_zSize = 0;
}
