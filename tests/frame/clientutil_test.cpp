// The client utilities: text copies that never write past the size they are
// given, the player and screen queries, angle operations, entities in a
// box, impacts, precaching a class and the run-time library's numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginetrace.h"
#include "entities/c_baseplayer.h"
#include "frame/classmap.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frameentities.h"
#include "host/fakeengine.h"
#include "math/crtrand.h"
#include "support/testsupport.h"
#include "tessel/toolkit.h"

using qmtest::FrameEntity;

namespace {

// ---- Text ----

TEST(ClientUtilText, FormatStaticTextSharesOneBufferAndKeeps1023Characters) {
    // 2000 characters is well beyond what fits. The result keeps 1023, which with the terminator
    // makes a buffer of 1024.
    const std::string longText(2000, 'x');
    const char* first = Format_StaticText("%s", longText.c_str());
    EXPECT_EQ(std::strlen(first), 1023u);
    // The content is compared before the next call, because that call overwrites the same memory.
    EXPECT_EQ(std::string(first), longText.substr(0, 1023));

    const char* second = Format_StaticText("%d-%s", 42, "ok");
    // Both calls return the same address, so an earlier result is lost once the function runs
    // again. A caller who needs the text longer has to copy it.
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "42-ok");
}

// Every text copy writes within the size it is given; a guard byte after
// the given size shows any write past it.
constexpr char kGuard = '\x7E';

// One call and its outcome. A null in copied means that not even a terminator may be written,
// which differs from an empty text.
struct TokenCase {
    const char* input;
    int32_t size;
    const char* copied;
    int32_t consumed;  // characters of the input before the answer; -1 null
};

TEST(ClientUtilText, TokenCopyUntilCopiesUpToTheCommaWithinTheSize) {
    const TokenCase cases[] = {
        {"alpha,beta", 16, "alpha", 6},  // answer: the second word
        {"alpha", 16, "alpha", 5},       // answer: the end of the input
        {",beta", 16, "", 1},
        {"alpha,beta", 4, "alp", 6},  // cut, yet the whole token is consumed
        {"alpha,beta", 1, "", 6},
        {"alpha,beta", 0, nullptr, 6},  // size 0 writes nothing
        {"", 16, "", -1},
        {nullptr, 16, "", -1},
    };
    // consumed counts the separator too: "alpha," is 6 characters, so the answer points at "beta".
    // With size 4 only "alp" is kept, but the answer is the same, so a cut token does not leave
    // its rest to be read as the next one.
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(std::string(c.input ? c.input : "(null)") + " size " + std::to_string(c.size));
        // The buffer is larger than the largest size in the table, so the byte at c.size exists in
        // every row and can serve as the guard.
        char buffer[32];
        std::memset(buffer, kGuard, sizeof buffer);
        const char* next = Token_CopyUntil(buffer, c.size, c.input, ',');
        // Null and empty input both answer null, which ends a loop over a list.
        if (c.consumed < 0)
            EXPECT_EQ(next, nullptr);
        else
            EXPECT_EQ(next, c.input + c.consumed);
        if (c.copied)
            EXPECT_STREQ(buffer, c.copied);
        else
            EXPECT_EQ(buffer[0], kGuard);
        // With size 4, "alp" and its terminator fill bytes 0 to 3, so byte 4 must still hold the
        // guard value.
        EXPECT_EQ(buffer[c.size], kGuard);
    }
}

TEST(ClientUtilText, TokenCopyUntilWalksAList) {
    std::vector<std::string> tokens;
    char buffer[8];
    for (const char* p = Token_CopyUntil(buffer, sizeof buffer, "1,22,333", ','); p;
         p = Token_CopyUntil(buffer, sizeof buffer, p, ',')) {
        // The call for the last token answers with the end of the input and not with null, so the
        // token has to be stored before the test for the end.
        tokens.emplace_back(buffer);
        if (!*p) break;
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"1", "22", "333"}));
}

