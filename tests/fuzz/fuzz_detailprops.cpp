// Detail props from arbitrary map lumps: the input's first byte picks the
// 'dprp' version (3, 4 or 5) and whether HDR lighting is read, the next four
// give the 'dprp' lump's length (little-endian, cut to what follows), then
// come the 'dprp' bytes and, after them, the lighting lump's bytes. The level
// loads them, runs a fade pass, lights every object, draws every sprite both
// ways and ends. The fatal "Light style overflow" stop unwinds through a test
// error handler instead of ending the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "render/detailobjectsystem.h"
#include "render/viewvectors.h"
#include "tests/entities/enginebinding.h"
#include "tests/fuzz/fuzzreset.h"

namespace {

void Quiet(SpewType, int, const char*) {}

struct LumpStopped {};
void Unwind(const char*) { throw LumpStopped{}; }

void Check(bool condition) {
    if (!condition) std::abort();
}

// 4 x 4 leaves of 256 units round the origin.
struct DetailLevel {
    DetailLevel() {
        SpewOutput_Set(Quiet);
        Error_SetHandler(Unwind);
        qmtest::BindEngineInterfaces(engine);
        host::RegisterEngineCvars(engine.console);
        g_pCVar = &engine.console;
        materials = &engine.materialSystem;
        g_pMaterialSystem = &engine.materialSystem;
        g_pMaterialSystemHardwareConfig = &engine.hardwareConfig;
        engine.materialSystem.AddMaterial("detail/detailsprites");
        engine.materialSystem.AddMaterial("debug/debugspritewireframe");
        engine.leafWorld.BuildGrid(Vector(-512.0f, -512.0f, -128.0f), Vector(256.0f, 256.0f, 256.0f), 4, 4,
                                   1);
        engine.engineClient.lightStyles[1] = 0.5f;
        engine.engineClient.lightStyles[7] = 2.0f;
        DetailObjectSystem()->Init();
        View_SetupCurrentView(Vector(10.0f, 20.0f, 0.0f), QAngle(), 0);
    }
    host::FakeEngine engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DetailLevel level;
    if (size < 5) return 0;
    const int32_t version = 3 + data[0] % 3;
    level.engine.hardwareConfig.hdrEnabled = (data[0] & 0x80) != 0;
    size_t propsSize = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8 |
                       static_cast<size_t>(data[3]) << 16 | static_cast<size_t>(data[4]) << 24;
    const uint8_t* rest = data + 5;
    const size_t restSize = size - 5;
    if (propsSize > restSize) propsSize = restSize;
    level.engine.engineClient.SetGameLump(GAMELUMP_DETAIL_PROPS, version,
                                          std::vector<uint8_t>(rest, rest + propsSize));
    const std::vector<uint8_t> lighting(rest + propsSize, rest + restSize);
    level.engine.engineClient.SetGameLump(GAMELUMP_DETAIL_PROP_LIGHTING, 0, lighting);
    level.engine.engineClient.SetGameLump(GAMELUMP_DETAIL_PROP_LIGHTING_HDR, 0, lighting);

    CDetailObjectSystem* system = DetailObjectSystem();
    ClientLeafSystem()->LevelInitBeforeEntities();
    bool stopped = false;
    try {
        system->LevelInitBeforeEntities();
    } catch (const LumpStopped&) {
        stopped = true;
    }
    if (!stopped) {
        Check(system->ObjectCount() <= 0xFFFF);
        system->BuildDetailObjectRenderLists();
        for (int32_t i = 0; i < system->ObjectCount(); ++i) {
            Vector colour;
            system->Object(i).GetColorModulation(colour);
            if (IClientRenderable* model = system->GetDetailModel(i)) {
                // Only a model object answers, and only with a model the
                // dictionary loaded: never a sprite's index and scale.
                bool known = false;
                for (int32_t m = 0; m < system->ModelCount(); ++m)
                    known |= system->ModelAt(m) == model->GetModelObject();
                Check(known && system->Object(i).Kind() == DETAIL_PROP_TYPE_MODEL);
                model->DrawModel(0);
            }
        }
        std::vector<uint16_t> leaves;
        for (int32_t leaf = 0; leaf < level.engine.leafWorld.LeafCount(); ++leaf)
            leaves.push_back(static_cast<uint16_t>(leaf));
        const Vector origin(10.0f, 20.0f, 0.0f);
        const Vector forward(1.0f, 0.0f, 0.0f);
        system->RenderTranslucentDetailObjects(origin, forward, static_cast<int32_t>(leaves.size()),
                                               leaves.data());
        system->ResetTranslucentLeafState();
        for (uint16_t leaf : leaves)
            system->RenderTranslucentDetailObjectsInLeaf(origin, forward, leaf, nullptr);
    }
    system->LevelShutdownBeforeEntities();
    system->LevelShutdownAfterEntities();
    ClientLeafSystem()->LevelShutdownAfterEntities();
    Check(system->ObjectCount() == 0 && system->LightStyleLinkCount() == 0);
    // Names the lumps made up would pile up in the model table run after run.
    level.engine.modelInfo.Clear();
    fuzzworld::Forget(level.engine);
    return 0;
}
