// Reads arbitrary bytes as a saved object through the reader, over a
// description that holds every field type, with the token table loaded as
// the writer left it. The bytes sit in an exactly-sized block so that any
// read past the buffer is caught; the reader must end inside it.
//
// The same bytes then go through the block set's header and restore phases
// with the entity and physics blocks over the host's physics environment:
// as a host save file when they parse as one (its tokens loaded into the
// table), or else as bare save data whose headers start at its beginning.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "engine/clientinterfaces.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/interface.h"
#include "frame/physsaverestore.h"
#include "frame/saveblocks.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/physsaveentity.h"
#include "host/savegame.h"
#include "plinth/dbg.h"
#include "saverestore_fuzzdesc.h"
#include "tests/fuzz/fuzzreset.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Quiet(SpewType, int, const char*) {}

int32_t EntityCapabilities(C_BaseEntity* entity) { return entity->GetCapabilityBits(); }

// The engine moves the position between the client's calls.
void SetPosition(CSaveRestoreBuffer& buffer, int32_t pos) {
    buffer.m_nSize = pos;
    buffer.m_pCurrentData = buffer.m_pBaseData + pos;
}

// The engine's load of a saved game, over save data exactly as large as the
// bytes, then every entity and object it made released again.
void RestoreBlocks(const uint8_t* data, size_t size) {
    static IBaseClientDLL* const s_Client = [] {
        g_pGameSaveRestoreBlockSet->AddBlockHandler(EntitySaveBlockHandler());
        g_pGameSaveRestoreBlockSet->AddBlockHandler(PhysicsSaveBlockHandler());
        CClientEntityList::SetCapabilityQuery(&EntityCapabilities);
        return static_cast<IBaseClientDLL*>(CreateInterface(CLIENT_DLL_INTERFACE_VERSION, nullptr));
    }();
    Check(s_Client != nullptr);

    // Kept for the run so that its slot table keeps its storage: a host
    // save holds four thousand slots, and reading one fills all of them.
    // Every field is written below, whether the bytes parse or not.
    static host::SavedClientGame s_Saved;
    host::SavedClientGame& saved = s_Saved;
    if (!host::ReadSaveBytes(std::vector<uint8_t>(data, data + size), saved, nullptr)) {
        saved.headerOffset = 0;
        saved.data.assign(data, data + size);
        saved.tokens.clear();
    }
    // The engine's table always has the client's slot count; slots past
    // what the file stored stay empty. One table for the run: made per
    // input, its four thousand slots cost more than most restores.
    static std::vector<const char*> s_Tokens(kSaveTokenCount);
    std::vector<const char*>& tokens = s_Tokens;
    std::fill(tokens.begin(), tokens.end(), nullptr);
    const size_t stored = std::min(saved.tokens.size(), static_cast<size_t>(kSaveTokenCount));
    for (size_t i = 0; i < stored; ++i)
        if (!saved.tokens[i].empty()) tokens[i] = saved.tokens[i].c_str();
    std::unique_ptr<char[]> bytes(new char[saved.data.empty() ? 1 : saved.data.size()]);
    if (!saved.data.empty()) std::memcpy(bytes.get(), saved.data.data(), saved.data.size());
    CSaveRestoreBuffer buffer;
    buffer.m_pBaseData = buffer.m_pCurrentData = bytes.get();
    buffer.m_nCapacity = static_cast<int32_t>(saved.data.size());
    buffer.m_nTokenCount = kSaveTokenCount;
    buffer.m_pTokens = tokens.data();

    // One engine for the run: building its fakes (a screen among them)
    // cost more than the restore; each input gets a physics environment of
    // its own.
    static host::FakeEngine* const s_Engine = new host::FakeEngine;
    host::FakeEngine& engine = *s_Engine;
    qmtest::BindEngineInterfaces(engine);
    g_pPhysics = &engine.physicsModule;
    g_pPhysicsCollision = &engine.physicsCollision;
    IPhysicsEnvironment* environment = engine.physicsModule.CreateEnvironment();
    ClientPhysics().environment = environment;

    SetPosition(buffer, saved.headerOffset);
    s_Client->ReadBlockHeaders(&buffer);
    Check(buffer.GetPos() >= 0 && buffer.GetPos() <= buffer.m_nCapacity);
    SaveGameInfo* info = buffer.GameInfo();
    Check(info->tableCount >= 0 && (info->tableCount == 0 || info->pTable != nullptr));
    SetPosition(buffer, 0);
    s_Client->RestoreBlocks(&buffer, false);
    Check(buffer.GetPos() >= 0 && buffer.GetPos() <= buffer.m_nCapacity);
    s_Client->NotifyRestoredEntities();

    ClientEntityList().ReleaseAllEntities();
    Check(host::PhysSaveEntity::s_Live == 0);
    engine.engineClient.SaveFreeMemory(info->pTable);
    Check(engine.engineClient.SaveAllocations() == engine.engineClient.SaveFrees());
    PhysSaveRestoreManager()->ForgetAllModels();
    ClientPhysics() = ClientPhysicsState{};
    engine.physicsModule.DestroyEnvironment(environment);
    // Boxes the restored records asked for outlive their objects in the
    // kept interface: each input would end holding more than it found.
    engine.physicsCollision.ForgetBoxes();
    Check(engine.physicsCollision.BoxesMade() == 0);
    g_pPhysicsCollision = nullptr;
    g_pPhysics = nullptr;
    qmtest::UnbindEngineInterfaces();
    Check(ClientEntityList().NumberOfEntities(true) == 0);
    fuzzworld::Forget(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    if (size > 0x100000) return 0;

    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    // The reader's table, kept for the run like the restore's.
    static std::vector<const char*> s_Tokens(kSaveTokenCount);
    std::vector<const char*>& tokens = s_Tokens;
    std::fill(tokens.begin(), tokens.end(), nullptr);
    CSaveRestoreBuffer buffer;
    buffer.m_pBaseData = buffer.m_pCurrentData = bytes.get();
    buffer.m_nCapacity = static_cast<int32_t>(size);
    buffer.m_nTokenCount = kSaveTokenCount;
    buffer.m_pTokens = tokens.data();
    buffer.m_GameInfo.baseTime = 10.0f;
    buffer.m_GameInfo.fUseLandmark = 1;
    buffer.m_GameInfo.vecLandmarkOffset = Vector(1.0f, 2.0f, 3.0f);
    savefuzz::PreloadTokens(buffer);

    // Read objects one after another until the bytes are used up or a
    // count record no longer matches.
    CRestore restore(&buffer);
    for (int32_t object = 0; object < 16; ++object) {
        savefuzz::Everything everything{};
        const int32_t before = restore.GetReadPos();
        const int32_t ok = restore.ReadFieldSet(savefuzz::g_Desc.m_pClassName, &everything, &savefuzz::g_Desc,
                                                savefuzz::g_Desc.m_pFields, savefuzz::g_Desc.m_nFields);
        Check(restore.GetReadPos() >= 0 && restore.GetReadPos() <= buffer.m_nCapacity);
        if (!ok || restore.GetReadPos() == before) break;
    }
    RestoreBlocks(data, size);
    return 0;
}
