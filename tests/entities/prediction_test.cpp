// Prediction on the entity side: the packed layout of prediction
// descriptions, saving, restoring, shifting and comparing frames, becoming
// predicted once, the predictables list's order, predictable ids, the
// server's entity taking over from the client's prediction of it, and the
// release of client-created entities an update leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enginebinding.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/predictablelist.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/input.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "frame/predictableid.h"
#include "frame/prediction.h"
#include "frame/predictionpack.h"
#include "frame/predictioncopy.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "render/clientleafsystem.h"
#include "support/testsupport.h"

using host::ServerProp;

namespace {

// An entity that asks to be predicted.
class PredictableEntity : public C_BaseEntity {
public:
    // CheckInitPredictable leaves a plain C_BaseEntity alone even when its id belongs to the local
    // player, so tests that need frames and storage use this type.
    bool WantsPrediction() override { return true; }
};

// An id of the player in entity slot `playerIndex` (the id stores the slot
// minus one).
uint32_t IdWord(int32_t playerSlot, int32_t command, int32_t hash, int32_t instance, bool acknowledged) {
    // Packs, from the low bit up: 1 bit acknowledged, 5 bits slot, 10 bits command, 12 bits hash,
    // 4 bits instance. IdWord(3, 17, 100, 2, true) is 1 + (3 << 1) + (17 << 6) + (100 << 16) + (2
    // << 28) = 0x20640447. The slot goes in as passed, so the player at entity index 1 is given as
    // 0. Nothing is masked: a value too wide for its field would spill into the next one.
    return (acknowledged ? 1u : 0u) | (static_cast<uint32_t>(playerSlot) << 1) |
           (static_cast<uint32_t>(command) << 6) | (static_cast<uint32_t>(hash) << 16) |
           (static_cast<uint32_t>(instance) << 28);
}

// Gives each test a fake engine, a world and a local player, and takes them down again. Entities
// from MakeClientOnly belong to the fixture, which releases them in TearDown. A test whose entity
// is meant to be released by the code under test must create it with new instead, or TearDown
// would release a dead pointer.
class PredictionWorld : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        // The watch lines printed on saving start with this tick, so the text expected in
        // BecomingPredictedSavesTheEntityIntoEveryFrame depends on the value 100.
        m_engine->globals.tickcount = 100;
        m_engine->globals.interval_per_tick = 0.015f;
        qmtest::BindEngineInterfaces(*m_engine);
        DirtySpatialPartitionEntityList().Init();
        m_engine->modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        // The local player sits in entity slot 1, so its ids carry slot 0.
        m_local = new C_BasePlayer;
        m_local->index = 1;
        C_BasePlayer::SetLocalPlayer(m_local);
        // Console variables are global and outlive a test, so the reporting level is set to a
        // known value before each one.
        cl_showerror.SetIntValue(0);
    }

    // Entities go first, while the engine bindings, the entity list and the local player still
    // exist. The bindings go last, because the steps before them may still reach the engine.
    void TearDown() override {
        for (C_BaseEntity* e : m_clientOnly) e->NetworkRelease();
        // Covers server entities a test created through m_net and left in place; slots that are
        // already empty are skipped.
        for (int32_t i = 0; i < MAX_NETWORKED_ENTITIES; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) m_net.ReleaseEntity(i);
        // Cleared before the delete so that the global local player does not point at freed
        // memory.
        C_BasePlayer::SetLocalPlayer(nullptr);
        delete m_local;
        // Applies to each test using this fixture: an entity that was released but stayed in the
        // global list would show up here rather than disturb a later test.
        EXPECT_EQ(Predictables()->GetPredictableCount(), 0);
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        qmtest::UnbindEngineInterfaces();
    }

    template <class T = PredictableEntity>
    T* MakeClientOnly() {
        auto* e = new T;
        // EXPECT rather than ASSERT, because a fatal assertion returns void and this function
        // returns a pointer.
        EXPECT_TRUE(e->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
        m_clientOnly.push_back(e);
        return e;
    }

    // A client-only entity carrying the local player's id, made predicted.
    PredictableEntity* MakePredicted() {
        PredictableEntity* e = MakeClientOnly();
        // Slot 0 matches the local player at entity index 1. Command 5 and hash 9 are arbitrary;
        // the id has to be set before CheckInitPredictable, which decides by it.
        e->m_PredictableID.AssignWord(IdWord(0, 5, 9, 0, false));
        e->CheckInitPredictable("test");
        return e;
    }

    std::unique_ptr<host::FakeEngine> m_engine;
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
    C_BasePlayer* m_local = nullptr;
    // Raw pointers that TearDown releases; an entity in here must still be alive when the test
    // ends.
    std::vector<C_BaseEntity*> m_clientOnly;
};

