// Reading a scene file into a CChoreoScene.
//
// Sections:
//   numbers
//   the reader: blocks (ramps, tags, flex tracks, scale settings)
//   the reader: events, channels, actors, the file
//   entry points
//
// Scene files are outside data: every name is copied within its bound, the
// reader never looks past the text's terminator (the tokenizer keeps to
// it), and text from the file reaches a message only as an argument.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "animation/choreoscene.h"
#include "animation/interpolationcurves.h"
#include "animation/scenetokens.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"

namespace {

// ---------------------------------------------------------------------------
// numbers
// ---------------------------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal real: optional sign, digits, optional fraction and exponent;
// text that is no number reads as 0. So does a value beyond the float
// range: a time of infinity would turn every later sum into NaN and every
// comparison of the playback order into noise.
float ParseReal(const char* text) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (IsDigit(*p)) ++p;
    bool any = p > digits;
    if (*p == '.') {
        const char* fraction = ++p;
        while (IsDigit(*p)) ++p;
        any = any || p > fraction;
    }
    if (!any) return 0.0f;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            p = e;
            while (IsDigit(*p)) ++p;
        }
    }
    // Only the checked prefix is converted, so no other number forms
    // ("inf", "nan", hexadecimal) slip through.
    char number[CSceneTokenProcessor::kTokenBytes];
    const size_t length = static_cast<size_t>(p - text);
    if (length >= sizeof number) return 0.0f;
    std::memcpy(number, text, length);
    number[length] = '\0';
    const float value = static_cast<float>(kvtext::AtoF(number));
    return std::isfinite(value) ? value : 0.0f;
}

// Optional sign, then the leading decimal digits; held to the int32 range.
int32_t ParseInteger(const char* text) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; IsDigit(*p); ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), int64_t{INT32_MAX} + 1);
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool Is(const char* token, const char* keyword) { return V_CompareNoCase(token, keyword) == 0; }

// Ramp samples may overshoot their owner's end by this much, for files
// written with times rounded up.
constexpr float kRampTolerance = 0.01f;

// ---------------------------------------------------------------------------
// the reader: blocks
// ---------------------------------------------------------------------------

class SceneReader {
public:
    SceneReader(CChoreoScene& scene, ISceneTokenProcessor& tokens) : m_scene(scene), m_tokens(tokens) {}

    void ReadFile();

private:
    const char* Next() {
        m_tokens.NextToken(true);
        return m_tokens.Token();
    }
    float NextReal() { return ParseReal(Next()); }
    int32_t NextInteger() { return ParseInteger(Next()); }
    // A block's opening brace; any other token is taken in its place.
    void CheckOpen(const char* token, const char* message) {
        if (!Is(token, "{")) m_tokens.ReportError("%s", message);
    }
    // The next entry of a braced block: false at "}" or, with the message,
    // at the end of the text.
    bool NextEntry(const char* endMessage) {
        const char* token = Next();
        if (token[0] == '\0') {
            m_tokens.ReportError("%s", endMessage);
            return false;
        }
        return !Is(token, "}");
    }
    // The curve type of an optional third value on the sample's line.
    int32_t OptionalCurve() { return m_tokens.MoreOnLine() ? CurveTypeFromText(Next()) : 0; }
    void ReadEdge(SceneCurveEdge& edge) {
        edge.active = 1;
        edge.curveType = static_cast<uint16_t>(CurveTypeFromText(Next()));
        edge.zeroValue = NextReal();
    }

    void ReadRamp(SceneRamp& ramp);
    void ReadRelativeTags(CChoreoEvent* event);
    void ReadTimingTags(CChoreoEvent* event);
    void ReadAbsoluteTags(CChoreoEvent* event);
    void ReadTrackList(CUtlVector<SceneRampSample>& list, float timeScale);
    void ReadFlexAnimations(CChoreoEvent* event);
    void ReadScaleSettings();
    void ReadEvent(CChoreoActor* actor, CChoreoChannel* channel);
    void ReadChannel(CChoreoActor* actor);
    void ReadActor();

    CChoreoScene& m_scene;
    ISceneTokenProcessor& m_tokens;
};

// ["leftedge" CURVE ZERO] ["rightedge" CURVE ZERO] "{" { TIME VALUE [CURVE] } "}".
// The caller sorts and trims against the owner's duration.
void SceneReader::ReadRamp(SceneRamp& ramp) {
    ramp.samples.RemoveAll();
    const char* token = Next();
    if (Is(token, "leftedge")) {
        ReadEdge(ramp.left);
        token = Next();
    }
    if (Is(token, "rightedge")) {
        ReadEdge(ramp.right);
        token = Next();
    }
    CheckOpen(token, "expecting {\n");
    while (NextEntry("expecting ramp data\n")) {
        const float time = ParseReal(m_tokens.Token());
        const float value = NextReal();
        const int32_t curve = OptionalCurve();
        if (SceneRampSample* sample = ramp.Add(time, value)) sample->SetCurveType(curve);
    }
}

