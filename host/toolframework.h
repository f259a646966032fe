// The engine's tool framework ("VCLIENTENGINETOOLS001") as a recorder: the
// events the client passes on are counted and every posted message is kept
// with the frame it came in. The trees die when the post returns, so a
// message is read while it is posted, by the reader a test installs (the host
// itself carries no key-value code).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/enginetools.h"

struct EngineGlobals;

namespace host {

class FakeClientEngineTools final : public IClientEngineTools {
public:
    struct Post {
        int32_t frame = 0;  // the globals' frame count; -1 without globals
        int32_t toolHandle = 0;
        bool hadMessage = false;
        std::string text;  // what the reader made of the tree; empty without one
    };
    using MessageReader = std::function<std::string(KeyValues* message)>;

    void LevelInitPreEntityAllTools() override { ++m_levelEvents[0]; }
    void LevelInitPostEntityAllTools() override { ++m_levelEvents[1]; }
    void LevelShutdownPreEntityAllTools() override { ++m_levelEvents[2]; }
    void LevelShutdownPostEntityAllTools() override { ++m_levelEvents[3]; }
    void PreRenderAllTools() override { ++m_preRenders; }
    void PostRenderAllTools() override { ++m_postRenders; }
    void PostToolMessage(int32_t toolHandle, KeyValues* message) override;
    // The tools leave the viewport, camera and listener alone.
    void AdjustEngineViewport(int32_t&, int32_t&, int32_t&, int32_t&) override { ++m_viewportAdjusts; }
    bool SetupEngineView(Vector&, QAngle&, float&) override { return false; }
    bool SetupAudioState(Vector&, QAngle&) override { return false; }
    bool IsThirdPersonCamera() override { return m_thirdPerson; }

    void AttachGlobals(const EngineGlobals* globals) { m_globals = globals; }
    void SetMessageReader(MessageReader reader) { m_reader = std::move(reader); }
    // Whether the tools record; what the engine tells the client's tools
    // interface to switch its recording mode to.
    void SetRecording(bool recording) { m_recording = recording; }
    bool IsRecording() const { return m_recording; }
    void SetThirdPersonCamera(bool on) { m_thirdPerson = on; }

    const std::vector<Post>& Posts() const { return m_posts; }
    // Posts made in one frame.
    int32_t PostsInFrame(int32_t frame) const;
    void ClearPosts() { m_posts.clear(); }
    // Level events in order: init before and after entities, shutdown
    // before and after entities.
    int32_t LevelEvents(int which) const { return which >= 0 && which < 4 ? m_levelEvents[which] : 0; }
    int32_t PreRenders() const { return m_preRenders; }
    int32_t PostRenders() const { return m_postRenders; }
    int32_t ViewportAdjusts() const { return m_viewportAdjusts; }

private:
    const EngineGlobals* m_globals = nullptr;
    MessageReader m_reader;
    std::vector<Post> m_posts;
    int32_t m_levelEvents[4] = {0, 0, 0, 0};
    int32_t m_preRenders = 0;
    int32_t m_postRenders = 0;
    int32_t m_viewportAdjusts = 0;
    bool m_recording = false;
    bool m_thirdPerson = false;
};

}  // namespace host
