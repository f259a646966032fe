// Client-side props from arbitrary text: the input is split at its first two
// zero bytes into map entity text, a "scripts/propdata.txt" and the
// collision text of one prop model (its "break" blocks), plus that model's
// key values naming a base. The map text is walked as the level start does;
// a prop of the model is then made, read and broken, and its bases are read
// by name. The two fatal stops of the map text unwind through a test error
// handler instead of ending the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "entities/physics.h"
#include "entities/physpropclientside.h"
#include "entities/propdata.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/propfixtures.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "tests/entities/enginebinding.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/host/studiobuilder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

struct MapTextStopped {};
void Unwind(const char*) { throw MapTextStopped{}; }

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* kFuzzModel = "models/props/fuzz.mdl";

struct PropLevel {
    PropLevel() {
        SpewOutput_Set(Quiet);
        Error_SetHandler(Unwind);
        qmtest::BindEngineInterfaces(engine);
        g_pPhysics = &engine.physicsModule;
        g_pPhysicsCollision = &engine.physicsCollision;
        g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
        g_pFileSystem = &engine.fileSystem;
        engine.globals.curtime = 1.0f;
        engine.globals.maxClients = 1;
        root = fuzzworld::ScratchFolder("propdata");
        std::filesystem::create_directories(root / "scripts");
        engine.fileSystem.SetRoot(root.string());
        PhysicsSystem().LevelInitBeforeEntities();
        PhysicsSystem().LevelInitAfterEntities();
        models = std::make_unique<host::PropModels>(engine);
        studiotest::BuiltModel built = studiotest::RagdollModel(1).Build();
        fuzzModel =
            engine.modelInfo.Studio().Register(kFuzzModel, std::move(built.bytes), std::move(built.blocks));
        collide = std::make_unique<studiotest::RagdollCollision>(1, "");
        model_t* model = engine.modelInfo.Edit(fuzzModel);
        model->mins = Vector(-2, -2, -2);
        model->maxs = Vector(2, 2, 2);
        model->collisionData = &data;
        data = *collide->Data();
        // Few props per run, so that a run stays short.
        cl_phys_props_max.SetIntValue(16);
    }

    host::FakeEngine engine;
    std::filesystem::path root;
    std::unique_ptr<host::PropModels> models;
    std::unique_ptr<studiotest::RagdollCollision> collide;
    int32_t fuzzModel = 0;
    PhysCollisionData data{};
    std::string collisionText;
};

// The part of [*cursor, end) up to the next zero byte; the cursor moves past it.
std::string NextPart(const uint8_t*& cursor, const uint8_t* end) {
    const uint8_t* stop =
        static_cast<const uint8_t*>(std::memchr(cursor, 0, static_cast<size_t>(end - cursor)));
    if (!stop) stop = end;
    std::string part(reinterpret_cast<const char*>(cursor), static_cast<size_t>(stop - cursor));
    cursor = stop == end ? end : stop + 1;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PropLevel s_Level;
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    const std::string mapText = NextPart(cursor, end);
    const std::string propData = NextPart(cursor, end);
    s_Level.collisionText = NextPart(cursor, end);

    fuzzworld::ReplaceFile(s_Level.root / "scripts" / "propdata.txt", propData.data(), propData.size());
    PropData().LevelInitBeforeEntities();
    s_Level.data.keyValues = s_Level.collisionText.c_str();
    model_t* model = s_Level.engine.modelInfo.Edit(s_Level.fuzzModel);
    // The base is the first word of the prop-data text, so chains of the
    // file's own sections are walked.
    const std::string base = propData.substr(0, std::min<size_t>(propData.find_first_of(" \t\r\n{}\""), 64));
    model->keyValueText = "\"mdlkeyvalue\" { \"prop_data\" { \"base\" \"" + base +
                          "\" \"breakable_model\" \"" + base +
                          "\" \"breakable_count\" \"4\" \"physicsmode\" \"3\" } }";

    try {
        MapEntity_ParseAllEntities(mapText.c_str());
    } catch (const MapTextStopped&) {
    }
    Check(C_PhysPropClientside::PropCount() <= 16 + 64);

    C_PhysPropClientside* prop = C_PhysPropClientside::CreateNew(true);
    prop->SetKeyValue("model", kFuzzModel);
    prop->SetKeyValue("health", "1");
    if (prop->Initialize()) {
        PropData().ReadBaseData(prop, base.c_str());
        prop->BreakApart();
    } else {
        prop->NetworkRelease();
    }
    PropData().GetRandomChunkModel(base.c_str(), static_cast<int32_t>(size % 5) - 1);

    // Every piece name the parser kept is a model path inside the game.
    CUtlVector<BreakModel> pieces;
    BuildBreakModelList(pieces, s_Level.fuzzModel, 1.0f, 0);
    for (int32_t i = 0; i < pieces.Count(); ++i) {
        const char* name = pieces[i].modelName;
        Check(std::memchr(name, '\0', kBreakModelNameBytes) != nullptr);
        if (!name[0]) continue;
        Check(std::strchr(name, ':') == nullptr && name[0] != '/' && name[0] != '\\');
        const char* component = name;
        for (const char* p = name;; ++p) {
            if (*p == '/' || *p == '\\' || *p == '\0') {
                Check(!(p - component == 2 && component[0] == '.' && component[1] == '.'));
                if (!*p) break;
                component = p + 1;
            }
        }
    }

    C_PhysPropClientside::DestroyAll();
    PropData().LevelShutdownAfterEntities();
    Check(C_PhysPropClientside::PropCount() == 0);
    fuzzworld::Forget(s_Level.engine);
    return 0;
}