void SceneReader::ReadRelativeTags(CChoreoEvent* event) {
    CheckOpen(Next(), "expecting {\n");
    while (NextEntry("expecting relative tag\n")) {
        char name[kSceneNameBytes];
        V_CopyN(name, m_tokens.Token(), sizeof name);
        const float fraction = NextReal();
        event->AddRelativeTag(name, fraction);
    }
}

void SceneReader::ReadTimingTags(CChoreoEvent* event) {
    CheckOpen(Next(), "expecting {\n");
    while (NextEntry("expecting relative tag\n")) {
        char name[kSceneNameBytes];
        V_CopyN(name, m_tokens.Token(), sizeof name);
        const float fraction = NextReal();
        const bool locked = NextInteger() != 0;
        event->AddTimingTag(name, fraction, locked);
    }
}

// A block of an unknown kind is still read to its end, so that its entries
// are not taken for event items; they have no list to go to and are dropped.
void SceneReader::ReadAbsoluteTags(CChoreoEvent* event) {
    const char* kindName = Next();
    int32_t kind = -1;
    if (Is(kindName, "playback_time"))
        kind = CChoreoEvent::PLAYBACK;
    else if (Is(kindName, "shifted_time"))
        kind = CChoreoEvent::SHIFTED;
    else
        m_tokens.ReportError("%s", "expecting valid tag type!!!");
    CheckOpen(Next(), "expecting {\n");
    while (NextEntry("expecting relative tag\n")) {
        char name[kSceneNameBytes];
        V_CopyN(name, m_tokens.Token(), sizeof name);
        const float fraction = NextReal();
        if (kind >= 0) event->AddAbsoluteTag(kind, name, fraction);
    }
}

// One sample list of a track, its "{" already read; times are multiplied by
// `timeScale` as they are read. The list keeps one sample past the cap so
// that the track reports the cap when it takes them.
void SceneReader::ReadTrackList(CUtlVector<SceneRampSample>& list, float timeScale) {
    while (NextEntry("expecting flex animation data\n")) {
        SceneRampSample sample;
        sample.time = ParseReal(m_tokens.Token()) * timeScale;
        sample.value = NextReal();
        sample.SetCurveType(OptionalCurve());
        if (list.Count() <= kMaxRampSamples) list.Append(sample);
    }
}

void SceneReader::ReadFlexAnimations(CChoreoEvent* event) {
    event->RemoveAllTracks();
    const char* token = Next();
    bool samplesUseTime = false;
    if (Is(token, "samples_use_time")) {
        samplesUseTime = true;
        token = Next();
    }
    CheckOpen(token, "expecting {\n");
    // Fractions become seconds over the event as it stands when the block
    // is read; an event without end yet scales by -1 - start.
    const float timeScale = samplesUseTime ? 1.0f : event->GetEndTime() - event->GetStartTime();

    for (;;) {
        token = Next();
        if (token[0] == '\0') {
            m_tokens.ReportError("%s", "expecting flex animation data\n");
            break;
        }
        if (Is(token, "}")) break;

        char name[kSceneNameBytes];
        V_CopyN(name, token, sizeof name);
        bool active = true, combo = false;
        float minimum = 0.0f, maximum = 1.0f;
        SceneCurveEdge left, right;
        token = Next();
        if (Is(token, "disabled")) {
            active = false;
            token = Next();
        }
        if (Is(token, "combo")) {
            combo = true;
            token = Next();
        }
        if (Is(token, "range")) {
            minimum = NextReal();
            maximum = NextReal();
            token = Next();
        }
        if (Is(token, "leftedge")) {
            ReadEdge(left);
            token = Next();
        }
        if (Is(token, "rightedge")) {
            ReadEdge(right);
            token = Next();
        }

        CUtlVector<SceneRampSample> lists[CFlexAnimationTrack::kNumLists];
        CheckOpen(token, "expecting {\n");
        ReadTrackList(lists[0], timeScale);
        if (combo) {
            CheckOpen(Next(), "expecting {\n");
            ReadTrackList(lists[1], timeScale);
        }
        if (!active && lists[0].Count() == 0) continue;
        CFlexAnimationTrack* track = event->AddTrack(name);
        if (!track) continue;
        track->SetTrackActive(active);
        track->SetComboType(combo);
        track->SetMin(minimum);
        track->SetMax(maximum);
        for (int32_t list = 0; list < CFlexAnimationTrack::kNumLists; ++list) {
            for (const SceneRampSample& read : lists[list]) {
                SceneRampSample* sample = track->AddSample(read.time, read.value, list);
                if (!sample) break;
                sample->SetCurveType(read.CurveType());
            }
        }
        if (left.active) track->LeftEdge() = left;
        if (right.active) track->RightEdge() = right;
        track->SortSamples(0);
        track->SortSamples(1);
    }
}

