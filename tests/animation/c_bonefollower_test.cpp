// Bone followers and lighting landmarks as the server sends them: their
// classes and tables, the follower's collision wireframe with the indexes
// the server may get wrong, and the landmark's lighting transform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/c_bonefollower.h"
#include "animation/c_infolightingrelative.h"
#include "engine/physics.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/fakephysics.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "math/matrix.h"
#include "tests/entities/enginebinding.h"

// The tests create bone followers and lighting landmarks from server properties through the client
// network layer, then check the registered classes, the wireframe draws recorded by the engine
// client fake and the lighting matrix. The fixture binds the engine fakes before any entity exists
// and unbinds them only after all entities are released. The wireframe convar is shared by the
// whole program, so the fixture sets it to 0 both before and after each test. Recorded draws pile
// up within a test and are not cleared between checks.
extern ConVar vcollide_wireframe;

namespace {

using host::ServerProp;

// Walks the linked list of registered classes and compares names with case. An unknown name gives
// null. The entry itself is returned, so tests can compare it by address with what an entity
// reports.
const NetClassEntry* FindClass(const char* name) {
    for (const NetClassEntry* c = ClientClassList_Head(); c; c = c->m_pNext)
        if (std::strcmp(c->GetName(), name) == 0) return c;
    return nullptr;
}

// Keeps the table's own order, so comparing the result with a list also checks that "baseclass"
// comes first.
std::vector<std::string> PropNames(const NetReceiveTable* table) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < table->GetNumProps(); ++i) names.emplace_back(table->GetProp(i)->m_pVarName);
    return names;
}

