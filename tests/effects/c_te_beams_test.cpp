// Beam temp entities: the received fields reach the beam manager converted
// (tenths to floats, colours and fade to floats, halo scale 0), each kind
// picks its manager operation, only rings pass the flags on, the spline
// only reports, and the temp-entity system's beams make the same calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/c_te_beams.h"
#include "effects/recipientfilter.h"
#include "effects/tefunctions.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "tests/effects/beamrecorder.h"
#include "tests/support/testsupport.h"

namespace {

using host::ServerProp;
using host::ServerPropList;

// The base beam's 15 fields, each distinct, with speed 25 and frame rate 100
// (tenths) and flags that only rings may pass on.
ServerProp BaseBeam() {
    // The fields are wrapped in a table named "baseclass", the way a kind's receive table embeds
    // the base's, so a test lists the kind's own fields beside this one and not inside it.
    // ExpectConvertedBase holds the converted form of these values; change both together.
    return ServerProp::Table("baseclass", {
                                              ServerProp::Int("m_nModelIndex", 7),
                                              ServerProp::Int("m_nHaloIndex", 9),
                                              ServerProp::Int("m_nStartFrame", 3),
                                              ServerProp::Int("m_nFrameRate", 100),
                                              ServerProp::Float("m_fLife", 1.5f),
                                              ServerProp::Float("m_fWidth", 4.0f),
                                              ServerProp::Float("m_fEndWidth", 6.0f),
                                              ServerProp::Int("m_nFadeLength", 12),
                                              ServerProp::Float("m_fAmplitude", 0.75f),
                                              ServerProp::Int("m_nSpeed", 25),
                                              ServerProp::Int("r", 10),
                                              ServerProp::Int("g", 20),
                                              ServerProp::Int("b", 30),
                                              ServerProp::Int("a", 200),
                                              ServerProp::Int("m_nFlags", 0x44),
                                          });
}

// Expects BaseBeam's values as the manager should get them: speed 25 as 2.5, frame rate 100 as 10,
// fade 12 and the colours as equal floats, and field a as the brightness. No field carries a halo
// scale, so it must be 0. Plain equality is enough because these expected numbers are exact in a
// float. Only EXPECT is used, so one run reports all the wrong fields.
void ExpectConvertedBase(const BeamRecorder::Call& c) {
    EXPECT_EQ(c.model, 7);
    EXPECT_EQ(c.halo, 9);
    EXPECT_EQ(c.haloScale, 0.0f);
    EXPECT_EQ(c.life, 1.5f);
    EXPECT_EQ(c.width, 4.0f);
    EXPECT_EQ(c.endWidth, 6.0f);
    EXPECT_EQ(c.fadeLength, 12.0f);
    EXPECT_EQ(c.amplitude, 0.75f);
    EXPECT_EQ(c.brightness, 200.0f);
    EXPECT_EQ(c.speed, 2.5f);
    EXPECT_EQ(c.startFrame, 3);
    EXPECT_EQ(c.frameRate, 10.0f);
    EXPECT_EQ(c.r, 10.0f);
    EXPECT_EQ(c.g, 20.0f);
    EXPECT_EQ(c.b, 30.0f);
}

// Walks the linked list of registered classes and returns the first one with this network name,
// such as "CTEBaseBeam", or null if none has it. Callers assert on the result before they read it.
NetClassEntry* FindClass(const char* name) {
    for (NetClassEntry* c = ClientClassList_Head(); c; c = c->m_pNext)
        if (std::strcmp(c->GetName(), name) == 0) return c;
    return nullptr;
}

// Events go in through m_net, which is built over the registered classes and the client entity
// list, and the beam calls they cause are read back from m_beams.
class TEBeamsTest : public ::testing::Test {
protected:
    // The dynamic temp entities hang on a global list, so it is emptied before and after a test.
    // The base class test leaves an object on that list and relies on the clearing in TearDown to
    // remove it.
    void SetUp() override { C_BaseTempEntity::ClearDynamicTempEnts(); }
    void TearDown() override { C_BaseTempEntity::ClearDynamicTempEnts(); }