struct DisplaySafeCase {
    const char* input;
    int32_t size;
    const char* expected;  // null: nothing written
};

TEST(ClientUtilText, MakeDisplaySafeDefusesTokensFormatsAndHotkeys) {
    const DisplaySafeCase cases[] = {
        {"#name 100%", 32, "*name 100*"},
        {"a#b", 32, "a#b"},  // only a leading number sign is a token
        {"%s%d", 32, "*s*d"},
        {"a&b", 32, "a&&b"},
        {"a&b", 4, "a&&"},   // the last letter no longer fits
        {"ab&c", 4, "abc"},  // the pair does not fit: dropped
        {"abcdef", 4, "abc"},
        {"abc", 1, ""},
        {"abc", 0, nullptr},
        {nullptr, 8, ""},
    };
    // The size includes the terminator, and a doubled ampersand is written whole or not at all.
    // With size 4, "a&b" becomes "a&&" and is full. In "ab&c" only one place is left after "ab",
    // so the pair is dropped, but the single "c" still fits.
    for (const DisplaySafeCase& c : cases) {
        // A std::string must not be built from a null pointer, so the null row gets a readable
        // name instead.
        SCOPED_TRACE(std::string(c.input ? c.input : "(null)") + " size " + std::to_string(c.size));
        char buffer[40];
        std::memset(buffer, kGuard, sizeof buffer);
        Text_MakeDisplaySafe(c.input, buffer, c.size);
        if (c.expected)
            EXPECT_STREQ(buffer, c.expected);
        else
            EXPECT_EQ(buffer[0], kGuard);
        EXPECT_EQ(buffer[c.size], kGuard);
    }
}

TEST(ClientUtilText, StringCopyAdvanceWalksPackedTextsWithinTheSize) {
    // The texts start at offsets 0, 6 and 13, the last one being empty. The literal's own
    // terminator follows at 14, so the final answer still points inside the array.
    static const char packed[] = "first\0second\0\0";
    char buffer[16];
    std::memset(buffer, kGuard, sizeof buffer);

    const char* next = String_CopyAdvance(buffer, sizeof buffer, packed);
    EXPECT_STREQ(buffer, "first");
    EXPECT_EQ(next, packed + 6);

    // The buffer is refilled because the first copy has overwritten part of the guard bytes.
    std::memset(buffer, kGuard, sizeof buffer);
    next = String_CopyAdvance(buffer, 4, next);
    EXPECT_STREQ(buffer, "sec");
    EXPECT_EQ(buffer[4], kGuard);
    // Only "sec" was copied, but the answer skips the whole text: 6 + 6 letters + 1 terminator =
    // 13. Otherwise the next call would begin in the middle of a word.
    EXPECT_EQ(next, packed + 13);

    buffer[0] = kGuard;
    next = String_CopyAdvance(buffer, 0, next);  // the empty text: writes nothing
    EXPECT_EQ(buffer[0], kGuard);
    EXPECT_EQ(next, packed + 14);

    // A null source is passed on as null and leaves an empty text in the buffer, so old content
    // cannot be mistaken for a result.
    EXPECT_EQ(String_CopyAdvance(buffer, sizeof buffer, nullptr), nullptr);
    EXPECT_STREQ(buffer, "");
}

// ---- Engine-backed queries ----

class ClientUtilEngineTest : public ::testing::Test {
protected:
    // Each global is pointed at its part of this test's fake engine. g_pEngineTrace is left out,
    // and the one test that needs it sets it itself.
    void SetUp() override {
        m_engine.MakeCurrent();
        m_engine.globals.maxClients = 8;
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineTessel = &m_engine.engineTessel;
        g_pSpatialPartition = &m_engine.partition;
        g_pMatSystemSurface = &m_engine.surface.DrawingSurface();
    }
    void TearDown() override {
        // A test's player is a local variable and already destroyed by now, so the global must not
        // go on pointing at it.
        C_BasePlayer::SetLocalPlayer(nullptr);
        // The entities go while the engine pointers are still set, in case their destruction uses
        // them.
        m_entities.clear();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pEngineTessel = nullptr;
        g_pSpatialPartition = nullptr;
        g_pMatSystemSurface = nullptr;
        g_pEngineTrace = nullptr;
    }

