// A choreographed scene the server plays, as the client follows it: the
// scene file named by a "Scenes" string-table entry is loaded once from the
// engine's scene-file cache, only its facial events are kept, and its clock
// runs every frame while the server says the scene plays. Starts and ends of
// those events go to the actors' facial flex.
#pragma once
#include <cstdint>

#include "animation/choreoscene.h"
#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "lattice/utlvector.h"

DECLARE_NET_RECV_TABLE(DT_SceneEntity)

class C_BaseFlex;

class C_SceneEntity : public C_BaseEntity, public IChoreoEventCallback {
public:
    // Actors the server names for one scene.
    static constexpr int32_t kMaxActors = 16;
    // The converted file name, terminator included.
    static constexpr int32_t kSceneFileNameBytes = 512;
    // Larger sizes from the cache are refused: scene text runs to tens of
    // kilobytes, so this is generous and still keeps a bad size from
    // becoming an allocation of gigabytes.
    static constexpr int32_t kMaxSceneFileBytes = 16 * 1024 * 1024;
    // The wait for a file the cache still reads: this many sleeps of
    // kLoadingSleepMs at most.
    static constexpr int32_t kMaxLoadingSleeps = 11;
    static constexpr int32_t kLoadingSleepMs = 10;

    C_SceneEntity();
    ~C_SceneEntity() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_SceneEntity"; }  // 13
    const char* GetTypeLabel() const override { return "C_SceneEntity"; }      // 16

    // ---- Updates and the client think ----
    void BeforeDataUpdate(int32_t updateType) override;
    void PostDataUpdate(int32_t updateType) override;
    void RunClientThink() override;

    // ---- IChoreoEventCallback ----
    void StartEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) override;
    void EndEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) override;
    void ProcessEvent(float, CChoreoScene*, CChoreoEvent*) override {}
    bool CheckEvent(float, CChoreoScene*, CChoreoEvent*) override { return true; }

    // ---- Main table, slots 136-139, in this order ----
    virtual void DispatchStartFlexAnimation(C_BaseFlex* actor, CChoreoScene* scene,
                                            CChoreoEvent* event);  // 136
    virtual void DispatchEndFlexAnimation(C_BaseFlex* actor, CChoreoScene* scene,
                                          CChoreoEvent* event);  // 137
    virtual void DispatchStartExpression(C_BaseFlex* actor, CChoreoScene* scene,
                                         CChoreoEvent* event);  // 138
    virtual void DispatchEndExpression(C_BaseFlex* actor, CChoreoScene* scene,
                                       CChoreoEvent* event);  // 139

    // ---- Loading ----
    // Unloads, then loads the scene `name` names through the cache; the
    // scene stays null when the cache does not have it.
    void LoadScene(const char* name);
    // The scene file `name` from the engine's scene-file cache, parsed, with
    // `callback` (may be null); waits a little for a file the cache is
    // still reading. Null when the file cannot be read. The caller owns the
    // scene.
    static CChoreoScene* LoadSceneFile(const char* name, IChoreoEventCallback* callback);
    // The name the cache knows a scene's size by: `name` with its extension
    // replaced by ".kcd" and every slash as '\', written to `out`; false
    // when that does not fit in `outBytes`.
    static bool ConvertSceneFileName(const char* name, char* out, int32_t outBytes);
    // Drops the queued starts and the scene (its events cleared first).
    void UnloadScene();
    // Every actor's events of the scene end (`cancelled` passed on); the
    // queued starts are dropped.
    void ClearSceneEvents(CChoreoScene* scene, bool cancelled);

    // The print function of every scene this class loads: prints only while
    // "scene_print" is 1, 3 or negative.
    static void ScenePrinter(const char* text);
    // How the wait for a loading file sleeps; null restores the real sleep.
    using SleepFn = void (*)(int32_t milliseconds);
    static void SetSleepFunction(SleepFn sleep);

    CChoreoScene* GetScene() const { return m_pScene; }
    float GetCurrentTime() const { return m_flCurrentTime; }
    int32_t QueuedStartCount() const { return m_QueuedStarts.Count(); }
    // The "Scenes" entry of m_nSceneStringIndex; null when there is none.
    const char* SceneFileName() const;

    // Receives m_flForceClientTime: the clock jumps to it as well.
    static void RecvProxy_ForceClientTime(const NetReceiveProxyData* data, void* object, void* out);

    // ---- Networked ----
    bool m_bIsPlayingBack = false;
    bool m_bPaused = false;
    float m_flCurrentTime = 0.0f;  // the client's scene clock, seconds
    float m_flForceClientTime = 0.0f;
    int32_t m_nSceneStringIndex = 0;
    CUtlVector<EHandle> m_hActorList;  // at most kMaxActors, in the scene's actor order

private:
    struct QueuedStart {
        float time;
        CChoreoScene* scene;
        CChoreoEvent* event;
    };

    // The entity playing the event's actor; null when the event has no
    // actor, the actor's position is past the list or the handle does not
    // resolve. Only a flex entity is handed events.
    C_BaseEntity* ActorEntity(CChoreoScene* scene, CChoreoEvent* event) const;
    void Print(CChoreoScene* scene, const char* what, float time, const char* text) const;

    bool m_bWasPlaying = false;
    CChoreoScene* m_pScene = nullptr;  // owned
    CUtlVector<QueuedStart> m_QueuedStarts;
    // The think's copy of the queued starts, kept so a steady think
    // allocates nothing.
    CUtlVector<QueuedStart> m_RetryStarts;
};
