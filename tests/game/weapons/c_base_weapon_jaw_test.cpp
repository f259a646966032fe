// The jaws: their tables and names, the candidates of a swing (the cone,
// the filters, the nearest ten and the usable length), the amounts, the
// feedback of hits and misses, the animation and refire times, the grab
// state machine, put-away and the prediction detachment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "entities/bullets.h"
#include "frame/classmap.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/weapons/c_base_weapon_jaw.h"
#include "lattice/convar.h"
#include "tests/game/weapons/weapontestworld.h"

namespace {

using namespace weapontest;
using host::ServerProp;

// Used for the class map entry and for the script alike; the two have to match for a jaw to find
// its settings.
constexpr const char* kJawScript = "weapon_test_jaw";

// A jaw of the test script that records its hits and can play the rush's
// swing.
class TestJaw : public C_BaseWeaponJaw {
public:
    // One call of on_melee_hit as the swing made it, kept in call order so that tests can check
    // who was struck first and for how much.
    struct Hit {
        C_BaseEntity* target;
        float amount;
        int32_t activity;
    };
    // Unlike a plain override, this chains one empty entry to the jaw's own list. The qualified
    // call matters: the method is virtual, and an unqualified one would re-enter this function
    // while s_Desc is being initialised.
    datadesc_t* GetPredictionFieldList() override {
        static fielddesc_t s_Fields[] = {fielddesc_t{}};
        static datadesc_t s_Desc =
            DataDesc_Make(s_Fields, "test_jaw_weapon", C_BaseWeaponJaw::GetPredictionFieldList());
        return &s_Desc;
    }
    // The hit is recorded before the base runs, so the entry holds the arguments as the swing
    // passed them. The base is still called because its sounds and impacts are under test too.
    void on_melee_hit(const TraceResult& trace, int32_t activity, C_BaseEntity* target, float amount,
                      bool secondary) override {
        hits.push_back({target, amount, activity});
        C_BaseWeaponJaw::on_melee_hit(trace, activity, target, amount, secondary);
    }
    // This counts and does not call the base, so no test depends on what applying a hit does to
    // the target.
    void apply_hit(C_BaseEntity*, bool) override { ++applied; }
    // With `rush` set, both attacks answer with the second bite, whatever the grab and bash
    // settings say; otherwise the jaw's own choice stands.
    int32_t attack_activity(bool secondary) const override {
        return rush ? qm::weapon::ACT_VM_BITE2 : C_BaseWeaponJaw::attack_activity(secondary);
    }
    std::vector<Hit> hits;
    int applied = 0;
    bool rush = false;
};

// Runs during static initialisation, ahead of the tests. SetUp names the flag so that it counts as
// used.
const bool g_TestJawMapped = [] {
    Get_ClassMap()->Add(kJawScript, "test_jaw_weapon", static_cast<int32_t>(sizeof(TestJaw)), nullptr);
    return true;
}();

// Reach 60, cone 10..40 degrees, 20 against players, 40 against the rest.
constexpr float kReach = 60.0f;
// The same figure as cycle_time in the script below; kReach likewise matches radius_damage. Tests
// compute their expected times and amounts from these, so the pairs must change together.
constexpr float kCycle = 0.5f;
// A swing costs 5 stamina, and holding a grab costs 10 a second, which is 1 for a frame of 0.1 s.
const char* const kJawBody =
    "\"primary_weapon\" {\n"
    "  \"cycle_time\" \"0.5\" \"stamina\" \"5\" \"stamina_per_second\" \"10\"\n"
    "  \"damage\" { \"player\" \"20\" \"structure\" \"40\" }\n"
    "  \"melee\" { \"min_angle\" \"10\" \"max_angle\" \"40\" \"radius_damage\" \"60\" \"max_hit\" \"10\" }\n"
    "  \"sound\" { \"swing\" \"Jaw.Swing\" \"hit\" \"Jaw.Hit\" \"miss\" \"Jaw.Miss\" }\n"
    "}\n";

// Holds one jaw at a time for the local player. Most tests call melee_attack directly, which skips
// the buttons, the refire time and the stamina, and then read the hits, sounds and impacts it left
// behind.
class JawTest : public WeaponWorld {
protected:
    // One script text serves all the jaw tests; a test that needs other settings changes the
    // loaded record through Primary().
    void SetUp() override {
        (void)g_TestJawMapped;
        WeaponWorld::SetUp();
        Script(kJawScript, kJawBody);
    }
    // Both settings are global and outlive the fixture, so they go back to 0 here; otherwise
    // friendly fire or drawn traces would carry over into the next test.
    void TearDown() override {
        if (m_jaw) m_jaw->NetworkRelease();
        mp_friendlyfire.SetIntValue(0);
        r_visualizetraces.SetIntValue(0);
        WeaponWorld::TearDown();
    }
    // A jaw held by the local player, with impact effects unless asked.
    TestJaw* Jaw(bool impactEffects = true) {
        // The new jaw uses the same entity index, so the old one is released first. Hits, the
        // applied count and `rush` therefore start afresh with each call.
        if (m_jaw) m_jaw->NetworkRelease();
        m_jaw = new TestJaw;
        EXPECT_TRUE(m_jaw->InitNetworked(kWeaponIndex, 1));
        m_jaw->m_impact_effects = impactEffects;
        m_jaw->LoadAssets();
        m_jaw->AssignOwner(m_local);
        m_jaw->SetModelByName(kViewModel);
        return m_jaw;
    }
    // A reference into the loaded record, so writing through it changes what the next swing uses.
    qm::weapon::attack& Primary() { return Record(m_jaw).primary; }
    // The targets in the order they were struck, for comparison with an expected order.
    std::vector<C_BaseEntity*> HitTargets() const {
        std::vector<C_BaseEntity*> out;
        for (const TestJaw::Hit& hit : m_jaw->hits) out.push_back(hit.target);
        return out;
    }

