// An in-world screen filled from the fuzzer's bytes through the host's
// decoder, with the "TesselScreen" and "Materials" string tables also made
// from the bytes (meta-class names that exist, that do not, empty and
// binary ones). After each update the screen is drawn, takes focus, is given
// random buttons, thinks, drops focus and thinks again, and is looked for
// under the crosshair, from random eyes and view angles. Whatever the server
// sends, nothing crashes or trips a sanitizer.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "entities/c_baseplayer.h"
#include "entities/c_tesselscreen.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/stringtablehooks.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/viewrender.h"
#include "hud/panelmetaclassmgr.h"
#include "tessel/toolkit.h"
#include "tests/host/randomprops.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/scratchfolder.h"

namespace {

// Drops the engine's messages, so that thousands of malformed inputs don't flood the output.
void Quiet(SpewType, int, const char*) {}

// Entity indices, which must stay distinct. The player and owner keep theirs for the whole
// process, while the screen's is taken and released by each input.
constexpr int32_t kPlayer = 1;
constexpr int32_t kScreen = 2;
constexpr int32_t kOwner = 3;

// These must match the keys of the script World writes, or the inputs that pick them would only
// reach the unknown-name path.
const char* const kKnownNames[] = {"small_screen", "sized_screen", "zero_screen", "display_screen"};

// Reads two bytes as a signed 16-bit number of eighths: FF FF is -1 and gives -0.125. The result
// runs from -4096 to 4095.875 and is never NaN or infinite.
float SmallFloat(qmtest::ByteSource& src) {
    const int16_t v = static_cast<int16_t>((src.Byte() << 8) | src.Byte());
    return static_cast<float>(v) * 0.125f;
}

// The first byte picks the sort of name: 0 to 159 a known one (6 % 4 = 2 gives "zero_screen"), 160
// to 199 the empty one, the rest up to 47 raw bytes, zeros included.
std::string TableName(qmtest::ByteSource& src) {
    const uint8_t kind = src.Byte();
    if (kind < 160) return kKnownNames[kind % 4];
    if (kind < 200) return "";
    std::string text(src.Byte() % 48, '\0');
    for (char& c : text) c = static_cast<char>(src.Byte());
    return text;
}

// The state shared by all inputs. The constructor points process-wide globals into the engine
// member, so a World must outlive every use of them.
struct World {
    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    C_BasePlayer* player = nullptr;
    C_BaseEntity* owner = nullptr;

    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pSpatialPartition = &engine.partition;
        g_pFileSystem = &engine.fileSystem;
        materials = g_pMaterialSystem = &engine.materialSystem;
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        tessel::SetInputInternal(&engine.input);
        engine.materialSystem.AddMaterial("engine/writez");
        engine.materialSystem.AddMaterial("screens/glass");

        const std::filesystem::path root = fuzzworld::ScratchFolder("tesselscreen");
        std::filesystem::create_directories(root / "scripts");
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before LoadDefinitionFile reads it. The sizes cover a small screen, the
        // largest int32_t, zero, and none given.
        std::ofstream(root / "scripts" / "tessel_screens.txt") << R"(
"screens"
{
    "small_screen"   { "type" "tessel_screen_panel" "pixelswide" "3" "pixelshigh" "2" }
    "sized_screen"   { "type" "tessel_screen_panel" "pixelswide" "2147483647" "pixelshigh" "2147483647" }
    "zero_screen"    { "type" "tessel_screen_panel" "pixelswide" "0" }
    "display_screen" { "type" "tessel_screen_panel" "acceptsinput" "0" }
}
)";
        engine.fileSystem.SetRoot(root.string());
        Get_PanelMetaClassMgr()->LoadDefinitionFile("scripts/tessel_screens.txt");

        player = new C_BasePlayer;
        player->InitNetworked(kPlayer, 1);
        C_BasePlayer::SetLocalPlayer(player);
        owner = new C_BaseEntity;
        owner->InitNetworked(kOwner, 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the module's entity list releases the player at exit
    // and still reaches the engine's partition then.
    static World& world = *new World;
    // Looked up once, after world exists, since the initializer goes through its network layer.
    static const NetReceiveTable* s_Table = world.net.FindClass("CTesselScreen")->m_pRecvTable;
    qmtest::BufferSource src(data, size);

    // This input's string tables.
    auto panelNames = std::make_unique<host::FakeNetworkStringTable>(0, "TesselScreen", 64);
    auto materialNames = std::make_unique<host::FakeNetworkStringTable>(1, "Materials", 64);
    for (int n = src.Byte() % 8; n > 0; --n) panelNames->AddString(TableName(src));
    for (int n = src.Byte() % 4; n > 0; --n) materialNames->AddString(src.Byte() & 1 ? "screens/glass" : "");
    // The globals only borrow the tables. The unique_ptrs free them when this function returns, so
    // the globals are cleared before that.
    g_pStringTableTesselScreen = panelNames.get();
    g_pStringTableMaterials = materialNames.get();

    // The cast gives null both for a failed creation and for an entity of another class, and
    // either one traps.
    auto* screen = dynamic_cast<C_TesselScreen*>(
        world.net.CreateEntity("CTesselScreen", kScreen, static_cast<int32_t>(src.U32() % 1024),
                               qmtest::RandomProps(src, s_Table, 0)));
    if (!screen) __builtin_trap();

    for (int u = 0; u < 6 && !src.Exhausted(); ++u) {
        world.net.UpdateEntity(kScreen, qmtest::RandomProps(src, s_Table, 0));
        world.owner->SetTeamIndex(src.Byte() % 4);
        world.player->SetTeamIndex(src.Byte() % 4);
        // Teams run from 0 to 3, so owner and player sometimes match, and an even byte leaves the
        // screen without an owner.
        screen->m_hOwnerEntity = (src.Byte() & 1) ? world.owner->GetOwnHandle() : EHandle();
        world.player->SetParentRelativePosition(Vector(SmallFloat(src), SmallFloat(src), SmallFloat(src)));
        world.player->m_vecViewOffset = Vector(0, 0, 64);
        world.player->pl.v_angle = QAngle(SmallFloat(src), SmallFloat(src), 0);
        View_SetupCurrentView(world.player->ComputeEyeOrigin(), QAngle(), 0);

        screen->DrawModel(1);
        screen->TakeFocus();
        // Two button states with a think after each let the second think meet a change while focus
        // is held; the third think runs after focus is dropped.
        screen->SetButtonState(static_cast<int32_t>(src.U32()));
        screen->RunClientThink();
        screen->SetButtonState(static_cast<int32_t>(src.U32()));
        screen->RunClientThink();
        screen->DropFocus();
        screen->RunClientThink();
        FindTesselScreenUnderCrosshair(world.player->ComputeEyeOrigin(), world.player->pl.v_angle,
                                       world.player->GetTeamIndex());
        // Without a panel, the screen must report a size of 0 by 0.
        if (screen->GetPanel() == nullptr && (screen->GetPixelWidth() != 0 || screen->GetPixelHeight() != 0))
            __builtin_trap();
    }
    // The screen goes while both string tables still exist; the pointer to it must not be used
    // after this.
    world.net.ReleaseEntity(kScreen);
    g_pStringTableTesselScreen = nullptr;
    g_pStringTableMaterials = nullptr;
    // Draws must pop each matrix they push, or the depth would build up across inputs in the
    // shared material system.
    if (world.engine.materialSystem.MatrixDepth() != 0) __builtin_trap();
    fuzzworld::Forget(world.engine);
    return 0;
}