    BeamRecorder m_beams;
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(TEBeamsTest, EachKindHandsTheManagerItsConvertedBeam) {
    // Entity 5 sits in the low 12 bits and attachment 2 above them, which gives 8192 + 5 = 8197.
    // The number must reach the manager whole; a receiver that masked it would pass on 5.
    const int32_t entityWithAttachment = (2 << 12) | 5;
    // The value -99 is what the recorder shows when an operation carries no type or no flags. It
    // can't be -1, because -1 is the real type that CTEBeamEnts hands over.
    struct Case {
        const char* serverClass;
        ServerPropList own;
        const char* operation;
        int32_t type;   // -99: not a between-entities call
        int32_t flags;  // -99: not a ring
    } cases[] = {
        {"CTEBeamEntPoint",
         {ServerProp::Int("m_nStartEntity", entityWithAttachment), ServerProp::Int("m_nEndEntity", 0),
          ServerProp::Vec("m_vecStartPoint", 1, 2, 3), ServerProp::Vec("m_vecEndPoint", 4, 5, 6)},
         "CreateBeamEntityPoint",
         -99,
         -99},
        {"CTEBeamEnts",
         {ServerProp::Int("m_nStartEntity", entityWithAttachment), ServerProp::Int("m_nEndEntity", 6)},
         "CreateBeamBetweenEntities",
         -1,
         -99},
        {"CTEBeamLaser",
         {ServerProp::Int("m_nStartEntity", entityWithAttachment), ServerProp::Int("m_nEndEntity", 6)},
         "CreateBeamBetweenEntities",
         BeamLaser,
         -99},
        {"CTEBeamPoints",
         {ServerProp::Vec("m_vecStartPoint", 1, 2, 3), ServerProp::Vec("m_vecEndPoint", 4, 5, 6)},
         "CreateBeamBetweenPoints",
         -99,
         -99},
        {"CTEBeamRing",
         {ServerProp::Int("m_nStartEntity", entityWithAttachment), ServerProp::Int("m_nEndEntity", 6)},
         "CreateRingBetweenEntities",
         -99,
         0x44},
        {"CTEBeamRingPoint",
         {ServerProp::Vec("m_vecCenter", 1, 2, 3), ServerProp::Float("m_flStartRadius", 8.0f),
          ServerProp::Float("m_flEndRadius", 80.0f)},
         "CreateRingAroundPoint",
         -99,
         0x44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverClass);
        // The recorder outlives the loop's passes, so the last case's call must go before the
        // count of exactly one is asserted.
        m_beams.Clear();
        // The base table comes first and the kind's own fields follow it at the same level, which
        // is the layout the unmatched and mismatched counts below are checked against.
        ServerPropList props = {BaseBeam()};
        props.insert(props.end(), c.own.begin(), c.own.end());
        ASSERT_NE(m_net.FireTempEntity(c.serverClass, props), nullptr);
        EXPECT_EQ(m_net.LastStats().unmatched, 0) << "every field has its name in the table";
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        ASSERT_EQ(m_beams.Count(), 1);
        const BeamRecorder::Call& call = *m_beams.Last();
        EXPECT_EQ(call.operation, c.operation);
        ExpectConvertedBase(call);
        EXPECT_EQ(call.type, c.type);
        EXPECT_EQ(call.flags, c.flags) << "only rings pass the flags on";
        // Only the fields that the operation takes are compared here. The last branch serves three
        // kinds, CTEBeamEnts, CTEBeamLaser and CTEBeamRing, since all of them run from one entity
        // to another.
        const std::string op = c.operation;
        if (op == "CreateBeamEntityPoint") {
            EXPECT_EQ(call.startEntity, entityWithAttachment) << "packed attachment passed unchanged";
            EXPECT_EQ(call.endEntity, 0);
            EXPECT_EQ(call.start, Vector(1, 2, 3));
            EXPECT_EQ(call.end, Vector(4, 5, 6));
        } else if (op == "CreateBeamBetweenPoints") {
            EXPECT_EQ(call.start, Vector(1, 2, 3));
            EXPECT_EQ(call.end, Vector(4, 5, 6));
        } else if (op == "CreateRingAroundPoint") {
            EXPECT_EQ(call.start, Vector(1, 2, 3));
            EXPECT_EQ(call.startRadius, 8.0f);
            EXPECT_EQ(call.endRadius, 80.0f);
        } else {
            EXPECT_EQ(call.startEntity, entityWithAttachment);
            EXPECT_EQ(call.endEntity, 6);
        }
    }
}

TEST_F(TEBeamsTest, TenthsConvertInDoublePrecision) {
    // Expected values are written as double constants and narrowed once, which is the rounding the
    // conversion has to match. The negative case and the largest int32 show that neither the sign
    // nor the range breaks it.
    struct Case {
        int32_t tenths;
        float expected;
    } cases[] = {{25, 2.5f},
                 {100, 10.0f},
                 {1, static_cast<float>(0.1)},
                 {3, static_cast<float>(0.3)},
                 {-7, static_cast<float>(-0.7)},
                 {2147483647, static_cast<float>(214748364.7)}};
    for (const Case& c : cases) EXPECT_EQ(TEBeam_Tenths(c.tenths), c.expected) << c.tenths;
    // Past 2^24 a float path would lose the last tenth before scaling.
    EXPECT_EQ(TEBeam_Tenths(16777217), 1677721.75f);
    // The integer 16777217 is 2^24 + 1, which a float can't hold, so a float path starts from
    // 16777216 and yields 1677721.625. In double the product is about 1677721.7, and the nearest
    // float to that is 1677721.75, since floats of this size lie 0.125 apart.
    EXPECT_NE(TEBeam_Tenths(16777217), static_cast<float>(16777217) * 0.1f);
}

// ExpectConvertedBase doesn't fit here, because it also compares amplitude, speed, start frame and
// frame rate. The checks below stop at the values that TE_BeamFollow takes as well.
TEST_F(TEBeamsTest, FollowBeamTakesTheEntityAndTheBaseValues) {
    ASSERT_NE(m_net.FireTempEntity("CTEBeamFollow", {BaseBeam(), ServerProp::Int("m_iEntIndex", 4)}),
              nullptr);
    ASSERT_EQ(m_beams.Count(), 1);
    const BeamRecorder::Call& c = *m_beams.Last();
    EXPECT_EQ(c.operation, "CreateFollowBeam");
    EXPECT_EQ(c.startEntity, 4);
    EXPECT_EQ(c.model, 7);
    EXPECT_EQ(c.halo, 9);
    EXPECT_EQ(c.haloScale, 0.0f);
    EXPECT_EQ(c.life, 1.5f);
    EXPECT_EQ(c.width, 4.0f);
    EXPECT_EQ(c.endWidth, 6.0f);
    EXPECT_EQ(c.fadeLength, 12.0f);
    EXPECT_EQ(c.r, 10.0f);
    EXPECT_EQ(c.g, 20.0f);
    EXPECT_EQ(c.b, 30.0f);
    EXPECT_EQ(c.brightness, 200.0f);
}

TEST_F(TEBeamsTest, ASplineOnlyReportsItsPointCount) {
    qmtest::SpewCapture spew;
    // The developer level is global, so the old one is kept for restoring. It is raised to 1 for
    // the spline's report to be printed.
    const int developer = Spew_GetDeveloperLevel();
    Spew_SetDeveloperLevel(1);
    ServerPropList points;
    std::vector<ServerProp> elements;
    // Element i holds i in all three components, so a shifted or swapped element would show; the
    // last one, index 4, must arrive as (4, 4, 4).
    for (int i = 0; i < 5; ++i) elements.push_back(ServerProp::Vec(NetProp_ElementName(i), i, i, i));
    const bool fired =
        m_net.FireTempEntity("CTEBeamSpline", {ServerProp::Int("m_nPoints", 5),
                                               ServerProp::Array("m_vecPoints", elements)}) != nullptr;
    // The level goes back before the first ASSERT, since a failed ASSERT leaves the test at once
    // and would skip the restoring. For the same reason the result of the fire is kept in a bool
    // and checked afterwards.
    Spew_SetDeveloperLevel(developer);
    ASSERT_TRUE(fired);
    // Comparing all the captured text also shows that nothing else was printed while the event was
    // handled.
    EXPECT_EQ(spew.AllText(), "Beam spline with 5 points received\n");
    EXPECT_EQ(m_beams.Count(), 0);
    EXPECT_EQ(C_TEBeamSpline::Instance()->m_vecPoints[4], Vector(4, 4, 4));
}

TEST_F(TEBeamsTest, TheBaseIsAClassOfItsOwnMadeAsAnEntity) {
    NetClassEntry* base = FindClass("CTEBaseBeam");
    ASSERT_NE(base, nullptr);
    // The base is the reverse of the kinds checked further down: it has a function that makes
    // entities and none that makes events, while they have only the event function.
    EXPECT_EQ(base->m_pCreateEventFn, nullptr);
    ASSERT_NE(base->m_pCreateFn, nullptr);
    ASSERT_NE(base->m_pRecvTable, nullptr);
    EXPECT_STREQ(base->m_pRecvTable->GetName(), "DT_BaseBeam");
    // The base's table has no "baseclass" entry of its own. Its 15 properties run straight from
    // m_nModelIndex at index 0 to m_nFlags at index 14.
    EXPECT_EQ(base->m_pRecvTable->GetNumProps(), 15);
    EXPECT_STREQ(base->m_pRecvTable->GetProp(0)->m_pVarName, "m_nModelIndex");
    EXPECT_STREQ(base->m_pRecvTable->GetProp(14)->m_pVarName, "m_nFlags");

    // An object made this way puts itself at the head of the dynamic list and starts with zeroed
    // values, here checked on the model index. TearDown clears it away.
    IClientNetworkable* made = base->m_pCreateFn(70, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_DynamicTempEntityList, made);
    auto* beam = static_cast<C_TEBaseBeam*>(made);
    EXPECT_STREQ(beam->GetClassTypeName(), "C_TEBaseBeam");
    EXPECT_EQ(beam->m_nModelIndex, 0);
    beam->PostDataUpdate(0);
    EXPECT_EQ(m_beams.Count(), 0) << "the base draws nothing";

    // Every kind is an event class with its own name.
    const char* kinds[][2] = {
        {"CTEBeamEntPoint", "C_TEBeamEntPoint"}, {"CTEBeamEnts", "C_TEBeamEnts"},
        {"CTEBeamLaser", "C_TEBeamLaser"},       {"CTEBeamPoints", "C_TEBeamPoints"},
        {"CTEBeamRing", "C_TEBeamRing"},         {"CTEBeamRingPoint", "C_TEBeamRingPoint"},
        {"CTEBeamFollow", "C_TEBeamFollow"},     {"CTEBeamSpline", "C_TEBeamSpline"}};
    for (const auto& kind : kinds) {
        NetClassEntry* entry = FindClass(kind[0]);
        ASSERT_NE(entry, nullptr) << kind[0];
        EXPECT_EQ(entry->m_pCreateFn, nullptr) << kind[0];
        ASSERT_NE(entry->m_pCreateEventFn, nullptr) << kind[0];
        // The event function takes no index or serial, unlike m_pCreateFn above, and the object it
        // returns must report the C_ name and not the network name.
        auto* te = static_cast<C_BaseTempEntity*>(entry->m_pCreateEventFn());
        EXPECT_STREQ(te->GetClassTypeName(), kind[1]);
    }
}

// ---- The temp-entity system's beams ----

TEST_F(TEBeamsTest, TheSystemsBeamsMakeTheSameCallsAndRingsTakeASpread) {
    // These are the values of BaseBeam in the system's own structure, still unconverted, so that
    // speed is 25 tenths. This lets ExpectConvertedBase judge both ways of making a beam.
    TEBeamValues beam;
    beam.modelIndex = 7;
    beam.haloIndex = 9;
    beam.startFrame = 3;
    beam.frameRate = 100;
    beam.life = 1.5f;
    beam.width = 4.0f;
    beam.endWidth = 6.0f;
    beam.fadeLength = 12;
    beam.amplitude = 0.75f;
    beam.r = 10;
    beam.g = 20;
    beam.b = 30;
    beam.a = 200;
    beam.speed = 25;
    beam.flags = 0x44;
    C_RecipientFilter filter;
    const Vector p(1, 2, 3), q(4, 5, 6);

    TE_BeamEntPoint(filter, 0.0f, 5, &p, 0, &q, beam);
    TE_BeamEnts(filter, 0.0f, 5, 6, beam);
    TE_BeamLaser(filter, 0.0f, 5, 6, beam);
    TE_BeamPoints(filter, 0.0f, &p, &q, beam);
    // The count is asserted because the checks below index the calls 0 to 3 in the order in which
    // they were made.
    ASSERT_EQ(m_beams.Count(), 4);
    for (const BeamRecorder::Call& c : m_beams.Calls()) {
        SCOPED_TRACE(c.operation);
        ExpectConvertedBase(c);
        // The beam does carry flags 0x44, so -99 shows that these four functions drop them.
        EXPECT_EQ(c.flags, -99);
    }
    EXPECT_EQ(m_beams.Calls()[0].operation, "CreateBeamEntityPoint");
    EXPECT_EQ(m_beams.Calls()[0].end, q);
    EXPECT_EQ(m_beams.Calls()[1].type, -1);
    EXPECT_EQ(m_beams.Calls()[2].type, BeamLaser);
    EXPECT_EQ(m_beams.Calls()[3].operation, "CreateBeamBetweenPoints");
    EXPECT_EQ(m_beams.Calls()[3].start, p);

    // Rings: end width is the spread in tenths, no fade, flags passed on.
    m_beams.Clear();
    // Here the two routes differ: a ring event keeps end width 6 and fade 12, as the first test
    // expects, while these functions turn 6 into 0.6 and send a fade of 0. That rules out
    // ExpectConvertedBase for them.
    TE_BeamRing(filter, 0.0f, 5, 6, beam);
    TE_BeamRingPoint(filter, 0.0f, p, 8.0f, 80.0f, beam);
    ASSERT_EQ(m_beams.Count(), 2);
    for (const BeamRecorder::Call& c : m_beams.Calls()) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(c.endWidth, static_cast<float>(0.6));
        EXPECT_EQ(c.fadeLength, 0.0f);
        EXPECT_EQ(c.flags, 0x44);
        EXPECT_EQ(c.speed, 2.5f);
        EXPECT_EQ(c.frameRate, 10.0f);
    }
    EXPECT_EQ(m_beams.Calls()[1].startRadius, 8.0f);

