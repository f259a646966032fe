// Speech visemes: the emphasis shares of the three classes, the box filter
// over a sentence's phonemes, the voice sounds of the mouth record, and what
// stops a phoneme from adding anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/c_baseflex.h"
#include "tests/animation/faceenv.h"

namespace {

using namespace studiotest;
using facetest::FaceWorld;
using facetest::Slot;

constexpr int32_t kCodeA = 3;          // every file has a setting for it
constexpr int32_t kCodeB = 4;          // moves the brow instead
constexpr int32_t kCodeOnlyExtra = 5;  // the weak and strong files only

// A viseme file whose settings add `amount` to one controller per code:
// code 3 the controller named `controller`, code 4 "brow".
KfeDesc VisemeFile(const std::string& controller, float amount, bool withCodeFive) {
    KfeDesc d;
    d.controllers = {controller, "brow"};
    d.settings = {KfeSetting{"a", false, {{0, amount}}, {}, 0}, KfeSetting{"b", false, {{1, amount}}, {}, 0}};
    d.visemeIndex = {-1, -1, -1, 0, 1, withCodeFive ? 0 : -1};
    return d;
}

class VisemeTest : public FaceWorld {
protected:
    // The three classes move different controllers, so each one's share
    // shows on its own: weak the jaw, normal the right smile, strong the
    // left smile.
    void WriteClasses(bool weak, bool strong) {
        WriteKfe("phonemes", VisemeFile("right_smile", 1.0f, false));
        if (weak) WriteKfe("phonemes_weak", VisemeFile("jaw_drop", 1.0f, true));
        if (strong) WriteKfe("phonemes_strong", VisemeFile("left_smile", 1.0f, true));
        ASSERT_TRUE(FlexSceneFileManager().Init());
    }
    static float W(const char* name) { return GlobalFlexWeights()[Slot(name)]; }
};

TEST_F(VisemeTest, EmphasisSharesTheVisemeOutAmongTheClasses) {
    WriteClasses(true, true);
    C_BaseFlex* face = MakeFace();
    Emphasized_Phoneme* classes = face->VisemeClasses();
    const struct {
        float emphasis;
        bool weakValid, strongValid;
        float weak, normal, strong;
    } cases[] = {
        {0.5f, true, true, 0.0f, 1.0f, 0.0f},   {1.0f, true, true, 0.0f, 0.0f, 1.0f},
        {0.0f, true, true, 1.0f, 0.0f, 0.0f},   {1.0f, false, false, 0.0f, 1.2f, 0.0f},
        {0.0f, false, false, 0.0f, 0.8f, 0.0f}, {0.8f, false, true, 0.0f, 0.6f, 0.5f},
        {0.2f, true, false, 0.5f, 0.4f, 0.0f},  {0.4f, true, true, 0.0f, 0.8f, 0.0f},
    };
    for (const auto& c : cases) {
        classes[PHONEME_CLASS_WEAK].valid = c.weakValid;
        classes[PHONEME_CLASS_STRONG].valid = c.strongValid;
        face->SetVisemeClassWeights(classes, c.emphasis);
        EXPECT_NEAR(classes[PHONEME_CLASS_WEAK].amount, c.weak, 1e-5f) << c.emphasis;
        EXPECT_NEAR(classes[PHONEME_CLASS_NORMAL].amount, c.normal, 1e-5f) << c.emphasis;
        EXPECT_NEAR(classes[PHONEME_CLASS_STRONG].amount, c.strong, 1e-5f) << c.emphasis;
    }

    // Through AddViseme: full emphasis puts everything into the strong file.
    ClearWeights();
    face->AddViseme(classes, 1.0f, kCodeA, 0.5f, false);
    EXPECT_FLOAT_EQ(W("left_smile"), 0.5f);
    EXPECT_FLOAT_EQ(W("right_smile"), 0.0f);
    EXPECT_FLOAT_EQ(W("jaw_drop"), 0.0f);
    ClearWeights();
    face->AddViseme(classes, 0.5f, kCodeA, 0.5f, false);
    EXPECT_FLOAT_EQ(W("right_smile"), 0.5f);
    EXPECT_FLOAT_EQ(W("left_smile"), 0.0f);
}

TEST_F(VisemeTest, WithoutTheNormalFilesSettingForACodeNothingIsAdded) {
    WriteClasses(true, true);
    C_BaseFlex* face = MakeFace();
    ClearWeights();
    // Weak and strong have code 5; "phonemes" has not.
    for (float emphasis : {0.0f, 0.5f, 1.0f})
        face->AddViseme(face->VisemeClasses(), emphasis, kCodeOnlyExtra, 1.0f, false);
    // Codes outside every index table add nothing either.
    for (int32_t code : {-1, 6, 1 << 20}) face->AddViseme(face->VisemeClasses(), 0.5f, code, 1.0f, false);
    for (int32_t i = 0; i < kGlobalFlexWeights; ++i) ASSERT_EQ(GlobalFlexWeights()[i], 0.0f) << i;
}

TEST_F(VisemeTest, WithoutThePhonemesFileNoVisemeIsAdded) {
    WriteKfe("phonemes_weak", VisemeFile("jaw_drop", 1.0f, true));
    WriteKfe("phonemes_strong", VisemeFile("left_smile", 1.0f, true));
    ASSERT_TRUE(FlexSceneFileManager().Init());
    C_BaseFlex* face = MakeFace();
    ClearWeights();
    EXPECT_TRUE(face->PrepareVisemeClasses(face->VisemeClasses(), kCodeA));
    face->AddViseme(face->VisemeClasses(), 0.0f, kCodeA, 1.0f, false);
    face->AddViseme(face->VisemeClasses(), 1.0f, kCodeA, 1.0f, false);
    EXPECT_EQ(W("jaw_drop"), 0.0f);
    EXPECT_EQ(W("left_smile"), 0.0f);
}

TEST_F(VisemeTest, TheBoxFilterAddsThePartOfTheBoxAPhonemeCovers) {
    WriteClasses(false, false);
    C_BaseFlex* face = MakeFace();
    engine.sentences.Add(7, 2.0f, {{1.00f, 1.10f, kCodeA}});
    const SentenceData* sentence = engine.sentences.Sentence(7);
    const struct {
        float time, width, scale;
    } cases[] = {
        {1.05f, 0.08f, 0.625f},  // [1.05, 1.13] is covered up to 1.10
        {0.90f, 0.08f, 0.0f},    // the box ends before the phoneme
        {0.98f, 0.08f, 0.75f},   // [0.98, 1.06] from 1.00
        {1.02f, 0.04f, 1.0f},    // wholly inside
        {1.10f, 0.08f, 0.0f},    // the phoneme has ended
    };
    for (const auto& c : cases) {
        ClearWeights();
        face->AddVisemesOfSentence(face->VisemeClasses(), 0.5f, sentence, c.time, c.width, false);
        EXPECT_NEAR(W("right_smile"), c.scale, 1e-4f) << c.time << " " << c.width;
    }
}

TEST_F(VisemeTest, VoiceSoundsOfTheMouthDriveTheFaceUntilTwoSecondsPastTheirLength) {
    WriteClasses(false, false);
    C_BaseFlex* face = MakeFace();
    // No emphasis samples: neutral emphasis, the normal file at full share.
    engine.sentences.Add(11, 1.0f, {{0.0f, 5.0f, kCodeA}});
    CMouthInfo* mouth = face->MouthRecord();
    mouth->m_nVoiceSources = 1;
    mouth->m_VoiceSources[0].soundHandle = 11;
    const struct {
        float elapsed;
        float added;
    } cases[] = {{0.5f, 1.0f}, {2.9f, 1.0f}, {3.0f, 0.0f}, {4.0f, 0.0f}};
    for (const auto& c : cases) {
        mouth->m_VoiceSources[0].elapsed = c.elapsed;
        ClearWeights();
        face->ProcessVisemes(face->VisemeClasses());
        EXPECT_FLOAT_EQ(W("right_smile"), c.added) << c.elapsed;
    }
    // A sound without a sentence, and counts the voice system got wrong.
    mouth->m_VoiceSources[0] = {0.5f, 99};
    mouth->m_nVoiceSources = 1000;
    ClearWeights();
    face->ProcessVisemes(face->VisemeClasses());
    EXPECT_FLOAT_EQ(W("right_smile"), 0.0f);
    mouth->m_nVoiceSources = 0;
}

TEST_F(VisemeTest, TheFilterWidensToTheNextPhonemeForModelsThatAskAndWithoutSnapping) {
    WriteClasses(false, false);
    // Phoneme A 0.9..1.2, phoneme B (the brow) 1.2..1.6, looked at from 1.0:
    // the plain 0.08 box sees only A; widened to min(1.6 - 1.0, 0.3) = 0.3 it
    // gives A 2/3 and B 1/3.
    engine.sentences.Add(3, 2.0f, {{0.9f, 1.2f, kCodeA}, {1.2f, 1.6f, kCodeB}});
    const struct {
        int32_t headerFlags;
        int32_t snap;
        float a, b;
    } cases[] = {
        {0, 1, 1.0f, 0.0f},
        {0x1000, 1, 2.0f / 3.0f, 1.0f / 3.0f},
        {0, 0, 2.0f / 3.0f, 1.0f / 3.0f},
    };
    int32_t n = 0;
    for (const auto& c : cases) {
        phonemesnap.SetIntValue(c.snap);
        const std::string name = "face_widen" + std::to_string(n++) + ".mdl";
        C_BaseFlex* face = MakeFace(FaceModel(true, c.headerFlags), name.c_str());
        ClearWeights();
        face->AddVisemesOfSentence(face->VisemeClasses(), 0.5f, engine.sentences.Sentence(3), 1.0f, 0.08f,
                                   false);
        EXPECT_NEAR(W("right_smile"), c.a, 1e-4f) << c.headerFlags << " snap " << c.snap;
        // "brow" is -1..1 but the viseme adds its value as given.
        EXPECT_NEAR(W("brow"), c.b, 1e-4f) << c.headerFlags << " snap " << c.snap;
    }
}

}  // namespace
