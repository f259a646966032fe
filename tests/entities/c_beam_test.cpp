// The networked beam through the host's network layer: what the receive
// table stores, where the two ends are for each kind of beam, the bounds,
// the view-model substitution for a beam on the local player's weapon and
// whether such a beam is drawn, the model message and the prediction hand-off.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../frame/networld.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/c_beam.h"
#include "frame/classmap.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/matrix.h"
#include "render/beams.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"

using host::ServerProp;

namespace {

// These slots are kept apart from 30 and 31, which the tests use for additional entities.
constexpr int32_t kBeamIndex = 20;
constexpr int32_t kPlayerIndex = 1;
constexpr int32_t kViewModelIndex = 2;
constexpr int32_t kWeaponIndex = 3;

// Attachment 1 of the view model sits at a fixed point.
class AttachedViewModel : public C_BaseViewModel {
public:
    AttachedViewModel() {
        index = kViewModelIndex;
        ClientEntityList().AddNetworkableEntity(this, kViewModelIndex);
    }
    // Reports failure for attachments other than 1, so a beam that asked for the wrong attachment
    // could not land on the muzzle by accident. The fourth column of the matrix holds the
    // position, and the rotation stays identity.
    bool GetAttachmentMatrix(int32_t attachment, Matrix3x4& matrix) override {
        if (attachment != 1) return false;
        Matrix3x4_SetIdentity(matrix);
        matrix[0][3] = muzzle.x;
        matrix[1][3] = muzzle.y;
        matrix[2][3] = muzzle.z;
        return true;
    }
    // Differs from the origins and end positions the tests send, so a start point equal to it can
    // have come from this attachment alone.
    Vector muzzle{1.0f, 2.0f, 3.0f};
};

// Needs a place in the entity list before its handle is taken, so the constructor registers it.
// The list then releases it, and the test must not delete it.
class LocalPlayer : public C_BasePlayer {
public:
    LocalPlayer() {
        index = kPlayerIndex;
        ClientEntityList().AddNetworkableEntity(this, kPlayerIndex);
    }
};

class HeldWeapon : public C_BaseCombatWeapon {
public:
    HeldWeapon() {
        index = kWeaponIndex;
        ClientEntityList().AddNetworkableEntity(this, kWeaponIndex);
    }
};

// Builds the whole array as the server would send it. All kMaxBeamEnts slots are written, and
// those past count or with an invalid handle get the network's value for no entity, so nothing is
// left over from an earlier update. Each valid handle is packed from its entry index and serial
// number.
ServerProp Handles(const EHandle* handles, int32_t count) {
    std::vector<ServerProp> elements;
    for (int32_t i = 0; i < kMaxBeamEnts; ++i) {
        const uint32_t value =
            i < count && handles[i].IsValid()
                ? host::NetworkHandle(handles[i].GetEntryIndex(), handles[i].GetSerialNumber())
                : host::kNoNetworkHandle;
        elements.push_back(ServerProp::Int("m_hAttachEntity[0]", static_cast<int32_t>(value)));
    }
    return ServerProp::Array("m_hAttachEntity", elements);
}

// Gives the same attachment index to all the slots, not just to the first.
ServerProp AttachIndexes(int32_t first) {
    std::vector<ServerProp> elements;
    for (int32_t i = 0; i < kMaxBeamEnts; ++i)
        elements.push_back(ServerProp::Int("m_nAttachIndex[0]", first));
    return ServerProp::Array("m_nAttachIndex", elements);
}

// Runs beams through the fake network: a test describes the properties a server would send, and
// the entity is created, updated and released by the same layer that decodes them.
class BeamNetTest : public qmtest::NetWorld {
protected:
    // The base class goes first because it provides m_engine, which the material system and the
    // sprite below are taken from.
    void SetUp() override {
        NetWorld::SetUp();
        materials = &m_engine->materialSystem;
        View_ResetRecords();
        FakeSprite();
    }
    // The cvar and the screenshot flag are global, so they are reset here as well: a failed
    // assertion may leave a test before it restores them. The base class comes last, since it
    // takes down the engine that materials points into.
    void TearDown() override {
        r_drawviewmodel.SetIntValue(1);
        View_SetTakingScreenshot(false);
        C_BasePlayer::SetLocalPlayer(nullptr);
        materials = nullptr;
        NetWorld::TearDown();
    }

