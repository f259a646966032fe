// A brush volume filled with a regular grid of large, slowly turning smoke
// particles, one per cell. Neighbours keep swapping places with an eased
// motion so the smoke churns without the volume ever emptying. Cells near
// walls are see-through, each particle is tinted between two colours and lit
// by the world light at its cell, and the whole cloud fades toward a target
// density.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/prototypeappeffect.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_FuncSmokeVolume)

// A smoke particle's colour blend byte as a 0..1 fraction.
constexpr float kSmokeColourBlendScale = 0.0039200312f;

// Bits of "m_spawnflags".
enum : int32_t {
    SF_SMOKEVOLUME_ADDITIVE_LIGHTING = 0x1,  // the world light adds to the tint instead of scaling it
};

struct SmokeVolumeParticle : public Particle {
    float m_RotationSpeedFactor;  // -1..1 of the volume's rotation speed
    float m_CurRotation;          // radians
    float m_FadeAlpha;            // 0..1, the cell's opacity while at rest
    uint8_t m_ColorInterp;        // 0..255 from colour 1 to colour 2
    uint8_t m_Color[3];           // the world light at the cell, 0..255
};
static_assert(sizeof(SmokeVolumeParticle) <= kParticleBlockBytes, "a smoke volume particle fits the manager's block");
static_assert(sizeof(void*) != 4 || sizeof(SmokeVolumeParticle) <= 40, "the 32-bit layout stays small");

struct SmokeVolumeCell {
    SmokeVolumeParticle* m_pParticle;  // null for a cell inside solid; owned by the binding
    int32_t m_SwapPartner;             // cell index, -1 at rest
    float m_SwapTime;                  // seconds into the swap
    float m_SwapDuration;              // seconds
    float m_Opacity;                   // 0..1, lower near walls
    uint8_t m_Color[3];                // the world light at the cell
};

// The neighbour a resting cell at (x, y, z) swaps with: the 26 cells round
// it are tried from random starting offsets (three draws) and the first
// with a particle and no partner is taken. Cells of the nx x ny x nz grid
// are numbered x + y x yStride + z x zStride. -1 when none is free.
int32_t SmokeVolume_FindSwapPartner(const SmokeVolumeCell* cells, int32_t x, int32_t y, int32_t z, int32_t nx,
                                    int32_t ny, int32_t nz, int32_t yStride, int32_t zStride);

// Moves a swapping pair of cells on by dt: their particles cross between
// the cells' positions pa and pb along a cosine ease (pi is the caller's
// own constant of it), fading and tinting between the cells; once the swap
// time is up they trade cells and the pair is at rest again. Written so
// that a NaN time ends the swap rather than leaving the pair stuck mid-way.
void SmokeVolume_StepSwap(SmokeVolumeCell& cellA, SmokeVolumeCell& cellB, const Vector& pa, const Vector& pb,
                          float dt, float pi);

class C_FuncSmokeVolume : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    // The largest grid: as many cells as the manager has particles. The
    // server sizes the grid, so a larger one is refused outright.
    static constexpr int64_t kMaxCells = kMaxTotalParticles;
    // How far each cell looks for walls that thin its smoke.
    static constexpr float kWallProbeDistance = 100.0f;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_FuncSmokeVolume();
    ~C_FuncSmokeVolume() override;

    const char* GetClassTypeName() const override { return "CFuncSmokeVolume"; }  // 13
    const char* GetTypeLabel() const override { return "C_FuncSmokeVolume"; }     // 16

    void OnDataChanged(int32_t updateType) override;

    // ---- IPrototypeAppEffect ----
    void Start(CParticleMgr* mgr, IPrototypeArgAccess* args) override;

    // ---- IParticleEffect ----
    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    // The manager let go of the effect and its particles: nothing more is
    // processed.
    void OnEffectRemoved() override;
    const char* GetEffectName() override { return "C_FuncSmokeVolume"; }

    // The centre of a cell.
    Vector GetCellPosition(int32_t x, int32_t y, int32_t z) const;
    int32_t GetCellIndex(int32_t x, int32_t y, int32_t z) const { return x + (y + z * m_ySize) * m_xSize; }
    void FillVolume();

    int32_t XSize() const { return m_xSize; }
    int32_t YSize() const { return m_ySize; }
    int32_t ZSize() const { return m_zSize; }
    int32_t CellCount() const { return m_xSize * m_ySize * m_zSize; }
    SmokeVolumeCell* Cell(int32_t index) { return m_pCells ? &m_pCells[index] : nullptr; }
    float CurrentDensity() const { return m_CurrentDensity; }
    float ParticleRadius() const { return m_ParticleRadius; }
    bool IsStarted() const { return m_bStarted; }
    PMaterialHandle Material() const { return m_hMaterial; }
    const Vector& Color1() const { return m_vColor1; }
    const Vector& Color2() const { return m_vColor2; }

    // ---- Networked ----
    uint8_t m_Color1[4] = {255, 255, 255, 255};  // r, g, b, a
    uint8_t m_Color2[4] = {255, 255, 255, 255};
    char m_MaterialName[255] = {};
    float m_ParticleDrawWidth = 0.0f;        // particle diameter, units
    float m_ParticleSpacingDistance = 0.0f;  // cell size, units
    float m_DensityRampSpeed = 0.0f;         // density/s
    float m_RotationSpeed = 0.0f;            // degrees/s at full speed factor
    float m_MovementSpeed = 0.0f;            // sets the swap time
    float m_Density = 0.0f;                  // target density; 0 hides the cloud
    int32_t m_spawnflags = 0;                // SF_SMOKEVOLUME_*

private:
    // Sizes and allocates the grid from the collision box; false (one
    // warning, no grid) for a spacing or size the grid cannot be built from.
    bool AllocateGrid();
    void FreeGrid();
    void UpdateBounds();
    void AdvanceSwaps(float dt, float minSwap, float maxSwap);

    Vector m_vColor1{1.0f, 1.0f, 1.0f};  // 0..1
    Vector m_vColor2{1.0f, 1.0f, 1.0f};
    float m_ParticleRadius = 0.0f;
    float m_SpacingRadius = 0.0f;
    float m_CurrentDensity = 0.0f;
    SmokeVolumeCell* m_pCells = nullptr;  // owned
    int32_t m_xSize = 0;
    int32_t m_ySize = 0;
    int32_t m_zSize = 0;
    Vector m_vGridMins;  // world-space collision mins when the grid was laid out
    PMaterialHandle m_hMaterial = nullptr;
    bool m_bStarted = false;
    Vector m_vLastOrigin;
    QAngle m_vLastAngles;
    bool m_bBoundsDirty = true;
};