    TestJaw* m_jaw = nullptr;
};

// ---------------------------------------------------------------------------
// Tables, names and settings

TEST_F(JawTest, TablesNamesAndTheFriendlyFireSetting) {
    const NetReceiveTable& jaw = DT_BaseWeaponJaw::g_RecvTable;
    EXPECT_STREQ(jaw.GetName(), "DT_BaseWeaponJaw");
    ASSERT_EQ(jaw.GetNumProps(), 2);
    EXPECT_STREQ(jaw.GetProp(0)->m_pVarName, "baseclass");
    EXPECT_EQ(jaw.GetProp(0)->m_pDataTable, &DT_base_combat_weapon::g_RecvTable);
    EXPECT_STREQ(jaw.GetProp(1)->m_pVarName, "m_grab_enemy");
    // The grabbed enemy has to arrive through the handle proxy, since the server sends it as one
    // packed integer.
    EXPECT_EQ(jaw.GetProp(1)->m_ProxyFn, &NetProxy_EntityHandle);
    const NetReceiveTable& particle = DT_BaseWeaponJawParticle::g_RecvTable;
    EXPECT_STREQ(particle.GetName(), "DT_BaseWeaponJawParticle");
    ASSERT_EQ(particle.GetNumProps(), 1);
    EXPECT_EQ(particle.GetProp(0)->m_pDataTable, &DT_BaseWeaponJaw::g_RecvTable);

    EXPECT_STREQ(mp_friendlyfire.GetDefault(), "0");
    EXPECT_EQ(mp_friendlyfire.Flags(), 0x2100);

    // A jaw arrives from the server with its grabbed enemy, and is never
    // drawn as a world model once spawned.
    auto* received = dynamic_cast<C_BaseWeaponJaw*>(static_cast<C_BaseEntity*>(m_net->CreateEntity(
        "CBaseWeaponJaw", 40, 1,
        {ServerProp::Table("baseclass", {ServerProp::Int("m_hOwner", kLocalIndex | (1 << 11))}),
         ServerProp::Int("m_grab_enemy", 2 | (5 << 11))})));
    DataChangedQueue_Deliver();
    ASSERT_NE(received, nullptr);
    // The packed value has the index in the low 11 bits and the serial above them: 2 | (5 << 11)
    // is 10242, which unpacks to index 2 and serial 5.
    EXPECT_EQ(received->m_grab_enemy, EHandle(2, 5));
    EXPECT_EQ(received->player_owner(), m_local);
    EXPECT_STREQ(received->GetClassTypeName(), "CBaseWeaponJaw");
    EXPECT_STREQ(received->GetTypeLabel(), "C_BaseWeaponJaw");
    EXPECT_FALSE(received->IsClientPredicted());
    EXPECT_TRUE(received->m_impact_effects);
    // Checked before SpawnLocal to show that it is the spawn, not the creation, that sets the bit.
    EXPECT_EQ(received->m_fEffects & EF_NODRAW, 0);
    received->SpawnLocal();
    EXPECT_NE(received->m_fEffects & EF_NODRAW, 0);
    EXPECT_EQ(received->DrawModel(1), 0);

    // No properties are sent, so the impact effects being off comes from the class itself and not
    // from the server.
    auto* repair = dynamic_cast<C_BaseWeaponJawParticle*>(
        static_cast<C_BaseEntity*>(m_net->CreateEntity("CBaseWeaponJawParticle", 41, 1, {})));
    ASSERT_NE(repair, nullptr);
    EXPECT_STREQ(repair->GetClassTypeName(), "CBaseWeaponJawParticle");
    EXPECT_STREQ(repair->GetTypeLabel(), "C_BaseWeaponJawParticle");
    EXPECT_FALSE(repair->m_impact_effects);
}

TEST_F(JawTest, TheAttackActivityFollowsGrabAndBash) {
    Jaw();
    // A grab outranks a bash: with both set the answer is 1120, the same as for a grab alone. The
    // bash variant 1112 appears only when no grab mode is on.
    struct Case {
        bool grab, bash;
        int32_t activity;
    } cases[] = {{false, false, 1110}, {false, true, 1112}, {true, false, 1120}, {true, true, 1120}};
    for (const Case& c : cases) {
        m_jaw->m_grab_mode = c.grab;
        Primary().bash = c.bash;
        // Both records get the flag, so the first and second attack can be held to the same
        // answer.
        Record(m_jaw).secondary.bash = c.bash;
        EXPECT_EQ(m_jaw->attack_activity(false), c.activity) << c.grab << c.bash;
        EXPECT_EQ(m_jaw->attack_activity(true), c.activity);
    }
}

TEST_F(JawTest, TheActivityCheckFailsOnlyForTheLocalPlayersJawOutsideThePlainAnimations) {
    Jaw();
    c_qm_player* other = Player(2, 2, Vector(200, 200, 0));
    // The four activities 178, 179, 192 and 193 pass for the local player, while 1110 and 171
    // fail. The last two rows repeat the failing ones for another player's jaw, where they pass.
    struct Case {
        bool local;
        int32_t activity;
        bool answer;
    } cases[] = {{true, 178, true},   {true, 179, true},  {true, 192, true},   {true, 193, true},
                 {true, 1110, false}, {true, 171, false}, {false, 1110, true}, {false, 171, true}};
    for (const Case& c : cases) {
        // The same jaw changes hands between the cases, so the owner is the only thing apart from
        // the activity that can alter the answer.
        m_jaw->AssignOwner(c.local ? static_cast<C_BaseEntity*>(m_local) : other);
        m_jaw->m_Activity = c.activity;
        EXPECT_EQ(m_jaw->attack_activity_check(), c.answer) << c.local << " " << c.activity;
    }
}

// ---------------------------------------------------------------------------
// Candidates

TEST(MeleeCandidates, InsertKeepsTheNearestTenInOrder) {
    qm::weapon::melee_candidates list;
    C_BaseEntity* tags[12];
    const float distances[12] = {50, 10, 30, 20, 120, 5, 60, 70, 80, 90, 100, 110};
    for (int i = 0; i < 12; ++i) {
        // Made-up addresses, 16 apart so that they differ. They are compared as pointers and never
        // dereferenced, so no real entities are needed.
        tags[i] = reinterpret_cast<C_BaseEntity*>(static_cast<uintptr_t>(0x1000 + 16 * i));
        // The last one is farther than all ten kept by then.
        EXPECT_EQ(list.insert(distances[i], tags[i], 0.0f), i != 11) << i;
    }
    // Eleven distances are accepted into ten places: when 100 comes in, 120 drops off the end.
    // After that 100 is the farthest kept, which is why 110 is refused.
    const float kept[10] = {5, 10, 20, 30, 50, 60, 70, 80, 90, 100};
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(list[i].distance, kept[i]) << i;
    EXPECT_EQ(list[0].entity, tags[5]);
    EXPECT_FALSE(list.insert(100.0f, tags[0], 0.0f)) << "a tie with the farthest kept does not push it out";
    EXPECT_FALSE(list.insert(200.0f, tags[0], 0.0f));

    // The script's max_hit is brought into the range 1 to 10: zero and negative values still allow
    // one hit, and 25 is cut to the ten places of the list.
    struct Case {
        int32_t max_hit, usable;
    } cases[] = {{-4, 1}, {0, 1}, {1, 1}, {3, 3}, {10, 10}, {25, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(qm::weapon::melee_candidates::usable(c.max_hit), c.usable) << c.max_hit;
}

TEST_F(JawTest, OfTwelveEntitiesInTheConeTheTenNearestAreHitNearestFirst) {
    Jaw();
    // Fanned out 4 degrees apart so no line to one passes another's box;
    // the nearest stands farthest round.
    std::vector<Target*> byDistance;
    // The first target stands at 55 units and -22 degrees, the last at 22 units and +22 degrees.
    // All twelve lie within the reach of 60 and the 40 degree cone, so the size of the list is the
    // only limit.
    for (int i = 0; i < 12; ++i) byDistance.push_back(MakeTarget(Ahead(55.0f - 3.0f * i, -22.0f + 4.0f * i)));
    m_jaw->melee_attack(false);
    // Targets were made from far to near, so the list is read backwards. Ten entries from the end
    // leave out the two farthest, at 55 and 52 units.
    std::vector<C_BaseEntity*> expected(byDistance.rbegin(), byDistance.rbegin() + 10);
    EXPECT_EQ(HitTargets(), expected);

    struct Case {
        int32_t max_hit;
        size_t hits;
    } cases[] = {{0, 1}, {-2, 1}, {4, 4}, {25, 10}};
    for (const Case& c : cases) {
        Primary().max_hit = c.max_hit;
        // The same jaw swings again for each limit, so earlier hits have to be removed before
        // counting.
        m_jaw->hits.clear();
        m_jaw->melee_attack(false);
        EXPECT_EQ(m_jaw->hits.size(), c.hits) << c.max_hit;
        EXPECT_EQ(m_jaw->hits[0].target, byDistance.back()) << "the nearest always comes first";
    }
}

TEST_F(JawTest, TheConeEndsJustInsideMaxAngle) {
    Jaw();
    Target* target = MakeTarget(Ahead(40.0f, 30.0f));
    // The angle the swing measures: at the point where the line to the
    // target stops, which lies on the line from the eye to its origin.
    TraceResult line;
    // Traced from the eye with the melee mask and ignoring the local player, so the line stops on
    // the target's box rather than at its origin.
    Trace_Line(Eye(), target->GetWorldPosition(), qm::weapon::kMaskMelee, m_local, 0, &line);
    ASSERT_TRUE(line.DidHit());
    const float angle = qm::weapon::cone_angle(Eye(), Eye() + Vector(kReach, 0, 0), line.endpos);
    EXPECT_NEAR(angle, 30.0f, 0.01f);
    // The limit itself is outside the cone. With max_angle equal to the measured angle there is no
    // hit, while the next larger float, the smallest possible step up, already gives one.
    struct Case {
        float max_angle;
        size_t hits;
    } cases[] = {{angle, 0}, {std::nextafter(angle, 100.0f), 1}, {angle - 1.0f, 0}};
    for (const Case& c : cases) {
        Primary().max_angle = c.max_angle;
        m_jaw->hits.clear();
        m_jaw->melee_attack(false);
        EXPECT_EQ(m_jaw->hits.size(), c.hits) << c.max_angle;
    }
}

TEST_F(JawTest, TheFiltersDecideWhoIsACandidate) {
    Jaw();
    Target* plain = MakeTarget(Ahead(30.0f, 0.0f));
    // In each row one condition departs from a subject that would be struck. The team mate rows
    // show that the friendly fire setting matters just for positive damage: with -20 or 0 a team
    // mate is a candidate even with the setting off.
    struct Case {
        const char* label;
        int32_t team;  // of a player standing where the plain target stood; 0: the plain target itself
        float playerDamage;
        int32_t friendlyFire;
        int32_t effects;
        int32_t solidKind;
        uint16_t solidBits;
        bool candidate;
    } cases[] = {
        {"plain entity", 0, 20, 0, 0, 2, 0, true},
        {"not drawn", 0, 20, 0, EF_NODRAW, 2, 0, false},
        {"no solid kind", 0, 20, 0, 0, 0, 0, false},
        {"not-solid bit", 0, 20, 0, 0, 2, 4, false},
        {"enemy player", 3, 20, 0, 0, 2, 0, true},
        {"spectator player", 1, 20, 0, 0, 2, 0, false},
        {"team mate", 2, 20, 0, 0, 2, 0, false},
        {"team mate, friendly fire on", 2, 20, 1, 0, 2, 0, true},
        {"team mate, healed", 2, -20, 0, 0, 2, 0, true},
        {"team mate, no player damage", 2, 0, 0, 0, 2, 0, true},
    };
    c_qm_player* player = Player(3, 3, Vector(500, 500, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        C_BaseEntity* subject = c.team ? static_cast<C_BaseEntity*>(player) : plain;
        // Whichever of the two is not the subject is parked far off to the side, so the swing can
        // meet nothing but the subject.
        Place(plain, c.team ? Vector(500, -500, 0) : Ahead(30.0f, 0.0f), 0.5f);
        // The player's box reaches 8 units each way, so shifting it by 8.5 puts its near face 30.5
        // units ahead, close to where the small target would stand.
        Place(player, c.team ? Ahead(30.0f, 0.0f) + Vector(8.5f, 0, 0) : Vector(500, 500, 0), 8.0f);
        player->SetTeamIndex(c.team);
        subject->SetEffectBits(c.effects);
        subject->CollisionProp()->SetSolidKind(c.solidKind);
        subject->CollisionProp()->SetSolidBits(c.solidBits);
        Primary().damage_player = c.playerDamage;
        mp_friendlyfire.SetIntValue(c.friendlyFire);
        m_jaw->hits.clear();
        const size_t mark = SoundMark();
        m_jaw->melee_attack(false);
        // A candidate is heard as a swing even when its amount comes to
        // nothing; otherwise the swing misses into the air.
        EXPECT_EQ(Waves(mark).front(), c.candidate ? "Jaw.Swing.wav" : "Jaw.Miss.wav");
        const bool hit = !m_jaw->hits.empty();
        // The last row is the exception: with a player damage of 0 the team mate passes the
        // filters, but no hit is recorded.
        EXPECT_EQ(hit, c.candidate && (c.team == 0 || c.playerDamage != 0.0f));
        if (hit) {
            EXPECT_EQ(m_jaw->hits[0].target, subject);
        }
        // The effect bits are cleared so that a subject hidden in one case is not left hidden.
        subject->SetEffectBits(0);
    }
}

// ---------------------------------------------------------------------------
// Amounts

TEST(MeleeAmount, DistanceAndAngleEachGiveHalf) {
    // Half the base fades with distance and half with angle. For base 40 at 30 of 60 units and
    // inside min_angle, the distance half gives 20 * 0.5 = 10 and the angle half its full 20, so
    // 30. For the empty cone, 10.5 degrees is half of the assumed one degree past 10: 10 + 10 *
    // 0.5 = 15.
    struct Case {
        const char* label;
        float base, distance, reach, angle, min_angle, max_angle, amount;
    } cases[] = {
        {"at the eye, inside min_angle", 20, 0, 60, 5, 10, 40, 20},
        {"exactly at min_angle: the full angle part", 20, 0, 60, 10, 10, 40, 20},
        {"half way round the cone", 20, 0, 60, 25, 10, 40, 15},
        {"at max_angle the angle part is gone", 20, 0, 60, 40, 10, 40, 10},
        {"at the reach the distance part is gone", 20, 60, 60, 0, 10, 40, 10},
        {"beyond the reach counts as the reach", 20, 90, 60, 0, 10, 40, 10},
        {"half the reach", 40, 30, 60, 10, 10, 40, 30},
        {"a negative base heals by the same size", -20, 30, 60, 25, 10, 40, -10},
        {"an empty cone counts as one degree", 20, 0, 60, 10.5f, 10, 10, 15},
        {"no reach: nothing to fall off over", 20, 0, 0, 0, 10, 40, 20},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(
            qm::weapon::melee_amount(c.base, c.distance, c.reach, c.angle, c.min_angle, c.max_angle),
            c.amount)
            << c.label;
    }
}

TEST(ConeAngle, RoundingNeverGivesNaN) {
    // Uneven coordinates, so that the subtractions and the normalising inside cone_angle really do
    // round.
    const Vector eye(1.1f, -3.7f, 64.3f);
    // Points straight along the aim or straight behind: the cosine lands on
    // or just past +-1, where acos has no answer without the clamp.
    for (float d : {0.1f, 0.3f, 7.7f, 13.3f, 33.3f, 59.9f, 61.7f}) {
        // The aim runs diagonally between the x and y axes, about 60 units long; an aim along one
        // axis would leave little to round.
        const Vector end = eye + Vector(60.0f, 0.0f, 0.0f) * 0.7071f + Vector(0.0f, 60.0f, 0.0f) * 0.7071f;
        // The point lies d units along the aim. The last value, 61.7, is beyond the end of the
        // reach, which must not change the angle.
        const Vector along = eye + (end - eye) * (d / 60.0f);
        const Vector behind = eye - (end - eye) * (d / 60.0f);
        const float ahead = qm::weapon::cone_angle(eye, end, along);
        const float back = qm::weapon::cone_angle(eye, end, behind);
        EXPECT_FALSE(std::isnan(ahead)) << d;
        EXPECT_FALSE(std::isnan(back)) << d;
        EXPECT_NEAR(ahead, 0.0f, 0.1f) << d;
        // acos is steep at -1: a point this near the eye lands within a degree.
        EXPECT_GT(back, 179.0f) << d;
    }
    // With the point at the eye, or no reach at all, one of the two directions has no length and
    // there is no angle to measure. The answer is 0 rather than the result of a division by zero.
    EXPECT_EQ(qm::weapon::cone_angle(eye, eye + Vector(60, 0, 0), eye), 0.0f) << "a point at the eye";
    EXPECT_EQ(qm::weapon::cone_angle(eye, eye, eye + Vector(5, 0, 0)), 0.0f) << "no reach";
    EXPECT_NEAR(qm::weapon::cone_angle(eye, eye + Vector(60, 0, 0), eye + Vector(0, 20, 0)), 90.0f, 0.001f);
}

TEST_F(JawTest, AmountsFollowDistanceAngleAndWhatIsStruck) {
    Jaw();
    // A character takes the player amount; a prop the structure amount.
    Target* character = MakeTarget(Ahead(30.0f, 25.0f));
    character->character = true;
    Target* prop = MakeTarget(Ahead(15.0f, -5.0f));
    m_jaw->melee_attack(false);
    ASSERT_EQ(m_jaw->hits.size(), 2u);
    // The prop was made second but is nearer, so it is struck first; making order plays no part.
    EXPECT_EQ(m_jaw->hits[0].target, prop);
    // The lines stop on the boxes, half a unit short of the origins.
    EXPECT_NEAR(m_jaw->hits[0].amount, 20.0f - 20.0f * 14.5f / kReach + 20.0f, 0.05f);
    // At 25 degrees the character is half way from 10 to 40, so the angle half of its 20 gives 5.
    // The distance half gives 10 - 10 * 29.5 / 60, about 5.08, for a total near 10.08. The prop,
    // at 5 degrees, is inside min_angle and keeps its whole angle half of 20.
    EXPECT_EQ(m_jaw->hits[1].target, character);
    EXPECT_NEAR(m_jaw->hits[1].amount, 10.0f - 10.0f * 29.5f / kReach + 5.0f, 0.05f);
    EXPECT_EQ(m_jaw->applied, 2);

    // Healing a team mate: the amount is negative and still applied.
    c_qm_player* mate = Player(2, 2, Ahead(30.0f, 0.0f) + Vector(8.5f, 0, 0));
    // Both earlier targets are moved out of the swing, the second one behind the player, so the
    // team mate is the only one left to strike.
    Place(character, Vector(500, 0, 0), 0.5f);
    Place(prop, Vector(-500, 0, 0), 0.5f);
    Primary().damage_player = -20.0f;
    m_jaw->hits.clear();
    m_jaw->melee_attack(false);
    ASSERT_EQ(m_jaw->hits.size(), 1u);
    EXPECT_EQ(m_jaw->hits[0].target, mate);
    // The near face of the player's box is 30.5 units away: 10 - 5.08 + 10 is about 14.92, with
    // the sign of the healing base.
    EXPECT_NEAR(m_jaw->hits[0].amount, -(10.0f - 10.0f * 30.5f / kReach + 10.0f), 0.05f);
}

// ---------------------------------------------------------------------------
// Feedback

TEST_F(JawTest, AHitIsHeardFromTheTargetAndShowsAnImpact) {
    Jaw();
    Target* prop = MakeTarget(Ahead(20.0f, 0.0f));
    // Turned on before the swing, since the sweep is drawn while the hit is being worked out.
    // TearDown turns it off again.
    r_visualizetraces.SetIntValue(1);
    m_jaw->melee_attack(false);
    ASSERT_EQ(m_jaw->hits.size(), 1u);
    EXPECT_EQ(Waves(), (std::vector<std::string>{"Jaw.Swing.wav", "Jaw.Hit.wav"}));
    // Index 1 is the hit sound; the swing sound comes before it.
    EXPECT_EQ(m_engine.engineSound.Emitted()[1].entityIndex, prop->GetEntityIndex())
        << "the target sounds the hit";
    EXPECT_EQ(g_Impacts, 1);
    // The box sweep of the hit is drawn in yellow, over everything, for a frame.
    bool yellow = false;
    for (const auto& line : m_engine.debugOverlay.Lines())
        if (line.r == 255 && line.g == 255 && line.b == 0 && line.noDepthTest && line.duration == -1.0f)
            yellow = true;
    EXPECT_TRUE(yellow);

    // Without impact effects only the swing is heard.
    Jaw(false);
    // The impact counter is global and still holds the first swing's impact.
    g_Impacts = 0;
    const size_t mark = SoundMark();
    m_jaw->melee_attack(false);
    ASSERT_EQ(m_jaw->hits.size(), 1u);
    // The new jaw started counting at 0, so this shows that the hit is still applied when its
    // sound and impact are left out.
    EXPECT_EQ(m_jaw->applied, 1);
    EXPECT_EQ(Waves(mark), std::vector<std::string>{"Jaw.Swing.wav"});
    EXPECT_EQ(g_Impacts, 0);
}

TEST_F(JawTest, AMissIsHeardByWhatTheSwingMeets) {
    // Meeting a wall counts as a miss for the hit list, yet it sounds like a hit. With impact
    // effects off, open air and wall alike give the swing sound and nothing more, and a rush gives
    // no sound even against the wall.
    struct Case {
        const char* label;
        bool wall;
        bool rush;
        bool impactEffects;
        std::vector<std::string> waves;
        int impacts;
    } cases[] = {
        {"open air", false, false, true, {"Jaw.Miss.wav"}, 0},
        {"a wall", true, false, true, {"Jaw.Swing.wav", "Jaw.Hit.wav"}, 1},
        {"a wall, without impact effects", true, false, false, {"Jaw.Swing.wav"}, 0},
        {"open air, without impact effects", false, false, false, {"Jaw.Swing.wav"}, 0},
        {"a rush swing makes no miss feedback", true, true, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Jaw(c.impactEffects);
        m_jaw->rush = c.rush;
        // The wall begins 40 units from the eye, inside the reach of 60, and is broad enough to
        // fill the way straight ahead. kNoBox stands for the cases that have none.
        const auto wall =
            c.wall ? m_engine.trace.AddWorldBox(Eye() + Vector(40, -50, -50), Eye() + Vector(50, 50, 50), 1)
                   : host::TraceWorld::kNoBox;
        g_Impacts = 0;
        m_world->impacts = 0;
        const size_t mark = SoundMark();
        m_jaw->melee_attack(false);
        // The world itself is never a candidate, so no hit is recorded with the wall there either.
        EXPECT_TRUE(m_jaw->hits.empty());
        EXPECT_EQ(Waves(mark), c.waves);
        EXPECT_EQ(g_Impacts, c.impacts);
        // The impact shown and the impact given to the world must come as a pair, so both counters
        // are held to the same number.
        EXPECT_EQ(m_world->impacts, c.impacts);
        if (c.impacts) {
            EXPECT_EQ(m_world->lastDamageType, 4);
        }
        // The wall is taken away again, or the open air cases after it would meet it.
        if (wall != host::TraceWorld::kNoBox) m_engine.trace.RemoveBox(wall);
    }
}

TEST_F(JawTest, AnImpactIntoWaterIsNotShown) {
    Jaw();
    const auto water =
        m_engine.trace.AddVolume(Eye() + Vector(20, -50, -50), Eye() + Vector(100, 50, 50), 0x20);
    m_engine.trace.AddWorldBox(Eye() + Vector(40, -50, -50), Eye() + Vector(50, 50, 50), 1);
    // The answer is yes just when the line starts outside the water and ends inside it. The water
    // begins 20 units ahead, so going from 0 to 30 enters, 25 to 30 is under from the start, 0 to
    // 10 falls short, and 30 to 0 comes out.
    EXPECT_TRUE(m_jaw->enters_water(Eye(), Eye() + Vector(30, 0, 0)));
    EXPECT_FALSE(m_jaw->enters_water(Eye() + Vector(25, 0, 0), Eye() + Vector(30, 0, 0))) << "already under";
    EXPECT_FALSE(m_jaw->enters_water(Eye(), Eye() + Vector(10, 0, 0)));
    EXPECT_FALSE(m_jaw->enters_water(Eye() + Vector(30, 0, 0), Eye())) << "leaving the water";
    // The wall stands in the water: the swing strikes it, unseen.
    m_jaw->melee_attack(false);
    // The hit sound is still heard; the water suppresses the visible impact alone.
    EXPECT_EQ(g_Impacts, 0);
    EXPECT_EQ(Waves(), (std::vector<std::string>{"Jaw.Swing.wav", "Jaw.Hit.wav"}));
    m_engine.trace.RemoveBox(water);
}

// ---------------------------------------------------------------------------
// Animation and refire times

TEST_F(JawTest, AnimationIdleAndRefireTimesOfASwing) {
    // The idle time takes the longer of the refire delay and the animation, while the next
    // secondary attack follows the animation. For the bash the animation outlasts the 0.5 s cycle,
    // so both times are the same. A grab puts the idle time 120 s ahead so that the idle animation
    // cannot end the hold.
    struct Case {
        const char* label;
        bool grab, rush, rushPlaying, bash;
        int32_t activity;  // requested afterwards
        float idle;        // after now
        float secondary;   // after now
    } cases[] = {
        {"a bite: the refire delay is longer", false, false, false, false, 1110, kCycle,
         host::kJawBiteSeconds},
        {"a bash: its sequence is longer", false, false, false, true, 1112, host::kJawBite3Seconds,
         host::kJawBite3Seconds},
        {"a rush swing starts", false, true, false, false, 1111, host::kJawBite2Seconds,
         host::kJawBite2Seconds},
        {"a rush swing already playing", false, true, true, false, 1111, -1.0f, host::kJawBite2Seconds},
        {"a grab holds", true, false, false, false, 1121, 120.0f, host::kJawGrabHoldSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Jaw();
        m_jaw->m_grab_mode = c.grab;
        m_jaw->rush = c.rush;
        Primary().bash = c.bash;
        if (c.rushPlaying) {
            m_jaw->PlayActivity(qm::weapon::ACT_VM_BITE2);
            // The idle time is placed one second in the past. Since the case expects it to be
            // still there after the swing, it shows that a rush swing already playing is not
            // started again.
            m_jaw->SetIdleTime(-1.0f + Now());
        }
        m_jaw->melee_attack(false);
        EXPECT_EQ(m_jaw->GetIdealActivity(), c.activity);
        EXPECT_FLOAT_EQ(m_jaw->m_flTimeWeaponIdle, Now() + c.idle);
        // The next primary attack follows the cycle time in all the cases, whatever is played.
        EXPECT_FLOAT_EQ(m_jaw->m_flNextPrimaryAttack, Now() + kCycle);
        EXPECT_FLOAT_EQ(m_jaw->m_flNextSecondaryAttack, Now() + c.secondary);
    }
}

TEST_F(JawTest, TheAttackButtonSwingsThroughTheWeaponHandling) {
    Jaw();
    Target* prop = MakeTarget(Ahead(20.0f, 0.0f));
    // 7 stamina covers the cost of 5 and leaves 2, which shows that the swing was paid for once.
    // Calls straight to melee_attack would not show this.
    m_local->m_stamina = 7.0f;
    m_local->m_nButtons = WEAPON_BTN_ATTACK;
    m_jaw->m_flNextPrimaryAttack = Now();
    m_jaw->ThinkAfterFrame();
    ASSERT_EQ(m_jaw->hits.size(), 1u);
    EXPECT_EQ(m_jaw->hits[0].target, prop);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 2.0f);
    m_local->m_nButtons = WEAPON_BTN_ATTACK2;
    m_jaw->m_flNextSecondaryAttack = Now();
    m_jaw->ThinkAfterFrame();
    EXPECT_EQ(m_jaw->hits.size(), 1u) << "the second attack does nothing";
}

// ---------------------------------------------------------------------------
// Grab

TEST_F(JawTest, GrabHoldsWhileTheButtonIsHeldAndLetsGoForEachReason) {
    // The enemy is placed anew in the cases that have one; its first position does not affect the
    // outcome.
    c_qm_player* enemy = Player(3, 3, Ahead(30.0f, 0.0f) + Vector(8.5f, 0, 0));
    // Each row is the state one frame after the hold began. The distance limit is exclusive: at 60
    // units, exactly the hold distance, the enemy is already let go. The 0.5 stamina is less than
    // the 1 that the frame costs, so that hold ends as well.
    struct Case {
        const char* label;
        int32_t buttons;
        float stamina;
        float enemyDistance;  // from the owner's origin; 0: no enemy held
        bool holding;
    } cases[] = {
        {"held, enemy near", WEAPON_BTN_ATTACK, 50, 40, true},
        {"held, no enemy", WEAPON_BTN_ATTACK, 50, 0, true},
        {"let go", 0, 50, 40, false},
        {"jump pressed", WEAPON_BTN_ATTACK | 0x2, 50, 40, false},
        {"out of stamina", WEAPON_BTN_ATTACK, 0.5f, 40, false},
        {"enemy at the hold distance", WEAPON_BTN_ATTACK, 50, kReach, false},
        {"enemy beyond it", WEAPON_BTN_ATTACK, 50, 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Jaw();
        m_jaw->m_grab_mode = true;
        EXPECT_FLOAT_EQ(m_jaw->hold_distance(), kReach);
        // Start holding: attack at refire time pays the attack's stamina.
        m_local->m_stamina = 50.0f;
        m_local->m_nButtons = WEAPON_BTN_ATTACK;
        m_jaw->m_flNextPrimaryAttack = Now();
        m_jaw->ThinkAfterFrame();
        // The rest of the case is about keeping or ending a hold, so it stops here if none began.
        ASSERT_TRUE(m_jaw->m_grab_held);
        EXPECT_FLOAT_EQ(m_local->m_stamina, 45.0f);
        EXPECT_EQ(m_jaw->GetIdealActivity(), qm::weapon::ACT_VM_GRAB_HOLD);
        EXPECT_FLOAT_EQ(m_jaw->m_flTimeWeaponIdle, Now() + 120.0f);

        // The next frame, 0.1 s of holding costs 1.
        Advance(0.1f);
        // The stamina is overwritten, so what the start of the hold cost does not count in the
        // check below.
        m_local->m_stamina = c.stamina;
        m_local->m_nButtons = c.buttons;
        if (c.enemyDistance > 0.0f) {
            // Measured from the player's origin and not from the eye, which is how the distances
            // in the table are meant.
            Place(enemy, m_local->GetWorldPosition() + Vector(c.enemyDistance, 0, 0), 8.0f);
            // The held enemy is set by hand here; in play it arrives from the server as a
            // networked property.
            m_jaw->m_grab_enemy = enemy;
        } else {
            m_jaw->m_grab_enemy = EHandle();
        }
        m_jaw->ThinkAfterFrame();
        EXPECT_EQ(m_jaw->m_grab_held, c.holding);
        // Whatever the reason for letting go, the jaw goes back to its idle activity.
        EXPECT_EQ(m_jaw->GetIdealActivity(), c.holding ? qm::weapon::ACT_VM_GRAB_HOLD : ACT_VM_IDLE);
        if (c.holding) {
            EXPECT_FLOAT_EQ(m_local->m_stamina, c.stamina - 1.0f);
            EXPECT_FLOAT_EQ(m_jaw->m_flTimeWeaponIdle, Now() + 120.0f);
        }
    }
}

TEST_F(JawTest, AGrabWaitsForItsRefireTimeAndPutAwayReleasesIt) {
    Jaw();
    m_jaw->m_grab_mode = true;
    m_local->m_stamina = 50.0f;
    m_local->m_nButtons = WEAPON_BTN_ATTACK;
    // The button is already down but the refire time is 0.2 s away, so neither the hold nor its
    // cost may start yet.
    m_jaw->m_flNextPrimaryAttack = Now() + 0.2f;
    m_jaw->ThinkAfterFrame();
    EXPECT_FALSE(m_jaw->m_grab_held);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 50.0f);

    // Too tired to bite: the grab is held all the same, without a swing.
    m_local->m_stamina = 2.0f;
    Advance(0.2f);
    // The cost of a bite is 5 and the player has 2, so the swing is refused and nothing is paid,
    // yet the hold begins.
    m_jaw->ThinkAfterFrame();
    EXPECT_TRUE(m_jaw->m_grab_held);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 2.0f);
    EXPECT_EQ(SoundMark(), 0u) << "no swing was made";

    // Putting away is a way out of the hold that does not pass through the button checks, so it
    // has to clear the flag itself.
    EXPECT_TRUE(m_jaw->PutAway(nullptr));
    EXPECT_FALSE(m_jaw->m_grab_held);
    EXPECT_EQ(m_jaw->GetIdealActivity(), ACT_VM_HOLSTER);
}

// ---------------------------------------------------------------------------
// Prediction

TEST_F(JawTest, AJawThatShouldNotPredictLeavesPrediction) {
    Jaw();
    c_qm_player* other = Player(2, 3, Vector(300, 0, 0));
    // Prediction is dropped in one combination: the jaw may be predicted but belongs to someone
    // other than the local player. A jaw that may not be predicted is left as it was, whoever owns
    // it.
    struct Case {
        bool mayBePredicted;
        C_BaseEntity* owner;
        bool predictedAfter;
    } cases[] = {{true, other, false}, {true, m_local, true}, {false, other, true}};
    for (const Case& c : cases) {
        m_jaw->AssignOwner(c.owner);
        m_jaw->m_bMayBePredicted = c.mayBePredicted ? 1 : 0;
        // Prediction is switched on before each update, so a result of false can only come from
        // OnDataChanged.
        m_jaw->SetPredictedState(true);
        m_jaw->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
        EXPECT_EQ(m_jaw->IsPredictedEntity(), c.predictedAfter) << c.mayBePredicted << (c.owner == m_local);
    }
    // The last case leaves the jaw predicted, so the state is taken back before TearDown releases
    // it.
    m_jaw->SetPredictedState(false);
}

}  // namespace