void SceneReader::ReadScaleSettings() {
    CheckOpen(Next(), "expecting {\n");
    while (NextEntry("expecting scalesettings data\n")) {
        char key[kSceneKeyBytes];
        V_CopyN(key, m_tokens.Token(), sizeof key);
        int32_t value = V_ParseInt(Next());
        if (value < 1) value = 100;
        m_scene.SetScaleSetting(key, value);
    }
}

// ---------------------------------------------------------------------------
// the reader: events, channels, actors, the file
// ---------------------------------------------------------------------------

void SceneReader::ReadEvent(CChoreoActor* actor, CChoreoChannel* channel) {
    // Past the scene's cap the event is still read, into a record of its
    // own, so the rest of the file keeps its meaning; it is then dropped.
    CChoreoEvent* kept = m_scene.AllocEvent();
    std::unique_ptr<CChoreoEvent> overflow;
    if (!kept) overflow.reset(new CChoreoEvent(&m_scene));
    CChoreoEvent* event = kept ? kept : overflow.get();

    event->SetType(CChoreoEvent::TypeForName(Next()));
    event->SetName(Next());
    CheckOpen(Next(), "expecting {\n");

    bool legacyRamp = false;
    float ramp[3] = {1.0f, 1.0f, 1.0f};
    for (;;) {
        const char* token = Next();
        if (token[0] == '\0') {
            m_tokens.ReportError("%s", "expecting more tokens!");
            break;
        }
        if (Is(token, "}")) break;

        if (Is(token, "time")) {
            const float start = NextReal();
            const float end = m_tokens.MoreOnLine() ? NextReal() : 1.0f;
            event->SetStartTime(start);
            event->SetEndTime(end);
        } else if (Is(token, "ramp")) {
            legacyRamp = true;
            ramp[0] = NextReal();
            if (m_tokens.MoreOnLine()) {
                ramp[1] = NextReal();
                if (m_tokens.MoreOnLine()) ramp[2] = NextReal();
            }
        } else if (Is(token, "param")) {
            event->SetParameters(Next());
        } else if (Is(token, "param2")) {
            // Older writers left one blank at the end.
            char text[CSceneTokenProcessor::kTokenBytes];
            V_CopyN(text, Next(), sizeof text);
            const size_t length = std::strlen(text);
            if (length > 0 && text[length - 1] == ' ') text[length - 1] = '\0';
            event->SetParameters2(text);
        } else if (Is(token, "pitch")) {
            event->SetPitch(NextInteger());
        } else if (Is(token, "yaw")) {
            event->SetYaw(NextInteger());
        } else if (Is(token, "loopcount")) {
            event->SetLoopCount(NextInteger());
        } else if (Is(token, "resumecondition")) {
            event->SetResumeCondition(true);
        } else if (Is(token, "fixedlength")) {
            event->SetFixedLength(true);
        } else if (Is(token, "lockbodyfacing")) {
            event->SetLockBodyFacing(true);
        } else if (Is(token, "distancetotarget")) {
            event->SetDistanceToTarget(NextReal());
        } else if (Is(token, "forceshortmovement")) {
            event->SetForceShortMovement(true);
        } else if (Is(token, "synctofollowinggesture")) {
            event->SetSyncToFollowingGesture(true);
        } else if (Is(token, "tags")) {
            ReadRelativeTags(event);
        } else if (Is(token, "sequenceduration")) {
            event->SetGestureSequenceDuration(NextReal());
        } else if (Is(token, "absolutetags")) {
            ReadAbsoluteTags(event);
        } else if (Is(token, "flextimingtags")) {
            ReadTimingTags(event);
        } else if (Is(token, "relativetag")) {
            char tag[kSceneNameBytes], wav[kSceneNameBytes];
            V_CopyN(tag, Next(), sizeof tag);
            V_CopyN(wav, Next(), sizeof wav);
            event->SetUsingRelativeTag(true, tag, wav);
        } else if (Is(token, "flexanimations")) {
            ReadFlexAnimations(event);
        } else if (Is(token, "event_ramp")) {
            ReadRamp(event->GetRamp());
            event->ResortRamp();
        } else if (Is(token, "cctype")) {
            event->SetCloseCaptionType(CChoreoEvent::CCTypeForName(Next()));
        } else if (Is(token, "cctoken")) {
            event->SetCloseCaptionToken(Next());
        } else if (Is(token, "cc_usingcombinedfile")) {
            event->SetUsingCombinedFile(true);
        } else if (Is(token, "cc_combinedusesgender")) {
            event->SetCombinedUsingGender(true);
        } else if (Is(token, "cc_noattenuate")) {
            event->SetSuppressingCaptionAttenuation(true);
        }
        // Any other word is passed over: newer writers add items.
    }
    if (!kept) return;

    if (channel) channel->AddEvent(event);
    event->SetActor(actor);
    event->SetChannel(channel);

    // Older files gave a ramp as three fractions of the event: where the
    // ease-in ends (from the end), the level, and where the ease-out starts.
    const bool neutral = ramp[0] == 1.0f && ramp[1] == 1.0f && ramp[2] == 1.0f;
    if (legacyRamp && event->GetRamp().samples.Count() == 0 && !neutral) {
        const float duration = event->GetDuration();
        const float in = duration * (1.0f - ramp[0]);
        const float out = duration * ramp[2];
        event->AddRampSample(in, ramp[1]);
        event->AddRampSample(0.5f * (in + out), ramp[1]);
        event->AddRampSample(out, ramp[1]);
        event->ResortRamp();
    }
}

