// Scene events on a face: which events the flex entity keeps, how the list
// ends them, and the two ways they reach the weights the renderer gets
// (flex animations through the entity's controllers, expressions through
// an expression file).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/c_baseflex.h"
#include "animation/choreoscene.h"
#include "animation/flexscenefile.h"
#include "animation/scenetokens.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/facebuilder.h"
#include "tests/host/sceneactor.h"

// Switches the blending of flex animations. It is global and outlives a test, so TearDown sets it
// back to "1".
extern ConVar scene_clientflex;

namespace {

using host::ServerProp;
using namespace studiotest;

// One actor on one channel; `events` are event blocks, followed by a
// global event (no actor).
std::string WorkerScene(const std::string& events) {
    // The event "loose" is written after the actor's closing brace. It names "worker" only as a
    // parameter, which does not give it an actor.
    return "actor \"worker\"\n{\n channel \"face\"\n {\n" + events +
           " }\n}\nevent expression \"loose\"\n{\n time 0 1\n param \"worker\"\n param2 \"content\"\n}\n";
}

// Tests reach the tracks by position: 0 is the combo track, 1 the jaw. The combo's first list
// holds its value and the second its balance between the sides, set below the centre of 0.5. The
// samples stay level over the event's whole length, so the time picked matters little.
const char* const kSmileAndJaw =
    "  event flexanimation \"smile\"\n  {\n   time 0 2\n   flexanimations samples_use_time\n   {\n"
    "    \"smile\" combo range 0 1\n    {\n     0 0.6\n     2 0.6\n    }\n    {\n     0 0.25\n     2 0.25\n  "
    "  }\n"
    "    \"jaw_drop\" range 0 1\n    {\n     0 0.8\n     2 0.8\n    }\n   }\n  }\n";
// An end time of -1 means that the event has no end.
const char* const kEndlessJaw =
    "  event flexanimation \"endless\"\n  {\n   time 0 -1\n   flexanimations samples_use_time\n   {\n"
    "    \"jaw_drop\" range 0 1\n    {\n     0 0.8\n     2 0.8\n    }\n   }\n  }\n";
// The first parameter names the expression file and the second the setting in it, so this one
// needs expressions/worker.kfe.
const char* const kContent =
    "  event expression \"content\"\n  {\n   time 0 1\n   param \"worker\"\n   param2 \"content\"\n  }\n";
// A speak event has an actor but does not act on the face, so it serves as the kind that must be
// turned away.
const char* const kSpeak = "  event speak \"line\"\n  {\n   time 0 1\n   param \"nest/line.wav\"\n  }\n";

class FlexSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The entity list is shared by the whole process, so anything left by an earlier test goes
        // before the new actor is made.
        ClientEntityList().ReleaseAllEntities();
        qmtest::BindEngineInterfaces(engine);
        engine.globals.curtime = 1.0f;
        engine.globals.frametime = 0.0f;
        BuiltModel built = FaceModel().Build();
        // Must come before the entity is created, because the index returned here is sent as its
        // model property.
        model =
            engine.modelInfo.Studio().Register("face.mdl", std::move(built.bytes), std::move(built.blocks));
        // The nesting follows the class chain: the model index sits three base classes up, and
        // each level needs its own table for the value to arrive.
        face = static_cast<C_SceneActor*>(net.CreateEntity(
            "CSceneActor", 3, 1,
            {ServerProp::Table(
                "baseclass",
                {ServerProp::Table(
                    "baseclass",
                    {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model)})})})}));
        ASSERT_NE(face, nullptr);
        // The flex controllers come from the model, so there is nothing to test if the index did
        // not lead to a header.
        ASSERT_NE(face->GetStudioHeader(), nullptr);
    }
    void TearDown() override {
        scene.reset();
        ClientEntityList().ReleaseAllEntities();
        // The manager hands its files back to the file system they came from.
        FlexSceneFileManager().Shutdown();
        // Can only go after the manager's shutdown above, which still needs the file system.
        sandbox.reset();
        qmtest::UnbindEngineInterfaces();
        scene_clientflex.SetString("1");
    }

    // Replaces the fixture's scene and returns a borrowed pointer, null if loading failed. Events
    // taken from an earlier scene are no longer valid after this.
    CChoreoScene* Load(const std::string& text) {
        CSceneTokenProcessor& tokens = SceneTokenizer();
        tokens.SetBuffer(text.c_str());
        scene.reset(LoadSceneFromBuffer("worker.kcd", nullptr, &tokens, nullptr));
        // The tokenizer is shared and the text belongs to the caller, so the buffer is taken away
        // again before the text can go out of scope.
        tokens.SetBuffer(nullptr);
        return scene.get();
    }
    // Gives the first event of that name, or null. A scene must have been loaded.
    CChoreoEvent* Event(const char* name) const {
        for (int32_t i = 0; i < scene->GetNumEvents(); ++i)
            if (std::string(scene->GetEvent(i)->GetName()) == name) return scene->GetEvent(i);
        return nullptr;
    }
    // The descriptor weights of the last hand-off: rule i gives descriptor i
    // controller i's global weight.
    std::vector<float> Computed() {
        // Clearing first makes sure that the weights read below come from this computation. Each
        // call also moves the face on: controllers decay and the weights of blended events climb,
        // so the number of calls matters to a test. No hand-off gives an empty list, which is why
        // callers check the size before indexing.
        engine.modelRender.ClearFlex();
        face->ComputeFlexWeights();
        if (engine.modelRender.FlexHandOffs().empty()) return {};
        return engine.modelRender.FlexHandOffs().back().weights;
    }

    host::FakeEngine engine;
    int32_t model = 0;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    // Belongs to the entity list, which releases it in TearDown.
    C_SceneActor* face = nullptr;
    std::unique_ptr<CChoreoScene> scene;
    std::unique_ptr<qmtest::FileSandbox> sandbox;
    qmtest::SpewCapture spew;
};

