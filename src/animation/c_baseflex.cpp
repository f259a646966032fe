// The flex entity: lifetime, the weights of one draw (controllers, blink,
// rules, eye target, smoothing and the hand-off), the controller
// conversions, expression translations, sound spatialization, tools
// recording and networking. Scene events are c_baseflex_scene.cpp, visemes
// c_baseflex_visemes.cpp.
//
// Sections:
//   globals       the module's weight table and the console variables
//   lifetime      construction, destruction, OnModelChanged
//   controllers   name lookup, FlexValue, StoreFlexValue
//   weights       ComputeFlexWeights and its steps, the eye target
//   expressions   translations and ApplyExpressionSetting
//   overrides     sound spatialization, tools recording
//   networking    the class record, receive table, descriptions
#include "animation/c_baseflex.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "animation/flexcontrollernames.h"
#include "animation/flexrules.h"
#include "animation/flexscenefile.h"
#include "animation/studio.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

// ===========================================================================
// Globals

ConVar flex_rules("flex_rules", "1", 0, "Allow flex animation rules to run.");
// When off, ComputeFlexWeights hands over the raw descriptor weights and leaves the smoothed ones
// as they were.
ConVar flex_smooth("flex_smooth", "1", 0,
                   "Applies smoothing/decay curve to flex animation controller changes.");
// Read on every evaluation, while a running blink keeps the end time set when it began.
ConVar blink_duration("blink_duration", "0.2", 0, "How many seconds an eye blink will last.");

namespace {

// Shared by all faces and indexed by global controller slot. SetupGlobalWeights clears and refills
// it, so its contents belong to the face set up last and must be used before the next one.
float s_GlobalFlexWeights[kGlobalFlexWeights];

// The smoothing keeps 0.8 of the previous output per thirty-third of a
// second, whatever the frame rate.
constexpr float kSmoothBase = 0.8f;
// One over 0.033 seconds. A frame of 0.033 keeps 0.8 of the old output; two frames of 0.0165 keep
// about 0.894 each, which multiplies to 0.8 again.
constexpr float kSmoothRate = 30.30303f;
// The eyes never look closer than this in front of themselves (units), and
// never further aside than the cone whose cosine is kEyeConeCos (30 degrees).
constexpr float kMinEyeDistance = 6.0f;
constexpr float kEyeConeCos = 0.866f;
// One minus kEyeConeCos squared: 1 - 0.749956. The two must change together, or a gaze pulled back
// to the cone loses its unit length.
constexpr float kEyeConeSinSquared = 0.250044f;
// Sound kind of speech in a spatialization query.
constexpr int32_t kSpeechChannel = 2;

// The controllers a face may use of the model: the networked array's length.
int32_t UsableControllers(CStudioHeader* hdr) {
    // A null header counts as no controllers, so the range checks built on this reject every index
    // without a null test of their own.
    if (!hdr) return 0;
    const int32_t n = hdr->Header().NumFlexControllers();
    if (n < 0) return 0;
    return n > kMaxFlexControllers ? kMaxFlexControllers : n;
}

// The result bounds both the local descriptor array and the smoothed array, so it must not exceed
// kMaxFlexDescriptors.
int32_t UsableDescriptors(CStudioHeader* hdr) {
    if (!hdr) return 0;
    const int32_t n = hdr->Header().NumFlexDescs();
    if (n < 0) return 0;
    return n > kMaxFlexDescriptors ? kMaxFlexDescriptors : n;
}

// Gives each of the model's controllers its global index, written into the
// model data in place of the file's -1, once per model.
void RegisterModelControllers(CStudioHeader* hdr) {
    const int32_t n = UsableControllers(hdr);
    if (n == 0) return;
    const StudioModelHeader& mdl = hdr->Header();
    // The first controller stands for the whole model: once its index is no longer -1, the others
    // have been written too. Without a writable base nothing can be stored and the indices stay as
    // they are.
    if (mdl.FlexController(0).LocalToGlobal() != -1 || !mdl.MutableBase()) return;
    for (int32_t i = 0; i < n; ++i) {
        const StudioFlexController c = mdl.FlexController(i);
        const int32_t global = RegisterGlobalFlexController(c.Name());
        // The record is reached through the read-only base, so its distance from there is applied
        // to the writable base.
        uint8_t* record = mdl.MutableBase() + (c.Base() - mdl.Base());
        studio::WriteI32(record + studio::flexctrl::kLocalToGlobal, global);
    }
}

// The global weight slot of a model controller; -1 when the controller is
// outside the usable ones or its stored index is not a slot.
int32_t GlobalSlotOf(CStudioHeader* hdr, int32_t controller) {
    if (controller < 0 || controller >= UsableControllers(hdr)) return -1;
    const int32_t global = hdr->Header().FlexController(controller).LocalToGlobal();
    // The upper bound matters as much as the lower, since callers use the result directly as an
    // index into the weight table.
    return global >= 0 && global < kGlobalFlexWeights ? global : -1;
}

}  // namespace