// Applies the matrix to a point, not a direction: the first three columns rotate it and the fourth
// adds the translation.
Vector Apply(const Matrix3x4& m, const Vector& p) {
    return Vector(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                  m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                  m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}

void ExpectNear(const Vector& got, const Vector& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

class FollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        engine.modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        m_withSolids = engine.modelInfo.AddStudio("models/mandible.mdl", Vector(-8, -8, -8), Vector(8, 8, 8));
        // The model keeps only a pointer to the collision data. The data is a member of the
        // fixture, so it lasts as long as the test that draws from it.
        engine.modelInfo.Edit(m_withSolids)->collisionData = &m_data;
        m_withoutSolids =
            engine.modelInfo.AddStudio("models/pebble.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
        vcollide_wireframe.SetIntValue(0);
    }
    void TearDown() override {
        vcollide_wireframe.SetIntValue(0);
        // Queued changes are delivered while their entities still exist, and the entities are
        // released while the engine interfaces are still bound. The order of these calls matters.
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        qmtest::UnbindEngineInterfaces();
    }

    C_BoneFollower* Follower(int32_t slot, int32_t modelIndex, int32_t solidIndex) {
        auto* f = static_cast<C_BoneFollower*>(net.CreateEntity(
            "CBoneFollower", slot, 1,
            {ServerProp::Int("m_modelIndex", modelIndex), ServerProp::Int("m_solidIndex", solidIndex)}));
        // ASSERT cannot be used in a function that returns a value, so a failed creation is
        // reported here and the null pointer still goes back to the caller.
        EXPECT_NE(f, nullptr);
        return f;
    }
    // The handle is unsigned but the integer property is signed, so it is sent as the same 32
    // bits. This matters for handles with the top bit set.
    C_InfoLightingRelative* Landmark(int32_t slot, uint32_t target) {
        auto* l = static_cast<C_InfoLightingRelative*>(
            net.CreateEntity("CInfoLightingRelative", slot, 1,
                             {ServerProp::Int("m_hLightingLandmark", static_cast<int32_t>(target))}));
        EXPECT_NE(l, nullptr);
        return l;
    }
    const std::vector<host::FakeEngineClient::CollideDraw>& Draws() {
        return engine.engineClient.CollideDraws();
    }

    host::FakeEngine engine;
    // Declared after the engine, so it is destroyed first. The solids below also depend on order:
    // the array points to the two shapes, and the collision data points to the array.
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    CPhysCollide m_jaw{Vector(-1, -1, -1), Vector(1, 1, 1), 0};
    CPhysCollide m_tooth{Vector(0, 0, 0), Vector(2, 1, 1), 1};
    CPhysCollide* m_solids[2] = {&m_jaw, &m_tooth};
    PhysCollisionData m_data{2, 0, m_solids, "solid { index 0 } solid { index 1 }"};
    int32_t m_withSolids = 0;
    int32_t m_withoutSolids = 0;
};

TEST_F(FollowerTest, BothClassesAreListedWithTheirTablesAndNames) {
    struct Case {
        const char* network;
        const char* table;
        std::vector<std::string> props;
    };
    const Case cases[] = {
        {"CBoneFollower", "DT_BoneFollower", {"baseclass", "m_modelIndex", "m_solidIndex"}},
        {"CInfoLightingRelative", "DT_InfoLightingRelative", {"baseclass", "m_hLightingLandmark"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        const NetClassEntry* entry = FindClass(c.network);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->m_pRecvTable, nullptr);
        EXPECT_STREQ(entry->m_pRecvTable->GetName(), c.table);
        EXPECT_EQ(PropNames(entry->m_pRecvTable), c.props);
        // The first property is the "baseclass" entry, so its nested table is the parent's. This
        // ties both classes directly to the base entity's table.
        EXPECT_STREQ(entry->m_pRecvTable->GetProp(0)->m_pDataTable->GetName(), "DT_BaseEntity");
    }

    C_BoneFollower* follower = Follower(5, m_withSolids, 1);
    EXPECT_STREQ(follower->GetClassTypeName(), "C_BoneFollower");
    EXPECT_EQ(follower->GetNetClassEntry(), FindClass("CBoneFollower"));
    EXPECT_EQ(follower->m_modelIndex, m_withSolids);
    EXPECT_EQ(follower->m_solidIndex, 1);

    // Slot 5 with serial 1 is the follower created just above. The handle has to arrive with both
    // parts intact to equal EHandle(5, 1).
    C_InfoLightingRelative* landmark = Landmark(6, host::NetworkHandle(5, 1));
    EXPECT_STREQ(landmark->GetClassTypeName(), "C_InfoLightingRelative");
    EXPECT_EQ(landmark->GetNetClassEntry(), FindClass("CInfoLightingRelative"));
    EXPECT_EQ(landmark->m_hLightingLandmark, EHandle(5, 1));
    EXPECT_FALSE(C_InfoLightingRelative().m_hLightingLandmark.IsValid()) << "none at construction";
}

TEST_F(FollowerTest, AFollowerDrawsItsSolidOnceOnlyWhileTheWireframeIsAskedFor) {
    C_BoneFollower* follower = Follower(5, m_withSolids, 1);
    follower->SetWorldPosition(Vector(10, 20, 30));
    follower->SetWorldRotation(QAngle(0, 90, 0));

    EXPECT_FALSE(follower->WantsToDraw());
    vcollide_wireframe.SetIntValue(1);
    EXPECT_TRUE(follower->WantsToDraw());

    EXPECT_EQ(follower->DrawModel(1), 1);
    ASSERT_EQ(Draws().size(), 1u);
    const auto& draw = Draws()[0];
    // Solid index 1 picks the second entry of the model's solids, which shows that the index sent
    // is used and not simply the first solid.
    EXPECT_EQ(draw.collide, &m_tooth);
    EXPECT_EQ(draw.material, nullptr);
    EXPECT_EQ(draw.r, 0);
    EXPECT_EQ(draw.g, 255);
    EXPECT_EQ(draw.b, 255);
    EXPECT_EQ(draw.a, 0);
    ExpectNear(Vector(draw.transform[0][3], draw.transform[1][3], draw.transform[2][3]), Vector(10, 20, 30));
    // Row 1, column 0 is the y part of the rotated x axis. A yaw of 90 degrees makes it sin 90 =
    // 1.
    EXPECT_NEAR(draw.transform[1][0], 1.0f, 1e-6f) << "forward turned to +y";
}

// The indexes come from the server: whatever they are, the follower draws
// nothing it cannot find and reads nothing outside the model's solids.
TEST_F(FollowerTest, IndexesThatNameNoSolidDrawNothing) {
    struct Case {
        const char* what;
        int32_t model;  // -1: the model with solids, -2: the one without
        int32_t solid;
    };
    const Case cases[] = {
        {"no model", 0, 0},
        {"unknown model", 4000, 0},
        {"negative model", -77, 0},
        {"model without collision data", -2, 0},
        {"solid past the last", -1, 2},
        {"far past the last", -1, 0x7FFFFFFF},
        {"negative solid", -1, -1},
    };
    vcollide_wireframe.SetIntValue(1);
    int32_t slot = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two models get their indexes at run time, so the table uses -1 and -2 as markers
        // that are replaced here. A negative model index as a real input therefore needs another
        // number, which is why that case uses -77.
        const int32_t model = c.model == -1 ? m_withSolids : (c.model == -2 ? m_withoutSolids : c.model);
        C_BoneFollower* follower = Follower(slot++, model, c.solid);
        // DrawModel returns 1 even when it draws nothing, so only the record of draws can show
        // that the index was turned down. The record is never cleared here, so a draw in one case
        // would fail the later ones too.
        EXPECT_EQ(follower->DrawModel(1), 1);
        EXPECT_TRUE(Draws().empty());
    }
}

TEST_F(FollowerTest, ALandmarkCarriesLightingFromItselfToItsTarget) {
    // Unresolved (none, or a serial that no longer matches): lit in place.
    int32_t slot = 20;
    for (uint32_t handle : {host::kNoNetworkHandle, host::NetworkHandle(3, 9)}) {
        C_InfoLightingRelative* lonely = Landmark(slot++, handle);
        Matrix3x4 offset;
        offset[0][3] = 99.0f;
        // The 99 put in beforehand would survive if the call returned early without writing. An
        // unresolved target must still give a full identity matrix, not leave the caller's values
        // in place.
        lonely->GetLightingOffset(offset);
        Matrix3x4 identity;
        Matrix3x4_SetIdentity(identity);
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(offset[r][c], identity[r][c]) << r << "," << c;
    }

    // The target stands at (0, 50, 0) facing +x; the landmark at (100, 0, 0)
    // facing +y. A point placed relative to the landmark's target is brought
    // to the same place relative to the landmark.
    C_BoneFollower* target = Follower(3, 0, 0);
    target->SetWorldPosition(Vector(0, 50, 0));
    // The handle names slot 3 with serial 1, the serial that Follower gives its entities, so this
    // time the target resolves.
    C_InfoLightingRelative* landmark = Landmark(4, host::NetworkHandle(3, 1));
    landmark->SetWorldPosition(Vector(100, 0, 0));
    landmark->SetWorldRotation(QAngle(0, 90, 0));
    Matrix3x4 offset;
    landmark->GetLightingOffset(offset);
    ExpectNear(Apply(offset, Vector(0, 50, 0)), Vector(100, 0, 0));
    // Traced by hand: (1, 50, 0) less the target's position is (1, 0, 0), one unit ahead of it.
    // Turned by the landmark's 90 degrees this is (0, 1, 0), and adding the landmark's position
    // gives (100, 1, 0).
    ExpectNear(Apply(offset, Vector(1, 50, 0)), Vector(100, 1, 0));
    ExpectNear(Apply(offset, Vector(0, 50, 5)), Vector(100, 0, 5));
}

}  // namespace