TEST_F(FlexSceneTest, OnlyFacialEventsWithAnActorAreKept) {
    ASSERT_TRUE(Load(WorkerScene(std::string(kSmileAndJaw) + kContent + kSpeak)));
    // The rows build on one another, as the list is not emptied between them. The refused rows
    // come first and leave it at 0, then the expression makes it 1 and the flex animation 2. An
    // expression's record starts with weight 0, a flex animation's with 1.
    const struct {
        const char* event;  // null: no event
        bool nullScene;
        const char* message;
        int32_t kept;  // list length afterwards
        float weight;  // of the record kept
    } cases[] = {
        {"line", false, "C_BaseFlex::AddSceneEvent:  event failed\n", 0, 0.0f},
        {"loose", false, "C_BaseFlex::AddSceneEvent:  event->GetActor() was NULL!!!\n", 0, 0.0f},
        {"smile", true, "C_BaseFlex::AddSceneEvent:  scene or event was NULL!!!\n", 0, 0.0f},
        {nullptr, false, "C_BaseFlex::AddSceneEvent:  scene or event was NULL!!!\n", 0, 0.0f},
        {"content", false, "", 1, 0.0f},
        {"smile", false, "", 2, 1.0f},
    };
    for (const auto& c : cases) {
        // The capture gathers text across calls, so it is emptied to compare this row's message
        // alone.
        spew.Clear();
        CChoreoEvent* event = c.event ? Event(c.event) : nullptr;
        if (c.event) {
            // Without this check a misspelt name would pass null and look like the row that means
            // to.
            ASSERT_NE(event, nullptr) << c.event;
        }
        face->AddSceneEvent(c.nullScene ? nullptr : scene.get(), event, nullptr);
        EXPECT_EQ(spew.Text(SpewType::Message), c.message) << (c.event ? c.event : "null");
        ASSERT_EQ(face->SceneEventCount(), c.kept) << (c.event ? c.event : "null");
        if (c.kept) {
            // New records go to the end, so the last one is the one just added.
            const CSceneEventInfo* info = face->SceneEvent(c.kept - 1);
            EXPECT_EQ(info->m_pEvent, event);
            EXPECT_EQ(info->m_pScene, scene.get());
            // Adding only files the event. It counts as started once a computation has applied it.
            EXPECT_FALSE(info->m_bStarted);
            // No target was passed to the call, so the handle stays invalid.
            EXPECT_FALSE(info->m_hTarget.IsValid());
            EXPECT_EQ(info->m_flWeight, c.weight);
        }
    }
}

