/*
 * Follows a server-driven scene on the client and passes its facial events to the actors. The
 * creation update loads the scene named by the string table, strips it to the facial event types
 * and schedules a think. A think of a playing, unpaused scene advances it to m_flCurrentTime, and
 * the scene reports back through StartEvent and EndEvent, which find the actor's entity by its
 * position in m_hActorList. A start whose entity does not resolve waits in m_QueuedStarts; that
 * queue holds raw pointers into the scene, so it has to be emptied before the scene is deleted.
 */
#include "animation/c_sceneentity.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "animation/c_baseflex.h"
#include "animation/scenetokens.h"
#include "engine/media.h"
#include "engine/stringtables.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "os/os.h"
#include "plinth/dbg.h"

ConVar scene_print("scene_print", "0", 0x2000,
                   "When playing back a scene, print timing and event info to console.");

namespace {

void PrintCacheStatus() {
    if (g_pSceneFileCache) g_pSceneFileCache->PrintStatus();
}

}  // namespace

ConCommand ravelin_status("ravelin_status", &PrintCacheStatus, "Print current scene file cache status.");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SCENE_FIELD(field) static_cast<int32_t>(offsetof(C_SceneEntity, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_SceneEntity)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_nSceneStringIndex", SCENE_FIELD(m_nSceneStringIndex), 4),
    NetProp_Int("m_bIsPlayingBack", SCENE_FIELD(m_bIsPlayingBack), 1),
    NetProp_Int("m_bPaused", SCENE_FIELD(m_bPaused), 1),
    NetProp_Float("m_flForceClientTime", SCENE_FIELD(m_flForceClientTime), 4, 0,
                  &C_SceneEntity::RecvProxy_ForceClientTime),
    NetProp_UtlVector("m_hActorList", SCENE_FIELD(m_hActorList), sizeof(EHandle),
                      &NetUtlVector_SetLength<EHandle>, &NetUtlVector_EnsureCapacity<EHandle>,
                      C_SceneEntity::kMaxActors,
                      NetProp_Int("m_hActorList", 0, 4, 0, NetProxy_EntityHandle)),
END_NET_RECV_TABLE()
// clang-format on

#undef SCENE_FIELD
#pragma GCC diagnostic pop

        namespace {

    NetClassEntry g_SceneEntityClass("CSceneEntity", &C_SceneEntity::CreateNetworked, nullptr,
                                     &DT_SceneEntity::g_RecvTable);

    void RealSleep(int32_t milliseconds) { os::SleepMilliseconds(milliseconds); }
    // LoadSceneFile waits through this pointer, so SetSleepFunction can replace the delay without
    // touching the loop.
    C_SceneEntity::SleepFn g_pfnSleep = &RealSleep;

    bool SameTextIgnoringCase(const char* a, const char* b) { return V_CompareNoCase(a, b) == 0; }

}  // namespace

// Scans backwards for the extension and stops at the first separator, so a dot in a directory name
// is not mistaken for one: "a.b/talk.vcd" becomes "a.b\talk.kcd", and "a.b/talk" becomes
// "a.b\talk.kcd" as well. The name must not be null.
bool C_SceneEntity::ConvertSceneFileName(const char* name, char* out, int32_t outBytes) {
    const int32_t length = static_cast<int32_t>(std::strlen(name));
    int32_t stem = length;
    for (int32_t i = length - 1; i >= 0; --i) {
        if (name[i] == '/' || name[i] == '\\') break;
        if (name[i] == '.') {
            stem = i;
            break;
        }
    }
    static constexpr char kExtension[] = ".kcd";
    // The extension's size counts its terminator, 5 bytes in all, so a 512-byte buffer takes a
    // stem of up to 507 characters. The check precedes any write, leaving the buffer untouched on
    // failure.
    if (stem + static_cast<int32_t>(sizeof(kExtension)) > outBytes) return false;
    for (int32_t i = 0; i < stem; ++i) out[i] = name[i] == '/' ? '\\' : name[i];
    std::memcpy(out + stem, kExtension, sizeof(kExtension));
    return true;
}

// ============================================================================
// Creation and networking
// ============================================================================

C_SceneEntity::C_SceneEntity() = default;

C_SceneEntity::~C_SceneEntity() { UnloadScene(); }

IClientNetworkable* C_SceneEntity::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SceneEntity>(entityIndex, serial);
}