float* GlobalFlexWeights() { return s_GlobalFlexWeights; }

// ===========================================================================
// Lifetime

C_BaseFlex::C_BaseFlex() {
    // The eye target is blended in straight lines, while the weights registered next have no such
    // restriction.
    AddVar(&m_viewtarget, &m_iv_viewtarget, LATCH_ANIMATION_VAR | INTERPOLATE_LINEAR_ONLY);
    AddVar(m_flexWeight, &m_iv_flexWeight, LATCH_ANIMATION_VAR);
    static const char* const kClassNames[NUM_PHONEME_CLASSES] = {"phonemes_weak", "phonemes",
                                                                 "phonemes_strong"};
    // Only the normal phoneme class is marked as required.
    for (int32_t i = 0; i < NUM_PHONEME_CLASSES; ++i) {
        V_CopyN(m_PhonemeClasses[i].classname, kClassNames[i], sizeof m_PhonemeClasses[i].classname);
        m_PhonemeClasses[i].required = i == PHONEME_CLASS_NORMAL;
    }
}

C_BaseFlex::~C_BaseFlex() {
    FreeSmoothedWeights();
    m_SceneEvents.ClearAndFree();
    // The translations belong to this entity, but the scene files they point to do not and are
    // left alone.
    for (int32_t i = 0; i < m_FlexTranslations.Count(); ++i) delete m_FlexTranslations[i];
    m_FlexTranslations.ClearAndFree();
    RemoveVar(&m_viewtarget);
    RemoveVar(m_flexWeight);
}

// Clears the pointer and the count together, so a repeated call is harmless and ComputeFlexWeights
// sees that there is nothing to smooth into.
void C_BaseFlex::FreeSmoothedWeights() {
    delete[] m_pSmoothedWeights;
    m_pSmoothedWeights = nullptr;
    m_nSmoothedWeights = 0;
}

IClientNetworkable* C_BaseFlex::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseFlex>(entityIndex, serial);
}

void C_BaseFlex::OnModelChanged() {
    C_BaseAnimatingOverlay::OnModelChanged();
    // -1 means not looked up yet; BlinkAmount and ComputeEyeTarget fill these indices on first
    // use.
    m_iBlink = -1;
    m_iEyeUpdown = -1;
    m_iEyeRightleft = -1;
    m_iMouthAttachment = 0;
    // Freed before the header test, so an entity left without a model doesn't keep an array sized
    // for the old one.
    FreeSmoothedWeights();
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return;
    const int32_t descriptors = UsableDescriptors(hdr);
    if (descriptors > 0) {
        m_pSmoothedWeights = new float[descriptors];
        if (m_pSmoothedWeights) {
            // Smoothing mixes in the previous output, so a new array has to start from zeros.
            std::memset(m_pSmoothedWeights, 0, static_cast<size_t>(descriptors) * sizeof(float));
            m_nSmoothedWeights = descriptors;
        }
    }
    // Interpolation then covers just the weights the model uses, not the whole networked array.
    m_iv_flexWeight.SetElementCount(UsableControllers(hdr));
    const int32_t mouth = FindAttachment("mouth");
    // Zero stands for no mouth, which GetSoundSpatialInfo tests with a greater-than-zero check.
    m_iMouthAttachment = mouth > 0 ? mouth : 0;
}

// ===========================================================================
// Controllers

int32_t C_BaseFlex::FlexControllerByName(const char* name) {
    // Letter case is ignored and the first match wins. A null or unknown name gives 0, which is
    // also the index of the first controller.
    CStudioHeader* hdr = GetStudioHeader();
    if (!name) return 0;
    const int32_t n = UsableControllers(hdr);
    for (int32_t i = 0; i < n; ++i) {
        if (V_CompareNoCase(hdr->Header().FlexController(i).Name(), name) == 0) return i;
    }
    return 0;
}

