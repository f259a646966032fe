// The beam manager: every temporary beam the client draws (between entities
// and points, rings, disks, cylinders, splines, lasers, tesla arcs and trails
// behind moving entities), pooled, moved with the entities they hang from,
// aged once a frame and drawn through the beam shapes; and the drawing of
// networked beam entities through the same routine.
#pragma once
#include <cstdint>

#include "effects/pixelvis.h"
#include "entities/ehandle.h"
#include "entities/iclientrenderable.h"
#include "entities/iclientunknown.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "render/beamshapes.h"

class C_Beam;
class C_BaseEntity;
class ConVar;
class IUniformRandomStream;
struct model_t;

// What a beam is drawn as.
enum BeamType : int32_t {
    BeamPoints = 0,     // strip from start to end; with a halo sprite, strip plus halo
    BeamDisk = 2,       // disk of radius delta.z
    BeamCylinder = 3,   // cylinder of radius delta.z
    BeamFollow = 4,     // trail of points behind the start entity
    BeamRing = 5,       // ring whose diameter is start to end
    BeamSpline = 6,     // spline through every attachment point
    BeamRingPoint = 7,  // ring around a centre, radius interpolated over the life
    BeamLaser = 8,      // strip, faded by view direction and distance
    BeamTesla = 9,      // tesla arcs from the start along delta
};

// Bits of a beam's flags.
struct BeamFlags {
    enum : int32_t {
        StartEntity = 0x0001,     // the start follows the start entity
        EndEntity = 0x0002,       // the end follows the end entity
        FadeIn = 0x0004,          // colour scaled by the life fraction
        FadeOut = 0x0008,         // colour scaled by 1 - the life fraction
        SineNoise = 0x0010,       // the noise is one sine arc instead of fractal
        Solid = 0x0020,           // normal render mode instead of additive
        ShadeIn = 0x0040,         // read by the strip shapes
        ShadeOut = 0x0080,        // read by the strip shapes
        OnlyNoiseOnce = 0x0100,   // the noise table is computed once
        NoTile = 0x0200,          // read by the strip shapes
        UseHitboxes = 0x0400,     // attachment indexes are hitbox numbers
        StartVisible = 0x0800,    // the start entity has been seen
        EndVisible = 0x1000,      // the end entity has been seen
        Forever = 0x4000,         // does not die by time
        HaloBeam = 0x8000,        // a points beam with halo keeps its segments and end width
    };
};

// Attachment points a beam carries: 0 the start, 1 the end, 2 a ring-point's
// centre, all of them for a spline.
constexpr int32_t kMaxBeamPoints = 10;
// Segment cap every shape is drawn with, and the noise divisions.
constexpr int32_t kBeamSegmentCap = 128;
// Noise divisions every beam is drawn with; the table holds one more entry,
// the end point.
constexpr int32_t kBeamNoiseDivisions = kBeamSegmentCap;
// Freed beams the manager keeps for reuse (more are deleted): the most an
// effect should ask for at once.
constexpr int32_t kBeamPoolSize = 32;
// Temporary beams alive at once. Beams of life 0 live until the level ends,
// a server can send them without end, and each one is a renderable the leaf
// system holds among all the others: past this many, a new beam is not
// made (one warning a level). A level's own effects keep a few hundred
// at most (tesla bursts of 32, ropes, trails); this leaves them room many
// times over while taking a sixteenth of the leaf system's 65,535 handles.
constexpr int32_t kMaxActiveBeams = 4096;

// The description handed to every creation operation.
struct BeamDesc {
    int32_t m_nType = 0;  // BeamType; negative means 0
    C_BaseEntity* m_pStartEnt = nullptr;
    int32_t m_nStartAttachment = 0;  // attachment (or hitbox) index on the start entity
    C_BaseEntity* m_pEndEnt = nullptr;
    int32_t m_nEndAttachment = 0;
    Vector m_vecStart;
    Vector m_vecEnd;
    int32_t m_nModelIndex = -1;
    const char* m_pszModelName = nullptr;  // resolved when the index is -1, where the operation says so
    int32_t m_nHaloIndex = -1;
    const char* m_pszHaloName = nullptr;
    float m_flHaloScale = 0.0f;
    float m_flLife = 0.0f;  // seconds; 0 lives until released
    float m_flWidth = 0.0f;
    float m_flEndWidth = 0.0f;
    float m_flFadeLength = 0.0f;  // 0 = the beam's length
    float m_flAmplitude = 0.0f;   // noise; a follow beam's trail-point lifetime, seconds
    float m_flBrightness = 0.0f;  // 0..255
    float m_flSpeed = 0.0f;       // texture scroll
    int32_t m_nStartFrame = 0;
    float m_flFrameRate = 0.0f;  // sprite frames/s
    float m_flRed = 0.0f;        // 0..255 each
    float m_flGreen = 0.0f;
    float m_flBlue = 0.0f;
    bool m_bRenderable = true;  // register the beam with the leaf system
    int32_t m_nSegments = -1;   // -1 = computed from the length
    int32_t m_nFlags = 0;       // BeamFlags added to the beam
    Vector m_vecCenter;         // ring-point centre
    float m_flStartRadius = 0.0f;
    float m_flEndRadius = 0.0f;
};

