// Speech visemes: while the entity's voice sounds play, the phonemes near
// the playback position add the matching settings of three expression files
// (weak, normal, strong) into the global flex weights, shared out by the
// sentence's emphasis.
#include <cmath>

#include "animation/c_baseflex.h"
#include "animation/flexscenefile.h"
#include "animation/studio.h"
#include "engine/engineclient.h"
#include "engine/sentence.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"

ConVar phonemedelay("phonemedelay", "0", 0, "Phoneme delay to account for sound system latency.");
ConVar phonemefilter("phonemefilter", "0.08", 0, "Time duration of box filter to pass over phonemes.");
ConVar phonemesnap("phonemesnap", "1", 0,
                   "Don't force visemes to always consider two phonemes, regardless of duration.");

namespace {

// Model header flag: the model's mouth is animated broadly enough that the
// filter may always reach the next phoneme.
constexpr int32_t kStudioFlagWidenVisemeFilter = 0x1000;
// A sound keeps its mouth moving this long past its length, for sounds that
// the engine reports a little short.
constexpr float kSentenceGrace = 2.0f;

}  // namespace

void C_BaseFlex::ProcessVisemes(Emphasized_Phoneme* classes) {
    if (!g_pEngineClient) return;
    const CMouthInfo* mouth = MouthRecord();
    const int32_t sources = mouth->VoiceSourceCount();
    for (int32_t i = 0; i < sources; ++i) {
        const CMouthInfo::VoiceSource& source = mouth->m_VoiceSources[i];
        const SentenceData* sentence = g_pEngineClient->GetSentence(source.soundHandle);
        if (!sentence) continue;
        const float length = g_pEngineClient->GetSentenceLength(source.soundHandle);
        if (!(source.elapsed < length + kSentenceGrace)) continue;
        const float t = source.elapsed - phonemedelay.GetFloat();
        const float emphasis = sentence->GetEmphasisIntensity(t, length);
        AddVisemesOfSentence(classes, emphasis, sentence, t, phonemefilter.GetFloat(), false);
    }
}

void C_BaseFlex::AddVisemesOfSentence(Emphasized_Phoneme* classes, float emphasis,
                                      const SentenceData* sentence, float time, float filterWidth,
                                      bool newExpression) {
    if (!sentence || !sentence->runtimePhonemes) return;
    CStudioHeader* hdr = GetStudioHeader();
    const bool widen =
        phonemesnap.GetInt() == 0 || (hdr && (hdr->Header().Flags() & kStudioFlagWidenVisemeFilter) != 0);
    const int32_t count = sentence->runtimePhonemeCount;
    float width = filterWidth;
    for (int32_t i = 0; i < count; ++i) {
        const SentencePhoneme* p = sentence->GetRuntimePhoneme(i);
        if (!p) continue;
        const float start = p->startTime, end = p->endTime;
        if (widen && start < time && time < end && i + 1 < count) {
            const SentencePhoneme* next = sentence->GetRuntimePhoneme(i + 1);
            if (next) {
                const float reach = std::fmin(next->endTime - time, end - start);
                width = std::fmax(width, reach);
            }
        }
        // The box [time, time + width]; the scale is the share of it the
        // phoneme covers.
        float a = (start - time) / width;
        if (!(a < 1.0f)) continue;
        const float b = (end - time) / width;
        if (a < 0.0f) a = 0.0f;
        if (b > 0.0f) AddViseme(classes, emphasis, p->phonemeCode, std::fmin(b, 1.0f) - a, newExpression);
    }
}

bool C_BaseFlex::PrepareVisemeClasses(Emphasized_Phoneme* classes, int32_t phonemeCode) {
    bool skip = false;
    for (int32_t k = 0; k < NUM_PHONEME_CLASSES; ++k) {
        Emphasized_Phoneme& c = classes[k];
        c.valid = false;
        c.amount = 0.0f;
        if (!c.basechecked) {
            c.basechecked = true;
            // The game system loaded the three files at start; a class whose
            // file is missing stays without one.
            c.exp = FlexSceneFileManager().FindExpressionFile(this, c.classname, false);
        }
        c.setting = c.exp ? c.exp->SettingForCode(phonemeCode) : -1;
        c.reserved = nullptr;
        if (c.required && c.setting < 0) skip = true;
        if (c.setting >= 0) c.valid = true;
    }
    return skip;
}

void C_BaseFlex::SetVisemeClassWeights(Emphasized_Phoneme* classes, float emphasis) {
    for (int32_t k = 0; k < NUM_PHONEME_CLASSES; ++k) classes[k].amount = 0.0f;
    Emphasized_Phoneme& weak = classes[PHONEME_CLASS_WEAK];
    Emphasized_Phoneme& normal = classes[PHONEME_CLASS_NORMAL];
    Emphasized_Phoneme& strong = classes[PHONEME_CLASS_STRONG];
    if (emphasis > 0.6f) {
        if (strong.valid) {
            // Just above 2.5, so full emphasis leaves the strong class alone.
            const float k = (1.0f - emphasis) * 2.5000002f;
            normal.amount = 1.2f * k;
            strong.amount = 1.0f - k;
        } else {
            normal.amount = 1.2f;
        }
    } else if (emphasis >= 0.4f) {
        normal.amount = 2.0f * emphasis;
    } else {
        if (weak.valid) {
            const float k = (0.4f - emphasis) * 2.5f;
            normal.amount = 0.8f * (1.0f - k);
            weak.amount = k;
        } else {
            normal.amount = 0.8f;
        }
    }
}

void C_BaseFlex::AddViseme(Emphasized_Phoneme* classes, float emphasis, int32_t phonemeCode, float scale,
                           bool newExpression) {
    if (PrepareVisemeClasses(classes, phonemeCode)) return;
    SetVisemeClassWeights(classes, emphasis);
    float* weights = GlobalFlexWeights();
    for (int32_t k = 0; k < NUM_PHONEME_CLASSES; ++k) {
        Emphasized_Phoneme& c = classes[k];
        if (!c.valid || c.amount == 0.0f || !c.exp) continue;
        CFlexSceneFile* file = c.exp;
        const int32_t setting = file->SettingForCode(phonemeCode);
        if (setting < 0) continue;
        if (newExpression && file->IsRandomSetting(setting)) ChooseRandomSetting(file, setting);
        const FlexSettingValues values = SettingValues(file, ResolveSetting(file, setting));
        for (int32_t i = 0; i < values.count; ++i) {
            const int32_t slot =
                FlexControllerLocalToGlobal(file, file->ValueEntryController(values.setting, i));
            if (slot < 0) continue;
            weights[slot] += scale * file->ValueEntryValue(values.setting, i) * c.amount;
        }
    }
}