// Stored weights run over 0..1 and are scaled to the controller's range here: with a range of
// -10..30, a weight of 0.25 reads as 0. An index outside the usable controllers also gives 0.
float C_BaseFlex::FlexValue(int32_t controller) {
    CStudioHeader* hdr = GetStudioHeader();
    if (controller < 0 || controller >= UsableControllers(hdr)) return 0.0f;
    const StudioFlexController c = hdr->Header().FlexController(controller);
    const float lo = c.Min(), hi = c.Max();
    if (lo == hi) return m_flexWeight[controller];
    return lo + m_flexWeight[controller] * (hi - lo);
}

void C_BaseFlex::StoreFlexValue(int32_t controller, float value) {
    CStudioHeader* hdr = GetStudioHeader();
    if (controller < 0 || controller >= UsableControllers(hdr)) return;
    const StudioFlexController c = hdr->Header().FlexController(controller);
    const float lo = c.Min(), hi = c.Max();
    // The inverse of FlexValue: in a range of -10..30, 0 is stored as 0.25 and 40 is cut to 1. An
    // empty range would divide by zero, so the value is then kept as given.
    m_flexWeight[controller] = lo == hi ? value : Clamp01((value - lo) / (hi - lo));
}

// ===========================================================================
// Weights

bool C_BaseFlex::SetupGlobalWeights(CStudioHeader* hdr) {
    // The table still holds the previous face's values, so it is cleared even when this model has
    // no controllers and the method returns false.
    std::memset(s_GlobalFlexWeights, 0, sizeof s_GlobalFlexWeights);
    const int32_t n = UsableControllers(hdr);
    if (n == 0) return false;
    // Runs before the loop reads m_flexWeight, so weights stored there by this pass reach the
    // table. The second pass comes after the loop, which would otherwise overwrite anything added
    // to the table.
    ApplySceneEvents(true);
    // Must come before the loop, as GlobalSlotOf finds no slot while the model data still holds
    // -1.
    RegisterModelControllers(hdr);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t slot = GlobalSlotOf(hdr, i);
        if (slot < 0) continue;
        const StudioFlexController c = hdr->Header().FlexController(i);
        s_GlobalFlexWeights[slot] = c.Min() + (c.Max() - c.Min()) * m_flexWeight[i];
    }
    ApplySceneEvents(false);
    return true;
}

// Gives the strength of the eye blink at the current time, and 0 outside a blink.
float C_BaseFlex::BlinkAmount(bool clamped) {
    const float duration = blink_duration.GetFloat();
    const float now = engineglobals::Now();
    // A blink starts when the toggle changes, whichever value it takes. Remembering the value
    // keeps later calls from restarting it.
    if (m_blinktoggle != m_prevblinktoggle) {
        m_prevblinktoggle = m_blinktoggle;
        m_blinktime = now + duration;
    }
    // Done before the early returns, because the callers index the weight table with m_iBlink, and
    // GetToolRecordingState does so even when the amount is 0.
    if (m_iBlink == -1) m_iBlink = RegisterGlobalFlexController("blink");
    // a runs from pi/2 at the start of the blink to 0 at its end; 2·sqrt(cos a)
    // reaches 1 where cos a = 0.25 and is folded back down beyond it.
    const float a = (m_blinktime - now) / duration * MATH_HALF_PI;
    // Written as a negated test so that a NaN, as from a zero duration at the exact end time, also
    // counts as no blink.
    if (!(a > 0.0f)) return 0.0f;
    const float c = std::cos(a);
    if (!(c > 0.0f) || (clamped && !(c < 1.0f))) return 0.0f;
    float d = 2.0f * std::sqrt(c);
    // Halfway through, cos a is about 0.707 and d about 1.68, which folds to 0.32. The peak comes
    // after about 16 percent of the blink, or 0.032 of 0.2 seconds, so the lid closes quickly and
    // opens slowly.
    if (d > 1.0f) d = 2.0f - d;
    return clamped ? Clamp01(d) : d;
}