NetClassEntry* C_SceneEntity::GetNetClassEntry() { return &g_SceneEntityClass; }

void C_SceneEntity::RecvProxy_ForceClientTime(const NetReceiveProxyData* data, void* object, void* out) {
    // The void pointer is first read as the C_BaseEntity it stands for and then cast down; the
    // compiler can then apply any base-class adjustment, which a direct cast from void would miss.
    auto* scene = static_cast<C_SceneEntity*>(static_cast<C_BaseEntity*>(object));
    *static_cast<float*>(out) = data->m_Value.m_Float;
    // Only a received value moves the clock; between such updates RunClientThink advances it by
    // frame time.
    scene->m_flCurrentTime = data->m_Value.m_Float;
}

void C_SceneEntity::SetSleepFunction(SleepFn sleep) { g_pfnSleep = sleep ? sleep : &RealSleep; }

const char* C_SceneEntity::SceneFileName() const {
    if (!g_pStringTableScenes) return nullptr;
    // The index comes from the server and may name an entry the table does not hold, so both ends
    // are checked before the lookup.
    if (m_nSceneStringIndex < 0 || m_nSceneStringIndex >= g_pStringTableScenes->GetNumStrings())
        return nullptr;
    return g_pStringTableScenes->GetString(m_nSceneStringIndex);
}

void C_SceneEntity::BeforeDataUpdate(int32_t updateType) {
    C_BaseEntity::BeforeDataUpdate(updateType);
    // Has to be taken before the new data lands, since PostDataUpdate compares against it to
    // detect a start or stop.
    m_bWasPlaying = m_bIsPlayingBack;
}

void C_SceneEntity::PostDataUpdate(int32_t updateType) {
    C_BaseEntity::PostDataUpdate(updateType);

    if (updateType == DATA_UPDATE_CREATED) {
        const char* name = SceneFileName();
        if (name && name[0]) {
            LoadScene(name);
            if (m_pScene) {
                static const int32_t kFacialTypes[] = {CChoreoEvent::FLEXANIMATION, CChoreoEvent::EXPRESSION};
                m_pScene->KeepOnlyEventTypes(kFacialTypes, 2);
            }
            // Scheduled even if the load gave no scene; RunClientThink then returns at once.
            ScheduleClientThink(CLIENT_THINK_ALWAYS);
        }
    }

    // Creation passes through this test too: a new entity that arrives already playing goes from
    // false to true and takes the reset below, while one that arrives stopped returns here.
    if (m_bIsPlayingBack == m_bWasPlaying) return;
    // The server started or stopped the scene: whatever the actors were
    // showing ends, and the next think replays from the earliest event up to
    // the entity's clock.
    for (int32_t i = 0; i < m_hActorList.Count(); ++i) {
        if (!ClientEntityList().BaseEntityFromHandle(m_hActorList[i])) continue;
        if (!m_pScene) break;
        ClearSceneEvents(m_pScene, false);
        m_pScene->ResetPlayback(true);
    }
}

// ============================================================================
// Loading
// ============================================================================

void C_SceneEntity::UnloadScene() {
    m_QueuedStarts.RemoveAll();
    if (!m_pScene) return;
    // Runs while the scene still exists: the flex entities were handed pointers to it and its
    // events, and the clearing also prints through it.
    ClearSceneEvents(m_pScene, false);
    delete m_pScene;
    m_pScene = nullptr;
}

void C_SceneEntity::LoadScene(const char* name) {
    // The old scene goes first, so a failed load or a null name leaves the entity with no scene
    // rather than the previous one.
    UnloadScene();
    if (name) m_pScene = LoadSceneFile(name, this);
}