    // Makes a sprite model whose data carries a material. The model info holds a pointer to
    // m_sprite, which is why the sprite is a fixture member and not a local.
    void FakeSprite() {
        m_material = m_engine->materialSystem.AddMaterial("sprites/laserbeam");
        m_sprite.m_material = m_material;
        m_spriteIndex =
            m_engine->modelInfo.AddSprite("sprites/laserbeam.spr", Vector(-1, -1, -1), Vector(1, 1, 1));
        m_engine->modelInfo.Edit(m_spriteIndex)->spriteData = &m_sprite;
    }

    // Creates a beam in slot 20 with the given properties plus the sprite model and a width of 2
    // at both ends. Returns null when the network layer refuses the entity, so callers assert on
    // the result before using it.
    C_Beam* MakeBeam(std::vector<ServerProp> props) {
        props.push_back(ServerProp::Int("m_nModelIndex", m_spriteIndex));
        props.push_back(ServerProp::Float("m_fWidth", 2.0f));
        props.push_back(ServerProp::Float("m_fEndWidth", 2.0f));
        if (!m_net.CreateEntity("CBeam", kBeamIndex, 1, props)) return nullptr;
        // Changes are queued while a packet is read. Delivering them here lets the beam react to
        // its data before the test looks at it.
        DataChangedQueue_Deliver();
        return static_cast<C_Beam*>(ClientEntityList().BaseEntityAtIndex(kBeamIndex));
    }

