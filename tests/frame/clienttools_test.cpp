// The engine's tools as they see client entities: tool handles, recording
// mode with its "created" and "deleted" messages, client renderables,
// sprites, shadows and the entity queries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/flexcontrollernames.h"
#include "effects/tefunctions.h"
#include "entities/recordinglist.h"
#include "frame/clienttools.h"
#include "engine/enginerender.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "frameentities.h"
#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/spritematerialbinding.h"
#include "testentities.h"

using qmtest::FrameEntity;

namespace {

// The tools as the engine finds them, by name.
IClientTools* EngineSideTools() {
    int32_t rc = 0;
    // The static_cast checks nothing at run time. The interface name alone ties the returned
    // object to IClientTools, so SetUp() tests the pointer for null before any use.
    return static_cast<IClientTools*>(CreateInterface(VCLIENTTOOLS_INTERFACE_VERSION, &rc));
}

// The tools, the entity list and the engine pointers are shared by the whole program, while
// m_engine belongs to one test. SetUp() therefore starts from an empty list with recording off,
// and TearDown() unhooks everything that points into m_engine.
class ClientToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entities left by an earlier test would occupy indexes and appear in NextEntity() and in
        // the recordable counts.
        ClientEntityList().ReleaseAllEntities();
        g_pGlobals = &m_engine.globals;
        g_pModelInfo = &m_engine.modelInfo;
        g_pRenderView = &m_engine.renderView;
        materials = &m_engine.materialSystem;
        // Posts reach the engine's tools through the tool framework.
        m_engine.MakeCurrent();
        // The factories must be kept before Init() runs, because that is when the tool framework
        // looks for the engine's tools. In the other order the posts would not arrive in
        // m_engine.tools.
        FactoryPair kept;
        kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        ASSERT_TRUE(GetToolFrameworkClient()->Init());
        m_tools = EngineSideTools();
        ASSERT_NE(m_tools, nullptr);
        // The recording mode lives in the tools object and outlasts a test, so each test starts
        // from a known state.
        m_tools->EnableRecordingMode(false);
    }

    void TearDown() override {
        // Recording goes off before the entities are released, otherwise each release would post a
        // "deleted" message.
        m_tools->EnableRecordingMode(false);
        ClientEntityList().ReleaseAllEntities();
        // With the interface refused, a second Init() makes the framework look again and find
        // nothing, so it does not hold on to the tools inside m_engine. The factories are dropped
        // only after that.
        m_engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        GetToolFrameworkClient()->Init();
        FactoryList_Keep(FactoryPair());
        g_pGlobals = nullptr;
        g_pModelInfo = nullptr;
        g_pRenderView = nullptr;
        materials = nullptr;
    }

    // A client entity in the list: networked at `index`, or client-only.
    FrameEntity* Spawn(const char* name, int32_t index = -1) {
        // The fixture keeps no pointer to the new entity. A test either deletes it itself or
        // leaves it to ReleaseAllEntities() in TearDown(), so no test may do both.
        auto* e = new FrameEntity(name);
        e->Enter(index);
        return e;
    }

    host::FakeEngine m_engine;
    IClientTools* m_tools = nullptr;
};

