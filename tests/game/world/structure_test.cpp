// The game's animated props, buildings and upgrades through the host's
// network layer: their tables, the grow and fade effects run in the root
// bone's slot, the buildings' minimap icons and the teams' upgrade lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/world/animating.h"
#include "game/world/structure.h"
#include "mapworld.h"

namespace qmtest {
namespace {

using host::ServerProp;
using host::ServerPropList;

// One expected entry of a receive table. The entries are compared by position, so a list of these
// must follow the table's own order, base table first.
struct PropShape {
    const char* name;
    NetPropType type;
};

// Compares a receive table with the expected list entry by entry. The count is asserted before the
// loop because the loop indexes `props` by the table's count, and a longer table would read past
// its end. A failed ASSERT leaves only this helper, so the calling test goes on to its next check.
void ExpectTable(const NetReceiveTable* table, const char* name, const std::vector<PropShape>& props) {
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), name);
    ASSERT_EQ(table->GetNumProps(), static_cast<int32_t>(props.size()));
    for (int32_t i = 0; i < table->GetNumProps(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(table->m_pProps[i].m_pVarName, props[static_cast<size_t>(i)].name);
        EXPECT_EQ(table->m_pProps[i].m_RecvType, props[static_cast<size_t>(i)].type);
    }
}

// The effect fields as the prop's own table holds them, with the render
// effect and team in the entity's table four base tables down.
ServerPropList AnimatingProps(int32_t renderFx, float start, float duration, int32_t team) {
    // The nesting is built from the inside out: this is the innermost table, the loop wraps it
    // three more times, and the caller gets four "baseclass" levels with the two effect fields
    // beside the outermost one.
    ServerProp entity = ServerProp::Table(
        "baseclass", {ServerProp::Int("m_nRenderFX", renderFx), ServerProp::Int("m_iTeamNum", team)});
    for (int32_t i = 0; i < 3; ++i) entity = ServerProp::Table("baseclass", {entity});
    return {entity, ServerProp::Float("m_effect_duration", duration),
            ServerProp::Float("m_effect_start", start)};
}

// How many base tables a class's own table sits above the prop's.
int32_t DepthAboveAnimating(const std::string& className) {
    // The number of extra "baseclass" wraps ForClass must add. An upgrade needs two because its
    // base table is the structure's, whose base table is in turn the prop's.
    if (className == "animating") return 0;
    if (className == "upgrade") return 2;
    return 1;  // structure, grow
}

// `props` at the prop's level wrapped to the class's own level, with the
// class's own fields after.
ServerPropList ForClass(const std::string& className, ServerPropList props, const ServerPropList& own = {}) {
    // Each pass moves everything built so far one level down. For "structure" one pass gives
    // {baseclass{prop fields}}, for "upgrade" two give {baseclass{baseclass{prop fields}}}, and
    // for "animating" the list is left as it came.
    for (int32_t i = 0; i < DepthAboveAnimating(className); ++i)
        props = {ServerProp::Table("baseclass", props)};
    if (className == "upgrade" && !own.empty()) {
        // The building's fields sit in the upgrade's base table.
        ServerPropList inner = props[0].children;
        // After two wraps `props[0].children` is the structure level, holding just its own
        // "baseclass". Adding the fields there gives {baseclass{baseclass{prop fields}, m_iHealth,
        // ...}}. Put at the top level they would be looked for in DT_upgrade, which has no fields
        // of its own.
        inner.insert(inner.end(), own.begin(), own.end());
        return {ServerProp::Table("baseclass", inner)};
    }
    props.insert(props.end(), own.begin(), own.end());
    return props;
}

// Creates and updates entities through the network layer and runs their bone effects by hand, so a
// test decides the exact time and number of effect passes.
class StructureWorld : public MapWorld {
protected:
    // The upgrade lists are globals and outlive a test, so an entry left behind would reach the
    // next one. They are checked after the base teardown because a test may end with upgrades
    // still alive and listed.
    void TearDown() override {
        MapWorld::TearDown();
        for (auto& list : g_team_upgrades) EXPECT_EQ(list.Count(), 0);
    }