void SceneReader::ReadChannel(CChoreoActor* actor) {
    CChoreoChannel* channel = m_scene.AllocChannel();
    channel->SetName(Next());
    CheckOpen(Next(), "expecting {");
    for (;;) {
        const char* token = Next();
        // A file cut short ends the channel; there is nothing left to read.
        if (token[0] == '\0' || Is(token, "}")) break;
        if (Is(token, "event"))
            ReadEvent(actor, channel);
        else if (Is(token, "active"))
            channel->SetActive(NextInteger() != 0);
        else
            m_tokens.ReportError("expecting event got %s\n", token);
    }
    actor->AddChannel(channel);
    channel->SetActor(actor);
}

void SceneReader::ReadActor() {
    CChoreoActor* actor = m_scene.AllocActor();
    actor->SetName(Next());
    CheckOpen(Next(), "expecting {");
    for (;;) {
        const char* token = Next();
        if (token[0] == '\0' || Is(token, "}")) break;
        if (Is(token, "channel"))
            ReadChannel(actor);
        else if (Is(token, "nimbrelmodel"))
            actor->SetFaceModelName(Next());
        else if (Is(token, "active"))
            actor->SetActive(NextInteger() != 0);
        else
            m_tokens.ReportError("expecting channel got %s\n", token);
    }
}

void SceneReader::ReadFile() {
    for (const char* token = Next(); token[0] != '\0'; token = Next()) {
        if (Is(token, "event")) {
            ReadEvent(nullptr, nullptr);
        } else if (Is(token, "actor")) {
            ReadActor();
        } else if (Is(token, "mapname")) {
            m_scene.SetMapName(Next());
        } else if (Is(token, "fps")) {
            m_scene.SetFrameRate(NextInteger());
        } else if (Is(token, "snap")) {
            m_scene.SetSnap(Is(Next(), "on"));
        } else if (Is(token, "scene_ramp")) {
            ReadRamp(m_scene.GetSceneRamp());
            m_scene.ResortSceneRamp();
        } else if (Is(token, "scalesettings")) {
            ReadScaleSettings();
        } else {
            m_tokens.ReportError("unexpected token %s\n", token);
            break;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// entry points
// ---------------------------------------------------------------------------

bool CChoreoScene::Parse(const char* fileName, ISceneTokenProcessor* tokenizer) {
    SetFileName(fileName);
    m_tokenizer = tokenizer;
    if (tokenizer) {
        SceneReader reader(*this, *tokenizer);
        reader.ReadFile();
    }
    ResolveRelativeTags();
    SyncGestures();
    GroupCaptions();
    BuildEventTypeMask();
    return true;
}

CChoreoScene* LoadSceneFromBuffer(const char* fileName, IChoreoEventCallback* callback,
                                  ISceneTokenProcessor* tokenizer, ScenePrintFunc printFunc) {
    CChoreoScene* scene = new CChoreoScene(callback);
    scene->Parse(fileName, tokenizer);
    scene->SetPrintFunc(printFunc);
    return scene;
}
