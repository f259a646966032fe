// Reads arbitrary bytes as a saved sound-patch field, with the token table
// the writer leaves after saving a playing patch and its queued commands,
// then plays the restored patches again and destroys them. The same bytes,
// as text, go through the sound-level names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "effects/recipientfilter.h"
#include "entities/soundenvelope.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/gamestringpool.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"

namespace {

void Quiet(SpewType, int, const char*) {}

struct PatchOwner {
    CSoundPatch* patches[2] = {};
};

fielddesc_t g_OwnerFields[] = {
    {},
    [] {
        fielddesc_t f = DataDesc_Field(FIELD_CUSTOM, "patches", 0, 2, FIELDDESC_SAVE);
        f.m_pSaveRestoreOps = Get_SoundPatchSaveRestoreOps();
        f.m_nSizeInBytes = static_cast<int32_t>(sizeof(CSoundPatch*) * 2);
        return f;
    }(),
};
datadesc_t g_OwnerDesc = DataDesc_Make(g_OwnerFields, "PatchOwner");

CSoundControllerImp& Controller() {
    return static_cast<CSoundControllerImp&>(CSoundEnvelopeController::GetController());
}

// The token table a real save of two patches leaves behind, so that field
// names in the input can match.
const char** WriterTokens() {
    static const char** s_tokens = [] {
        static std::vector<const char*> tokens(kSaveTokenCount, nullptr);
        static std::vector<char> data(8192);
        CSaveRestoreBuffer buffer;
        buffer.m_pBaseData = buffer.m_pCurrentData = data.data();
        buffer.m_nCapacity = static_cast<int32_t>(data.size());
        buffer.m_nTokenCount = kSaveTokenCount;
        buffer.m_pTokens = tokens.data();
        CLocalPlayerFilter filter;
        PatchOwner owner;
        owner.patches[0] = Controller().CreatePatchWithLevel(filter, -1, 4, "loops/hum.wav", 70);
        Controller().Play(owner.patches[0], 0.5f, 100.0f);
        Controller().QueueCommand(owner.patches[0], 1.0f, SOUNDCTRL_CHANGE_VOLUME, 0.5f, 0.25f);
        Controller().QueueCommand(owner.patches[0], 2.0f, SOUNDCTRL_DESTROY, 0.0f, 0.0f);
        {
            CSave save(&buffer);
            save.WriteAll(&owner, &g_OwnerDesc);
        }
        // QM_SOUNDPATCH_SEED=<file> writes this save out as a seed.
        if (const char* seed = std::getenv("QM_SOUNDPATCH_SEED")) {
            if (std::FILE* file = std::fopen(seed, "wb")) {
                std::fwrite(data.data(), 1, static_cast<size_t>(buffer.GetPos()), file);
                std::fclose(file);
            }
        }
        Controller().DestroyPatch(owner.patches[0]);
        return tokens.data();
    }();
    return s_tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SpewOutput_Set(Quiet);
    static host::FakeEngine* s_engine = [] {
        auto* engine = new host::FakeEngine();
        qmtest::BindEngineInterfaces(*engine);
        g_pEngineSound = &engine->engineSound;
        g_pSoundEmitter = &engine->soundEmitter;
        engine->globals.maxClients = 1;
        return engine;
    }();
    const char** tokens = WriterTokens();

    // Exactly as many bytes as given, so that a read past them is caught.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    CSaveRestoreBuffer buffer;
    buffer.m_pBaseData = buffer.m_pCurrentData = bytes.get();
    buffer.m_nCapacity = static_cast<int32_t>(size);
    buffer.m_nTokenCount = kSaveTokenCount;
    buffer.m_pTokens = tokens;
    PatchOwner owner;
    {
        CRestore restore(&buffer);
        restore.ReadAll(&owner, &g_OwnerDesc);
    }
    Controller().OnGameRestored();
    for (CSoundPatch* patch : owner.patches) Controller().DestroyPatch(patch);
    if (Controller().SoundListCount() != 0 || Controller().QueueStorageCount() != 0) std::abort();
    fuzzworld::Forget(*s_engine);
    // The restored names were pooled as a level's are; they go as at its end.
    GetGameStringPool()->LevelShutdownAfterEntities();

    const std::string text(reinterpret_cast<const char*>(data), size);
    const int32_t level = TextToSoundLevel(text.c_str());
    if (level < 0 || level > 180) std::abort();
    return 0;
}