// ---------------------------------------------------------------------------
// Packed layout

TEST(PredictionLayout, BaseFirstThenFieldsInOrderSkippingPrivateAndUnpackedTypes) {
    // The descriptions are static and written to: computing the packed size stores the offsets in
    // the field entries and sets m_bPackedOffsetsDone. Entry 0 is a blank placeholder, so real
    // fields are counted from 1.
    static fielddesc_t baseFields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "base_int", 0, 2, 0),
    };
    static datadesc_t base = DataDesc_Make(baseFields, "Base");
    static fielddesc_t innerFields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_SHORT, "inner_short", 0, 1, 0),
    };
    static datadesc_t inner = DataDesc_Make(innerFields, "Inner");
    static fielddesc_t fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_CHARACTER, "c", 0, 3, 0),
        DataDesc_Field(FIELD_FLOAT, "private", 0, 1, FIELDDESC_PRIVATE),
        DataDesc_Field(FIELD_CUSTOM, "custom", 0, 1, 0),
        DataDesc_Field(FIELD_STRING, "name", 0, 1, 0),
        [] {
            // The nested description has to be attached after the field is made, hence the small
            // lambda inside the initializer.
            fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, "inner", 0, 1, 0);
            f.m_pEmbedded = &inner;
            return f;
        }(),
        DataDesc_Field(FIELD_EHANDLE, "handle", 0, 1, 0),
        DataDesc_Field(FIELD_TIME, "time", 0, 1, 0),
    };
    static datadesc_t derived = DataDesc_Make(fields, "Derived", &base);

    const int32_t pointer = static_cast<int32_t>(sizeof(void*));
    // Two base integers take 8 bytes, three characters 3, the string one pointer, the embedded
    // short 2 and the handle 4. The private, custom and time fields add nothing. With 8-byte
    // pointers that makes 25.
    EXPECT_EQ(Prediction_PackedSize(&derived), 8 + 3 + pointer + 2 + 4);
    EXPECT_EQ(baseFields[1].m_Offset[FIELD_OFFSET_PACKED], 0);
    EXPECT_EQ(fields[1].m_Offset[FIELD_OFFSET_PACKED], 8);
    // The string follows the characters directly at 8 + 3 = 11. Packed offsets have no alignment
    // padding, so values in a frame must be read bytewise, not through a typed pointer.
    EXPECT_EQ(fields[4].m_Offset[FIELD_OFFSET_PACKED], 11);
    EXPECT_EQ(fields[5].m_Offset[FIELD_OFFSET_PACKED], 11 + pointer);
    // Offsets inside an embedded description count from the start of that part, not from the start
    // of the frame; the part's own place is in fields[5].
    EXPECT_EQ(innerFields[1].m_Offset[FIELD_OFFSET_PACKED], 0);
    EXPECT_EQ(fields[6].m_Offset[FIELD_OFFSET_PACKED], 13 + pointer);
    EXPECT_TRUE(derived.m_bPackedOffsetsDone);
}

// The packed size and the frame's byte count are separate figures: with no fields the first is 0,
// while the second has a minimum of 4, so a frame is not a zero-byte block.
TEST(PredictionLayout, ADescriptionWithoutFieldsStillGetsFourByteFrames) {
    static fielddesc_t none[] = {fielddesc_t{}};
    static datadesc_t empty = DataDesc_Make(none, "Empty");
    EXPECT_EQ(Prediction_PackedSize(&empty), 0);
    EXPECT_EQ(Prediction_FrameBytes(&empty), 4);
}

TEST(PredictionLayout, TheEntityDescriptionPacksItsTwentyEightFieldsWithTheCollisionPart) {
    C_BaseEntity e;
    datadesc_t* map = e.GetPredictionFieldList();
    ASSERT_EQ(map->m_nFields, 28);
    EXPECT_STREQ(map->m_pClassName, "C_BaseEntity");
    // Collision box 28 bytes, then the entity's own 173.
    EXPECT_EQ(Prediction_PackedSize(map), 201);
    // The entity's first own field starts where the 28 collision bytes end, and 28 + 173 = 201
    // leaves no room for padding.
    EXPECT_EQ(map->m_pFields[1].m_Offset[FIELD_OFFSET_PACKED], 28);
}

// ---------------------------------------------------------------------------
// Frames