// One pooled beam; a renderable of its own, so the leaf system draws it.
class Beam_t : public IClientUnknown, public IClientRenderable {
public:
    Beam_t();
    ~Beam_t() override = default;

    // Back to what a new beam is: no bounds, type 0, no flags, no trail,
    // not registered, no halo query, HDR scale 1, no entity handles.
    void Reset();
    // The box around the beam's shape and trail, relative to its render origin.
    void UpdateBounds();

    // ---- IHandleEntity / IClientUnknown: a beam is no entity ----
    void SetOwnHandle(const EHandle&) override {}
    const EHandle& GetOwnHandle() const override;
    ICollideable* GetCollisionPart() override { return nullptr; }
    IClientNetworkable* GetNetworkPart() override { return nullptr; }
    IClientRenderable* GetRenderPart() override { return this; }
    IClientEntity* GetClientEntity() override { return nullptr; }
    C_BaseEntity* GetEntityBase() override { return nullptr; }
    IClientThinkable* GetThinkPart() override { return nullptr; }

    // ---- IClientRenderable ----
    IClientUnknown* GetOwnerUnknown() override { return this; }
    // Point 0; a ring's and a ring-point's centre.
    const Vector& GetRenderPosition() override;
    const QAngle& GetRenderRotation() override;
    bool WantsToDraw() override { return true; }
    bool IsSeeThrough() override { return true; }
    bool NeedsFrameTexture() override { return false; }
    ClientShadowHandle_t GetShadowSlot() const override { return CLIENTSHADOW_INVALID_HANDLE; }
    ClientRenderHandle_t& LeafHandleRef() override { return m_hRenderHandle; }
    const model_t* GetModelObject() const override { return nullptr; }
    // Leaves out beams on view models in screenshots and with
    // "r_drawviewmodel" 0; otherwise draws the beam. Always 0.
    int32_t DrawModel(int32_t flags) override;
    int32_t GetBodyIndex() override { return 0; }
    void UpdateFxBlend() override {}
    uint8_t ReadFxBlend() override { return 255; }
    void GetTintFactors(float* rgb) override { rgb[0] = rgb[1] = rgb[2] = 1.0f; }
    bool PassesLodTest() override { return true; }
    bool SetupBones(Matrix3x4*, int32_t, int32_t, float) override { return true; }
    void PrepareFlexWeights() override {}
    void RunAnimationEvents() override {}
    IPVSNotify* GetVisibilityNotifier() override { return nullptr; }
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override;
    void GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t) override { GetDrawBounds(mins, maxs); }
    bool AcceptsProjectedTextures(uint32_t) override { return false; }
    bool GetShadowLength(float*, ShadowType_t) const override { return false; }
    bool GetShadowHeading(Vector*, ShadowType_t) const override { return false; }
    bool IsShadowStale() override { return false; }
    void SetShadowStale(bool) override {}
    IClientRenderable* GetShadowOwnerPart() override { return nullptr; }
    IClientRenderable* GetFirstShadowChildPart() override { return nullptr; }
    IClientRenderable* GetNextShadowPeerPart() override { return nullptr; }
    ShadowType_t GetShadowKind() override { return 0; }
    void EnsureModelInstance() override {}
    ModelInstanceHandle_t GetModelInstanceSlot() override { return MODEL_INSTANCE_INVALID; }
    // The identity with the render origin as translation.
    const Matrix3x4& GetDrawTransform() override;
    int32_t FindAttachment(const char*) override { return -1; }
    bool GetAttachmentMatrix(int32_t, Matrix3x4&) override { return false; }
    bool GetAttachmentPose(int32_t, Vector&, QAngle&) override { return false; }
    float* GetClipPlane() override { return nullptr; }
    int32_t GetSkinIndex() override { return 0; }

    // ---- Fields, in order ----
    ClientRenderHandle_t m_hRenderHandle = INVALID_CLIENT_RENDER_HANDLE;
    Vector m_Mins;  // relative to the render origin
    Vector m_Maxs;
    PixelVisHandle* m_queryHandleHalo = nullptr;  // someone else's; null for pool beams
    float m_haloProxySize = 0.0f;                 // world units
    Beam_t* next = nullptr;                       // active or free list
    int32_t type = 0;                             // BeamType
    int32_t flags = 0;                            // BeamFlags
    int32_t attachmentCount = 0;
    Vector attachment[kMaxBeamPoints];
    Vector delta;     // point 1 - point 0
    float t = 0.0f;   // life fraction, 0 at birth to 1 at death
    float freq = 0.0f;  // noise time: client time x speed at birth, grows each frame
    float die = 0.0f;   // death time, client seconds
    float width = 0.0f;
    float endWidth = 0.0f;
    float fadeLength = 0.0f;
    float amplitude = 0.0f;
    float life = 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f;  // 0..255
    float brightness = 0.0f;             // 0..255
    float speed = 0.0f;
    float frameRate = 0.0f;
    float frame = 0.0f;
    int32_t segments = 0;
    EHandle entity[kMaxBeamPoints];
    int32_t attachmentIndex[kMaxBeamPoints] = {};
    int32_t modelIndex = 0;
    int32_t haloIndex = 0;
    float haloScale = 0.0f;
    int32_t frameCount = 0;
    float rgNoise[kBeamNoiseDivisions + 1] = {};
    BeamTrailPoint* trail = nullptr;
    float start_radius = 0.0f;  // ring-point only
    float end_radius = 0.0f;
    bool m_bCalculatedNoise = false;
    float m_flHDRColorScale = 1.0f;