TEST_F(FlexSceneTest, RemovalEndsEventsOfOneSceneOnly) {
    ASSERT_TRUE(Load(WorkerScene(std::string(kSmileAndJaw) + kContent + kEndlessJaw)));
    // Freed when the test body ends, which is before TearDown. The last removal has emptied the
    // face's list by then, so no record still points to this scene's event.
    std::unique_ptr<CChoreoScene> other(new CChoreoScene);
    CChoreoEvent* foreign = other->AllocEvent();
    foreign->SetName("foreign");
    // A facial type and an actor are both needed, or the event would be refused before it reached
    // the list.
    foreign->SetType(CChoreoEvent::EXPRESSION);
    foreign->SetActor(other->AllocActor());

    face->AddSceneEvent(scene.get(), Event("smile"), nullptr);
    face->AddSceneEvent(other.get(), foreign, nullptr);
    face->AddSceneEvent(scene.get(), Event("content"), nullptr);
    face->AddSceneEvent(scene.get(), Event("endless"), nullptr);

    // One event, by scene and event, fast as asked and never cancelled.
    face->RemoveSceneEvent(other.get(), Event("smile"), true);
    // "smile" was added under the other scene, so the pair matches no record and all four stay.
    EXPECT_EQ(face->SceneEventCount(), 4);
    face->RemoveSceneEvent(scene.get(), Event("content"), true);
    ASSERT_EQ(face->SceneEventCount(), 3);
    // The actor notes the name of each ended event with the flags it was ended with: "fast" here,
    // and no "cancelled".
    EXPECT_EQ(face->ended, (std::vector<std::string>{"content fast"}));

    // A scene's events, last first, with the caller's cancelled flag; the
    // other scene's stays.
    face->ended.clear();
    face->RemoveSceneEventsOf(scene.get(), true);
    // After "content" has gone the list is smile, foreign, endless. Going from the back gives
    // endless before smile and passes over the foreign one.
    EXPECT_EQ(face->ended, (std::vector<std::string>{"endless cancelled", "smile cancelled"}));
    ASSERT_EQ(face->SceneEventCount(), 1);
    EXPECT_EQ(face->SceneEvent(0)->m_pEvent, foreign);

    // A null scene empties the list and ends nothing.
    face->AddSceneEvent(scene.get(), Event("smile"), nullptr);
    face->ended.clear();
    face->RemoveSceneEventsOf(nullptr, false);
    EXPECT_EQ(face->SceneEventCount(), 0);
    EXPECT_TRUE(face->ended.empty());
}

TEST_F(FlexSceneTest, ControllerValuesDecayEveryComputation) {
    face->StoreFlexValue(kFaceBrow, 0.5f);  // brow runs -1..1
    // The decay is tried with the switch on and off, as it must not depend on whether events are
    // blended.
    for (const char* clientflex : {"1", "0"}) {
        scene_clientflex.SetString(clientflex);
        face->StoreFlexValue(kFaceJaw, 1.0f);
        Computed();
        // One computation takes a twentieth off: 1.0 becomes 0.95.
        EXPECT_NEAR(face->FlexValue(kFaceJaw), 0.95f, 1e-6f) << clientflex;
        // Compared with a reading taken just before, because the brow is stored once and has
        // decayed more often by the second round.
        const float brow = face->FlexValue(kFaceBrow);
        Computed();
        EXPECT_NEAR(face->FlexValue(kFaceBrow), brow * 0.95f, 1e-6f) << clientflex;
    }
}

