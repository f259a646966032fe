// Scene tests' common ground: the host's engine client as the tokenizer's
// engine, scenes loaded from text or from the hand-written files, and a
// callback that records what playback reports.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/choreoscene.h"
#include "animation/scenetokens.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "support/sourceroot.h"

namespace scenetest {

inline std::string DataFile(const char* name) {
    std::ifstream in(qmtest::SourceRoot() + "/tests/animation/data/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SceneEnv {
    host::FakeEngineClient engine;
    IVEngineClient* saved = nullptr;

    SceneEnv() : saved(g_pEngineClient) { g_pEngineClient = &engine; }
    ~SceneEnv() { g_pEngineClient = saved; }
    SceneEnv(const SceneEnv&) = delete;
    SceneEnv& operator=(const SceneEnv&) = delete;

    std::unique_ptr<CChoreoScene> Load(const std::string& text, IChoreoEventCallback* callback = nullptr) {
        CSceneTokenProcessor& tokens = SceneTokenizer();
        tokens.SetBuffer(text.c_str());
        return std::unique_ptr<CChoreoScene>(LoadSceneFromBuffer("test.kcd", callback, &tokens, nullptr));
    }
};

// Every call playback makes, as "start name@time" and the like.
class RecordingCallback final : public IChoreoEventCallback {
public:
    void StartEvent(float time, CChoreoScene*, CChoreoEvent* event) override { Record("start", time, event); }
    void EndEvent(float time, CChoreoScene*, CChoreoEvent* event) override { Record("end", time, event); }
    void ProcessEvent(float time, CChoreoScene*, CChoreoEvent* event) override {
        Record("process", time, event);
    }
    bool CheckEvent(float, CChoreoScene*, CChoreoEvent*) override {
        calls.emplace_back("check");
        return true;
    }
    std::vector<std::string> calls;
    std::vector<const CChoreoEvent*> events;  // of every call but check

private:
    void Record(const char* what, float time, const CChoreoEvent* event) {
        std::ostringstream line;
        line << what << ' ' << event->GetName() << '@' << time;
        calls.push_back(line.str());
        events.push_back(event);
    }
};

}  // namespace scenetest