    FrameEntity& Make(const std::string& name, int32_t index = -1) {
        m_entities.push_back(std::make_unique<FrameEntity>(name));
        m_entities.back()->Enter(index);
        return *m_entities.back();
    }

    host::FakeEngine m_engine;
    std::vector<std::unique_ptr<FrameEntity>> m_entities;
};

TEST_F(ClientUtilEngineTest, IndexIsPlayerCoversThePlayerSlotsOnly) {
    const struct {
        int32_t index;
        bool player;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {8, true}, {9, false}};
    // With maxClients at 8 the players are 1 to 8, both ends included. Index 0 and index 9 lie
    // just outside.
    for (const auto& c : cases) EXPECT_EQ(IndexIsPlayer(c.index), c.player) << c.index;
    // Without globals there is no player count to compare with, so even index 1 is refused.
    g_pGlobals = nullptr;
    EXPECT_FALSE(IndexIsPlayer(1));
}

TEST_F(ClientUtilEngineTest, LocalPlayerQueriesAnswerZeroWithoutAPlayer) {
    EXPECT_EQ(Get_LocalObserverMode(), 0);
    EXPECT_EQ(Get_LocalObserverTargetIndex(), 0);
    EXPECT_EQ(Get_LocalTeamNumber(), 0);

    C_BasePlayer player;
    C_BasePlayer::SetLocalPlayer(&player);
    player.m_iObserverMode = 4;
    player.TeamChanged(3);
    EXPECT_EQ(Get_LocalObserverMode(), 4);
    EXPECT_EQ(Get_LocalTeamNumber(), 3);
    // An observer mode alone gives no target; the handle must also resolve to an entity.
    EXPECT_EQ(Get_LocalObserverTargetIndex(), 0);  // watching nothing

    FrameEntity& target = Make("target", 5);
    player.m_hObserverTarget = target.Handle();
    EXPECT_EQ(Get_LocalObserverTargetIndex(), 5);
    // The entity object itself lives on in m_entities. Only its handle stops resolving, and that
    // alone must bring the answer back to 0, so a stale target is not read.
    ClientEntityList().RemoveEntityByHandle(target.Handle());  // gone: the handle resolves to none
    EXPECT_EQ(Get_LocalObserverTargetIndex(), 0);
}

TEST_F(ClientUtilEngineTest, ScreenSizeIsTheRootPanelsWhenThereIsOneElseTheScreens) {
    CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
    ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
    m_engine.surface.SetScreenSize(1280, 720);
    // The panel's size differs from the screen's, so each answer shows which of the two it came
    // from.
    m_engine.panels.SetSize(m_engine.engineTessel.GetPanel(ENGINE_PANEL_CLIENT_MODULE), 640, 480);

    EXPECT_EQ(Get_ScreenWidth(), 640);
    EXPECT_EQ(Get_ScreenHeight(), 480);

    // With the panel gone the same queries must fall back to the size of the screen.
    m_engine.engineTessel.SetAbsent(ENGINE_PANEL_CLIENT_MODULE, true);
    EXPECT_EQ(Get_ScreenWidth(), 1280);
    EXPECT_EQ(Get_ScreenHeight(), 720);
    // The engine goes with the test: later tests must not find its services.
    CreateInterfaceFn none[] = {nullptr};
    // The result is not checked, since connecting to an empty factory list cannot find any
    // interfaces.
    tessel::ConnectInterfaces("CLIENT", none, 1);
}