    // Creates a prop on team 2. The two counters must be zero, which shows that the nesting built
    // by ForClass fits the class's real tables. The function returns a value, so it can't use
    // ASSERT, and callers check the pointer themselves.
    c_animating* SendProp(const char* className, int32_t index, int32_t renderFx, float start,
                          float duration) {
        IClientNetworkable* n =
            Create(className, index, ForClass(className, AnimatingProps(renderFx, start, duration, 2)));
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return As<c_animating>(n);
    }

    // Updates an existing entity at the prop's level only; a structure's health, type and busted
    // bits are not part of the update. The class name is read back from the entity so that the
    // fields are wrapped to the right depth.
    void Resend(int32_t index, int32_t renderFx, float start, float duration, int32_t team = 2) {
        C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(index);
        ASSERT_NE(entity, nullptr);
        const std::string className = entity->GetNetClassEntry()->m_pNetworkName;
        ASSERT_TRUE(Update(index, ForClass(className, AnimatingProps(renderFx, start, duration, team))));
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
    }

    // Works for "structure" and "upgrade", as ForClass puts the building fields at the level each
    // class needs. Health is fixed at 300 of 500, values a later test reads back.
    structure* SendStructure(const char* className, int32_t index, int32_t team, int32_t type,
                             int32_t busted = 0) {
        IClientNetworkable* n = Create(
            className, index,
            ForClass(className, AnimatingProps(0, 0.0f, 0.0f, team),
                     {ServerProp::Int("m_iHealth", 300), ServerProp::Int("m_iMaxHealth", 500),
                      ServerProp::Int("m_structure_type", type), ServerProp::Int("m_busted", busted)}));
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return As<structure>(n);
    }

    // The bone slot as bone setup calls it; returns the scale it left on
    // the rotation part (checked uniform) and that translation is untouched.
    static float RunEffects(c_animating* prop) {
        // The scale is taken from a single element and then checked against all nine of the
        // rotation part, so a scale on one axis alone fails. This needs a sample matrix whose
        // first element is not zero. A scale of 0 is still measured correctly.
        Matrix3x4 m = Sample();
        prop->ApplyRootBoneEffects(m);
        const Matrix3x4 original = Sample();
        const float scale = m[0][0] / original[0][0];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(m[r][c], original[r][c] * scale) << r << "," << c;
            EXPECT_FLOAT_EQ(m[r][3], original[r][3]) << "translation row " << r;
        }
        return scale;
    }
};

TEST_F(StructureWorld, TablesNamesAndRenderingQueries) {
    ExpectTable(
        m_net.FindClass("animating")->m_pRecvTable, "DT_animating",
        {{"baseclass", DPT_DataTable}, {"m_effect_duration", DPT_Float}, {"m_effect_start", DPT_Float}});
    EXPECT_STREQ(m_net.FindClass("animating")->m_pRecvTable->m_pProps[0].m_pDataTable->GetName(),
                 "DT_DynamicProp");
    ExpectTable(m_net.FindClass("structure")->m_pRecvTable, "DT_structure",
                {{"baseclass", DPT_DataTable},
                 {"m_iHealth", DPT_Int},
                 {"m_iMaxHealth", DPT_Int},
                 {"m_structure_type", DPT_Int},
                 {"m_busted", DPT_Int}});
    ExpectTable(m_net.FindClass("upgrade")->m_pRecvTable, "DT_upgrade", {{"baseclass", DPT_DataTable}});
    ExpectTable(m_net.FindClass("grow")->m_pRecvTable, "DT_grow", {{"baseclass", DPT_DataTable}});
    EXPECT_STREQ(m_net.FindClass("upgrade")->m_pRecvTable->m_pProps[0].m_pDataTable->GetName(),
                 "DT_structure");
    EXPECT_STREQ(m_net.FindClass("grow")->m_pRecvTable->m_pProps[0].m_pDataTable->GetName(), "DT_animating");

    struct Names {
        const char* netClass;
        const char* first;
        const char* second;
    };
    // The two names differ for "structure" alone, so a mix-up of the two queries would show only
    // there.
    const Names names[] = {{"animating", "c_animating", "c_animating"},
                           {"structure", "c_structure", "structure"},
                           {"upgrade", "c_upgrade", "c_upgrade"},
                           {"grow", "grow_client", "grow_client"}};
    // Each prop stays alive while the next is created, so each needs an entity index of its own.
    int32_t index = 10;
    for (const Names& n : names) {
        SCOPED_TRACE(n.netClass);
        c_animating* prop = SendProp(n.netClass, index++, 0, 0.0f, 0.0f);
        ASSERT_NE(prop, nullptr);
        EXPECT_STREQ(prop->GetClassTypeName(), n.first);
        EXPECT_STREQ(prop->GetTypeLabel(), n.second);
        EXPECT_EQ(prop->GetNetClassEntry(), m_net.FindClass(n.netClass));
        EXPECT_EQ(prop->GetShadowKind(), 3);
        EXPECT_TRUE(prop->WantsClientSideUpdate());
        for (uint32_t flags : {0u, 1u, 2u, 0xFFFFFFFFu}) EXPECT_TRUE(prop->AcceptsProjectedTextures(flags));
        // All four classes answer with the same empty list under the name c_animating; the derived
        // classes bring no prediction fields of their own.
        EXPECT_STREQ(prop->GetPredictionFieldList()->m_pClassName, "c_animating");
        EXPECT_EQ(prop->GetPredictionFieldList()->m_nFields, 0);
    }
}

