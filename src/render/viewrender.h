// The view renderer: draws every frame. The module-wide `view` points at the
// game's renderer.
#pragma once
#include <cstdint>

#include "math/vector.h"
#include "render/viewsetup.h"

class ConVar;

class IViewRender {
public:
    virtual void Init() = 0;
    virtual void LevelInit() = 0;
    virtual void LevelShutdown() = 0;
    virtual void Shutdown() = 0;
    // Computes this frame's view (render start).
    virtual void ComputeFrameView() = 0;
    virtual void Render(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void DrawMainView(const ViewSetup& view, int32_t clearFlags, bool drawViewModel) = 0;
    virtual const ViewSetup* GetMainView() = 0;
    virtual void WriteSaveGameThumbnail(const char* fileName) = 0;
    virtual void WriteScreenshot(const char* fileName, int32_t width, int32_t height) = 0;
    virtual void DrawFullView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) = 0;
    // Water farther away than the end distance may be drawn the cheap way;
    // the map's water LOD control sets both.
    virtual void SetCheapWaterStart(float distance) = 0;
    virtual void SetCheapWaterEnd(float distance) = 0;
    virtual void GetCheapWaterRange(float& start, float& end) = 0;

protected:
    ~IViewRender() = default;
};

// Drawing, screenshots and the view setup come with the view code; until
// then a frame draws nothing and the main view stays as constructed, but
// the game systems' pre- and post-render hooks already bracket each frame.
class CViewRender : public IViewRender {
public:
    void Init() override {}
    void LevelInit() override {}
    void LevelShutdown() override {}
    void Shutdown() override {}
    void ComputeFrameView() override {}
    void Render(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void DrawMainView(const ViewSetup&, int32_t, bool) override {}
    const ViewSetup* GetMainView() override { return &m_View; }
    void WriteSaveGameThumbnail(const char*) override {}
    void WriteScreenshot(const char*, int32_t, int32_t) override {}
    void DrawFullView(const ViewSetup&, int32_t, int32_t) override {}
    // Kept for the water drawing, which comes with the view code.
    void SetCheapWaterStart(float distance) override { m_flCheapWaterStart = distance; }
    void SetCheapWaterEnd(float distance) override { m_flCheapWaterEnd = distance; }
    void GetCheapWaterRange(float& start, float& end) override {
        start = m_flCheapWaterStart;
        end = m_flCheapWaterEnd;
    }

protected:
    ViewSetup m_View;
    float m_flCheapWaterStart = 0.0f;  // units from the eye
    float m_flCheapWaterEnd = 0.1f;
};

extern IViewRender* view;

// The frame stages permit the current-view accessors from frame start until
// the render start has stepped the effects.
void View_AllowCurrentViewQueries(bool allow);
bool View_CurrentViewQueriesAllowed();

// Keyboard, mouse and joystick look stop the view's automatic pitch
// re-centring. The centring comes with the view code; until then the stops
// are only counted.
void View_StopPitchRecentring();
int32_t View_PitchRecentringStops();

// The player's own view lets the pitch drift back towards level while it
// walks. The drift comes with the view code; until then the requests are
// counted.
void View_DriftPitch();
int32_t View_PitchDriftRequests();

// Resets the tone-mapping scale (1.0 at level start).
void View_ResetToneMapping(float scale);
// How often it was reset, and the last scale.
int32_t View_ToneMappingResets();
float View_ToneMappingScale();

// The origin of the view being drawn. The view code sets it as it sets up
// each view; until it does, the world origin.
const Vector& View_CurrentOrigin();
void View_SetCurrentOrigin(const Vector& origin);

// Above 0: the top-down overview at this scale, which draws everything
// unfaded.
extern ConVar cl_leveloverview;
