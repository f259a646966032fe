// Random bytes as the voice ban file, then random "VoiceMask" payloads and
// mutes: at most 4,096 ids are loaded, whatever the masks say only audible
// player slots are muted, and what is saved loads back as the same list.
// Input: two bytes of ban-file length, the ban file, then the payloads
// (25 bytes each, the last one possibly short).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "frame/engineinterfaces.h"
#include "frame/levelstate.h"
#include "host/fakeengine.h"
#include "hud/voicebanlist.h"
#include "hud/voicestatus.h"
#include "lattice/bitstream.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/scratchfolder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr size_t kPayloadBytes = 25;

host::FakeEngine* Engine() {
    static host::FakeEngine* s_engine = [] {
        SpewOutput_Set(&Quiet);
        auto* engine = new host::FakeEngine;
        engine->MakeCurrent();
        const std::filesystem::path root = fuzzworld::ScratchFolder("voiceban");
        engine->fileSystem.SetRoot(root.string());
        engine->engineClient.SetGameDirectory(root.string());
        g_pFileSystem = &engine->fileSystem;
        g_pEngineClient = &engine->engineClient;
        g_pGlobals = &engine->globals;
        materials = &engine->materialSystem;
        g_bLevelInitialized = true;
        return engine;
    }();
    return s_engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::FakeEngine* engine = Engine();
    if (size < 2) return 0;
    size_t fileBytes = static_cast<size_t>(data[0] | (data[1] << 8));
    data += 2;
    size -= 2;
    if (fileBytes > size) fileBytes = size;
    fuzzworld::ReplaceFile(std::filesystem::path(engine->fileSystem.Root()) / "voice_ban.dt", data,
                           fileBytes);
    data += fileBytes;
    size -= fileBytes;

    // Players in a few slots, their ids taken from the loaded list's bytes
    // where there are any, so some of them are muted already.
    for (int32_t slot : {1, 2, 33, 80}) {
        PlayerInfo info;
        for (int32_t i = 0; i < PlayerInfo::kUniqueIdBytes; ++i)
            info.uniqueId[i] = static_cast<uint8_t>(slot * (i + 1));
        engine->engineClient.SetPlayerInfo(slot, info);
    }

    VoiceStatus_Delete();
    CVoiceStatus* voice = Get_VoiceStatus();
    voice->Init(nullptr, 1);
    Check(voice->BanList().Count() <= CVoiceBanList::kMaxLoadedIds);

    while (size > 0) {
        const size_t chunk = size < kPayloadBytes ? size : kPayloadBytes;
        CBitStreamReader reader(data, static_cast<int32_t>(chunk));
        voice->HandleVoiceMaskMsg(reader);
        // The last payload byte picks a slot (some outside 1..80) and a mute.
        const int32_t slot = static_cast<int32_t>(data[chunk - 1] % 100) - 5;
        const int32_t before = voice->BanList().Count();
        voice->SetPlayerBlockedState(slot, (data[0] & 1) != 0);
        if (!voice->IsPlayerAudible(slot)) Check(voice->BanList().Count() == before);
        Check(voice->BanList().Count() - before >= -1 && voice->BanList().Count() - before <= 1);
        voice->UpdateSpeakerStatus(slot, true);
        Check(voice->IsPlayerTalking(slot) == (slot >= 1 && slot <= CVoiceStatus::kMaxPlayers));
        data += chunk;
        size -= chunk;
    }
    voice->UpdateServerState(true);

    const int32_t kept = voice->BanList().Count();
    VoiceStatus_Delete();  // saves
    CVoiceBanList reloaded;
    reloaded.Load();
    Check(reloaded.Count() == (kept < CVoiceBanList::kMaxLoadedIds ? kept : CVoiceBanList::kMaxLoadedIds));
    fuzzworld::Forget(*engine);
    return 0;
}