TEST_F(StructureWorld, GrowScalesTheRotationFromNothingAndEndsAtFullSize) {
    c_animating* prop = SendProp("animating", 10, c_animating::kEffectGrow, 100.0f, 4.0f);
    ASSERT_NE(prop, nullptr);
    // One second into a grow of four gives 1/4, and at 103 it is 3/4.
    SetTime(101.0f);
    EXPECT_FLOAT_EQ(RunEffects(prop), 0.25f);
    // The number is taken out so the base effects never see it.
    EXPECT_EQ(prop->m_nRenderFX, 0);
    // The running effect is kept apart from `m_nRenderFX`, which is why it survives the clearing
    // and the grow can go on in later passes.
    EXPECT_EQ(prop->effect_type(), c_animating::kEffectGrow);
    SetTime(103.0f);
    EXPECT_FLOAT_EQ(RunEffects(prop), 0.75f);
    SetTime(104.0f);
    // At 104 the fraction reaches 1, and the same pass that returns full size also ends the
    // effect.
    EXPECT_FLOAT_EQ(RunEffects(prop), 1.0f);
    EXPECT_EQ(prop->effect_type(), c_animating::kEffectNone);

    // No duration: over at once, full size.
    c_animating* instant = SendProp("animating", 11, c_animating::kEffectGrow, 104.0f, 0.0f);
    ASSERT_NE(instant, nullptr);
    // Start and time are both 104 here, so elapsed time over duration would be 0 / 0. The zero
    // duration has to be handled before any division, or the matrix would be filled with NaN.
    EXPECT_FLOAT_EQ(RunEffects(instant), 1.0f);
    EXPECT_EQ(instant->effect_type(), c_animating::kEffectNone);
}

TEST_F(StructureWorld, OnlyAChangeOfNumberStartsAnEffect) {
    c_animating* prop = SendProp("animating", 10, c_animating::kEffectGrow, 100.0f, 10.0f);
    ASSERT_NE(prop, nullptr);
    SetTime(105.0f);
    EXPECT_FLOAT_EQ(RunEffects(prop), 0.5f);
    // The same number with a later start: the grow runs on from its start.
    Resend(10, c_animating::kEffectGrow, 105.0f, 10.0f);
    // Had the repeated number restarted the grow at 105, the scale would be 0 at this moment
    // instead of 0.5.
    EXPECT_FLOAT_EQ(RunEffects(prop), 0.5f);
    EXPECT_FLOAT_EQ(prop->effect_start(), 100.0f);
    // 25 -> 26: the fade takes the start received with it.
    Resend(10, c_animating::kEffectFadeIn, 105.0f, 10.0f);
    SetTime(107.0f);
    RunEffects(prop);
    EXPECT_EQ(prop->effect_type(), c_animating::kEffectFadeIn);
    EXPECT_FLOAT_EQ(prop->effect_start(), 105.0f);
    EXPECT_EQ(prop->m_nRenderMode, c_animating::kRenderTransTexture);
    EXPECT_EQ(prop->m_clrRender[3], 51);  // 2 s of 10 of 255
}

