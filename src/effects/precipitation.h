// Rain, snow and ash falling in the map's weather volumes around the local
// player. Rain and snow are view-facing streaks held in the volume's own
// list and drawn in one mesh per volume; ash is particles of its own
// emitter; snowfall volumes are handed to the snowfall manager.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "frame/gamesystem.h"
#include "lattice/convar.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "math/matrix4x4.h"
#include "math/vector.h"

class CMeshWriter;
class IMaterial;

DECLARE_NET_RECV_TABLE(DT_Precipitation)

enum PrecipitationType : int32_t {
    PRECIPITATION_TYPE_RAIN = 0,
    PRECIPITATION_TYPE_SNOW = 1,
    PRECIPITATION_TYPE_ASH = 2,
    PRECIPITATION_TYPE_SNOWFALL = 3,
};

// One drop or flake of rain or snow.
struct PrecipitationParticle {
    Vector m_Pos;
    Vector m_Velocity;      // units/s
    float m_SpawnTime;      // client time
    float m_Mass;           // 0.5..1.5: damps the wind pull, drives the snow spiral
    float m_Ramp;           // streak length factor
};

// Ash drifting where the player looks into an ash volume: particles fade in
// and out over their life, and some sway sideways.
class AshDebrisEffect : public CSimpleEmitter {
public:
    static constexpr uint8_t kFlagSway = 0x4;

    static CSmartPtr<AshDebrisEffect> Create(const char* debugName);
    const char* GetClassName() const override { return "AshDebrisEffect"; }
    float RampAlpha(const SimpleParticle* particle) override;
    float RampRoll(SimpleParticle* particle, float dt) override;

protected:
    explicit AshDebrisEffect(const char* debugName) : CSimpleEmitter(debugName) {}
};

class CClient_Precipitation : public C_BaseEntity {
public:
    // The list's indexes are 16 bits (0xFFFF is no element): a tall volume
    // under heavy rain could ask for more drops than that, so a volume
    // keeps at most this many and skips emission while full.
    static constexpr int32_t kMaxLiveDrops = 32768;
    // Splashes waiting for the next draw.
    static constexpr int32_t kMaxSplashes = 20;
    // Emission never counts more than this frame time or density.
    static constexpr float kMaxEmitFrameTime = 0.075f;  // s
    static constexpr float kMaxDensity = 0.01f;         // drops per square unit per second
    // Highest emission above the player: a tall volume rains from here.
    static constexpr float kMaxEmitHeightAbovePlayer = 512.0f;

    CClient_Precipitation();
    ~CClient_Precipitation() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CPrecipitation"; }       // 13
    const char* GetTypeLabel() const override { return "CClient_Precipitation"; }    // 16

    bool WantsToDraw() override { return false; }
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    void Precache();
    void Simulate(float dt);
    // The emission square's corner (z the emission height) and its size in
    // x and y; false when there is no local player or the square misses the
    // volume.
    bool ComputeEmissionArea(Vector& mins, Vector& size);
    void EmitParticles(float dt);
    bool StepRain(PrecipitationParticle& particle, float dt);
    bool StepSnow(PrecipitationParticle& particle, float dt);
    void Render();
    // Writes the particle's streak into the mesh Render began, in view space.
    void RenderParticle(const PrecipitationParticle& particle, CMeshWriter& writer);

    int32_t LiveDrops() const { return m_Particles.Count(); }
    const CUtlLinkedList<PrecipitationParticle, uint16_t>& Particles() const { return m_Particles; }
    const CUtlVector<Vector>& Splashes() const { return m_Splashes; }
    AshDebrisEffect* AshEmitter() const { return m_pAshEmitter.Get(); }

    // ---- State, in this order ----
    IMaterial* m_MatHandle = nullptr;  // borrowed from the material system
    float m_Lifetime = 0.0f;           // s a drop takes to fall through the volume
    float m_InitialRamp = 0.0f;        // streak factor of new drops: rain 1.0, snow 0.6
    float m_Speed = 0.0f;              // fall speed, units/s: rain 425, snow 80
    float m_Remainder = 0.0f;          // 0..1 of a drop carried to the next emission
    int32_t m_nPrecipType = PRECIPITATION_TYPE_RAIN;  // networked
    float m_HalfScreenWidth = 1.0f;    // pixels
    float m_flDensity = 0.0f;          // drops per square unit per second: render alpha / 255 x 0.001
    CUtlLinkedList<PrecipitationParticle, uint16_t> m_Particles;
    CUtlVector<Vector> m_Splashes;
    // Ash.
    CSmartPtr<AshDebrisEffect> m_pAshEmitter;
    float m_tAshParticleTimer = -1.0f;      // s between ash particles (1/192 once running)
    float m_tAshParticleTraceTimer = -1.0f; // s between view tests (1/15 once running)
    float m_flAshNextParticle = 0.0f;       // s to the next ash particle
    float m_flAshNextTrace = 0.0f;          // s to the next view test
    bool m_bActiveAshEmitter = false;       // the player looks into this volume
    Vector m_vAshSpawnOrigin;
    int32_t m_iAshCount = 0;                // 0..249; every 250th particle is an ember

private:
    // What every streak of one Render shares, read once per draw rather
    // than once per particle.
    struct StreakSettings {
        float now = 0.0f;
        float maxLength = 0.0f;  // r_rainlength, s of travel
        float width = 0.0f;      // r_rainwidth, units
        float alpha = 0.0f;      // r_rainalpha
        float alphaPow = 1.0f;   // r_rainalphapow
        float fullAlpha = 0.0f;  // alpha ^ alphaPow, for streaks a pixel wide or more
        const Matrix4x4* worldToView = nullptr;
    };
    StreakSettings m_Streak;

    void CreateParticle(const Vector& position, const Vector& velocity);
    void CreateAshParticles(float dt);
    void DrawSplashes();
    // The box drops fall in: the world's under "r_RainHack", else this
    // entity's collision box in world space.
    void GetPrecipitationBounds(Vector& mins, Vector& maxs);
};

// Every live precipitation entity, in creation order.
extern CUtlVector<CClient_Precipitation*> g_Precipitations;
// The wind that blows rain and snow streaks (units/s), apart from the map wind.
extern Vector g_WeatherWind;

void UpdateWeatherWind();
// Draws the weather of every volume, once per view.
void DrawWeather();

// Puts a client-only rain volume over the whole world while "r_RainHack" is
// set, and takes it away when it is cleared.
class CPrecipHack final : public CAutoGameSystemPerFrame {
public:
    CPrecipHack() : CAutoGameSystemPerFrame("CPrecipHack") {}
    void LevelInitAfterEntities() override;
    void LevelShutdownBeforeEntities() override;
    void Update(float frameTime) override;
    // Releases the test volume when it still exists; the handle becomes none.
    void ReleaseTestVolume();

    bool m_bLevelInitialized = false;
    EHandle m_Precipitation;  // the test volume; none while there is none
};
CPrecipHack& PrecipHack();

extern ConVar cl_winddir;
extern ConVar cl_windspeed;
extern ConVar r_RainSplashPercentage;
extern ConVar r_RainHack;
extern ConVar r_RainRadius;
extern ConVar r_RainSideVel;
extern ConVar r_RainSimulate;
extern ConVar r_DrawRain;
extern ConVar r_RainProfile;
extern ConVar r_raindensity;
extern ConVar r_rainwidth;
extern ConVar r_rainlength;
extern ConVar r_rainspeed;
extern ConVar r_rainalpha;
extern ConVar r_rainalphapow;