TEST_F(ClientUtilEngineTest, PixelWidthSumsTheSurfacesCharacterWidths) {
    m_engine.surface.DrawingSurface().SetCharacterWidth(7);
    // Three characters of 7 each make 21. Empty and null texts both measure 0.
    EXPECT_EQ(Text_PixelWidth(1, u"abc"), 21);
    EXPECT_EQ(Text_PixelWidth(1, u""), 0);
    EXPECT_EQ(Text_PixelWidth(1, nullptr), 0);
}

TEST_F(ClientUtilEngineTest, TextMessagesComeFromTheEngineByExactName) {
    m_engine.textMessages.Add("GameOver", "title", -4, "The game is over");
    const ClientTextMessage* message = Engine_GetTextMessage("GameOver");
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->title, "title");
    EXPECT_EQ(message->effect, -4);
    EXPECT_STREQ(message->text, "The game is over");
    // The lookup respects case, so a name that differs only in its capitals finds nothing.
    EXPECT_EQ(Engine_GetTextMessage("gameover"), nullptr);
    EXPECT_EQ(Engine_GetTextMessage(nullptr), nullptr);
}

// ---- Angles ----

TEST(ClientUtilAngles, NormalizeBringsEachComponentOnceIntoRange) {
    QAngle angles(190.0f, -200.0f, 540.0f);
    Normalize_Angles(angles);
    // One turn of 360 is added or taken away: 190 - 360 = -170, -200 + 360 = 160 and 540 - 360 =
    // 180. The last lands on the edge of the range and stays there.
    EXPECT_EQ(angles, QAngle(-170.0f, 160.0f, 180.0f));

    QAngle edges(180.0f, -180.0f, 0.0f);  // the ends of the range stay
    Normalize_Angles(edges);
    EXPECT_EQ(edges, QAngle(180.0f, -180.0f, 0.0f));
}

TEST(ClientUtilAngles, InterpolateTurnsTheShortWayRound) {
    QAngle out;
    Interpolate_Angles(QAngle(0.0f, 0.0f, 0.0f), QAngle(0.0f, 90.0f, 0.0f), 0.5f, out);
    EXPECT_NEAR(out.x, 0.0f, 1e-3f);
    EXPECT_NEAR(out.y, 45.0f, 1e-3f);
    EXPECT_NEAR(out.z, 0.0f, 1e-3f);

    // From 170 to -170 is 20 degrees through 180, not 340 through 0.
    Interpolate_Angles(QAngle(0.0f, 170.0f, 0.0f), QAngle(0.0f, -170.0f, 0.0f), 0.5f, out);
    // 180 and -180 are the same direction, so either sign is accepted.
    EXPECT_NEAR(std::fabs(out.y), 180.0f, 1e-3f);

    QAngle from(10.0f, 20.0f, 30.0f);
    // The output is the same object as the first input. The function must therefore have read what
    // it needs before it writes, and a fraction of 0 must give the start back unchanged.
    Interpolate_Angles(from, QAngle(-10.0f, 60.0f, 0.0f), 0.0f, from);  // out aliases from
    EXPECT_NEAR(from.x, 10.0f, 1e-3f);
    EXPECT_NEAR(from.y, 20.0f, 1e-3f);
    EXPECT_NEAR(from.z, 30.0f, 1e-3f);
}

// ---- Entities in a box ----

// A partition element that is no client entity (a static prop, say).
class LooseElement final : public IHandleEntity {
public:
    void SetOwnHandle(const EHandle& handle) override { m_handle = handle; }
    const EHandle& GetOwnHandle() const override { return m_handle; }

private:
    // The tests leave this handle at its default, so it names no entity in the client list. That
    // is how the code under test can tell such an element apart.
    EHandle m_handle;
};