TEST_F(PredictionWorld, SaveAndRestoreGoThroughTheWrappedSlotAndKeepTheShadowMark) {
    PredictableEntity* e = MakePredicted();
    ASSERT_TRUE(e->HasPredictionStorage());
    // Slots wrap around at kPredictedFrameSlots, which is 90: 91 modulo 90 is 1. Saving to 91 and
    // restoring from 1 below therefore use the same block.
    EXPECT_EQ(e->PredictedFrameBlock(91), e->PredictedFrameBlock(1));

    e->m_flGravity = 0.5f;
    e->m_vecBaseVelocity = Vector(1, 2, 3);
    e->m_iEFlags = 0;
    e->SaveData("test", 91, PREDICTION_COPY_ALL);

    e->m_flGravity = 2.0f;
    e->m_vecBaseVelocity = Vector();
    // Both flags differ from the saved 0. Restoring takes the saved flag word except for the
    // shadow mark, which keeps its live value: the mark stays on and the no-think flag is cleared.
    e->m_iEFlags = EFL_DIRTY_SHADOWUPDATE | EFL_NO_THINK_SCHEDULED;
    e->RestoreData("test", 1, PREDICTION_COPY_ALL);
    EXPECT_EQ(e->m_flGravity, 0.5f);
    EXPECT_EQ(e->m_vecBaseVelocity, Vector(1, 2, 3));
    EXPECT_EQ(e->m_iEFlags & EFL_DIRTY_SHADOWUPDATE, EFL_DIRTY_SHADOWUPDATE);
    EXPECT_EQ(e->m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);

    // Saved with the mark, restored without it: it stays off.
    e->m_iEFlags = EFL_DIRTY_SHADOWUPDATE;
    e->SaveData("test", 2, PREDICTION_COPY_ALL);
    e->m_iEFlags = 0;
    e->RestoreData("test", 2, PREDICTION_COPY_ALL);
    EXPECT_EQ(e->m_iEFlags & EFL_DIRTY_SHADOWUPDATE, 0);
}

// Each restore reads the same frame, in which both fields were saved, so the copy kind alone
// decides which one returns. The field that is not selected must keep its live value, 2.0 for
// gravity in the first restore and 7 for the team in the second.
TEST_F(PredictionWorld, CopyKindsSelectNetworkedOrOtherFields) {
    PredictableEntity* e = MakePredicted();
    e->m_iTeamNum = 3;      // networked
    e->m_flGravity = 0.5f;  // not networked
    e->SaveData("test", 4, PREDICTION_COPY_ALL);
    e->m_iTeamNum = 7;
    e->m_flGravity = 2.0f;
    e->RestoreData("test", 4, PREDICTION_COPY_NETWORKED);
    EXPECT_EQ(e->m_iTeamNum, 3);
    EXPECT_EQ(e->m_flGravity, 2.0f);
    e->m_iTeamNum = 7;
    e->RestoreData("test", 4, PREDICTION_COPY_NON_NETWORKED);
    EXPECT_EQ(e->m_iTeamNum, 7);
    EXPECT_EQ(e->m_flGravity, 0.5f);
}

TEST_F(PredictionWorld, ShiftingRotatesTheFirstFramesLeft) {
    PredictableEntity* e = MakePredicted();
    // Block addresses are recorded because shifting moves the pointers between slots and leaves
    // the contents where they are.
    std::vector<void*> before;
    for (int32_t i = 0; i < kPredictedFrameSlots; ++i) before.push_back(e->PredictedFrameBlock(i));
    // Rotates the first 5 slots left by 2: slots 0 to 2 get the old blocks 2 to 4, and the two
    // displaced blocks 0 and 1 land in slots 3 and 4. Slots 5 and up are untouched.
    e->ShiftFrames(2, 5);
    const int order[] = {2, 3, 4, 0, 1, 5, 6};
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(e->PredictedFrameBlock(i), before[order[i]]) << i;
    // Out-of-range totals stay within the frames.
    e->ShiftFrames(3, 500);
    // The total of 500 is cut to 90, so all frames rotate left by 3 and slot 0 moves to slot 87.
    // After the first shift slot 0 held the old block 2, which is why before[2] is expected.
    EXPECT_EQ(e->PredictedFrameBlock(kPredictedFrameSlots - 3), before[2]);
}