CChoreoScene* C_SceneEntity::LoadSceneFile(const char* name, IChoreoEventCallback* callback) {
    if (!name || !g_pSceneFileCache) return nullptr;

    // The cache may still be reading the file the server just named; the
    // wait is bounded so a file that never arrives costs at most 110 ms.
    for (int32_t sleeps = 0; g_pSceneFileCache->IsSceneFileLoading(name);) {
        // The loading test runs before each sleep, so a file that is ready costs no wait. After
        // the last permitted sleep the load goes on regardless, and the size and copy checks below
        // decide whether there is anything to parse.
        g_pfnSleep(kLoadingSleepMs);
        if (++sleeps >= kMaxLoadingSleeps) break;
    }

    char converted[kSceneFileNameBytes];
    if (!ConvertSceneFileName(name, converted, kSceneFileNameBytes)) {
        Warning("C_SceneEntity: scene name \"%.64s...\" is too long\n", name);
        return nullptr;
    }

    // The size is asked for by the converted name, whereas the loading test and the copy use the
    // name as given; keep the two apart when changing either call.
    const int32_t size = g_pSceneFileCache->SceneFileSize(converted);
    if (size <= 0) return nullptr;
    // Tested before the buffer is sized, which also keeps size + 1 below from overflowing.
    if (size > kMaxSceneFileBytes) {
        Warning("C_SceneEntity: scene file %s claims %d bytes, more than the %d a scene may have\n",
                converted, size, kMaxSceneFileBytes);
        return nullptr;
    }
    // The tokenizer reads terminated text; the cache copies exactly `size`
    // bytes, so the terminator is ours.
    CUtlVector<char> text;
    text.InsertRunBefore(0, size + 1);
    if (!g_pSceneFileCache->CopySceneFile(name, text.Base(), size)) return nullptr;
    text[size] = '\0';

    CSceneTokenProcessor& tokens = SceneTokenizer();
    tokens.SetBuffer(text.Base());
    CChoreoScene* scene = LoadSceneFromBuffer(converted, callback, &tokens, &C_SceneEntity::ScenePrinter);
    // The text goes away with this scope; nothing may read it afterwards.
    tokens.SetBuffer(nullptr);
    return scene;
}

// Actor i of the scene is matched with entry i of m_hActorList, and the walk ends at the shorter
// of the two. A null scene touches no actor but still empties the queue.
void C_SceneEntity::ClearSceneEvents(CChoreoScene* scene, bool cancelled) {
    if (scene) Print(scene, "clearing events", m_flCurrentTime, nullptr);
    if (scene) {
        for (int32_t i = 0; i < scene->GetNumActors(); ++i) {
            if (i >= m_hActorList.Count()) break;
            C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(m_hActorList[i]);
            // The cast yields null both for an unresolved handle and for an entity without facial
            // flex, so either is skipped.
            if (auto* flex = dynamic_cast<C_BaseFlex*>(entity)) flex->RemoveSceneEventsOf(scene, cancelled);
        }
    }
    m_QueuedStarts.RemoveAll();
}

// ============================================================================
// Playback
// ============================================================================

void C_SceneEntity::RunClientThink() {
    if (!m_pScene) return;
    if (!m_bIsPlayingBack) {
        // A stopped scene abandons its waiting starts, so they cannot fire when playback resumes.
        // The clock stays where it is.
        m_QueuedStarts.RemoveAll();
        return;
    }
    // Every start that was waiting for its actor is tried again now; one
    // whose actor is missing again goes back on the queue for the next think.
    if (m_QueuedStarts.Count()) {
        // StartEvent may append to m_QueuedStarts, so the loop runs over a copy; growing the list
        // during its own iteration could invalidate the iterators.
        m_RetryStarts.RemoveAll();
        for (const QueuedStart& start : m_QueuedStarts) m_RetryStarts.Append(start);
        m_QueuedStarts.RemoveAll();
        // The original start time is passed again, so an event that waits several thinks keeps the
        // time it first had. This comes before the pause test, so waiting starts are retried in a
        // paused scene too.
        for (const QueuedStart& start : m_RetryStarts) StartEvent(start.time, start.scene, start.event);
        m_RetryStarts.RemoveAll();
    }
    if (m_bPaused) return;
    // The scene is processed at the present clock before the frame is added. At 2.0 s with a 0.02
    // s frame, this think handles 2.0 and leaves 2.02 for the next; swapping the two lines would
    // skip past a time just forced by the server.
    m_pScene->AdvanceTime(m_flCurrentTime);
    if (g_pGlobals) m_flCurrentTime += g_pGlobals->frametime;
}