TEST_F(StructureWorld, FadesSetTheAlphaAndKeepTheColour) {
    // Alpha is the elapsed fraction of 255, cut down to a whole number: 2.5 / 5 gives 127.5,
    // stored as 127. A fade out uses the rest, so 1 / 5 leaves 0.8 * 255 = 204. A finished fade in
    // drops back to no effect, while a finished fade out stays the current effect and so holds
    // alpha at 0.
    struct Case {
        const char* name;
        int32_t effect;
        float now;
        int32_t alpha;
        int32_t typeAfter;
    };
    // Start 100, duration 5.
    const Case cases[] = {
        {"fade in halfway", c_animating::kEffectFadeIn, 102.5f, 127, c_animating::kEffectFadeIn},
        {"fade in over", c_animating::kEffectFadeIn, 105.0f, 255, c_animating::kEffectNone},
        {"fade out a fifth in", c_animating::kEffectFadeOut, 101.0f, 204, c_animating::kEffectFadeOut},
        {"fade out over stays out", c_animating::kEffectFadeOut, 200.0f, 0, c_animating::kEffectFadeOut},
        // A start the server puts after now: the bytes never wrap.
        {"fade in before its start", c_animating::kEffectFadeIn, 90.0f, 0, c_animating::kEffectFadeIn},
        {"fade out before its start", c_animating::kEffectFadeOut, 90.0f, 255, c_animating::kEffectFadeOut},
    };
    int32_t index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c_animating* prop = SendProp("animating", index++, c.effect, 100.0f, 5.0f);
        ASSERT_NE(prop, nullptr);
        // The alpha of 99 matches none of the expected results, so a pass that never wrote the
        // alpha would fail. The three colour values differ from each other to show up a swap.
        prop->SetRenderTint(10, 20, 30, 99);
        SetTime(c.now);
        // A fade must leave the bone matrix alone, even before its start or after its end.
        EXPECT_FLOAT_EQ(RunEffects(prop), 1.0f);
        EXPECT_EQ(prop->m_clrRender[3], c.alpha);
        EXPECT_EQ(prop->m_clrRender[0], 10);
        EXPECT_EQ(prop->m_clrRender[1], 20);
        EXPECT_EQ(prop->m_clrRender[2], 30);
        EXPECT_EQ(prop->m_nRenderMode, c_animating::kRenderTransTexture);
        EXPECT_EQ(prop->effect_type(), c.typeAfter);
    }
}

TEST_F(StructureWorld, AGrowBeforeItsStartKeepsTheModelAtNothingNotMirrored) {
    c_animating* prop = SendProp("animating", 10, c_animating::kEffectGrow, 110.0f, 5.0f);
    ASSERT_NE(prop, nullptr);
    // Ten seconds early with a duration of five gives a fraction of -2, and a negative scale would
    // turn the model inside out. The fraction is held at 0, and the effect stays pending so that
    // it can begin at 110.
    SetTime(100.0f);
    EXPECT_FLOAT_EQ(RunEffects(prop), 0.0f);
    EXPECT_EQ(prop->effect_type(), c_animating::kEffectGrow);
}

TEST_F(StructureWorld, AFadedOutPropStaysInvisibleUntilAnotherNumberArrives) {
    c_animating* prop = SendProp("animating", 10, c_animating::kEffectFadeOut, 100.0f, 1.0f);
    ASSERT_NE(prop, nullptr);
    // The fade ends at 101, so all three passes come after its end, and each must still give alpha
    // 0.
    for (float now : {102.0f, 150.0f, 500.0f}) {
        SetTime(now);
        RunEffects(prop);
        EXPECT_EQ(prop->m_clrRender[3], 0) << now;
    }
    // The server's number is 0 now, which starts nothing.
    Resend(10, 0, 500.0f, 1.0f);
    // The 0 must not be taken as the end of the fade out, or the prop would come back into view.
    RunEffects(prop);
    EXPECT_EQ(prop->m_clrRender[3], 0);
    Resend(10, c_animating::kEffectFadeIn, 500.0f, 1.0f);
    SetTime(501.0f);
    RunEffects(prop);
    EXPECT_EQ(prop->m_clrRender[3], 255);
}