TEST_F(PredictionWorld, TheReceivedStateIsComparedWithTheAcknowledgedFrameWithinTolerance) {
    PredictableEntity* e = MakePredicted();
    e->m_vecNetworkOrigin = Vector(10, 0, 0);
    // The prediction goes into slot 0, which is the frame PostNetworkDataReceived(1) compares
    // with: one acknowledged command means the first frame. The live fields changed below play the
    // part of the state received from the server.
    e->SaveData("predicted", 0, PREDICTION_COPY_ALL);
    EXPECT_FALSE(e->PostNetworkDataReceived(1));
    e->m_vecNetworkOrigin = Vector(10.1f, 0, 0);  // within 0.125
    EXPECT_FALSE(e->PostNetworkDataReceived(1));
    e->m_vecNetworkOrigin = Vector(11, 0, 0);
    EXPECT_TRUE(e->PostNetworkDataReceived(1));
    // The origin still differs by 1 here, but with no command acknowledged there is no frame to
    // compare with, so no error is returned.
    EXPECT_FALSE(e->PostNetworkDataReceived(0));
    // Angles are never counted.
    e->m_vecNetworkOrigin = Vector(10, 0, 0);
    e->m_angNetworkAngles = QAngle(0, 90, 0);
    EXPECT_FALSE(e->PostNetworkDataReceived(1));
}

// The return value does not depend on the reporting level: a difference in the team number counts
// as an error in all four cases, and only the printed text varies.
TEST_F(PredictionWorld, ANegativeShowErrorReportsOnlyThatEntitysDifferences) {
    PredictableEntity* seven = MakePredicted();
    PredictableEntity* eight = MakePredicted();
    // The index is set by hand so that a negative level can pick the entity out; both remain
    // client-only entities.
    seven->index = 7;
    eight->index = 8;
    struct Case {
        int32_t showError;
        int reports7, reports8;
    };
    // Levels 0 and 1 do not name the field, -7 names it for the entity with index 7 alone, and 2
    // names it for both.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {-7, 1, 0}, {2, 1, 1}};
    for (const Case& c : cases) {
        cl_showerror.SetIntValue(c.showError);
        int reports[2] = {0, 0};
        PredictableEntity* entities[2] = {seven, eight};
        for (int i = 0; i < 2; ++i) {
            PredictableEntity* e = entities[i];
            e->m_iTeamNum = 1;
            e->SaveData("predicted", 0, PREDICTION_COPY_ALL);
            e->m_iTeamNum = 2;
            // Created inside the loop, so each entity's text is counted apart from the other's.
            qmtest::SpewCapture spew;
            EXPECT_TRUE(e->PostNetworkDataReceived(1));
            // One report line names the field that differs.
            const std::string text = spew.Text(SpewType::Message);
            for (size_t at = text.find("m_iTeamNum"); at != std::string::npos;
                 at = text.find("m_iTeamNum", at + 1))
                ++reports[i];
        }
        EXPECT_EQ(reports[0], c.reports7) << c.showError;
        EXPECT_EQ(reports[1], c.reports8) << c.showError;
    }
    cl_showerror.SetIntValue(0);
    // Back to -1, the index client-only entities carry, before TearDown releases them.
    seven->index = -1;
    eight->index = -1;
}

// ---------------------------------------------------------------------------
// Becoming predicted

TEST_F(PredictionWorld, OnlyTheLocalPlayersIdMakesAnEntityPredictedAndOnlyOnce) {
    PredictableEntity* other = MakeClientOnly();
    // Player slot 3 is not the local player's slot 0, so the entity is refused although it wants
    // prediction. The next entity is the reverse case: the right id, but a type that does not ask
    // for prediction.
    other->m_PredictableID.AssignWord(IdWord(3, 5, 9, 0, false));
    other->CheckInitPredictable("test");
    EXPECT_FALSE(other->IsPredictedEntity());
    EXPECT_FALSE(other->HasPredictionStorage());

    C_BaseEntity* unwilling = MakeClientOnly<C_BaseEntity>();
    unwilling->m_PredictableID.AssignWord(IdWord(0, 5, 9, 0, false));
    unwilling->CheckInitPredictable("test");
    EXPECT_FALSE(unwilling->IsPredictedEntity());

    PredictableEntity* e = MakePredicted();
    EXPECT_TRUE(e->IsPredictedEntity());
    ASSERT_EQ(Predictables()->GetPredictableCount(), 1);
    EXPECT_EQ(Predictables()->GetPredictable(0), e);
    void* received = e->GetReceivedBlock();
    void* first = e->PredictedFrameBlock(0);
    // The second call must leave the existing blocks in place; allocating again would lose the
    // frames already saved. Equal addresses and an unchanged count show that it does nothing.
    e->CheckInitPredictable("again");
    EXPECT_EQ(e->GetReceivedBlock(), received);
    EXPECT_EQ(e->PredictedFrameBlock(0), first);
    EXPECT_EQ(Predictables()->GetPredictableCount(), 1);

    // Detaching undoes all parts together: the predicted state, the storage and the list entry.
    // Asking for a frame afterwards yields null.
    e->DetachPrediction();
    EXPECT_FALSE(e->IsPredictedEntity());
    EXPECT_FALSE(e->HasPredictionStorage());
    EXPECT_EQ(e->PredictedFrameBlock(0), nullptr);
    EXPECT_EQ(Predictables()->GetPredictableCount(), 0);
}