TEST_F(FlexSceneTest, AComboTrackDrivesTheRightAndLeftControllers) {
    ASSERT_TRUE(Load(WorkerScene(kSmileAndJaw)));
    CChoreoEvent* smile = Event("smile");
    scene->SetTime(0.5f);
    // At full intensity the event does not scale its tracks, so the expected values below can be
    // taken from the tracks directly.
    ASSERT_FLOAT_EQ(smile->Intensity(0.5f), 1.0f);
    face->AddSceneEvent(scene.get(), smile, nullptr);

    const std::vector<float> weights = Computed();
    // Balance below the centre: the right side gets the track's full value,
    // the left twice the balance of it.
    const CFlexAnimationTrack* combo = smile->GetTrack(0);
    const float balance = combo->Balance(0.5f);
    // The expected split holds only on this side of the centre, so the test stops if the scene's
    // data ever changes that.
    ASSERT_LT(balance, 0.5f);
    const float right = combo->TrackIntensity(0.5f, 0);
    ASSERT_GT(right, 0.0f);
    // With a track value of 0.6 and a balance of 0.25 the right side would get 0.6 and the left
    // 0.6 * 2 * 0.25 = 0.3.
    EXPECT_FLOAT_EQ(face->FlexValue(kFaceRightSmile), right);
    EXPECT_FLOAT_EQ(face->FlexValue(kFaceLeftSmile), right * 2.0f * balance);
    // The record's weight is already 1, so the track's value replaces the controller's old one
    // outright instead of blending with it.
    EXPECT_FLOAT_EQ(face->FlexValue(kFaceJaw), smile->GetTrack(1)->TrackIntensity(0.5f, 0));
    ASSERT_GE(weights.size(), size_t(kFaceControllers));
    // The same numbers must come out of the model's rules, which shows the values going from track
    // to controller to descriptor.
    EXPECT_FLOAT_EQ(weights[kFaceRightSmile], right);
    EXPECT_FLOAT_EQ(weights[kFaceLeftSmile], right * 2.0f * balance);
    EXPECT_TRUE(face->SceneEvent(0)->m_bStarted);
    EXPECT_EQ(face->SceneEvent(0)->m_flWeight, 1.0f);
    // The computation has turned the tracks' names into controller numbers and marked the event,
    // with the combo's right side at 0 and its left at 1.
    EXPECT_TRUE(smile->GetTrackLookupSet());
    EXPECT_EQ(smile->GetTrack(0)->ControllerNumber(0), kFaceRightSmile);
    EXPECT_EQ(smile->GetTrack(0)->ControllerNumber(1), kFaceLeftSmile);
}