TEST_F(StructureWorld, AGrowingObjectIsFaintUnlessAFadeSetsTheAlpha) {
    c_animating* faint = SendProp("grow", 10, 0, 0.0f, 0.0f);
    c_animating* fading = SendProp("grow", 11, c_animating::kEffectFadeIn, 100.0f, 5.0f);
    ASSERT_TRUE(faint && fading);
    // Full alpha is set first so that the 32 checked below can only come from the effect pass. The
    // red value shows that the colour is kept.
    faint->SetRenderTint(1, 2, 3, 255);
    SetTime(102.5f);
    RunEffects(faint);
    RunEffects(fading);
    EXPECT_EQ(faint->m_clrRender[3], 32);
    EXPECT_EQ(faint->m_clrRender[0], 1);
    EXPECT_EQ(faint->m_nRenderMode, c_animating::kRenderTransTexture);
    EXPECT_EQ(fading->m_clrRender[3], 127);
    // Once the fade is over the faint alpha is back.
    SetTime(106.0f);
    // The fade ended at 105, but this pass still belongs to it and writes its final 255. Only the
    // following pass finds no effect running and puts the faint 32 back.
    RunEffects(fading);
    EXPECT_EQ(fading->m_clrRender[3], 255);
    RunEffects(fading);
    EXPECT_EQ(fading->m_clrRender[3], 32);
}

TEST_F(StructureWorld, ABuildingRegistersItsIconOnceAndRemovesItWhenItGoes) {
    struct Case {
        int32_t team;
        int32_t type;
        const char* icon;  // null: registered without one
    };
    // Teams 2 and 3 with types 0 to 5 have an icon. The last four rows go just outside that range
    // on either side, in the team or in the type.
    const Case cases[] = {
        {2, 0, "minimaps/resource_ant"},
        {3, 0, "minimaps/resource_termite"},
        {2, 1, "minimaps/offence_ant"},
        {3, 1, "minimaps/offence_termite"},
        {2, 2, "minimaps/heal_ant"},
        {3, 2, "minimaps/heal_termite"},
        {2, 3, "minimaps/defence_ant"},
        {3, 3, "minimaps/defence_termite"},
        {2, 4, "minimaps/defence2_ant"},
        {3, 4, "minimaps/defence2_termite"},
        {2, 5, "minimaps/upgrade_ant"},
        {3, 5, "minimaps/upgrade_termite"},
        {4, 0, nullptr},
        {1, 2, nullptr},
        {2, 6, nullptr},
        {3, -1, nullptr},
    };
    CMapOverview& overview = *m_overview;
    int32_t index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.team) + "/" + std::to_string(c.type));
        structure* s = SendStructure("structure", index, c.team, c.type);
        ASSERT_NE(s, nullptr);
        // Each round releases its building at the end, so exactly one object is on the map here
        // and index 0 is the new one.
        ASSERT_EQ(overview.ObjectCount(), 1);
        const CMapOverview::MapObject& added = overview.ObjectAt(0);
        EXPECT_EQ(added.entityIndex, index);
        EXPECT_EQ(added.endTime, -1.0f);
        EXPECT_EQ(added.team, c.team);
        // A building without a matching icon is still registered, with icon -1, and so still has a
        // handle to be removed by.
        if (c.icon)
            EXPECT_STREQ(IconOf(added), c.icon);
        else
            EXPECT_EQ(added.icon, -1);
        EXPECT_EQ(s->minimap_handle(), added.id);

        // A later update, even one changing the team, leaves the icon.
        const int32_t icon = added.icon;
        // Team 3 with type 1 would select "minimaps/offence_termite" if the icon were chosen
        // again, so the first row, for one, would change. The old icon number is copied beforehand
        // because `added` refers to the overview's own entry.
        ASSERT_TRUE(Update(index, ForClass("structure", AnimatingProps(0, 0.0f, 0.0f, 3),
                                           {ServerProp::Int("m_structure_type", 1)})));
        ASSERT_EQ(overview.ObjectCount(), 1);
        EXPECT_EQ(overview.ObjectAt(0).icon, icon);

        // The handle is copied out before the release, so the lookup afterwards does not have to
        // read it through `s`.
        const int32_t id = s->minimap_handle();
        ASSERT_TRUE(m_net.ReleaseEntity(index));
        EXPECT_EQ(overview.FindObject(id), nullptr);
        ++index;
    }
    EXPECT_EQ(overview.ObjectCount(), 0);
}