// Becoming predicted saves the live entity into all ninety frames: each
// frame holds the state (and the same bytes as the received block), a
// watched field prints a line for every frame's save, and frames that
// already held other states are all saved over.
TEST_F(PredictionWorld, BecomingPredictedSavesTheEntityIntoEveryFrame) {
    // The entity asked for the field list is a temporary that is gone after this statement; the
    // description it returns is shared and outlives it.
    const fielddesc_t* gravity =
        PredictedFieldCopier::LookupFieldByName("m_flGravity", C_BaseEntity().GetPredictionFieldList());
    ASSERT_NE(gravity, nullptr);
    const int32_t at = gravity->m_Offset[FIELD_OFFSET_PACKED];
    // Copies the float out with memcpy, since a packed offset need not be a multiple of four.
    auto gravityIn = [at](const void* block) {
        float value;
        std::memcpy(&value, static_cast<const uint8_t*>(block) + at, sizeof value);
        return value;
    };

    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        PredictableEntity* e = MakeClientOnly();
        // Gives the entity the index that the watch variable names; a client-only entity would
        // otherwise have -1.
        e->index = 7;
        e->m_flGravity = 0.5f;
        e->m_iTeamNum = 3;
        e->m_vecBaseVelocity = Vector(1, 2, 3);
        e->m_PredictableID.AssignWord(IdWord(0, 5, 9, 0, false));
        pwatchent.SetString(watched ? "7" : "-1");
        pwatchvar.SetString(watched ? "m_flGravity" : "");
        qmtest::SpewCapture spew;
        e->CheckInitPredictable("test");
        // The watch is switched off before any assertion can leave the test, so it cannot leak
        // into others.
        pwatchent.SetString("-1");
        pwatchvar.SetString("");
        ASSERT_TRUE(e->HasPredictionStorage());

        const size_t bytes = static_cast<size_t>(Prediction_FrameBytes(e->GetPredictionFieldList()));
        for (int32_t slot = 0; slot < kPredictedFrameSlots; ++slot) {
            const void* frame = e->PredictedFrameBlock(slot);
            EXPECT_EQ(gravityIn(frame), 0.5f) << slot;
            EXPECT_EQ(std::memcmp(frame, e->GetReceivedBlock(), bytes), 0) << slot;
        }
        const std::string text = spew.Text(SpewType::Message);
        for (int32_t slot = 0; slot < kPredictedFrameSlots; ++slot) {
            char line[96];
            // The slot is padded to two digits, giving "slot 05" for slot 5, and 0.5 prints as
            // 0.500000.
            std::snprintf(line, sizeof line, "100 InitPredictable SaveData(slot %02i) m_flGravity : float (0.500000)\n",
                          static_cast<int>(slot));
            // One check serves both passes: with the watch on the line must be there for the slot,
            // with it off it must be absent.
            EXPECT_EQ(text.find(line) != std::string::npos, watched) << slot;
        }

        // Called again over frames holding other states, it saves over
        // every one of them.
        e->m_flGravity = 2.0f;
        // Makes slot 5 differ from the rest, so the loop below would catch a fill that left used
        // frames alone.
        e->SaveData("other", 5, PREDICTION_COPY_ALL);
        e->m_flGravity = 0.25f;
        // Called directly, because CheckInitPredictable does nothing for an entity that is already
        // predicted.
        e->InitPredictable();
        for (int32_t slot = 0; slot < kPredictedFrameSlots; ++slot)
            EXPECT_EQ(gravityIn(e->PredictedFrameBlock(slot)), 0.25f) << slot;
        e->index = -1;
    }
}

