// A networked face for the scene tests: remembers how its events were ended
// and lists the events it holds. Registered once as "CSceneActor" over the
// flex entity's receive table.
#pragma once
#include <string>
#include <vector>

#include "animation/c_baseflex.h"

class C_SceneActor : public C_BaseFlex {
public:
    static IClientNetworkable* Create(int32_t index, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    bool EndSceneEvent(CSceneEventInfo* info, bool fast, bool cancelled) override;
    std::vector<std::string> Events() const;

    std::vector<std::string> ended;
};
