// The sprites over players as the material system's dynamic mesh records
// them: which players get a team icon or a pheromone call, where the quads
// stand and how they are spanned, the materials held for the object's life,
// and the show-team-player commands that press the button the icons wait on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/networld.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "game/world/player_sprites.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"

namespace {

using qm::view::player_sprites;

// The playing teams run from 2 to 4 without a gap, so team - kAnt serves as an index into m_icons:
// the wasps' 4 - 2 picks entry 2.
constexpr int32_t kAnt = 2;
constexpr int32_t kTermite = 3;
constexpr int32_t kWasp = 4;

// Entry i belongs to team kAnt + i. SetUp registers the names in this order, so reordering them
// would make the tests expect another team's icon.
const char* const kIconNames[] = {"tessel/icons/player_ant", "tessel/icons/player_termite",
                                  "tessel/icons/player_wasp"};
// Entry i is the sprite for call status i + 1: status 1 draws entry 0 and status 3 draws entry 2.
const char* const kPheromoneNames[] = {"sprites/pheromone-help", "sprites/pheromone-attack",
                                       "sprites/pheromone-meet"};

// A player's box: its world-space centre stands 36 units above its origin.
const Vector kMins(-16.0f, -16.0f, 0.0f);
const Vector kMaxs(16.0f, 16.0f, 72.0f);

// An entity that is no player, in a team, with the same box; released with
// the world's entities at the end of the test.
class TeamProp : public C_BaseAnimating {
public:
    // Matches a living team mate in team, box and dormancy and sits in the same entity list, so
    // being no player is what has to keep it from getting an icon.
    TeamProp(int32_t slot, int32_t team) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
        m_iTeamNum = team;
        m_bDormant = 0;
        SetBoxSize(kMins, kMaxs);
    }
};

// One drawn quad rebuilt from its corners. The half-axes give size and direction together: an h of
// length 16 means a quad 32 units wide.
struct Quad {
    IMaterial* material;
    Vector centre;
    Vector h;  // corner 1 - corner 0, halved: half-size times the horizontal axis
    Vector v;  // corner 0 - corner 3, halved: half-size times the vertical axis
};

// Stands the sprites up against the engine's fake material system, with a living ant at slot 1 as
// the viewer. Tests add other players from slot 2 on and read the result of a draw back as quads.
class PlayerSprites : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // Bound before the sprites are made further down, because the object looks its materials
        // up when it is constructed.
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        for (const char* name : kIconNames) m_icons.push_back(m_engine->materialSystem.AddMaterial(name));
        for (const char* name : kPheromoneNames)
            m_pheromones.push_back(m_engine->materialSystem.AddMaterial(name));
        // Looking along +x: h is -y, v is +z.
        View_SetupCurrentView(Vector(), QAngle(), 0);
        // The button outlives a single test, so a press left over from another one would bring
        // icons into a draw that expects none. TearDown clears it as well.
        qm::client::show_team_player_button() = KeyButtonState{};
        m_sprites = std::make_unique<player_sprites>();
        m_local = Player(1, kAnt, Vector(0.0f, 0.0f, 0.0f));
        C_BasePlayer::SetLocalPlayer(m_local);
    }
    // The local player is unset before the world releases its entities, so the global pointer does
    // not outlive the player. The material system pointers are cleared last, after everything that
    // might still use them has gone.
    void TearDown() override {
        m_sprites.reset();
        qm::client::show_team_player_button() = KeyButtonState{};
        C_BasePlayer::SetLocalPlayer(nullptr);
        DataChangedQueue_Deliver();
        NetWorld::TearDown();
        materials = g_pMaterialSystem = nullptr;
    }

    // Creates the player through the network layer, then writes the fields the sprites depend on
    // straight into it. The defaults give a living player in the snapshot with no call, so a test
    // can break one condition at a time through the returned pointer.
    c_qm_player* Player(int32_t slot, int32_t team, const Vector& at, int32_t warning = 0) {
        auto* p = dynamic_cast<c_qm_player*>(
            static_cast<C_BaseEntity*>(m_net.CreateEntity("qm_player", slot, 1, {})));
        // Delivered before the fields are written, so that the handling of the creation is over
        // when the test sets its own values.
        DataChangedQueue_Deliver();
        EXPECT_NE(p, nullptr);
        p->m_iTeamNum = team;
        p->m_bDormant = 0;
        p->m_lifeState = 0;
        p->m_warning_status = warning;
        p->SetBoxSize(kMins, kMaxs);
        p->SetWorldPosition(at);
        return p;
    }
    // Writes the state directly instead of running the console command. The icons depend on it;
    // the pheromone calls do not.
    void Hold() { qm::client::show_team_player_button().state = KEYBUTTON_HELD; }

    // One draw; the quads it drew.
    std::vector<Quad> Draw() {
        // The mesh keeps the draws it recorded, so they are cleared first and the result holds
        // those of this call alone.
        host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
        mesh.ClearDraws();
        m_sprites->draw();
        std::vector<Quad> quads;
        for (int32_t i = 0; i < mesh.DrawCount(); ++i) {
            const host::FakeMeshDraw& draw = mesh.DrawAt(i);
            EXPECT_EQ(draw.kind, MATERIAL_TRIANGLES);
            // Six indexes are two triangles sharing the quad's four corners.
            EXPECT_EQ(draw.indexes.size(), 6u) << "one quad per draw";
            // Reading four corners from firstVertex on would run past the end of a shorter vertex
            // list, so such a draw is reported and skipped.
            if (draw.vertices.size() < static_cast<size_t>(draw.firstVertex) + 4) {
                ADD_FAILURE() << "a draw without four corners";
                continue;
            }
            const host::FakeMeshVertex* q = &draw.vertices[static_cast<size_t>(draw.firstVertex)];
            // The corners go round the quad from the texture's origin: u grows from corner 0 to
            // corner 1, and v from corner 0 to corner 3. A sprite drawn mirrored or turned would
            // fail here.
            const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            Vector corner[4];
            for (int32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(q[k].texCoord[0][0], tex[k][0]) << "corner " << k;
                EXPECT_EQ(q[k].texCoord[0][1], tex[k][1]) << "corner " << k;
                EXPECT_EQ(q[k].color, 0xFFFFFFFFu) << "white, opaque";
                corner[k] = Vector(q[k].position[0], q[k].position[1], q[k].position[2]);
            }
            // A parallelogram: opposite sides equal.
            EXPECT_NEAR(Vector_Length((corner[2] - corner[3]) - (corner[1] - corner[0])), 0.0f, 1e-3f);
            // The middle of a diagonal is the centre of a parallelogram. For an icon over a player
            // at (10, 0, 0), corner 0 at (10, 16, 102) and corner 2 at (10, -16, 70) give (10, 0,
            // 86).
            quads.push_back({draw.material, (corner[0] + corner[2]) * 0.5f, (corner[1] - corner[0]) * 0.5f,
                             (corner[0] - corner[3]) * 0.5f});
        }
        return quads;
    }
    static void ExpectNear(const Vector& got, const Vector& want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
    }

    // Plain pointers that add no reference, so the counts read in the material tests are those
    // taken by the sprites.
    std::vector<host::FakeMaterial*> m_icons;
    std::vector<host::FakeMaterial*> m_pheromones;
    std::unique_ptr<player_sprites> m_sprites;
    c_qm_player* m_local = nullptr;
};