TEST_F(FlexSceneTest, FlexAnimationsBlendInAndStopWithTheSwitch) {
    ASSERT_TRUE(Load(WorkerScene(std::string(kSmileAndJaw) + kEndlessJaw)));
    scene->SetTime(0.5f);
    face->AddSceneEvent(scene.get(), Event("smile"), nullptr);
    // A record whose weight starts at 0 climbs by a tenth per computation.
    CSceneEventInfo& info = face->m_SceneEvents[0];
    info.m_flWeight = 0.0f;
    face->StoreFlexValue(kFaceJaw, 0.2f);
    Computed();
    // 0.2 decays to 0.19, then blends a tenth of the way to the track.
    const float track = Event("smile")->GetTrack(1)->TrackIntensity(0.5f, 0);
    // The weight climbs to 0.1 before it is used. With a track value of 0.8 the jaw would get 0.19
    // * 0.9 + 0.8 * 0.1 = 0.251.
    EXPECT_NEAR(face->FlexValue(kFaceJaw), 0.19f * 0.9f + track * 0.1f, 1e-6f);
    EXPECT_NEAR(info.m_flWeight, 0.1f, 1e-6f);

    // Switched off: tracks are looked up but nothing is blended.
    scene_clientflex.SetString("0");
    face->StoreFlexValue(kFaceJaw, 0.2f);
    Computed();
    EXPECT_NEAR(face->FlexValue(kFaceJaw), 0.19f, 1e-6f);
    // The weight must not climb either while the switch is off, or the blend would jump when it is
    // turned on again.
    EXPECT_NEAR(info.m_flWeight, 0.1f, 1e-6f);

    // A flex animation without end is kept but never applied.
    scene_clientflex.SetString("1");
    // A null scene clears the list, so the endless event is alone in what follows.
    face->RemoveSceneEventsOf(nullptr, false);
    CChoreoEvent* endless = Event("endless");
    face->AddSceneEvent(scene.get(), endless, nullptr);
    ASSERT_EQ(face->SceneEventCount(), 1);
    face->StoreFlexValue(kFaceJaw, 0.2f);
    Computed();
    EXPECT_NEAR(face->FlexValue(kFaceJaw), 0.19f, 1e-6f);
    // The event is passed over before its tracks are even looked up, unlike one that is held back
    // by the switch.
    EXPECT_FALSE(endless->GetTrackLookupSet());
}

TEST_F(FlexSceneTest, AnExpressionAddsItsSettingAtTheEventsIntensity) {
    sandbox = std::make_unique<qmtest::FileSandbox>();
    KfeDesc desc;
    // The file numbers its controllers in its own order, not the model's. The values are pairs of
    // such a number and an amount, so {1, 0.5} is the jaw and {0, 0.25} is raw, and they must be
    // matched by name to reach the right descriptors.
    desc.controllers = {"raw", "jaw_drop"};
    KfeSetting content;
    content.name = "content";
    content.values = {{1, 0.5f}, {0, 0.25f}};
    desc.settings = {content};
    const std::vector<uint8_t> bytes = BuildKfe(desc);
    // Built from a range rather than a C string, because the file is binary and may hold zero
    // bytes.
    sandbox->Write("expressions/worker.kfe", std::string(bytes.begin(), bytes.end()));

    ASSERT_TRUE(Load(WorkerScene(std::string(kContent) +
                                 "  event expression \"pointless\"\n  {\n   time 0 -1\n   param \"worker\"\n"
                                 "   param2 \"content\"\n  }\n")));
    scene->SetTime(0.5f);
    // At an intensity of 1 the setting's amounts arrive unscaled, so 0.5 and 0.25 can be expected
    // as they are.
    ASSERT_FLOAT_EQ(Event("content")->Intensity(0.5f), 1.0f);

    // Without an end time nothing is added.
    face->AddSceneEvent(scene.get(), Event("pointless"), nullptr);
    std::vector<float> weights = Computed();
    ASSERT_GE(weights.size(), size_t(kFaceControllers));
    // The file exists and has the setting, so these zeros are due to the missing end time and not
    // to a failed lookup.
    EXPECT_EQ(weights[kFaceJaw], 0.0f);
    EXPECT_EQ(weights[kFaceRaw], 0.0f);

    // The endless event is cleared out so that the weights below can only come from "content".
    face->RemoveSceneEventsOf(nullptr, false);
    face->AddSceneEvent(scene.get(), Event("content"), nullptr);
    weights = Computed();
    ASSERT_GE(weights.size(), size_t(kFaceControllers));
    // The jaw gets 0.5 * 1 = 0.5, added to a global weight that was 0 because its controller was
    // never set.
    EXPECT_FLOAT_EQ(weights[kFaceJaw], 0.5f);
    EXPECT_FLOAT_EQ(weights[kFaceRaw], 0.25f);
    EXPECT_TRUE(face->SceneEvent(0)->m_bStarted);
    // Expressions leave the entity's own controllers alone.
    EXPECT_EQ(face->FlexValue(kFaceJaw), 0.0f);
}

}  // namespace
