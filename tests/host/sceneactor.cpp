/*
 * Registers "CSceneActor" so that the network layer can create the actor by name, and notes each
 * ended event before the flex entity's own handling runs.
 */
#include "tests/host/sceneactor.h"

#include "animation/choreoscene.h"
#include "frame/netclasses.h"

namespace {
NetClassEntry g_SceneActorClass("CSceneActor", &C_SceneActor::Create, nullptr, &DT_BaseFlex::g_RecvTable);
}  // namespace

IClientNetworkable* C_SceneActor::Create(int32_t index, int32_t serial) {
    auto* e = new C_SceneActor;
    if (e->InitNetworked(index, serial)) return e;
    delete e;
    return nullptr;
}

NetClassEntry* C_SceneActor::GetNetClassEntry() { return &g_SceneActorClass; }

bool C_SceneActor::EndSceneEvent(CSceneEventInfo* info, bool fast, bool cancelled) {
    // Built before the base call, so the record does not depend on what that does to info; a fast,
    // cancelled end reads "smile fast cancelled".
    ended.push_back(std::string(info->m_pEvent->GetName()) + (fast ? " fast" : "") +
                    (cancelled ? " cancelled" : ""));
    return C_BaseFlex::EndSceneEvent(info, fast, cancelled);
}

std::vector<std::string> C_SceneActor::Events() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < SceneEventCount(); ++i) names.push_back(SceneEvent(i)->m_pEvent->GetName());
    return names;
}