// ---------------------------------------------------------------------------
// Team icons

TEST_F(PlayerSprites, WhileTheButtonIsHeldEachLivingTeamMateGetsOneIconFiftyUnitsAboveItsCentre) {
    // Slots 3 to 6 each miss one condition, which leaves slots 2 and 7. The viewer is a living ant
    // as well but gets no icon of its own, or there would be three quads.
    Player(2, kAnt, Vector(100.0f, 200.0f, 10.0f));
    Player(3, kTermite, Vector(300.0f, 0.0f, 0.0f));                // another team
    Player(4, kAnt, Vector(-50.0f, 20.0f, 0.0f))->m_lifeState = 2;  // dead
    Player(5, kAnt, Vector(-80.0f, 20.0f, 0.0f))->m_bDormant = 1;   // out of the snapshot
    new TeamProp(6, kAnt);                                          // no player
    Player(7, kAnt, Vector(0.0f, -400.0f, 64.0f));

    EXPECT_TRUE(Draw().empty()) << "nothing while the button is up";

    Hold();
    const std::vector<Quad> quads = Draw();
    ASSERT_EQ(quads.size(), 2u);
    // Listed in slot order, which is also the order of the quads: slot 2 at height 96, then slot 7
    // at height 150.
    const Vector centres[] = {Vector(100.0f, 200.0f, 10.0f + 36.0f + 50.0f),
                              Vector(0.0f, -400.0f, 64.0f + 36.0f + 50.0f)};
    for (size_t i = 0; i < quads.size(); ++i) {
        EXPECT_EQ(quads[i].material, m_icons[0]);
        ExpectNear(quads[i].centre, centres[i], "centre");
        ExpectNear(quads[i].h, Vector(0.0f, -16.0f, 0.0f), "half-size 16 along the view's right");
        ExpectNear(quads[i].v, Vector(0.0f, 0.0f, 16.0f), "half-size 16 along the view's up");
    }
}