C_BaseEntity* C_SceneEntity::ActorEntity(CChoreoScene* scene, CChoreoEvent* event) const {
    CChoreoActor* actor = event->GetActor();
    if (!actor || !scene) return nullptr;
    // The index in the scene's actor list doubles as the index in the networked list, so both have
    // to keep the same order.
    const int32_t position = scene->FindActorIndex(actor);
    if (position < 0 || position >= m_hActorList.Count()) return nullptr;
    return ClientEntityList().BaseEntityFromHandle(m_hActorList[position]);
}

void C_SceneEntity::Print(CChoreoScene* scene, const char* what, float time, const char* text) const {
    const char* file = SceneFileName();
    if (!file) file = "";
    if (text)
        scene->Print("%s : %8.2f:  %s %s\n", file, static_cast<double>(time), what, text);
    else
        scene->Print("%s : %8.2f:  %s\n", file, static_cast<double>(time), what);
}

void C_SceneEntity::StartEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) {
    if (!scene || !event) return;
    // An event named "NULL" in any letter case is a placeholder: it is logged but reaches no
    // actor, and EndEvent drops it likewise.
    if (SameTextIgnoringCase(event->GetName(), "NULL")) {
        Print(scene, "ignored", currentTime, event->Describe());
        return;
    }
    C_BaseEntity* entity = ActorEntity(scene, event);
    // Only an event that names an actor can wait for one. An event without an actor goes on to the
    // log line and ends at the flex test.
    if (event->GetActor() && !entity) {
        // An event is queued once; a repeated start keeps the first entry and its time.
        for (const QueuedStart& queued : m_QueuedStarts)
            if (queued.scene == scene && queued.event == event) return;
        m_QueuedStarts.Append(QueuedStart{currentTime, scene, event});
        return;
    }
    Print(scene, "start", currentTime, event->Describe());

    auto* flex = dynamic_cast<C_BaseFlex*>(entity);
    if (!flex) return;
    if (event->GetType() == CChoreoEvent::EXPRESSION)
        DispatchStartExpression(flex, scene, event);
    else if (event->GetType() == CChoreoEvent::FLEXANIMATION)
        DispatchStartFlexAnimation(flex, scene, event);
}

void C_SceneEntity::EndEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) {
    if (!scene || !event) return;
    if (SameTextIgnoringCase(event->GetName(), "NULL")) return;
    C_BaseEntity* entity = ActorEntity(scene, event);
    // Logged even when the actor does not resolve; the flex test below then ends the call.
    Print(scene, "finish", currentTime, event->Describe());

    auto* flex = dynamic_cast<C_BaseFlex*>(entity);
    if (!flex) return;
    if (event->GetType() == CChoreoEvent::EXPRESSION)
        DispatchEndExpression(flex, scene, event);
    else if (event->GetType() == CChoreoEvent::FLEXANIMATION)
        DispatchEndFlexAnimation(flex, scene, event);
}

void C_SceneEntity::DispatchStartFlexAnimation(C_BaseFlex* actor, CChoreoScene* scene, CChoreoEvent* event) {
    actor->AddSceneEvent(scene, event, nullptr);
}

void C_SceneEntity::DispatchEndFlexAnimation(C_BaseFlex* actor, CChoreoScene* scene, CChoreoEvent* event) {
    actor->RemoveSceneEvent(scene, event, false);
}

// Does the same as DispatchStartFlexAnimation, but remains a separate virtual because each has its
// own table slot.
void C_SceneEntity::DispatchStartExpression(C_BaseFlex* actor, CChoreoScene* scene, CChoreoEvent* event) {
    actor->AddSceneEvent(scene, event, nullptr);
}

void C_SceneEntity::DispatchEndExpression(C_BaseFlex* actor, CChoreoScene* scene, CChoreoEvent* event) {
    actor->RemoveSceneEvent(scene, event, false);
}

// ============================================================================
// Printing
// ============================================================================

void C_SceneEntity::ScenePrinter(const char* text) {
    const int32_t level = scene_print.GetInt();
    // Levels 0 and 2 return here, while -1 fails the last test and so prints.
    if (level != 1 && level != 3 && level >= 0) return;
    char buffer[8192];
    // Longer text is cut to 8191 characters plus the terminator, and null prints as empty.
    std::snprintf(buffer, sizeof(buffer), "%s", text ? text : "");
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    const int32_t tick = g_pGlobals ? g_pGlobals->tickcount : 0;
    Msg("%8.3f[%d] %s:  %s", static_cast<double>(now), tick, "cl", buffer);
}