TEST_F(ClientUtilEngineTest, EntitiesInBoxSkipsNonEntitiesAndHonoursTheFlagMask) {
    const Vector mins(-10, -10, -10), maxs(10, 10, 10);
    FrameEntity& onGround = Make("onGround");
    FrameEntity& ducking = Make("ducking");
    FrameEntity& far = Make("far");
    FrameEntity& otherList = Make("otherList");
    LooseElement loose;
    onGround.m_fFlags = 0x1;
    ducking.m_fFlags = 0x2;
    far.m_fFlags = 0x1;
    otherList.m_fFlags = 0x1;
    // Element by element: one that is no entity, two inside the box with different flags, one
    // outside the box, and one inside it but on another partition list. The queries below differ
    // in which of these they let through.
    m_engine.partition.CreateHandle(&loose, 0x4, mins, maxs);
    m_engine.partition.CreateHandle(&onGround, 0x4, mins, maxs);
    m_engine.partition.CreateHandle(&ducking, 0x4, mins, maxs);
    m_engine.partition.CreateHandle(&far, 0x4, Vector(100, 100, 100), Vector(110, 110, 110));
    m_engine.partition.CreateHandle(&otherList, 0x8, mins, maxs);

    // The box is taken by reference because it is its own cursor. After collecting it stands at
    // its end, which the check on Current() relies on.
    auto collect = [](CEntitiesInBox& box) {
        std::vector<C_BaseEntity*> found;
        for (; box.Current(); box.Advance()) found.push_back(box.Current());
        return found;
    };
    // A flag mask of 0 means no filter, so both entities in the box are found whatever their
    // flags.
    CEntitiesInBox all(Vector(-1, -1, -1), Vector(1, 1, 1), 0, 0x4);
    EXPECT_EQ(collect(all), (std::vector<C_BaseEntity*>{&onGround, &ducking}));
    EXPECT_EQ(all.Current(), nullptr);

    CEntitiesInBox grounded(Vector(-1, -1, -1), Vector(1, 1, 1), 0x1, 0x4);
    EXPECT_EQ(collect(grounded), (std::vector<C_BaseEntity*>{&onGround}));

    // An entity needs only one of the flags: one here has 0x1, another 0x2, and none has both. The
    // list mask works the same way and now brings in the entity on list 0x8.
    CEntitiesInBox eitherList(Vector(-1, -1, -1), Vector(1, 1, 1), 0x1 | 0x2, 0x4 | 0x8);
    EXPECT_EQ(collect(eitherList), (std::vector<C_BaseEntity*>{&onGround, &ducking, &otherList}));
}

TEST_F(ClientUtilEngineTest, EntitiesInBoxKeeps256AndStopsTheQuery) {
    const Vector mins(-1, -1, -1), maxs(1, 1, 1);
    // 300 entities are more than the 256 the box can hold, and all of them lie in it.
    for (int i = 0; i < 300; ++i) {
        FrameEntity& entity = Make("e" + std::to_string(i));
        m_engine.partition.CreateHandle(&entity, 0x4, mins, maxs);
    }
    CEntitiesInBox box(mins, maxs, 0, 0x4);
    EXPECT_EQ(box.Count(), CEntitiesInBox::kMaxEntities);
    // The entities kept are the first 256 in the order they were added, so the overflow loses the
    // later ones.
    for (int i = 0; i < CEntitiesInBox::kMaxEntities; ++i, box.Advance())
        ASSERT_EQ(box.Current(), m_entities[i].get()) << i;
    EXPECT_EQ(box.Current(), nullptr);
}