// Registered first in this program, so no handle was handed out before it.
TEST_F(ClientToolsTest, HandlesCountFromOneAndStayWithTheirEntity) {
    FrameEntity* a = Spawn("a", 5);
    FrameEntity* b = Spawn("b");
    // The first attach hands out 1, a repeat returns the same number, and the next entity gets 2.
    // Null gives 0, the value that stands for no handle throughout these tests.
    EXPECT_EQ(m_tools->AttachToEntity(a), 1u);
    EXPECT_EQ(m_tools->AttachToEntity(a), 1u);
    EXPECT_EQ(m_tools->AttachToEntity(b), 2u);
    EXPECT_EQ(m_tools->AttachToEntity(nullptr), 0u);
    EXPECT_EQ(a->m_ToolRecordId, 1u);

    EXPECT_TRUE(m_tools->IsValidHandle(1));
    EXPECT_FALSE(m_tools->IsValidHandle(0));
    // Only 1 and 2 have been handed out, so 3 is as invalid as 0.
    EXPECT_FALSE(m_tools->IsValidHandle(3));
    ASSERT_EQ(m_tools->GetNumRecordables(), 2);
    EXPECT_EQ(m_tools->GetRecordable(0), 1u);
    EXPECT_EQ(m_tools->GetRecordable(1), 2u);
    // Positions before the first and after the last recordable answer 0 instead of reading outside
    // the list.
    EXPECT_EQ(m_tools->GetRecordable(-1), 0u);
    EXPECT_EQ(m_tools->GetRecordable(2), 0u);

    // Index 5 belongs to the first entity and 6 to nobody. The last two, -1 and 1048576, lie
    // outside the entity indexes, and they too must give 0.
    EXPECT_EQ(m_tools->GetToolHandleForEntityByIndex(5), 1u);
    EXPECT_EQ(m_tools->GetToolHandleForEntityByIndex(6), 0u);
    EXPECT_EQ(m_tools->GetToolHandleForEntityByIndex(-1), 0u);
    EXPECT_EQ(m_tools->GetToolHandleForEntityByIndex(1 << 20), 0u);

    // The listed entities in order of addition.
    EXPECT_EQ(m_tools->NextEntity(nullptr), a);
    // The walk starts with null and ends with null, so a caller can loop by feeding each answer
    // back in.
    EXPECT_EQ(m_tools->NextEntity(a), b);
    EXPECT_EQ(m_tools->NextEntity(b), nullptr);
}