// The order of steps matters: the controller table must be complete, with scene events, blink and
// visemes, before the rules turn it into descriptor weights. The renderer receives the outcome.
void C_BaseFlex::ComputeFlexWeights() {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return;
    if (!SetupGlobalWeights(hdr)) return;

    const float blink = BlinkAmount(true);
    // Added to whatever the scene already asks of the blink controller and held to 0..1, so a
    // half-closed eye still closes fully but no further.
    if (blink != 0.0f) s_GlobalFlexWeights[m_iBlink] = Clamp01(s_GlobalFlexWeights[m_iBlink] + blink);

    ProcessVisemes(m_PhonemeClasses);

    float descriptors[kMaxFlexDescriptors];
    // The rules may be switched off and then write nothing, so the descriptors must already hold
    // zeros.
    std::memset(descriptors, 0, sizeof descriptors);
    EvaluateFlexRules(hdr, descriptors);

    // Called for its effect on the renderer, and after the table is complete since it reads the
    // eye controllers from there. The returned target isn't needed here.
    ComputeEyeTarget(hdr);

    if (!g_pModelRender) return;
    const int32_t count = UsableDescriptors(hdr);
    if (!m_pSmoothedWeights || !flex_smooth.GetBool()) {
        g_pModelRender->SetFlexWeights(count, descriptors);
        return;
    }
    const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    // With no time passing everything is kept, so a paused face holds still.
    const float keep = frameTime == 0.0f ? 1.0f : std::pow(kSmoothBase, kSmoothRate * frameTime);
    // The smoothed array was sized for the model when it was bound; a header
    // that changed under it is cut to the shorter of the two.
    const int32_t n = count < m_nSmoothedWeights ? count : m_nSmoothedWeights;
    // With keep at 0.8, a descriptor that jumps from 0 to 1 shows as 0.2 after one step and 0.36
    // after the next, approaching 1 without passing it.
    for (int32_t i = 0; i < n; ++i)
        m_pSmoothedWeights[i] = (1.0f - keep) * descriptors[i] + keep * m_pSmoothedWeights[i];
    g_pModelRender->SetFlexWeightsSmoothed(n, descriptors, m_pSmoothedWeights);
}

void C_BaseFlex::EvaluateFlexRules(CStudioHeader* hdr, float* descriptorWeights) {
    if (!flex_rules.GetBool() || !hdr) return;
    Studio_EvaluateFlexRules(hdr, s_GlobalFlexWeights, kGlobalFlexWeights, descriptorWeights,
                             kMaxFlexDescriptors);
}

// Turns the networked view target into the point the eyes look at. The work is done in the space
// of the eye attachment, where x points ahead, and the result goes back to world space.
Vector C_BaseFlex::ComputeEyeTarget(CStudioHeader* hdr) {
    if (!hdr) return Vector(0.0f, 0.0f, 0.0f);
    Vector target = m_viewtarget;
    if (m_iEyeUpdown == -1) m_iEyeUpdown = RegisterGlobalFlexController("eyes_updown");
    if (m_iEyeRightleft == -1) m_iEyeRightleft = RegisterGlobalFlexController("eyes_rightleft");

    const int32_t eyes = GetEyeAttachment();
    // A model without an eye attachment skips the limits and uses the view target as it came.
    if (eyes > 0) {
        Matrix3x4 attachment;
        if (!GetAttachmentMatrix(eyes, attachment)) return Vector(0.0f, 0.0f, 0.0f);
        Vector local;
        Matrix3x4_InverseTransformPoint(target, attachment, local);
        // Raising x also rules out a zero-length vector in the normalization below, and brings a
        // target behind the head to the front.
        if (local.x < kMinEyeDistance) local.x = kMinEyeDistance;
        // The length is kept aside because the turn and the cone work on a unit direction; it is
        // multiplied back in at the end.
        const float dist = Vector_NormalizeReturnLength(local);

        // The eye controllers turn the gaze; the turn grows with how far
        // ahead the target lies.
        const QAngle turn(s_GlobalFlexWeights[m_iEyeUpdown], s_GlobalFlexWeights[m_iEyeRightleft], 0.0f);
        Vector forward;
        QAngle_ToForward(turn, forward);
        // x is the cosine of the angle off straight ahead, so its square is 1 for a target dead
        // ahead and 0.25 for one 60 degrees aside, where the controllers add only a quarter of
        // their turn.
        const float reach = local.x * local.x;
        local.y += forward.y * reach;
        local.z += forward.z * reach;
        Vector_NormalizeReturnLength(local);

        if (local.x < kEyeConeCos) {
            const float side = local.y * local.y + local.z * local.z;
            if (side > 0.0f) {
                // Shrinks the sideways part onto the cone's edge and keeps its direction. For x
                // 0.5 and y 0.866, side is about 0.75 and scale about 0.577, so y becomes 0.5
                // beside x 0.866, again a unit vector.
                const float scale = std::sqrt(kEyeConeSinSquared / side);
                local.x = kEyeConeCos;
                local.y *= scale;
                local.z *= scale;
            } else {
                // With no sideways part there is no direction to scale, and the division would
                // fail, so the gaze goes straight ahead.
                local.x = 1.0f;
            }
        }
        Matrix3x4_TransformPoint(local * dist, attachment, target);
    }
    if (g_pModelRender) g_pModelRender->SetViewTarget(target);
    return target;
}