TEST_F(StructureWorld, HealthBustedTeamsAndBuiltState) {
    // Bits 0 and 2 are set, which stand for teams 2 and 4: a team's bit is its number less two.
    structure* s = SendStructure("structure", 10, 2, 3, 0x1 | 0x4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetHealthAmount(), 300);
    EXPECT_EQ(s->GetMaxHealthAmount(), 500);
    const struct {
        int32_t team;
        bool busted;
    } teams[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, true}, {5, false}, {-1, false}};
    // Teams below 2 would need a negative shift and must answer false without one. Team 5 maps to
    // bit 3, which is clear here.
    for (const auto& t : teams) EXPECT_EQ(s->is_busted_by(t.team), t.busted) << t.team;
    // Team 1 never busts, whatever the bits hold.
    s->m_busted = -1;
    // With -1 all bits are set, so only the team check can make this false, while team 3 now finds
    // its bit.
    EXPECT_FALSE(s->is_busted_by(1));
    EXPECT_TRUE(s->is_busted_by(3));

    EXPECT_TRUE(s->is_built());
    Resend(10, c_animating::kEffectGrow, 100.0f, 10.0f);
    EXPECT_TRUE(s->is_built());  // the effect starts at bone setup
    SetTime(101.0f);
    RunEffects(s);
    // The grow is a tenth done at 101, and a building that is still growing does not count as
    // built.
    EXPECT_FALSE(s->is_built());
    SetTime(111.0f);
    // The grow ended at 110, and this pass is the one that notices it and clears the effect.
    RunEffects(s);
    EXPECT_TRUE(s->is_built());
}

TEST_F(StructureWorld, UpgradesJoinTheirTeamsListInOrderAndLeaveTheListTheyJoined) {
    structure* a = SendStructure("upgrade", 10, 2, 5);
    structure* b = SendStructure("upgrade", 11, 2, 5);
    structure* c = SendStructure("upgrade", 12, 2, 5);
    structure* other = SendStructure("upgrade", 13, 3, 5);
    // It has the same team and type as the upgrades, so the count of 3 below shows that the class
    // decides who joins a list, not the type number.
    structure* plain = SendStructure("structure", 14, 2, 5);  // not an upgrade
    ASSERT_TRUE(a && b && c && other && plain);
    ASSERT_EQ(g_team_upgrades[2].Count(), 3);
    EXPECT_EQ(g_team_upgrades[2][0], a);
    EXPECT_EQ(g_team_upgrades[2][1], b);
    EXPECT_EQ(g_team_upgrades[2][2], c);
    ASSERT_EQ(g_team_upgrades[3].Count(), 1);

    // The middle one goes: the others keep their order.
    ASSERT_TRUE(m_net.ReleaseEntity(11));
    ASSERT_EQ(g_team_upgrades[2].Count(), 2);
    EXPECT_EQ(g_team_upgrades[2][0], a);
    EXPECT_EQ(g_team_upgrades[2][1], c);

    // A team that changed after creation: the upgrade stays in the list it
    // joined and leaves that one.
    Resend(13, 0, 0.0f, 0.0f, 4);
    // Confirms that the new team has arrived, so the checks after it really cover an upgrade whose
    // current team differs from its list. A removal that went by the current team would search
    // list 4 and leave a stale pointer in list 3.
    EXPECT_EQ(other->GetTeamIndex(), 4);
    EXPECT_EQ(g_team_upgrades[4].Count(), 0);
    ASSERT_TRUE(m_net.ReleaseEntity(13));
    EXPECT_EQ(g_team_upgrades[3].Count(), 0);
    EXPECT_EQ(g_team_upgrades[4].Count(), 0);

    // A team number without a list joins none.
    structure* odd = SendStructure("upgrade", 15, 7, 5);
    ASSERT_NE(odd, nullptr);
    // The sum over all lists must be 2, which is `a` and `c` on team 2. Team 7 has therefore been
    // added nowhere, not even to another team's list.
    int32_t listed = 0;
    for (auto& list : g_team_upgrades) listed += list.Count();
    EXPECT_EQ(listed, 2);
}

}  // namespace
}  // namespace qmtest
