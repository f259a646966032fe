// Runs arbitrary text through the scene reader over the host's tokenizer,
// then plays the scene a few steps and describes every event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "animation/choreoscene.h"
#include "animation/scenetokens.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Checks that every event reported belongs to the scene being played.
class CheckingCallback final : public IChoreoEventCallback {
public:
    void StartEvent(float, CChoreoScene* scene, CChoreoEvent* event) override { Touch(scene, event); }
    void EndEvent(float, CChoreoScene* scene, CChoreoEvent* event) override { Touch(scene, event); }
    void ProcessEvent(float, CChoreoScene* scene, CChoreoEvent* event) override { Touch(scene, event); }
    bool CheckEvent(float, CChoreoScene*, CChoreoEvent*) override { return true; }

private:
    static void Touch(CChoreoScene* scene, CChoreoEvent* event) {
        Check(scene && event && event->GetScene() == scene);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::FakeEngineClient s_engine;
    static bool s_ready = (SpewOutput_Set(&Quiet), g_pEngineClient = &s_engine, true);
    (void)s_ready;
    if (size > (1u << 16)) return 0;
    // The text in memory of exactly its size: a read past the terminator
    // lands outside the allocation.
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';

    CheckingCallback callback;
    CSceneTokenProcessor& tokens = SceneTokenizer();
    tokens.SetBuffer(text.get());
    std::unique_ptr<CChoreoScene> scene(LoadSceneFromBuffer("fuzz.kcd", &callback, &tokens, nullptr));
    Check(scene != nullptr);

    scene->ResetPlayback(true);
    const float steps[] = {0.0f, 0.25f, 0.5f, 1.0f, 2.5f, 1.5f, 10.0f};
    for (float t : steps) scene->AdvanceTime(t);
    for (int32_t i = 0; i < scene->GetNumEvents(); ++i) {
        const char* described = scene->GetEvent(i)->Describe();
        Check(described && std::strlen(described) < 256);
    }
    fuzzworld::Forget(s_engine);
    return 0;
}