// ===========================================================================
// Expressions

int32_t C_BaseFlex::FindTranslation(const CFlexSceneFile* file) const {
    // A binary search by address, which relies on BuildFlexTranslation keeping the entries in
    // ascending order. Addresses are compared as integers because the language leaves the order of
    // unrelated pointers unspecified.
    const uintptr_t key = reinterpret_cast<uintptr_t>(file);
    int32_t lo = 0, hi = m_FlexTranslations.Count() - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const uintptr_t at = reinterpret_cast<uintptr_t>(m_FlexTranslations[mid]->file);
        if (at == key) return mid;
        if (at < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

bool C_BaseFlex::HasFlexTranslation(const CFlexSceneFile* file) const { return FindTranslation(file) >= 0; }

void C_BaseFlex::BuildFlexTranslation(const CFlexSceneFile* file) {
    // Refusing a file that is already listed keeps one entry per file, so the search has a single
    // answer.
    if (!file || HasFlexTranslation(file)) return;
    FlexTranslation* t = new FlexTranslation;
    if (!t) return;
    t->file = file;
    t->count = file->ControllerCount();
    t->controllers.ReserveCapacity(t->count);
    // Entry i holds the model controller for the file's controller i, so the list must have an
    // entry for every name in the file.
    for (int32_t i = 0; i < t->count; ++i)
        t->controllers.Append(FlexControllerByName(file->ControllerName(i)));
    const uintptr_t key = reinterpret_cast<uintptr_t>(file);
    // Finds the first entry with a higher address and inserts in front of it, which keeps the list
    // sorted.
    int32_t at = 0;
    while (at < m_FlexTranslations.Count() && reinterpret_cast<uintptr_t>(m_FlexTranslations[at]->file) < key)
        ++at;
    m_FlexTranslations.InsertCopyAt(at, t);
}

// Goes from the file's controller number to the model's controller through the translation, and
// from there to a global slot. Returns -1 where a step has no answer, and callers skip that value.
int32_t C_BaseFlex::FlexControllerLocalToGlobal(const CFlexSceneFile* file, int32_t fileController) {
    int32_t at = FindTranslation(file);
    if (at < 0) {
        Warning("Unable to find mapping for flexcontroller %i, settings %p on %i/%s\n", fileController,
                static_cast<const void*>(file), index, GetEntityClassName());
        // A missing translation is built on the spot, so the warning appears once per file as long
        // as building succeeds. A null file can't be built and ends in the error below.
        BuildFlexTranslation(file);
        at = FindTranslation(file);
        if (at < 0) Error("CBaseFlex::FlexControllerLocalToGlobal failed!\n");
        if (at < 0) return -1;
    }
    const FlexTranslation* t = m_FlexTranslations[at];
    // A file's entries name controllers by number; one past its name table
    // has no translation and adds nothing.
    if (fileController < 0 || fileController >= t->count) return -1;
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return -1;
    // This can be reached before the weights of the model were first set up, when its controllers
    // have no slots yet.
    RegisterModelControllers(hdr);
    return GlobalSlotOf(hdr, t->controllers[fileController]);
}

void C_BaseFlex::ApplyExpressionSetting(const char* settingName, float weight, CFlexSceneFile* file,
                                        bool newExpression) {
    if (!file || !settingName) return;
    const int32_t setting = file->FindSetting(settingName);
    if (setting < 0) return;
    // Chosen only when the expression starts; picking again on later calls would make the face
    // flicker between variants.
    if (newExpression && file->IsRandomSetting(setting)) ChooseRandomSetting(file, setting);
    const FlexSettingValues values = SettingValues(file, ResolveSetting(file, setting));
    for (int32_t i = 0; i < values.count; ++i) {
        const int32_t slot = FlexControllerLocalToGlobal(file, file->ValueEntryController(values.setting, i));
        if (slot < 0) continue;
        // Adds to the slot, so overlapping expressions sum up: a value of 0.8 at weight 0.5
        // contributes 0.4. No limit is applied here.
        s_GlobalFlexWeights[slot] += weight * file->ValueEntryValue(values.setting, i);
    }
}

// ===========================================================================
// Overrides

bool C_BaseFlex::GetSoundSpatialInfo(SpatializationInfo_t& info) {
    // The base class fills in the entity's own position first, which remains the answer if the
    // mouth can't be used.
    const bool ok = C_BaseAnimatingOverlay::GetSoundSpatialInfo(info);
    if (ok && info.soundChannel == kSpeechChannel && m_iMouthAttachment > 0) {
        // Opens bone access for the attachment lookup. It must be matched by the pop below, so no
        // return may be placed between them.
        PushBoneAccess(true, false, "C_BaseFlex::GetSoundSpatialInfo");
        Vector origin;
        QAngle angles;
        if (GetAttachmentTransform(m_iMouthAttachment, origin, angles)) {
            // The caller may leave out either the position or the angles.
            if (info.pOrigin) *info.pOrigin = origin;
            if (info.pAngles) *info.pAngles = angles;
        }
        PopBoneAccess("C_BaseFlex::GetSoundSpatialInfo");
    }
    return ok;
}

void C_BaseFlex::GetToolRecordingState(KeyValues* record) {
    PROFILE_SCOPE("C_BaseFlex::GetToolRecordingState", BUDGETGROUP_TOOLS);
    C_BaseAnimatingOverlay::GetToolRecordingState(record);
    // Static because the record receives only its address, which must outlive this call. The next
    // flex entity recorded reuses it.
    static BaseFlexRecordingState_t s_State;
    s_State.m_nFlexCount = kMaxFlexControllers;
    // Points at the shared table and not at a copy, so the weights must be read before another
    // face is set up.
    s_State.m_pDestWeight = s_GlobalFlexWeights;
    CStudioHeader* hdr = GetStudioHeader();
    if (hdr && SetupGlobalWeights(hdr)) {
        // Set, not added: the tools see the blink alone.
        const float blink = BlinkAmount(false);
        s_GlobalFlexWeights[m_iBlink] = blink;
        ProcessVisemes(m_PhonemeClasses);
        // Needs the table filled by the steps above, and also passes the target to the renderer as
        // it does when drawing.
        s_State.m_vecViewTarget = ComputeEyeTarget(hdr);
    }
    record->SetPtr("baseflex", &s_State);
}

// ===========================================================================
// Networking

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FLEX_FIELD(field) static_cast<int32_t>(offsetof(C_BaseFlex, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseFlex)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimatingOverlay::g_RecvTable),
    NetProp_Float("m_flexWeight[0]", FLEX_FIELD(m_flexWeight)),
    NetProp_Array(kMaxFlexControllers, 4, "m_flexWeight"),
    NetProp_Int("m_blinktoggle", FLEX_FIELD(m_blinktoggle), 4),
    NetProp_Vector("m_viewtarget", FLEX_FIELD(m_viewtarget)),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseFlex::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    // Built on the first call and reused afterwards; it links to the overlay class's list, so the
    // chain runs down through the base classes.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BaseFlex", C_BaseAnimatingOverlay::GetPredictionFieldList());
    return &s_Desc;
}

#undef FLEX_FIELD
#pragma GCC diagnostic pop

namespace {
// Network data for this class name is received through DT_BaseFlex, whose first entry brings in
// the overlay class's table.
NetClassEntry g_BaseFlexClass("CBaseFlex", &C_BaseFlex::CreateNetworked, nullptr, &DT_BaseFlex::g_RecvTable);
}

NetClassEntry* C_BaseFlex::GetNetClassEntry() { return &g_BaseFlexClass; }