TEST_F(ClientUtilEngineTest, FlaggedEnumeratorSaysStopOnceFull) {
    FrameEntity& a = Make("a");
    FrameEntity& b = Make("b");
    LooseElement loose;
    C_BaseEntity* list[2] = {};
    CFlaggedEntitiesEnum enumerator(list, 2, 0);
    EXPECT_EQ(enumerator.EnumElement(&a), PartitionIteration::Continue);
    EXPECT_EQ(enumerator.EnumElement(&loose), PartitionIteration::Continue);
    EXPECT_EQ(enumerator.EnumElement(nullptr), PartitionIteration::Continue);
    // Stop is returned by the call that fills the last place, not by the next one, so the
    // partition does not go on for nothing. The elements skipped before it used up no room.
    EXPECT_EQ(enumerator.EnumElement(&b), PartitionIteration::Stop);
    EXPECT_EQ(enumerator.EnumElement(&a), PartitionIteration::Stop);  // full: nothing more is written
    EXPECT_EQ(enumerator.GetCount(), 2);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &b);
}

TEST(ClientUtilEntitiesInBox, FindsNothingWithoutAPartition) {
    // This test uses no fixture, so it depends on the pointer being null. Checking that first
    // keeps a leftover partition from giving a misleading result.
    ASSERT_EQ(g_pSpatialPartition, nullptr);
    CEntitiesInBox box(Vector(-1, -1, -1), Vector(1, 1, 1), 0, 0xFF);
    EXPECT_EQ(box.Count(), 0);
    EXPECT_EQ(box.Current(), nullptr);
}

// ---- Water level ----