private:
    Vector m_renderOrigin;  // kept for the reference GetRenderPosition returns
    Matrix3x4 m_transform{};
};

class IViewRenderBeams {
public:
    virtual void InitBeamPool() = 0;      // 0
    virtual void ShutdownBeamPool() = 0;  // 1
    virtual void ClearAllBeams() = 0;     // 2
    virtual void UpdateBeams() = 0;       // 3
    virtual void DrawBeam(Beam_t* beam) = 0;                        // 4
    virtual void DrawBeamEntity(C_Beam* beam) = 0;                  // 5
    virtual void KillBeamsOfEntity(C_BaseEntity* entity) = 0;       // 6
    // Entity arguments: bits 0..11 the entity index, bits 12..15 the
    // attachment index.
    virtual Beam_t* CreateBeamBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex,
                                              int32_t haloIndex, float haloScale, float life, float width,
                                              float endWidth, float fadeLength, float amplitude,
                                              float brightness, float speed, int32_t startFrame,
                                              float frameRate, float r, float g, float b,
                                              int32_t type = -1) = 0;  // 7
    virtual Beam_t* CreateBeamBetweenEntities(BeamDesc& desc) = 0;       // 8
    // An entity argument <= 0 uses the point instead (null: the origin).
    virtual Beam_t* CreateBeamEntityPoint(int32_t startEnt, const Vector* start, int32_t endEnt,
                                          const Vector* end, int32_t modelIndex, int32_t haloIndex,
                                          float haloScale, float life, float width, float endWidth,
                                          float fadeLength, float amplitude, float brightness, float speed,
                                          int32_t startFrame, float frameRate, float r, float g,
                                          float b) = 0;            // 9
    virtual Beam_t* CreateBeamEntityPoint(BeamDesc& desc) = 0;  // 10
    virtual Beam_t* CreateBeamBetweenPoints(const Vector& start, const Vector& end, int32_t modelIndex,
                                            int32_t haloIndex, float haloScale, float life, float width,
                                            float endWidth, float fadeLength, float amplitude,
                                            float brightness, float speed, int32_t startFrame,
                                            float frameRate, float r, float g, float b) = 0;  // 11
    virtual Beam_t* CreateBeamBetweenPoints(BeamDesc& desc) = 0;                              // 12
    virtual Beam_t* CreateRingBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex,
                                              int32_t haloIndex, float haloScale, float life, float width,
                                              float endWidth, float fadeLength, float amplitude,
                                              float brightness, float speed, int32_t startFrame,
                                              float frameRate, float r, float g, float b,
                                              int32_t flags) = 0;  // 13
    virtual Beam_t* CreateRingBetweenEntities(BeamDesc& desc) = 0;  // 14
    virtual Beam_t* CreateRingAroundPoint(const Vector& center, float startRadius, float endRadius,
                                          int32_t modelIndex, int32_t haloIndex, float haloScale, float life,
                                          float width, float endWidth, float fadeLength, float amplitude,
                                          float brightness, float speed, int32_t startFrame, float frameRate,
                                          float r, float g, float b, int32_t flags) = 0;  // 15
    virtual Beam_t* CreateRingAroundPoint(BeamDesc& desc) = 0;                            // 16
    virtual Beam_t* CreateCircleBetweenPoints(int32_t type, const Vector& start, const Vector& end,
                                              int32_t modelIndex, int32_t haloIndex, float haloScale,
                                              float life, float width, float endWidth, float fadeLength,
                                              float amplitude, float brightness, float speed,
                                              int32_t startFrame, float frameRate, float r, float g,
                                              float b) = 0;        // 17
    virtual Beam_t* CreateCircleBetweenPoints(BeamDesc& desc) = 0;  // 18
    // The life is also each trail point's lifetime.
    virtual Beam_t* CreateFollowBeam(int32_t startEnt, int32_t modelIndex, int32_t haloIndex, float haloScale,
                                     float life, float width, float endWidth, float fadeLength, float r,
                                     float g, float b, float brightness) = 0;  // 19
    virtual Beam_t* CreateFollowBeam(BeamDesc& desc) = 0;                      // 20
    virtual void ReleaseBeam(Beam_t* beam) = 0;                                // 21
    virtual void ApplyBeamInfo(Beam_t* beam, BeamDesc& desc) = 0;              // 22
    virtual ~IViewRenderBeams() = default;                                     // 23

    // The render-begin stage's name for the per-frame update.
    void UpdateTempEntBeams() { UpdateBeams(); }
};