TEST_F(PredictionWorld, ThePredictablesListKeepsEntityOrderWithClientOnlyEntitiesLast) {
    std::vector<C_BaseEntity*> order;
    // Creates a server entity at the given index. A lambda that returns a pointer cannot use
    // ASSERT, so a failed creation is recorded and null is returned.
    auto networked = [&](int32_t index) {
        IClientNetworkable* n = m_net.CreateEntity("CBaseEntity", index, 1, {});
        EXPECT_NE(n, nullptr);
        return n ? C_BaseEntity::GetEntityAtIndex(index) : nullptr;
    };
    C_BaseEntity* local1 = MakeClientOnly();
    C_BaseEntity* e9 = networked(9);
    C_BaseEntity* e3 = networked(3);
    C_BaseEntity* local2 = MakeClientOnly();
    C_BaseEntity* e5 = networked(5);
    // Inserted out of order on purpose: client-only, 9, 3, client-only, 5. Sorting by plain index
    // would put the client-only entities first, since theirs is -1.
    for (C_BaseEntity* e : {local1, e9, e3, local2, e5})
        Predictables()->AddToPredictableList(e->GetOwnHandle());
    // Adding again changes nothing.
    Predictables()->AddToPredictableList(e3->GetOwnHandle());

    ASSERT_EQ(Predictables()->GetPredictableCount(), 5);
    EXPECT_EQ(Predictables()->GetPredictable(0), e3);
    EXPECT_EQ(Predictables()->GetPredictable(1), e5);
    EXPECT_EQ(Predictables()->GetPredictable(2), e9);
    // Only the place of the two client-only entities is fixed, not their order between themselves.
    for (int32_t i = 3; i < 5; ++i) EXPECT_EQ(Predictables()->GetPredictable(i)->index, -1);
    EXPECT_EQ(Predictables()->GetPredictable(5), nullptr);
    for (C_BaseEntity* e : {local1, e9, e3, local2, e5})
        Predictables()->RemoveFromPredictableList(e->GetOwnHandle());
}

// ---------------------------------------------------------------------------
// Predictable ids

TEST(PredictableIds, FieldsTextAndIdentity) {
    PredictableId id;
    EXPECT_FALSE(id.IsInUse());
    id.AssignWord(IdWord(3, 17, 100, 2, true));
    EXPECT_TRUE(id.IsInUse());
    EXPECT_EQ(id.GetPlayerSlot(), 3);
    EXPECT_EQ(id.GetCommandNumber(), 17);
    EXPECT_EQ(id.GetHash(), 100);
    EXPECT_EQ(id.GetInstance(), 2);
    EXPECT_STREQ(id.ToText(), "pl(3) cmd(17) hash(100) inst(2) ack(true)");
    id.MarkAcknowledged(false);
    EXPECT_STREQ(id.ToText(), "pl(3) cmd(17) hash(100) inst(2) ack(false)");
    // With all bits set each field shows its maximum: 5 bits give 31, 10 bits 1023, 12 bits 4095
    // and 4 bits 15.
    id.AssignWord(0xFFFFFFFFu);
    EXPECT_STREQ(id.ToText(), "pl(31) cmd(1023) hash(4095) inst(15) ack(true)");

    struct Case {
        uint32_t a, b;
        bool same;
    };
    // The first pair differs only in the acknowledged bit and still counts as the same id. That
    // lets a server's acknowledged id match the client's unacknowledged one. Each other pair
    // changes a single field, and that alone makes the ids different.
    const Case cases[] = {
        {IdWord(3, 17, 100, 2, true), IdWord(3, 17, 100, 2, false), true},
        {IdWord(3, 17, 100, 2, false), IdWord(3, 17, 100, 3, false), false},
        {IdWord(3, 17, 100, 2, false), IdWord(4, 17, 100, 2, false), false},
        {IdWord(3, 17, 100, 2, false), IdWord(3, 18, 100, 2, false), false},
        {IdWord(3, 17, 100, 2, false), IdWord(3, 17, 101, 2, false), false},
    };
    for (const Case& c : cases) {
        PredictableId a, b;
        a.AssignWord(c.a);
        b.AssignWord(c.b);
        EXPECT_EQ(a.SameId(b), c.same) << std::hex << c.a << " " << c.b;
        EXPECT_TRUE(a.SameId(a));
    }
}

TEST(PredictableIds, ClearingTheCreationCounters) {
    PredictableId::ClearCreationCounters();
    const PredictableIdCreationState& state = PredictableId_CreationState();
    // -1 lies below any command number an id can hold, since those run from 0 to 1023.
    EXPECT_EQ(state.lastCommandNumber, -1);
    EXPECT_EQ(state.creationCount, 0);
    for (int32_t count : state.instanceCounters) EXPECT_EQ(count, 0);
}

