// The smallest world an in-world screen works in: the host engine bound as
// the client's, a meta-class file with a few screen panels, the two string
// tables the server fills, a local player whose eyes stand 64 units above the
// origin, and screens placed in the partition at their origins.
//
// The standard screen stands upright 50 units ahead of the eyes, facing them:
// its upper-left corner at (50, -10, 54), its width running up (+z) and its
// height along +y, so the eyes looking straight ahead (+x) meet it at
// u = 10 / width, v = 10 / height.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "entities/c_tesselscreen.h"
#include "frame/engineinterfaces.h"
#include "frame/stringtablehooks.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "render/viewrender.h"
#include "hud/panelmetaclassmgr.h"
#include "tessel/toolkit.h"

namespace qmtest {

// Panel names in the "TesselScreen" table, by index.
enum ScreenPanelName : int32_t {
    kDefaultPanel = 0,    // no size keys: 240 x 160
    kWidePanel = 1,       // 480 x 320
    kBrokenPanel = 2,     // "pixelswide" 0: Init fails
    kDisplayPanel = 3,    // "acceptsinput" 0
    kUnknownPanel = 4,    // a name no meta-class has
    kPanelNameCount = 5,  // indexes from here on have no string
};

inline const Vector kScreenOrigin(50.0f, 10.0f, 54.0f);
inline const QAngle kScreenAngles(-90.0f, 0.0f, 0.0f);  // faces -x
constexpr float kScreenWidth = 40.0f;
constexpr float kScreenHeight = 20.0f;

class ScreenWorld : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.MakeCurrent();
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pSpatialPartition = &m_engine.partition;
        g_pFileSystem = &m_engine.fileSystem;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        // The client GUI start-up binds the toolkit's internal input.
        tessel::SetInputInternal(&m_engine.input);

        std::random_device seed;
        m_sandbox = std::filesystem::temp_directory_path() /
                    ("screens_" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(m_sandbox / "scripts");
        std::ofstream(m_sandbox / "scripts" / "tessel_screens.txt") << R"(
"screens"
{
    "default_screen" { "type" "tessel_screen_panel" }
    "wide_screen"    { "type" "tessel_screen_panel" "pixelswide" "480" "pixelshigh" "320" }
    "broken_screen"  { "type" "tessel_screen_panel" "pixelswide" "0" }
    "display_screen" { "type" "tessel_screen_panel" "acceptsinput" "0" }
}
)";
        m_engine.fileSystem.SetRoot(m_sandbox.string());
        Get_PanelMetaClassMgr()->LoadDefinitionFile("scripts/tessel_screens.txt");

        for (const char* name :
             {"default_screen", "wide_screen", "broken_screen", "display_screen", "no_such_screen"})
            m_panelNames.AddString(name);
        m_materialNames.AddString("screens/glass");
        m_glass = m_engine.materialSystem.AddMaterial("screens/glass");
        m_writeZ = m_engine.materialSystem.AddMaterial("engine/writez");
        g_pStringTableTesselScreen = &m_panelNames;
        g_pStringTableMaterials = &m_materialNames;

        ASSERT_TRUE(m_world.InitNetworked(0, 1));
        ASSERT_TRUE(m_player.InitNetworked(1, 1));
        C_BasePlayer::SetLocalPlayer(&m_player);
        m_player.m_vecViewOffset = Vector(0, 0, 64);
        View_SetupCurrentView(Eye(), QAngle(), 0);
        m_engine.screenCalls.Forget();
    }

    void TearDown() override {
        tessel::SetInputInternal(nullptr);
        for (C_BaseEntity* e : m_entered) e->NetworkRelease();
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_player.NetworkRelease();
        m_world.NetworkRelease();
        View_SetupCurrentView(Vector(), QAngle(), 0);
        tessel::SetInputInternal(nullptr);
        g_pStringTableTesselScreen = nullptr;
        g_pStringTableMaterials = nullptr;
        materials = g_pMaterialSystem = nullptr;
        g_pFileSystem = nullptr;
        g_pSpatialPartition = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(m_sandbox, ec);
    }

    Vector Eye() { return m_player.ComputeEyeOrigin(); }
    void LookAt(const QAngle& angles) { m_player.pl.v_angle = angles; }
    // Moves the player so that the eyes stand at `eye`.
    void PutEyesAt(const Vector& eye) {
        m_player.SetParentRelativePosition(eye - m_player.m_vecViewOffset);
        View_SetupCurrentView(Eye(), QAngle(), 0);
    }

    // A new networked screen, received once with these values, in the
    // partition at its origin.
    C_TesselScreen& MakeScreen(int32_t index, int32_t panelName = kDefaultPanel,
                               int32_t flags = SCREEN_FLAG_ACTIVE, const Vector& origin = kScreenOrigin,
                               const QAngle& angles = kScreenAngles) {
        auto* screen = new C_TesselScreen;
        EXPECT_TRUE(screen->InitNetworked(index, 1));
        m_entered.push_back(screen);
        screen->OnBeforeDataChange(DATA_UPDATE_CREATED);
        screen->m_nPanelName = panelName;
        screen->m_fScreenFlags = flags;
        screen->m_flWidth = kScreenWidth;
        screen->m_flHeight = kScreenHeight;
        screen->OnDataChanged(DATA_UPDATE_CREATED);
        Place(*screen, origin, angles);
        return *screen;
    }

    void Place(C_TesselScreen& screen, const Vector& origin, const QAngle& angles) {
        screen.SetParentRelativePosition(origin);
        screen.SetParentRelativeRotation(angles);
        screen.UpdatePartitionLists();
        const Vector at = screen.GetWorldPosition();
        m_engine.partition.ElementMoved(screen.CollisionProp()->GetPartitionHandle(), at, at);
    }

    // A later update from the server: `change` sets the new values.
    template <typename Change>
    void Receive(C_TesselScreen& screen, Change change) {
        screen.OnBeforeDataChange(DATA_UPDATE_DATATABLE_CHANGED);
        change(screen);
        screen.OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    }

    const std::vector<host::ScreenCall>& Calls() { return m_engine.screenCalls.Calls(); }
    std::vector<host::ScreenCall::Kind> Kinds() {
        std::vector<host::ScreenCall::Kind> kinds;
        for (const host::ScreenCall& call : Calls()) kinds.push_back(call.kind);
        return kinds;
    }

    host::FakeEngine m_engine;
    std::filesystem::path m_sandbox;
    host::FakeNetworkStringTable m_panelNames{0, "TesselScreen", 256};
    host::FakeNetworkStringTable m_materialNames{1, "Materials", 256};
    host::FakeMaterial* m_glass = nullptr;
    host::FakeMaterial* m_writeZ = nullptr;
    // Released through the entity list, which deletes them.
    C_BaseEntity& m_world = *new C_BaseEntity;
    C_BasePlayer& m_player = *new C_BasePlayer;
    std::vector<C_BaseEntity*> m_entered;
};

}  // namespace qmtest