    host::FakeMaterial* m_material = nullptr;
    CSpriteMaterialBinding m_sprite;
    int32_t m_spriteIndex = 0;
};

TEST_F(BeamNetTest, ReceivesItsTableAndSpansItsOriginToTheEndPosition) {
    C_Beam* beam =
        MakeBeam({ServerProp::Int("m_nBeamType", BEAM_POINTS), ServerProp::Int("m_nBeamFlags", 0x40),
                  ServerProp::Int("m_nNumBeamEnts", 2), ServerProp::Float("m_fSpeed", 250.0f),
                  ServerProp::Float("m_fAmplitude", 1.5f), ServerProp::Int("m_nHaloIndex", 7),
                  ServerProp::Vec("m_vecOrigin", 10.0f, 20.0f, 30.0f),
                  ServerProp::Vec("m_vecEndPos", 110.0f, -20.0f, 30.0f),
                  ServerProp::Table("beampredictable_id", {ServerProp::Int("m_bIsPlayerSimulated", 1)})});
    ASSERT_NE(beam, nullptr);
    EXPECT_STREQ(beam->GetClassTypeName(), "CBeam");
    EXPECT_STREQ(beam->GetTypeLabel(), "C_Beam");
    // The received speed is a tenth of the one sent: 250 arrives as 25.
    EXPECT_EQ(beam->m_fSpeed, 25.0f);
    EXPECT_EQ(beam->BeamFlags(), 0x40);
    EXPECT_EQ(beam->m_fAmplitude, 1.5f);
    EXPECT_EQ(beam->m_nHaloIndex, 7);
    // Not among the properties sent, so this is the value the beam has without one.
    EXPECT_EQ(beam->m_flHDRColorScale, 1.0f);
    EXPECT_EQ(beam->m_bIsPlayerSimulated, 1);
    EXPECT_EQ(beam->GetModel(), m_engine->modelInfo.GetModel(m_spriteIndex));

    EXPECT_EQ(beam->StartPoint(), Vector(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(beam->EndPoint(), Vector(110.0f, -20.0f, 30.0f));
    // Halfway between the two ends: (10 + 110) / 2 = 60, (20 - 20) / 2 = 0, and 30 for both.
    EXPECT_EQ(beam->GetWorldCenter(), Vector(60.0f, 0.0f, 30.0f));
    // The collision box spans both ends, relative to the origin.
    EXPECT_EQ(beam->CollisionProp()->GetBoxMins(), Vector(0.0f, -40.0f, 0.0f));
    // The end minus the origin is (100, -40, 0). Each axis runs from the smaller to the larger of
    // that and zero, so the -40 belongs to the mins and the 100 to the maxs.
    EXPECT_EQ(beam->CollisionProp()->GetBoxMaxs(), Vector(100.0f, 0.0f, 0.0f));

    // Spawn: no movement, not solid, render mode 2, no shadows either way.
    beam->SpawnLocal();
    EXPECT_EQ(beam->m_nRenderMode, 2);
    // Masked, so that both bits must be set while other effect bits may hold anything.
    EXPECT_EQ(beam->m_fEffects & 0x50, 0x50);
    EXPECT_EQ(beam->GetSolidKind(), 0);
}

TEST_F(BeamNetTest, AnEndWhoseEntityIsGoneFallsBackToTheEndPosition) {
    // Two further beams act as the entities at the ends; what matters here is that they are
    // networked and can be released. They differ in serial number as well as in slot.
    ASSERT_NE(m_net.CreateEntity("CBeam", 30, 4, {}), nullptr);
    C_BaseEntity* first = ClientEntityList().BaseEntityAtIndex(30);
    ASSERT_NE(m_net.CreateEntity("CBeam", 31, 5, {}), nullptr);
    C_BaseEntity* second = ClientEntityList().BaseEntityAtIndex(31);
    const EHandle ends[2] = {first->GetOwnHandle(), second->GetOwnHandle()};
    C_Beam* beam =
        MakeBeam({ServerProp::Int("m_nBeamType", BEAM_ENTS), ServerProp::Int("m_nNumBeamEnts", 2),
                  Handles(ends, 2), AttachIndexes(1), ServerProp::Vec("m_vecOrigin", 0.0f, 0.0f, 0.0f),
                  ServerProp::Vec("m_vecEndPos", 5.0f, 6.0f, 7.0f)});
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->AttachedEntity(1), second);
    // After this the pointer named second is dead and must not be used. The beam still holds the
    // handle, which no longer resolves, so the end comes from the sent position.
    ASSERT_TRUE(m_net.ReleaseEntity(31));
    EXPECT_EQ(beam->AttachedEntity(1), nullptr);
    EXPECT_EQ(beam->EndPoint(), Vector(5.0f, 6.0f, 7.0f));

    // A chain count from the server never indexes past the ten slots.
    const int32_t counts[][2] = {{0, 1}, {-7, 1}, {10, 10}, {11, 10}, {1 << 30, 10}};
    // The count is held between 1 and 10: 0 and -7 give 1, while 11 and 1 << 30 give 10. Each
    // value travels through a real update, so the check covers what the beam does with received
    // data.
    for (const auto& c : counts) {
        ASSERT_TRUE(m_net.UpdateEntity(kBeamIndex, {ServerProp::Int("m_nNumBeamEnts", c[0])}));
        DataChangedQueue_Deliver();
        EXPECT_EQ(beam->NumBeamEnts(), c[1]);
        EXPECT_EQ(beam->EndPoint(), Vector(5.0f, 6.0f, 7.0f));
    }
    // A full chain keeps the end entity only as remembered.
    const EHandle lastSlot = beam->m_hAttachEntity[kMaxBeamEnts - 1];
    // The count left by the loop is the clamped 10, so there is no free slot. The entity goes into
    // m_hEndEntity and is flagged as attached, while the last slot keeps its old handle.
    beam->AttachEndEntity(first);
    EXPECT_EQ(beam->m_hEndEntity, first->GetOwnHandle());
    EXPECT_EQ(beam->m_hAttachEntity[kMaxBeamEnts - 1], lastSlot);
    EXPECT_EQ(first->GetEntityFlagWord() & EFL_BEAM_ATTACHED, EFL_BEAM_ATTACHED);
}

TEST_F(BeamNetTest, AParentedBeamCarriesItsEndPositionWithIt) {
    ASSERT_NE(m_net.CreateEntity("CBeam", 30, 4, {ServerProp::Vec("m_vecOrigin", 100.0f, 0.0f, 0.0f)}),
              nullptr);
    C_BaseEntity* parent = ClientEntityList().BaseEntityAtIndex(30);
    // Settles the parent's origin before the beam that hangs from it is made.
    DataChangedQueue_Deliver();
    C_Beam* beam = MakeBeam({ServerProp::Int("m_nBeamType", BEAM_POINTS),
                             ServerProp::Int("moveparent", static_cast<int32_t>(host::NetworkHandle(30, 4))),
                             ServerProp::Vec("m_vecOrigin", 0.0f, 0.0f, 0.0f),
                             ServerProp::Vec("m_vecEndPos", 0.0f, 10.0f, 0.0f)});
    ASSERT_NE(beam, nullptr);
    ASSERT_EQ(beam->GetHierarchyParent(), parent);
    // The end position is sent relative to the parent. (0, 10, 0) under a parent at (100, 0, 0) is
    // (100, 10, 0) in the world.
    const Vector end = beam->EndPoint();
    EXPECT_NEAR(end.x, 100.0f, 1e-4f);
    EXPECT_NEAR(end.y, 10.0f, 1e-4f);
}

TEST_F(BeamNetTest, ABeamOnTheLocalPlayersWeaponStartsAtTheViewModel) {
    // Released with every other entity of the list at the end of the test.
    auto* player = new LocalPlayer;
    auto* viewModel = new AttachedViewModel;
    auto* weapon = new HeldWeapon;
    // Sets up the chain the beam follows: from the weapon to its owner, from there to the local
    // player, and then to the player's first view model.
    player->m_hViewModel[0] = viewModel->GetOwnHandle();
    weapon->AssignOwner(player);
    C_BasePlayer::SetLocalPlayer(player);

    C_Beam* beam =
        MakeBeam({ServerProp::Int("m_nBeamType", BEAM_ENTPOINT), ServerProp::Int("m_nNumBeamEnts", 2),
                  AttachIndexes(1), ServerProp::Vec("m_vecOrigin", 50.0f, 0.0f, 0.0f),
                  ServerProp::Vec("m_vecEndPos", 500.0f, 0.0f, 0.0f)});
    ASSERT_NE(beam, nullptr);
    // The weapon's full serial does not fit the network's ten bits: the slot
    // is set as the decoder would leave it, and the next update swaps it.
    beam->m_hAttachEntity[0] = weapon->GetOwnHandle();
    // The width is changed merely to cause an update. It carries no handles, so the weapon placed
    // in the slot is still there when the change is delivered.
    ASSERT_TRUE(m_net.UpdateEntity(kBeamIndex, {ServerProp::Float("m_fWidth", 3.0f)}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(beam->m_hAttachEntity[0], viewModel->GetOwnHandle());
    // Attachment 1 of the view model, not the sent origin of (50, 0, 0).
    EXPECT_EQ(beam->StartPoint(), Vector(1.0f, 2.0f, 3.0f));

    host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
    beam->m_bDrawReady = 1;
    // The return value is 0 whether or not anything is drawn, so the mesh's draw count is the
    // evidence.
    EXPECT_EQ(beam->DrawModel(0), 0);
    EXPECT_EQ(mesh.DrawCount(), 1);  // the strip from the muzzle to the end point

    mesh.ClearDraws();
    // Each reason not to draw is tried on its own. The cvar is set back to 1 before the screenshot
    // flag goes up, or the second check would pass because of the first reason.
    r_drawviewmodel.SetIntValue(0);
    EXPECT_EQ(beam->DrawModel(0), 0);
    EXPECT_EQ(mesh.DrawCount(), 0);
    r_drawviewmodel.SetIntValue(1);
    View_SetTakingScreenshot(true);
    EXPECT_EQ(beam->DrawModel(0), 0);
    EXPECT_EQ(mesh.DrawCount(), 0);
    View_SetTakingScreenshot(false);
    // Not ready or being killed: not drawn.
    beam->m_bDrawReady = 0;
    beam->DrawModel(0);
    EXPECT_EQ(mesh.DrawCount(), 0);

    // Someone else's weapon stays as it is.
    C_BasePlayer::SetLocalPlayer(nullptr);
    // The slot holds the view model since the earlier update, so the weapon is put back first.
    // With no local player, the next update has nobody to match the weapon's owner against and
    // leaves it.
    beam->m_hAttachEntity[0] = weapon->GetOwnHandle();
    ASSERT_TRUE(m_net.UpdateEntity(kBeamIndex, {ServerProp::Float("m_fWidth", 2.0f)}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(beam->m_hAttachEntity[0], weapon->GetOwnHandle());
}

TEST_F(BeamNetTest, AStudioModelIsSetWithAMessageAndASpriteSilently) {
    C_Beam* beam = MakeBeam({});
    ASSERT_NE(beam, nullptr);
    // Registered after the beam was made, so the beam starts out with the sprite and the call
    // below is a real change of model.
    const int32_t studio = m_engine->modelInfo.AddStudio("models/pipe.mdl", Vector(), Vector(1, 1, 1));
    qmtest::SpewCapture spew;
    EXPECT_TRUE(beam->SetModelName("models/pipe.mdl"));
    // The message uses the network class name, CBeam, and ends with a newline.
    EXPECT_EQ(spew.Text(SpewType::Message), "Setting CBeam to non-sprite model models/pipe.mdl\n");
    EXPECT_EQ(beam->GetModel(), m_engine->modelInfo.GetModel(studio));
    // Clears the first message so that the count below covers the second call alone.
    spew.Clear();
    EXPECT_TRUE(beam->SetModelName("sprites/laserbeam.spr"));
    EXPECT_EQ(spew.Count(SpewType::Message), 0);
    EXPECT_EQ(beam->GetModel(), m_engine->modelInfo.GetModel(m_spriteIndex));
    EXPECT_STREQ(beam->ImpactDecalName(), "BigShot");
}

TEST_F(BeamNetTest, SpawnReattachesTheOwnerAndTheRememberedEnd) {
    ASSERT_NE(m_net.CreateEntity("CBeam", 30, 4, {ServerProp::Vec("m_vecOrigin", 1.0f, 0.0f, 0.0f)}),
              nullptr);
    ASSERT_NE(m_net.CreateEntity("CBeam", 31, 5, {ServerProp::Vec("m_vecOrigin", 2.0f, 0.0f, 0.0f)}),
              nullptr);
    C_BaseEntity* owner = ClientEntityList().BaseEntityAtIndex(30);
    C_BaseEntity* end = ClientEntityList().BaseEntityAtIndex(31);
    C_Beam* beam =
        MakeBeam({ServerProp::Int("m_nBeamType", BEAM_ENTS), ServerProp::Int("m_nNumBeamEnts", 1)});
    ASSERT_NE(beam, nullptr);
    // Fills slot 1, and also remembers the entity in m_hEndEntity, which the next steps depend on.
    beam->AttachEndEntity(end);
    EXPECT_EQ(beam->m_hAttachEntity[1], end->GetOwnHandle());
    // Empties the slot by hand, so a handle found there after the spawn must have been put back
    // from the remembered end.
    beam->m_hAttachEntity[1] = EHandle();
    beam->SetOwningEntity(owner);
    // Slot 0 is filled from the owner and slot 1 from the remembered end. The owner is also
    // flagged as having a beam attached.
    beam->SpawnLocal();
    EXPECT_EQ(beam->m_hAttachEntity[0], owner->GetOwnHandle());
    EXPECT_EQ(beam->m_hAttachEntity[1], end->GetOwnHandle());
    EXPECT_EQ(owner->GetEntityFlagWord() & EFL_BEAM_ATTACHED, EFL_BEAM_ATTACHED);
}

TEST_F(BeamNetTest, APredictedBeamDiesWithItsKilledServerTwin) {
    C_Beam* beam = MakeBeam({});
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(m_net.CreateEntity("CBeam", 30, 4, {}), nullptr);
    auto* twin = static_cast<C_Beam*>(ClientEntityList().BaseEntityAtIndex(30));
    // True while the twin lives, and the beam is left unmarked.
    EXPECT_TRUE(beam->OnPredictedEntityRemove(false, twin));
    EXPECT_EQ(beam->GetEntityFlagWord() & EFL_KILLME, 0);
    // Sets the bit directly in the flag word and keeps the others, so the twin is marked as killed
    // but stays valid for the call below.
    twin->SetEntityFlagWord(twin->GetEntityFlagWord() | EFL_KILLME);
    EXPECT_FALSE(beam->OnPredictedEntityRemove(false, twin));
    EXPECT_EQ(beam->GetEntityFlagWord() & EFL_KILLME, EFL_KILLME);
    // The mark was made by hand, so it is taken off again before the fixture releases the twin.
    twin->SetEntityFlagWord(twin->GetEntityFlagWord() & ~EFL_KILLME);
}

}  // namespace

namespace {

// ---- registrations ----

TEST(BeamRegistration, MapClassMakesAnUnindexedBeam) {
    // The network name leads to the map name, and the map name leads to the size and the factory.
    EXPECT_STREQ(Get_ClassMap()->Lookup("CBeam"), "beam");
    EXPECT_EQ(Get_ClassMap()->GetObjectSize("beam"), static_cast<int32_t>(sizeof(C_Beam)));
    std::unique_ptr<C_BaseEntity> made(Get_ClassMap()->CreateByMapName("beam"));
    ASSERT_NE(dynamic_cast<C_Beam*>(made.get()), nullptr);
    // Made by the factory alone and never given a slot, so it has no entity index, and the
    // unique_ptr is free to delete it.
    EXPECT_EQ(made->index, -1);
    EXPECT_STREQ(made->GetEntityClassName(), "beam");
}

TEST(BeamRegistration, DataDescriptionListsTheTwentyNetworkedFieldsInOrder) {
    C_Beam beam;
    const datadesc_t* desc = beam.GetPredictionFieldList();
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->m_pClassName, "CBeam");
    // The qualified call skips the virtual override and gets the base class's own list, which the
    // beam's description has to chain to.
    EXPECT_EQ(desc->m_pBaseMap, beam.C_BaseEntity::GetPredictionFieldList());
    struct Field {
        const char* name;
        int32_t type;
        int32_t count;
    } expected[] = {
        {"m_nBeamType", FIELD_INTEGER, 1},     {"m_nNumBeamEnts", FIELD_INTEGER, 1},
        {"m_hAttachEntity", FIELD_EHANDLE, 10}, {"m_nAttachIndex", FIELD_INTEGER, 10},
        {"m_nHaloIndex", FIELD_INTEGER, 1},    {"m_fHaloScale", FIELD_FLOAT, 1},
        {"m_fWidth", FIELD_FLOAT, 1},          {"m_fEndWidth", FIELD_FLOAT, 1},
        {"m_fFadeLength", FIELD_FLOAT, 1},     {"m_fAmplitude", FIELD_FLOAT, 1},
        {"m_fStartFrame", FIELD_FLOAT, 1},     {"m_fSpeed", FIELD_FLOAT, 1},
        {"m_nRenderFX", FIELD_CHARACTER, 1},   {"m_nRenderMode", FIELD_CHARACTER, 1},
        {"m_flFrameRate", FIELD_FLOAT, 1},     {"m_flFrame", FIELD_FLOAT, 1},
        {"m_clrRender", FIELD_COLOR32, 1},     {"m_vecEndPos", FIELD_VECTOR, 1},
        {"m_nModelIndex", FIELD_SHORT, 1},     {"m_vecOrigin", FIELD_VECTOR, 1},
    };
    // Stops the test before the loop if the counts differ, because the loop indexes the expected
    // table by the description's own count.
    ASSERT_EQ(desc->m_nFields, 20);
    for (int32_t i = 0; i < desc->m_nFields; ++i) {
        const fielddesc_t& f = desc->m_pFields[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(f.m_pName, expected[i].name);
        EXPECT_EQ(f.m_Type, expected[i].type);
        EXPECT_EQ(f.m_nCount, expected[i].count);
        // Marks the field as one that is also networked.
        EXPECT_TRUE(f.m_Flags & FIELDDESC_INSENDTABLE);
        // Every field lies inside the beam.
        EXPECT_GE(f.m_Offset[FIELD_OFFSET_OBJECT], 0);
        // Checks the end of the field and not just its start, so an array such as the ten handles
        // has to fit as a whole.
        EXPECT_LE(f.m_Offset[FIELD_OFFSET_OBJECT] + f.m_nSizeInBytes, static_cast<int32_t>(sizeof(C_Beam)));
    }
    // The description reaches the members it names.
    beam.m_fWidth = 12.5f;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&beam);
    float width = 0.0f;
    // Entry 6 is m_fWidth, so the index depends on the order checked above. Copying the bytes at
    // the recorded offset avoids reading a float through a byte pointer, and finding 12.5 there
    // shows that the offset belongs to that member.
    std::memcpy(&width, base + desc->m_pFields[6].m_Offset[FIELD_OFFSET_OBJECT], sizeof width);
    EXPECT_FLOAT_EQ(width, 12.5f);
}

}  // namespace