TEST_F(ClientUtilEngineTest, WaterLevelFindsTheSurfaceWithinOneUnit) {
    // SetUp() does not provide the trace, and TearDown() clears it again.
    g_pEngineTrace = &m_engine.trace;
    const Vector where(5.0f, 5.0f, 0.0f);
    struct Case {
        const char* what;
        int32_t contents;
        float top;  // of a volume from -50 up, around the probe
        float low, high;
        float expected;
        float tolerance;
    };
    // If the low height is dry, the answer is the low height. If the high one is covered, the
    // answer is the high one. Both are exact, hence a tolerance of 0. In the last row the heights
    // are only 0.5 apart, so the search has nothing left to narrow and gives 10.5, although the
    // water ends at 10.2.
    const Case cases[] = {
        {"water up to 37.5", 0x20, 37.5f, 0.0f, 100.0f, 37.5f, 1.0f},
        {"slime counts as water", 0x10, 37.5f, 0.0f, 100.0f, 37.5f, 1.0f},
        {"dry at the low height", 0x20, -10.0f, 0.0f, 100.0f, 0.0f, 0.0f},
        {"covered at the high height", 0x20, 150.0f, 0.0f, 100.0f, 100.0f, 0.0f},
        {"solid is not water", 0x1, 37.5f, 0.0f, 100.0f, 0.0f, 0.0f},
        {"heights within a unit", 0x20, 10.2f, 10.0f, 10.5f, 10.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The volume reaches from -10 to 20 in x and y, so the probe at (5, 5) is inside it and
        // only the height decides.
        const auto volume =
            m_engine.trace.AddVolume(Vector(-10, -10, -50), Vector(20, 20, c.top), c.contents);
        EXPECT_NEAR(Util_WaterLevel(where, c.low, c.high), c.expected, c.tolerance);
        // Each volume is removed before the next row, or later rows would find the water of
        // earlier ones.
        m_engine.trace.RemoveBox(volume);
    }
}

// ---- Impacts ----

class ImpactEntity : public FrameEntity {
public:
    using FrameEntity::FrameEntity;
    // Instead of drawing anything, the override records what it was given. The trace is kept as an
    // address and only compared, because it belongs to the loop round that made it.
    void ShowImpactAtTrace(const TraceResult& trace, int32_t damageType, const char* effect) override {
        ++m_impacts;
        m_trace = &trace;
        m_damageType = damageType;
        m_effect = effect;
    }
    int m_impacts = 0;
    const TraceResult* m_trace = nullptr;
    int32_t m_damageType = 0;
    const char* m_effect = nullptr;
};

TEST_F(ClientUtilEngineTest, ImpactEffectOnlyForAnEntityHitOnAnImpactSurface) {
    ImpactEntity target("target");
    target.Enter();
    LooseElement loose;
    struct Case {
        const char* what;
        IHandleEntity* entity;
        uint16_t surfaceFlags;
        float fraction;
        bool shown;
    };
    // Surface bits 0x4 and 0x80 each suppress the effect, while 0x1, 0x2 and 0x100 do not. A
    // fraction of 1.0 means the trace ran its full length without a hit, so nothing is shown even
    // though an entity is set.
    const Case cases[] = {
        {"hit", &target, 0x0, 0.5f, true},
        {"other surface bits", &target, 0x1 | 0x2 | 0x100, 0.5f, true},
        {"nothing hit", nullptr, 0x0, 0.5f, false},
        {"sky", &target, 0x4, 0.5f, false},
        {"no decals", &target, 0x80, 0.5f, false},
        {"full length", &target, 0x0, 1.0f, false},
        {"not a client entity", &loose, 0x0, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One target serves all rows, so its counter starts again in each.
        target.m_impacts = 0;
        TraceResult trace;
        trace.entity = c.entity;
        trace.surfaceFlags = c.surfaceFlags;
        trace.fraction = c.fraction;
        Trace_ImpactEffect(trace, 0x2, "CustomImpact");
        ASSERT_EQ(target.m_impacts, c.shown ? 1 : 0);
        if (c.shown) {
            // The addresses must match: the entity gets the caller's own trace and not a copy of
            // it.
            EXPECT_EQ(target.m_trace, &trace);
            EXPECT_EQ(target.m_damageType, 0x2);
            EXPECT_STREQ(target.m_effect, "CustomImpact");
        }
    }
    // The target is a local variable, so it leaves the entity list before it is destroyed.
    ClientEntityList().RemoveEntityByHandle(target.Handle());
}

// ---- Precaching a class ----

int g_probeLoads = 0;
// The counters are global because the probe is created and destroyed inside UTIL_PrecacheOther(),
// where the test has no pointer to it.
int g_probeDestroyed = 0;

class PrecacheProbe : public C_BaseEntity {
public:
    ~PrecacheProbe() override { ++g_probeDestroyed; }
    void LoadAssets() override { ++g_probeLoads; }
};

C_BaseEntity* MakePrecacheProbe() { return new PrecacheProbe; }

TEST(ClientUtilPrecache, PrecachesAndReleasesAKnownClassWarnsOnAnUnknownOne) {
    // The registration connects the name with the function that makes the probe, which is the only
    // way UTIL_PrecacheOther() can find it. Being static, the object outlives the test.
    static CClassMapRegistration s_probe("test_precache_probe", "PrecacheProbe", sizeof(PrecacheProbe),
                                         MakePrecacheProbe);
    qmtest::SpewCapture spew;
    g_probeLoads = g_probeDestroyed = 0;
    UTIL_PrecacheOther("test_precache_probe");
    EXPECT_EQ(g_probeLoads, 1);
    // The instance is made only to load its assets, so exactly one destruction shows that it was
    // not leaked.
    EXPECT_EQ(g_probeDestroyed, 1);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);

    UTIL_PrecacheOther("no_such_class");
    EXPECT_EQ(spew.Text(SpewType::Warning), "NULL Ent in UTIL_PrecacheOther\n");
    // The unknown name produced its warning and no object, so the count from the first call is
    // unchanged.
    EXPECT_EQ(g_probeLoads, 1);
}

// ---- Random numbers ----

TEST(ClientUtilRandom, FollowsTheRunTimeLibrarysSequence) {
    // The run-time library's first three numbers after seeding with 1.
    CRT_SRand(1);
    // The three draws must follow the seeding directly and in this order, since each one advances
    // the generator's state. Any other draw in between would shift the sequence.
    EXPECT_EQ(Random_Int0To32767(), 41);
    EXPECT_EQ(Random_Int0To32767(), 18467);
    EXPECT_EQ(Random_Int0To32767(), 6334);
}

}  // namespace