    m_beams.Clear();
    // The follow function takes plain arguments and no TEBeamValues. Its numbers repeat the base
    // beam's, with 4 as the entity and 200 last as the brightness.
    TE_BeamFollow(filter, 0.0f, 4, 7, 9, 1.5f, 4.0f, 6.0f, 12.0f, 10.0f, 20.0f, 30.0f, 200.0f);
    ASSERT_EQ(m_beams.Count(), 1);
    EXPECT_EQ(m_beams.Last()->operation, "CreateFollowBeam");
    EXPECT_EQ(m_beams.Last()->startEntity, 4);
    EXPECT_EQ(m_beams.Last()->brightness, 200.0f);
    EXPECT_EQ(m_beams.Last()->haloScale, 0.0f);
}

TEST_F(TEBeamsTest, WithoutABeamManagerNothingHappens) {
    // The manager pointer is global, so it is put back before any check runs. The event must still
    // be delivered and return its object; only the beam call is left out.
    IViewRenderBeams* saved = g_pViewRenderBeams;
    g_pViewRenderBeams = nullptr;
    const bool fired = m_net.FireTempEntity("CTEBeamPoints", {BaseBeam()}) != nullptr;
    C_RecipientFilter filter;
    TE_BeamRing(filter, 0.0f, 1, 2, TEBeamValues());
    g_pViewRenderBeams = saved;
    EXPECT_TRUE(fired);
    EXPECT_EQ(m_beams.Count(), 0);
}

}  // namespace