class CViewRenderBeams : public IViewRenderBeams {
public:
    CViewRenderBeams();
    ~CViewRenderBeams() override;

    void InitBeamPool() override;
    void ShutdownBeamPool() override;
    void ClearAllBeams() override;
    void UpdateBeams() override;
    void DrawBeam(Beam_t* beam) override;
    void DrawBeamEntity(C_Beam* beam) override;
    void KillBeamsOfEntity(C_BaseEntity* entity) override;

    Beam_t* CreateBeamBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex, int32_t haloIndex,
                                      float haloScale, float life, float width, float endWidth,
                                      float fadeLength, float amplitude, float brightness, float speed,
                                      int32_t startFrame, float frameRate, float r, float g, float b,
                                      int32_t type = -1) override;
    Beam_t* CreateBeamBetweenEntities(BeamDesc& desc) override;
    Beam_t* CreateBeamEntityPoint(int32_t startEnt, const Vector* start, int32_t endEnt, const Vector* end,
                                  int32_t modelIndex, int32_t haloIndex, float haloScale, float life,
                                  float width, float endWidth, float fadeLength, float amplitude,
                                  float brightness, float speed, int32_t startFrame, float frameRate, float r,
                                  float g, float b) override;
    Beam_t* CreateBeamEntityPoint(BeamDesc& desc) override;
    Beam_t* CreateBeamBetweenPoints(const Vector& start, const Vector& end, int32_t modelIndex,
                                    int32_t haloIndex, float haloScale, float life, float width,
                                    float endWidth, float fadeLength, float amplitude, float brightness,
                                    float speed, int32_t startFrame, float frameRate, float r, float g,
                                    float b) override;
    Beam_t* CreateBeamBetweenPoints(BeamDesc& desc) override;
    Beam_t* CreateRingBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex, int32_t haloIndex,
                                      float haloScale, float life, float width, float endWidth,
                                      float fadeLength, float amplitude, float brightness, float speed,
                                      int32_t startFrame, float frameRate, float r, float g, float b,
                                      int32_t flags) override;
    Beam_t* CreateRingBetweenEntities(BeamDesc& desc) override;
    Beam_t* CreateRingAroundPoint(const Vector& center, float startRadius, float endRadius, int32_t modelIndex,
                                  int32_t haloIndex, float haloScale, float life, float width, float endWidth,
                                  float fadeLength, float amplitude, float brightness, float speed,
                                  int32_t startFrame, float frameRate, float r, float g, float b,
                                  int32_t flags) override;
    Beam_t* CreateRingAroundPoint(BeamDesc& desc) override;
    Beam_t* CreateCircleBetweenPoints(int32_t type, const Vector& start, const Vector& end, int32_t modelIndex,
                                      int32_t haloIndex, float haloScale, float life, float width,
                                      float endWidth, float fadeLength, float amplitude, float brightness,
                                      float speed, int32_t startFrame, float frameRate, float r, float g,
                                      float b) override;
    Beam_t* CreateCircleBetweenPoints(BeamDesc& desc) override;
    Beam_t* CreateFollowBeam(int32_t startEnt, int32_t modelIndex, int32_t haloIndex, float haloScale,
                             float life, float width, float endWidth, float fadeLength, float r, float g,
                             float b, float brightness) override;
    Beam_t* CreateFollowBeam(BeamDesc& desc) override;
    void ReleaseBeam(Beam_t* beam) override;
    void ApplyBeamInfo(Beam_t* beam, BeamDesc& desc) override;

    // Ages one beam by a frame: noise, endpoints, type-specific points, life
    // fraction and fade length.
    void AdvanceBeam(Beam_t* beam, float frameTime);
    // Moves the entity-fixed ends; false when the beam is not to be drawn
    // this frame.
    bool RecomputeEndpoints(Beam_t* beam);
    // Fills table[0 .. count] between its two end entries by midpoint
    // displacement from the beams' own random stream.
    static void FillFractalNoise(float* table, int32_t count, float scale);
    // The beams' random stream (seeded from the client time on paused
    // frames, so that beams made together look alike).
    static IUniformRandomStream& RandomStream();

    // ---- What the manager holds, for its owner and tests ----
    int32_t TrailPointCount() const { return m_nNumBeamTrails; }
    int32_t FreeTrailPointCount() const;
    int32_t FreeBeamCount() const { return m_nBeamFreeListLength; }
    int32_t ActiveBeamCount() const;
    Beam_t* FirstActiveBeam() const { return m_pActiveBeams; }