TEST(PredictableIds, TheReceiveProxyStoresTheWholeWord) {
    C_BaseEntity e;
    NetReceiveProxyData data{};
    data.m_Value.m_Int = static_cast<int32_t>(IdWord(1, 2, 3, 4, true));
    const NetReceiveTable* table = &DT_PredictableId::g_RecvTable;
    ASSERT_GT(table->m_nProps, 0);
    // The proxy is called directly with the entity's id as its target. Comparing whole words
    // checks the acknowledged bit too, which SameId would ignore.
    table->m_pProps[0].m_ProxyFn(&data, &e, &e.m_PredictableID);
    EXPECT_EQ(e.m_PredictableID.Word(), IdWord(1, 2, 3, 4, true));
}

// ---------------------------------------------------------------------------
// The server's entity takes over

TEST_F(PredictionWorld, AServerEntityWithTheIdOfAClientPredictionReleasesIt) {
    prediction->SetWorldPacketNumberForTest(42);
    PredictionContext context;
    // Not made through MakeClientOnly, because the arrival of the server entity releases it and
    // the fixture must not do so again. It is followed by handle from here on.
    auto* twin = new C_BaseEntity;
    ASSERT_TRUE(twin->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
    twin->m_PredictedCreation = &context;
    twin->m_PredictableID.AssignWord(IdWord(0, 12, 7, 1, false));
    const EHandle twinHandle = twin->GetOwnHandle();
    Predictables()->AddToPredictableList(twinHandle);

    // The word sent equals the twin's except for the acknowledged bit, which is set here.
    IClientNetworkable* server = m_net.CreateEntity(
        "CBaseEntity", 20, 1,
        {ServerProp::Table("predictable_id", {ServerProp::Int("m_PredictableID", static_cast<int32_t>(IdWord(
                                                                                     0, 12, 7, 1, true)))})});
    ASSERT_NE(server, nullptr);
    C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(20);
    // The handle no longer resolves, so the twin is gone; the context outlives it and now holds
    // the handle of the entity that replaced it.
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(twinHandle), nullptr);
    EXPECT_EQ(context.m_hServerEntity, entity->GetOwnHandle());
    EXPECT_TRUE(entity->m_bMayBePredicted);
    EXPECT_EQ(Predictables()->GetPredictableCount(), 0);
    prediction->SetWorldPacketNumberForTest(0);
}

TEST_F(PredictionWorld, TheDormantPredictableMarkRemembersItsPacket) {
    prediction->SetWorldPacketNumberForTest(7);
    PredictionContext context;
    C_BaseEntity* twin = MakeClientOnly<C_BaseEntity>();
    twin->m_PredictedCreation = &context;
    PredictableEntity* server = MakeClientOnly();
    // Called with false, the server's entity only marks the twin as dormant and notes the current
    // packet, 7. Once the packet number is 8 the twin no longer counts as having become dormant in
    // this packet.
    EXPECT_TRUE(server->OnPredictedEntityRemove(false, twin));
    EXPECT_TRUE(twin->IsDormantPredictable());
    EXPECT_TRUE(twin->BecameDormantThisPacket());
    prediction->SetWorldPacketNumberForTest(8);
    EXPECT_FALSE(twin->BecameDormantThisPacket());
    // The context is a local that dies when the test body ends, while the fixture releases the
    // twin later in TearDown, so the link has to be cut first.
    twin->m_PredictedCreation = nullptr;
    prediction->SetWorldPacketNumberForTest(0);
}

// ---------------------------------------------------------------------------
// Client-created entities an update leaves behind

// Updates with no commands to run: only the release of what is left behind
// acts.
class StaleEntityTest : public PredictionWorld {
protected:
    void SetUp() override {
        PredictionWorld::SetUp();
        m_savedInput = input;
        input = nullptr;
    }
    // The globals are reset here rather than at the end of the tests, so they are restored even
    // when a fatal assertion leaves a test early.
    void TearDown() override {
        input = m_savedInput;
        cl_showerror.SetIntValue(0);
        prediction->SetWorldPacketNumberForTest(0);
        PredictionWorld::TearDown();
    }
    CInput* m_savedInput = nullptr;
};