TEST_F(ClientToolsTest, ADeletedEntitysHandleIsInvalidAndAnswersNothing) {
    const int32_t sprite =
        m_engine.modelInfo.AddStudio("models/ant_worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
    FrameEntity* e = Spawn("worker", 9);
    e->SetModelIndex(sprite);
    e->m_vecAbsOrigin = Vector(1, 2, 3);
    const ToolHandle_t handle = m_tools->AttachToEntity(e);
    // This count includes the entity just attached, so deleting it must lower the count by exactly
    // one.
    const int32_t before = m_tools->GetNumRecordables();
    ASSERT_TRUE(m_tools->IsValidHandle(handle));
    EXPECT_STREQ(m_tools->GetModelName(handle), "models/ant_worker.mdl");
    EXPECT_EQ(m_tools->GetModelIndex(handle), sprite);
    EXPECT_NE(m_tools->GetClassname(handle), nullptr);

    // The entity is deleted while its handle is still held, as a tool might hold it. Nobody
    // detaches it by hand: destruction itself must end the handle. From then on each query gives a
    // neutral answer, null for texts, 0 for the model index and a zero vector for the origin,
    // instead of touching the freed entity.
    delete e;
    EXPECT_FALSE(m_tools->IsValidHandle(handle));
    EXPECT_EQ(m_tools->GetModelName(handle), nullptr);
    EXPECT_EQ(m_tools->GetClassname(handle), nullptr);
    EXPECT_EQ(m_tools->GetModelIndex(handle), 0);
    EXPECT_EQ(m_tools->GetAbsOrigin(handle), Vector(0, 0, 0));
    EXPECT_EQ(m_tools->GetNumRecordables(), before - 1);
    for (int32_t i = 0; i < m_tools->GetNumRecordables(); ++i) EXPECT_NE(m_tools->GetRecordable(i), handle);
}

TEST_F(ClientToolsTest, CreatedAndDeletedArePostedOnlyInRecordingMode) {
    // This is a reference, so the sizes read below follow the messages as they arrive. Copying the
    // vector here would freeze it at its first state.
    const auto& posts = m_engine.tools.Posts();
    // The same life of an entity runs twice, first with recording off and then with it on, so the
    // message counts of the two rounds can be compared directly.
    for (bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        m_engine.tools.ClearPosts();
        m_tools->EnableRecordingMode(recording);
        EXPECT_EQ(m_tools->IsInRecordingMode(), recording);

        FrameEntity* e = Spawn("soldier", 12);
        if (!recording) {
            EXPECT_TRUE(posts.empty());
            EXPECT_EQ(e->m_ToolRecordId, 0u);
            // Outside recording mode, entering the list gives no handle. Attaching by hand gives
            // this round one as well, so the deletion below is checked for a known handle in both
            // rounds.
            m_tools->AttachToEntity(e);
        } else {
            // Entering the list is enough to post the message; the test makes no other call in
            // between.
            ASSERT_EQ(posts.size(), 1u);
            const host::ToolMessageNode& created = posts[0].tree;
            EXPECT_EQ(created.name, "created");
            EXPECT_EQ(created.Get("index"), "12");
            EXPECT_EQ(created.Get("client"), "1");
            EXPECT_EQ(created.Get("classname"), std::string(e->GetEntityClassName()));
            ASSERT_NE(created.Find("entity"), nullptr);
            // The message carries the entity as a bare pointer, so its address is compared as a
            // number.
            EXPECT_EQ(created.Find("entity")->pointer, reinterpret_cast<uintptr_t>(e));
            // The entity was attached and the message went under its handle.
            EXPECT_NE(e->m_ToolRecordId, 0u);
            EXPECT_EQ(static_cast<ToolHandle_t>(posts[0].toolHandle), e->m_ToolRecordId);
        }
        // The handle is copied out because the entity's memory is gone after the delete, while the
        // checks that follow still need the number.
        const ToolHandle_t handle = e->m_ToolRecordId;
        ASSERT_TRUE(m_tools->IsValidHandle(handle));
        const size_t postsBefore = posts.size();

        delete e;
        EXPECT_FALSE(m_tools->IsValidHandle(handle));
        if (!recording) {
            EXPECT_EQ(posts.size(), postsBefore);
        } else {
            ASSERT_EQ(posts.size(), postsBefore + 1);
            EXPECT_EQ(posts.back().tree.name, "deleted");
            // The message must name the handle the entity had, although that handle is already
            // invalid when the test looks at it. A tool needs the old number to know which entity
            // went away.
            EXPECT_EQ(static_cast<ToolHandle_t>(posts.back().toolHandle), handle);
        }
    }
}

TEST_F(ClientToolsTest, ClientRenderablesEnterTheListAndTheLeafSystem) {
    // The renderable lives on the stack, so it has to be out of the entity list and the leaf
    // system before the test returns. RemoveClientRenderable() below sees to both.
    qmtest::TestEntity renderable;
    renderable.m_bHasBase = false;
    m_tools->AddClientRenderable(&renderable, RENDER_GROUP_OPAQUE_ENTITY);
    // Despite the name of the accessor, this is a copy. It keeps the old value after removal
    // resets the renderable's own handle, so the stale handle can be tested too.
    const ClientRenderHandle_t leaf = renderable.LeafHandleRef();
    ASSERT_NE(leaf, INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_TRUE(renderable.GetOwnHandle().IsValid());
    EXPECT_EQ(ClientEntityList().LookupEntity(renderable.GetOwnHandle()), &renderable);
    EXPECT_EQ(ClientLeafSystem()->Renderable(leaf).group, RENDER_GROUP_OPAQUE_ENTITY);

    // A registered renderable changes group in place and is marked changed.
    m_tools->SetRenderGroup(&renderable, RENDER_GROUP_TRANSLUCENT_ENTITY);
    EXPECT_EQ(renderable.LeafHandleRef(), leaf);
    EXPECT_EQ(ClientLeafSystem()->Renderable(leaf).group, RENDER_GROUP_TRANSLUCENT_ENTITY);
    EXPECT_NE(ClientLeafSystem()->Renderable(leaf).flags & RENDER_FLAGS_HASCHANGED, 0);

    // The handle is copied before removal, so the lookup afterwards is made with the value that
    // used to resolve.
    const EHandle own = renderable.GetOwnHandle();
    m_tools->RemoveClientRenderable(&renderable);
    EXPECT_EQ(renderable.LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_FALSE(ClientLeafSystem()->IsValidRenderHandle(leaf));
    EXPECT_EQ(ClientEntityList().LookupEntity(own), nullptr);
    // Not registered: nothing to mark.
    m_tools->MarkClientRenderableDirty(&renderable);
    EXPECT_EQ(renderable.LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
}

// Sprites: the colour and blend a draw hands the quad, by render mode.
TEST_F(ClientToolsTest, SpritesGlowByTheirBlendAndPutTheBlendBack) {
    // The binding describes a quad reaching 1 unit to each side of its centre, with 4 frames.
    // Together with the scale of 2 and the entity's origin this fixes the corner positions checked
    // below.
    CSpriteMaterialBinding binding;
    binding.m_orientation = SPRITE_ORIENTATION_ORIENTED;
    host::FakeMaterial* material = m_engine.materialSystem.AddMaterial("sprites/glow");
    // The material needs this variable before the draw, because the test reads the chosen frame
    // back from it.
    material->AddVar("$frame");
    binding.m_material = material;
    binding.m_frameCount = 4;
    binding.m_top = 1.0f;
    binding.m_bottom = -1.0f;
    binding.m_left = -1.0f;
    binding.m_right = 1.0f;
    host::FakeMesh& mesh = m_engine.materialSystem.Mesh();
    const int32_t spriteIndex =
        m_engine.modelInfo.AddSprite("sprites/glow.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
    // The model only points at the binding, a local of this test, so nothing may draw this sprite
    // after the test has returned.
    m_engine.modelInfo.Edit(spriteIndex)->spriteData = &binding;
    FrameEntity* e = Spawn("glow");
    e->SetModelIndex(spriteIndex);
    e->m_vecAbsOrigin = Vector(10, 20, 30);

    // One draw and its expected result. The blend is 0.5 before each draw. In the glow rows red is
    // 200 x alpha / 255 x 0.5: alpha 255 gives 200 x 1.0 x 0.5 = 100, and alpha 51 gives 200 x 0.2
    // x 0.5 = 20.
    struct Case {
        const char* name;
        int32_t renderMode;
        int32_t renderFx;
        uint8_t alpha;
        bool drawn;
        int32_t red;         // what reaches the quad of 200
        int32_t blendCalls;  // set for the glow, then the frame's back
        float blendAfter;    // a normal quad draws at full blend
    };
    // Without a query handle the glow is seen by line of sight (clear here);
    // render effect 14 then makes it alpha / 255.
    const Case cases[] = {
        {"normal mode keeps the colour and sets full blend", 0, 0, 255, true, 200, 1, 1.0f},
        {"glow scales colour by glow x blend", 3, 14, 255, true, 100, 2, 0.5f},
        {"world glow likewise", 9, 14, 51, true, 20, 2, 0.5f},
        {"glow of nothing draws nothing", 3, 14, 0, false, 0, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The blend is set again for each row because the normal mode leaves it at 1.0. The call
        // counter is read after this line, so the test's own call is not counted.
        m_engine.renderView.SetBlend(0.5f);
        const int32_t callsBefore = m_engine.renderView.BlendCalls();
        const int32_t quadsBefore = mesh.DrawCount();
        const uint8_t rgba[4] = {200, 100, 50, c.alpha};
        const bool drawn = m_tools->DrawSprite(e, 2.0f, 3.0f, c.renderMode, c.renderFx, rgba, nullptr);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(m_engine.renderView.Blend(), c.blendAfter);
        EXPECT_EQ(m_engine.renderView.BlendCalls() - callsBefore, c.blendCalls);
        // A glow with no strength must return before it touches the blend or the mesh, so there is
        // no quad to examine in this row.
        if (!c.drawn) {
            EXPECT_EQ(mesh.DrawCount(), quadsBefore);
            continue;
        }
        ASSERT_EQ(mesh.DrawCount(), quadsBefore + 1);
        const host::FakeMeshDraw& quad = mesh.DrawAt(quadsBefore);
        ASSERT_EQ(quad.indexes.size(), 6u);
        // The first corner: bottom left, the sprite's extents of 1 texel
        // times the scale of 2 along the entity's up (z) and right (-y).
        const host::FakeMeshVertex& corner = quad.vertices[quad.indexes[0]];
        // From the origin (10, 20, 30), bottom is -1 x 2 along z, so 30 - 2 = 28. Left is -1 x 2
        // along -y, so 20 + 2 = 22. x does not change.
        EXPECT_FLOAT_EQ(corner.position[0], 10.0f);
        EXPECT_FLOAT_EQ(corner.position[1], 22.0f);
        EXPECT_FLOAT_EQ(corner.position[2], 28.0f);
        EXPECT_EQ(corner.Red(), c.red);
        // The glow scales the colour but not the alpha: in the world glow row red falls to 20
        // while alpha stays 51.
        EXPECT_EQ(corner.Alpha(), c.alpha);
        // The frame passed as 3.0 arrives as the whole number 3, the last of the 4 frames counted
        // from 0.
        EXPECT_EQ(material->Var("$frame")->GetIntValue(), 3);
    }

    // No sprite data behind the model: nothing drawn.
    m_engine.modelInfo.Edit(spriteIndex)->spriteData = nullptr;
    const uint8_t rgba[4] = {255, 255, 255, 255};
    EXPECT_FALSE(m_tools->DrawSprite(e, 1.0f, 0.0f, 0, 0, rgba, nullptr));
}

TEST_F(ClientToolsTest, ShadowsAndTemporaryEntitiesAreForwarded) {
    FrameEntity* e = Spawn("caster", 30);
    const ToolHandle_t handle = m_tools->AttachToEntity(e);
    // The shadow manager is shared by the program and may hold calls from earlier tests, while the
    // checks below count from position 0.
    ClientShadowMgr()->ClearRecordedCalls();

    const uint16_t shadow = m_tools->CreateShadow(handle, 0x04);
    ASSERT_EQ(ClientShadowMgr()->TotalCalls(CClientShadowMgr::Op::Create), 1);
    const auto& create = ClientShadowMgr()->RecordedCallAt(0);
    // The tools name the caster by tool handle, but the shadow manager receives the entity's own
    // handle, so the call has to translate one into the other.
    EXPECT_EQ(create.caster, e->GetOwnHandle().ToInt());
    EXPECT_EQ(create.value, 0x04);
    EXPECT_EQ(create.handle, shadow);

    m_tools->AddToDirtyShadowList(shadow, true);
    EXPECT_TRUE(ClientShadowMgr()->IsDirty(shadow)) << "queued for the next re-projection";
    m_tools->MarkRenderToTextureShadowDirty(shadow);
    m_tools->DestroyShadow(shadow);
    // Four calls were made but three are recorded: create, texture dirty and destroy. Queuing a
    // shadow as dirty shows in IsDirty() and not among the recorded calls.
    ASSERT_EQ(ClientShadowMgr()->RecordedCallCount(), 3);
    EXPECT_EQ(ClientShadowMgr()->RecordedCallAt(1).op, CClientShadowMgr::Op::MarkTextureDirty);
    EXPECT_EQ(ClientShadowMgr()->RecordedCallAt(2).op, CClientShadowMgr::Op::Destroy);
    EXPECT_FALSE(ClientShadowMgr()->IsShadowLive(shadow));

    // A recorded temp entity replays through the temp-entity system.
    g_pEngineEffects = &m_engine.engineEffects;
    // The caller keeps ownership of the description: TriggerTempEntity() only reads it, and the
    // test destroys it afterwards.
    KeyValues* description = new KeyValues("TempEntity");
    description->SetInt("te", 0);
    description->SetInt("exponent", 3);
    description->SetInt("lightindex", 9);
    m_tools->TriggerTempEntity(description);
    description->Destroy();
    const dlight_t* light = m_engine.engineEffects.Find(9);
    // The pointer is cleared before the ASSERT below, because a failed ASSERT leaves the test at
    // once and TearDown() does not reset this global.
    g_pEngineEffects = nullptr;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->exponent, 3);
}

TEST_F(ClientToolsTest, EntityQueriesAnswerNeutrallyForNullAndUnknown) {
    FrameEntity* owner = Spawn("owner", 40);
    FrameEntity* e = Spawn("owned", 41);
    e->SetOwningEntity(owner);
    e->m_vecAbsOrigin = Vector(4, 5, 6);
    e->m_angAbsRotation = QAngle(0, 90, 0);
    const ToolHandle_t handle = m_tools->AttachToEntity(e);

    EXPECT_EQ(m_tools->GetEntIndex(e), 41);
    EXPECT_EQ(m_tools->GetEntIndex(nullptr), 0);
    EXPECT_EQ(m_tools->GetOwnerEntity(e), owner);
    EXPECT_EQ(m_tools->GetOwnerEntity(nullptr), nullptr);
    // One loop asks the same questions of a plain entity and of null, and both must answer no. The
    // casts give the two list elements one type, which the braced list requires.
    for (C_BaseEntity* entity : {static_cast<C_BaseEntity*>(e), static_cast<C_BaseEntity*>(nullptr)}) {
        EXPECT_FALSE(m_tools->IsPlayer(entity));
        EXPECT_FALSE(m_tools->IsCombatCharacter(entity));
        EXPECT_FALSE(m_tools->IsNPC(entity));
    }
    // An entity that is no view model has no owning weapon.
    EXPECT_EQ(m_tools->GetOwningWeaponEntIndex(41), -1);
    // Index 41 is a real entity that even has an owner, and -3 is no index at all. Both give -1,
    // since 0 could be taken for a real entity index.
    EXPECT_EQ(m_tools->GetOwningWeaponEntIndex(-3), -1);
    EXPECT_EQ(m_tools->GetAbsOrigin(handle), Vector(4, 5, 6));
    EXPECT_EQ(m_tools->GetAbsAngles(handle), QAngle(0, 90, 0));
    EXPECT_EQ(m_tools->GetAbsAngles(0), QAngle(0, 0, 0));

    // The global flex names, shared with the flex code.
    const int32_t jaw = m_tools->FindGlobalFlexcontroller("tools_jaw");
    // Lookup ignores case, and registering a name already known returns its existing index instead
    // of adding a second one. The tools and the flex code therefore agree on the numbers.
    EXPECT_EQ(m_tools->FindGlobalFlexcontroller("TOOLS_JAW"), jaw);
    EXPECT_EQ(RegisterGlobalFlexController("tools_jaw"), jaw);
    EXPECT_STREQ(m_tools->GetGlobalFlexControllerName(jaw), "tools_jaw");
    // An index out of range gives an empty text rather than null, so the result can be used as a
    // string without a check.
    EXPECT_STREQ(m_tools->GetGlobalFlexControllerName(-1), "");

    // Without a local player there is no view to give.
    Vector origin(7, 7, 7);
    QAngle angles;
    // The outputs start with unusual values, so the checks below can tell "left alone" from "set
    // to zero".
    float fov = 33.0f;
    EXPECT_EQ(m_tools->GetLocalPlayer(), nullptr);
    EXPECT_FALSE(m_tools->GetLocalPlayerEyePosition(origin, angles, fov));
    EXPECT_EQ(origin, Vector(7, 7, 7));
    EXPECT_EQ(fov, 33.0f);
}

TEST_F(ClientToolsTest, ToolViewsAndRecordingActOnLiveEntitiesOnly) {
    // Index 0 is the world's entity index. That index, not the name passed here, makes it the
    // world.
    FrameEntity* world = Spawn("world", 0);
    FrameEntity* e = Spawn("prop", 50);
    const ToolHandle_t worldHandle = m_tools->AttachToEntity(world);
    const ToolHandle_t handle = m_tools->AttachToEntity(e);

    m_tools->SetEnabled(handle, false);
    EXPECT_EQ(e->m_bLeafVisible, 0);
    m_tools->SetEnabled(handle, true);
    EXPECT_EQ(e->m_bLeafVisible, 1);
    // The world stays drawn whatever the tools ask.
    m_tools->SetEnabled(worldHandle, false);
    EXPECT_EQ(world->m_bLeafVisible, 1);

    IRecordingList* list = ClientRecordingList();
    // The recording list is shared, so the test compares against the count it found instead of
    // expecting zero.
    const int32_t before = list->Count();
    m_tools->SetRecording(handle, true);
    EXPECT_EQ(e->m_bRecordingForTools, 1);
    ASSERT_EQ(list->Count(), before + 1);
    // Turning recording off must take the entity out of the list again, or the list would keep an
    // entry for an entity that TearDown() releases.
    m_tools->SetRecording(handle, false);
    EXPECT_EQ(list->Count(), before);
    // No such handle has been handed out, so the request must be dropped without adding an entry.
    m_tools->SetRecording(handle + 1000, true);
    EXPECT_EQ(list->Count(), before);
}

}  // namespace