private:
    Beam_t* AllocBeam(bool renderable);
    void ReturnBeamToPool(Beam_t* beam);
    void FreeExpiredTrailPoints(BeamTrailPoint** trail);
    void InitBeamFromInfo(Beam_t* beam, const BeamDesc& desc);
    // A record form's shared tail: allocation, death time, model check and
    // the fields every kind sets.
    Beam_t* CreateGenericBeam(BeamDesc& desc, bool renderable);
    void SetupBeam(Beam_t* beam, const BeamDesc& desc);
    void DrawBeamAndHalo(Beam_t* beam, const BeamShapeParams& params, const Vector& baseColor,
                         const model_t* halo);
    void DrawLaserBeam(Beam_t* beam, BeamShapeParams& params);
    void DrawFollowTrail(Beam_t* beam, BeamShapeParams& params);

    Beam_t* m_pActiveBeams = nullptr;
    int32_t m_nActiveBeams = 0;  // on m_pActiveBeams; at most kMaxActiveBeams
    // A beam has been refused for kMaxActiveBeams this level.
    bool m_bWarnedBeamsFull = false;
    Beam_t* m_pFreeBeams = nullptr;
    int32_t m_nBeamFreeListLength = 0;
    BeamTrailPoint* m_pBeamTrails = nullptr;  // owned array of m_nNumBeamTrails
    int32_t m_nNumBeamTrails = 0;
    BeamTrailPoint* m_pActiveTrails = nullptr;  // always null
    BeamTrailPoint* m_pFreeTrails = nullptr;
};

extern IViewRenderBeams* g_pViewRenderBeams;

// Trail points the pool holds: "-particles" when above the floor, the
// default without the switch.
int32_t Beam_TrailPointCountForSwitch(int32_t particles);

// The size of a beam entity's halo proxy: haloScale / endWidth x width + 1
// held to 1..8; a quotient that is not a number takes 1.
float Beam_HaloProxySize(float haloScale, float width, float endWidth);

// The point of an entity's attachment (or, with `useHitboxes`, of the hitbox
// `index` nearest the main view) in world space; false with `out` untouched
// when the entity has neither.
bool Beam_AttachmentOrigin(C_BaseEntity* entity, int32_t index, bool useHitboxes, Vector& out);
// As above, falling back to a player's world-space centre or any other
// entity's render origin; false only without an entity.
bool ComputeEntityBeamPoint(C_BaseEntity* entity, int32_t index, bool useHitboxes, Vector& out);
// Whether the box spanned by two points is in the visible set and, unless
// only that is asked, not culled by the frustum.
bool IsBeamVisible(const Vector& a, const Vector& b, bool pvsOnly);

// "r_DrawBeams": 0 draws no beams, 2 draws them with the wireframe material.
extern ConVar r_DrawBeams;
// "r_drawviewmodel": 0 leaves out the view models and the beams on them.
extern ConVar r_drawviewmodel;