TEST_F(PlayerSprites, TheIconIsTheViewersTeamsAndOnlyPlayingTeamsGetOne) {
    struct Case {
        int32_t team;
        int32_t icon;  // index into the icons, -1 none
    };
    // 1 and 5 lie just outside the playing teams 2 to 4, so both ends of the range are tried.
    const Case cases[] = {{0, -1}, {1, -1}, {kAnt, 0}, {kTermite, 1}, {kWasp, 2}, {5, -1}};
    c_qm_player* mate = Player(2, kAnt, Vector(100.0f, 0.0f, 0.0f));
    Hold();
    for (const Case& c : cases) {
        // Viewer and mate change team together. They stay team mates in each case, and the team
        // number alone decides whether there is an icon.
        m_local->m_iTeamNum = c.team;
        mate->m_iTeamNum = c.team;
        const std::vector<Quad> quads = Draw();
        if (c.icon < 0) {
            EXPECT_TRUE(quads.empty()) << "team " << c.team;
        } else {
            ASSERT_EQ(quads.size(), 1u) << "team " << c.team;
            EXPECT_EQ(quads[0].material, m_icons[static_cast<size_t>(c.icon)]) << "team " << c.team;
        }
    }
}

TEST_F(PlayerSprites, TheQuadsStayUprightWhateverTheViewsRollAndPitch) {
    Player(2, kAnt, Vector(100.0f, 0.0f, 0.0f));
    Hold();
    // Replaces the level view from SetUp. The roll is what tips the view's right out of the
    // horizontal plane; pitch and yaw alone would leave it level.
    View_SetupCurrentView(Vector(), QAngle(20.0f, 30.0f, 40.0f), 0);
    const std::vector<Quad> quads = Draw();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].h.z, 0.0f) << "the horizontal axis is the view's right laid level";
    // With this pitch and roll, dropping z shortens the right vector to about 0.80, so an axis
    // that was not normalised again would measure about 12.75 instead of 16.
    EXPECT_NEAR(Vector_Length(quads[0].h), 16.0f, 1e-3f) << "and made whole again";
    // Its direction is the level part of the view's right.
    Vector level = View_CurrentRight();
    level.z = 0.0f;
    // This is the cosine of the angle between the two, with both lengths divided out. It is 1 for
    // the same direction and -1 if the axis were flipped.
    EXPECT_NEAR(DotProduct(quads[0].h, level) / (16.0f * Vector_Length(level)), 1.0f, 1e-4f);
    // The up vector keeps its tilt while the other axis is levelled, so here the two are not at
    // right angles. That is why Draw checks for a parallelogram and not for a rectangle.
    ExpectNear(quads[0].v, View_CurrentUp() * 16.0f, "the vertical axis is the view's up as it is");
}

// ---------------------------------------------------------------------------
// Pheromone calls

TEST_F(PlayerSprites, EachCallInTheViewersTeamDrawsItsSpriteOnThePlayerKindByKind) {
    // Statuses 3, 1 and 2 at slots 2, 3 and 4: the kinds go in order, then
    // the slots within a kind.
    Player(2, kAnt, Vector(10.0f, 0.0f, 0.0f), 3);
    Player(3, kAnt, Vector(20.0f, 0.0f, 0.0f), 1);
    Player(4, kAnt, Vector(30.0f, 0.0f, 0.0f), 2);
    Player(5, kAnt, Vector(40.0f, 0.0f, 0.0f), 0);                   // no call
    // 4 and -1 lie on either side of the valid statuses, where a status turned into an index
    // unchecked would reach outside the three materials.
    Player(6, kAnt, Vector(50.0f, 0.0f, 0.0f), 4);                   // no such call
    Player(7, kAnt, Vector(60.0f, 0.0f, 0.0f), -1);                  // nor this
    Player(8, kTermite, Vector(70.0f, 0.0f, 0.0f), 1);               // another team
    // Life state 1 is left out just as 2 is in the icon test.
    Player(9, kAnt, Vector(80.0f, 0.0f, 0.0f), 1)->m_lifeState = 1;  // dying
    Player(10, kAnt, Vector(90.0f, 0.0f, 0.0f), 1)->m_bDormant = 1;  // out of the snapshot
    m_local->m_warning_status = 2;                                   // the viewer's own call counts

    // The button is not held, so the living mates add no icons and each quad here is a call.
    const std::vector<Quad> quads = Draw();
    struct Want {
        int32_t kind;
        float x;
    };
    // The kind is the status less one. Status 2 gives two quads, the viewer at slot 1 (x 0) before
    // slot 4 (x 30), and slot 2 comes last because its status is 3.
    const Want wants[] = {{0, 20.0f}, {1, 0.0f}, {1, 30.0f}, {2, 10.0f}};
    ASSERT_EQ(quads.size(), std::size(wants));
    for (size_t i = 0; i < quads.size(); ++i) {
        EXPECT_EQ(quads[i].material, m_pheromones[static_cast<size_t>(wants[i].kind)]) << "quad " << i;
        // A call has no lift: it is centred at height 36, where an icon over the same player
        // stands at 86.
        ExpectNear(quads[i].centre, Vector(wants[i].x, 0.0f, 36.0f), "on the player's centre");
        ExpectNear(quads[i].h, Vector(0.0f, -64.0f, 0.0f), "half-size 64");
        ExpectNear(quads[i].v, Vector(0.0f, 0.0f, 64.0f), "half-size 64");
    }
}

