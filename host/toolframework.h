// The engine's tool framework ("VCLIENTENGINETOOLS001") as a recorder: level
// and render events are counted and logged in order, every posted message
// is kept as a copy of its tree with the frame it came in, and the
// viewport, camera and listener calls are kept with what the client passed.
// Unless a test gives them a viewport, a camera or a listener of their own
// the tools change nothing they are shown; whether they hold a third-person
// camera is what the test sets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginetools.h"

struct EngineGlobals;

namespace host {

// A key-value tree as the host keeps it after the client's tree is gone.
// Values are kept as text ("%d", "%g", a colour's "r g b a", the text
// itself); a pointer value is kept apart, as its address differs from run
// to run.
struct ToolMessageNode {
    std::string name;
    std::string value;
    bool isPointer = false;
    uintptr_t pointer = 0;
    std::vector<ToolMessageNode> children;

    // The first child of that name (exact), or null.
    const ToolMessageNode* Find(const std::string& key) const;
    // The child's value text; "" when missing.
    std::string Get(const std::string& key) const;
};

class FakeClientEngineTools final : public IClientEngineTools {
public:
    struct Post {
        int32_t frame = 0;  // the globals' frame count; -1 without globals
        int32_t toolHandle = 0;
        bool hadMessage = false;
        ToolMessageNode tree;  // empty without a message
    };
    struct ViewportCall {
        int32_t x, y, width, height;
    };
    struct CameraCall {
        Vector origin;
        QAngle angles;
        float fov;  // 0 for the listener, which has none
    };

    void LevelInitPreEntityAllTools() override { Event(0); }
    void LevelInitPostEntityAllTools() override { Event(1); }
    void LevelShutdownPreEntityAllTools() override { Event(2); }
    void LevelShutdownPostEntityAllTools() override { Event(3); }
    void PreRenderAllTools() override { Event(4); }
    void PostRenderAllTools() override { Event(5); }
    void PostToolMessage(int32_t toolHandle, KeyValues* message) override;
    void AdjustEngineViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    bool SetupEngineView(Vector& origin, QAngle& angles, float& fov) override;
    bool SetupAudioState(Vector& origin, QAngle& angles) override;
    void ReservedSlot11() override {}
    void ReservedSlot12() override {}
    bool IsThirdPersonCamera() override { return m_thirdPerson; }

    void AttachGlobals(const EngineGlobals* globals) { m_globals = globals; }
    // What the tools put in place of the client's viewport, camera (the
    // camera call then answers true) and listener (likewise).
    void OverrideViewport(const ViewportCall& viewport) {
        m_viewportOverride = viewport;
        m_overridesViewport = true;
    }
    void OverrideCamera(const CameraCall& camera) {
        m_cameraOverride = camera;
        m_overridesCamera = true;
    }
    void OverrideListener(const CameraCall& listener) {
        m_listenerOverride = listener;
        m_overridesListener = true;
    }
    void SetThirdPersonCamera(bool on) { m_thirdPerson = on; }
    // Whether the tools record; what the engine tells the client's tools
    // interface to switch its recording mode to.
    void SetRecording(bool recording) { m_recording = recording; }
    bool IsRecording() const { return m_recording; }

    const std::vector<Post>& Posts() const { return m_posts; }
    // Posts made in one frame.
    int32_t PostsInFrame(int32_t frame) const;
    void ClearPosts() { m_posts.clear(); }
    // Events by slot: 1-4 level init before and after entities, level
    // shutdown before and after entities; 5-6 pre- and post-render.
    int32_t EventCount(int32_t slot) const { return slot >= 1 && slot <= 6 ? m_events[slot - 1] : 0; }
    // Every event's slot in the order they came.
    const std::vector<int32_t>& EventLog() const { return m_eventLog; }
    int32_t LevelEvents(int which) const { return which >= 0 && which < 4 ? m_events[which] : 0; }
    int32_t PreRenders() const { return m_events[4]; }
    int32_t PostRenders() const { return m_events[5]; }
    const std::vector<ViewportCall>& ViewportCalls() const { return m_viewports; }
    int32_t ViewportAdjusts() const { return static_cast<int32_t>(m_viewports.size()); }
    const std::vector<CameraCall>& CameraCalls() const { return m_cameras; }
    const std::vector<CameraCall>& ListenerCalls() const { return m_listeners; }
    // Drops every record: the posts, the event counts and log, viewport,
    // camera and listener calls. The overrides and modes stay.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;

private:
    void Event(int32_t index);

    const EngineGlobals* m_globals = nullptr;
    std::vector<Post> m_posts;
    int32_t m_events[6] = {0, 0, 0, 0, 0, 0};
    std::vector<int32_t> m_eventLog;
    std::vector<ViewportCall> m_viewports;
    std::vector<CameraCall> m_cameras;
    std::vector<CameraCall> m_listeners;
    bool m_thirdPerson = false;
    bool m_recording = false;
    ViewportCall m_viewportOverride{0, 0, 0, 0};
    CameraCall m_cameraOverride{};
    CameraCall m_listenerOverride{};
    bool m_overridesViewport = false;
    bool m_overridesCamera = false;
    bool m_overridesListener = false;
};

}  // namespace host