// A client-created entity whose id the server has not acknowledged goes with
// the update that acknowledges the command that created it; with
// "cl_showerror" on it is named, unless it was already marked for deletion.
TEST_F(StaleEntityTest, AnUnconfirmedClientCreatedEntityGoesOnceItsCommandIsAcknowledged) {
    struct Case {
        const char* name;
        int32_t showError;
        bool markedForDeletion;
        bool named;
    };
    const Case cases[] = {
        {"reported", 1, false, true},
        {"quiet", 0, false, false},
        {"already marked for deletion", 1, true, false},
    };
    // Runs on across the cases, so each update gets a frame number that has not been used before.
    int32_t frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cl_showerror.SetIntValue(c.showError);
        PredictionContext context;
        context.m_pszCreationModule = "weapon_spit.cpp";
        context.m_nCreationLineNumber = 77;
        context.m_nCreationCommandNumber = 20;
        auto* spit = new C_BaseEntity;
        ASSERT_TRUE(spit->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
        spit->m_PredictedCreation = &context;
        spit->m_PredictableID.AssignWord(IdWord(0, 20, 9, 1, false));
        if (c.markedForDeletion) spit->m_iEFlags |= 0x1;
        const EHandle handle = spit->GetOwnHandle();
        Predictables()->AddToPredictableList(handle);
        // The class name and the address are taken now, because the entity no longer exists when
        // the message is compared.
        const std::string className = spit->GetEntityClassName();
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(spit));

        // Spans both updates, so the exact comparison at the end also shows that the first one
        // printed nothing.
        qmtest::SpewCapture spew;
        // With 19 commands acknowledged, command 20 is still open and the entity stays; the next
        // update acknowledges 20 and it goes. A mark for deletion changes only the message, not
        // the release.
        prediction->UpdatePrediction(++frame, true, 19, 21);
        EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), spit) << "command 20 is not acknowledged yet";
        EXPECT_EQ(Predictables()->GetPredictableCount(), 1);
        prediction->UpdatePrediction(++frame, true, 20, 21);
        EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), nullptr);
        EXPECT_EQ(Predictables()->GetPredictableCount(), 0);
        const std::string message =
            c.named ? "Removing unack'ed predicted entity:  " + className +
                          " created weapon_spit.cpp(77) id == pl(0) cmd(20) hash(9) inst(1) ack(false) : " +
                          address + "\n"
                    : "";
        EXPECT_EQ(spew.Text(SpewType::Message), message);
    }
}

// An entity whose id the server acknowledged waits for its server twin:
// it stays through the packet in which the twin made it dormant, goes at the
// next one whatever the commands, and the twin hears of it.
TEST_F(StaleEntityTest, AConfirmedClientCreatedEntityGoesThePacketAfterItsTwinArrived) {
    class Twin : public PredictableEntity {
    public:
        bool OnPredictedEntityRemove(bool beingRemoved, C_BaseEntity* predicted) override {
            told.push_back(predicted);
            // The base method has to run, as it puts the dormant mark on the predicted entity.
            return PredictableEntity::OnPredictedEntityRemove(beingRemoved, predicted);
        }
        std::vector<C_BaseEntity*> told;
    };
    PredictionContext context;
    context.m_nCreationCommandNumber = 500;
    auto* spit = new C_BaseEntity;
    ASSERT_TRUE(spit->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
    spit->m_PredictedCreation = &context;
    spit->m_PredictableID.AssignWord(IdWord(0, 20, 9, 1, true));
    const EHandle handle = spit->GetOwnHandle();
    Predictables()->AddToPredictableList(handle);
    Twin* twin = MakeClientOnly<Twin>();

    // Acknowledged but not yet dormant: no command number releases it.
    prediction->SetWorldPacketNumberForTest(7);
    // 600 is well past the creating command 500, which would release an unacknowledged entity.
    // This id is acknowledged, so the entity stays.
    prediction->UpdatePrediction(1, true, 600, 601);
    ASSERT_EQ(ClientEntityList().BaseEntityFromHandle(handle), spit);

    twin->OnPredictedEntityRemove(false, spit);
    // Drops the call made by the test itself, so that what is recorded from here on comes from
    // UpdatePrediction.
    twin->told.clear();
    prediction->UpdatePrediction(2, true, 600, 601);
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), spit) << "dormant in this packet";
    EXPECT_TRUE(twin->told.empty());

    prediction->SetWorldPacketNumberForTest(8);
    // No command is acknowledged this time, so only the step from packet 7 to 8 can explain the
    // release.
    prediction->UpdatePrediction(3, true, 0, 1);
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), nullptr);
    // The twin is told exactly once. The entity is already released, so its pointer is compared
    // only as a value and must not be followed.
    EXPECT_EQ(twin->told, std::vector<C_BaseEntity*>{spit});
}

}  // namespace