TEST_F(PlayerSprites, ASpectatorSeesNoIconsButItsTeamsCallsStillDraw) {
    // Team 1 has no icon, so the held button adds nothing. A call only needs the caller to share
    // the viewer's team, whichever it is.
    m_local->m_iTeamNum = 1;
    Player(2, 1, Vector(10.0f, 0.0f, 0.0f), 2);
    Hold();
    const std::vector<Quad> quads = Draw();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].material, m_pheromones[1]);
}

TEST_F(PlayerSprites, IconsAndCallsDrawTogetherAndADeadMateGetsNeither) {
    Player(2, kAnt, Vector(10.0f, 0.0f, 0.0f), 1);
    // Same team and same call as slot 2, so its life state alone has to rule out both quads.
    Player(3, kAnt, Vector(20.0f, 0.0f, 0.0f), 1)->m_lifeState = 2;
    Hold();
    const std::vector<Quad> quads = Draw();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].material, m_icons[0]) << "icons first";
    EXPECT_EQ(quads[1].material, m_pheromones[0]);
    ExpectNear(quads[0].centre, Vector(10.0f, 0.0f, 86.0f), "icon");
    ExpectNear(quads[1].centre, Vector(10.0f, 0.0f, 36.0f), "call");
}

TEST_F(PlayerSprites, WithoutALocalPlayerNothingIsDrawn) {
    Player(2, kAnt, Vector(10.0f, 0.0f, 0.0f), 1);
    Hold();
    // Button, mate and call are all in place and would give two quads, so the missing viewer is
    // what empties the draw.
    C_BasePlayer::SetLocalPlayer(nullptr);
    EXPECT_TRUE(Draw().empty());
}

// ---------------------------------------------------------------------------
// Materials

TEST_F(PlayerSprites, TheSixMaterialsAreHeldInTheirGroupsForTheObjectsLife) {
    for (host::FakeMaterial* m : m_icons) EXPECT_EQ(m->References(), 1) << m->GetName();
    for (host::FakeMaterial* m : m_pheromones) EXPECT_EQ(m->References(), 1) << m->GetName();
    // The list may hold earlier lookups too, so only the last six are compared: three icons, then
    // three pheromones.
    const std::vector<std::string>& groups = m_engine->materialSystem.LookupGroups();
    ASSERT_GE(groups.size(), 6u);
    const std::vector<std::string> last(groups.end() - 6, groups.end());
    EXPECT_EQ(last, (std::vector<std::string>{"TESSEL textures", "TESSEL textures", "TESSEL textures",
                                              "Other textures", "Other textures", "Other textures"}));
    for (int32_t team = kAnt; team <= kWasp; ++team)
        EXPECT_EQ(m_sprites->team_icon(team), m_icons[static_cast<size_t>(team - kAnt)]);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(m_sprites->pheromone(k), m_pheromones[static_cast<size_t>(k)]);

    // Gives back the one reference held on each material and forgets the pointers, which is why
    // team_icon returns null afterwards.
    m_sprites->release_materials();
    for (host::FakeMaterial* m : m_icons) EXPECT_EQ(m->References(), 0) << m->GetName();
    for (host::FakeMaterial* m : m_pheromones) EXPECT_EQ(m->References(), 0) << m->GetName();
    EXPECT_EQ(m_sprites->team_icon(kAnt), nullptr);
    m_sprites.reset();
    for (host::FakeMaterial* m : m_icons) EXPECT_EQ(m->References(), 0) << "handed back once only";
}

TEST_F(PlayerSprites, AnObjectOutlivingItsMaterialSystemLetsGoWithoutCallingIt) {
    // Deleted at module exit, after the engine: the system is not called.
    m_sprites.reset();
    // Still 1: the destructor gives nothing back, and only release_materials does, while the
    // system is bound.
    for (host::FakeMaterial* m : m_icons) EXPECT_EQ(m->References(), 1) << m->GetName();
    // Released once the module is bound to no system (or another): the same.
    m_sprites = std::make_unique<player_sprites>();
    // Only this pointer is cleared while g_pMaterialSystem stays set, so the release has to go by
    // materials.
    materials = nullptr;
    m_sprites->release_materials();
    materials = &m_engine->materialSystem;
    // The first object never returned its reference and the second added one, 1 + 1 = 2. A release
    // that had reached the materials would leave 1.
    for (host::FakeMaterial* m : m_pheromones) EXPECT_EQ(m->References(), 2) << m->GetName();
}

}  // namespace
