// The entity that animates faces. It receives 64 flex controller weights, a
// blink toggle and a view target; each time the engine is about to draw it
// the controllers, scene events, the blink and the visemes of its speech go
// into the module's global controller weights, the model's flex rules turn
// them into descriptor weights, and the result (optionally smoothed) and the
// eye target go to the model renderer.
//
//   records    scene-event records, viseme classes, flex translations
//   C_BaseFlex overrides, main slots 169-175, the flex operations, the
//              expression and viseme operations, the fields in their order
//
// Scene-event handling (slots 171-175 and the add/remove operations) lives
// in c_baseflex_scene.cpp, visemes in c_baseflex_visemes.cpp.
#pragma once
#include <cstdint>

#include "animation/c_baseanimatingoverlay.h"
#include "entities/ehandle.h"
#include "entities/interpolatedvar.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class CChoreoScene;
class CChoreoEvent;
class CChoreoActor;
class CFlexSceneFile;
class CStudioHeader;
struct SentenceData;

DECLARE_NET_RECV_TABLE(DT_BaseFlex)

// Flex controllers a face may have: the networked weight array's length.
constexpr int32_t kMaxFlexControllers = 64;
// Descriptor weights a computation may produce; a model's descriptor count
// above this is cut to it.
constexpr int32_t kMaxFlexDescriptors = 1024;
// The global weight table: every registered name plus the shared overflow
// slot, rounded up to the descriptor array's size.
constexpr int32_t kGlobalFlexWeights = 1024;

// The module-wide weights by global controller index. Scratch space valid
// during one entity's computation; cleared at its start.
float* GlobalFlexWeights();

// One scene event an entity plays: added when the scene starts it, removed
// when it ends or the scene is cleared.
struct CSceneEventInfo {
    CChoreoEvent* m_pEvent = nullptr;  // not owned
    CChoreoScene* m_pScene = nullptr;  // not owned
    void* m_pReserved = nullptr;
    bool m_bStarted = false;  // applied at least once
    int32_t m_iLayer = -1;
    int32_t m_nReserved[3] = {};
    float m_flWeight = 0.0f;  // flex animations ramp this up to 1
    EHandle m_hTarget;        // the event's target entity; invalid for none
    int32_t m_nReserved2[4] = {};
};

// One of the three viseme classes: an expression file whose settings the
// phoneme codes pick, weighted by the speech's emphasis.
struct Emphasized_Phoneme {
    char classname[64] = {};
    bool required = false;  // only "phonemes": without it no viseme is added
    bool basechecked = false;
    CFlexSceneFile* exp = nullptr;  // not owned; null when missing
    void* reserved = nullptr;
    int32_t setting = -1;  // the file's setting for the code being added; -1 none
    bool valid = false;
    float amount = 0.0f;  // share of the class at the current emphasis
};

// Viseme classes, in their fixed order.
enum { PHONEME_CLASS_WEAK = 0, PHONEME_CLASS_NORMAL, PHONEME_CLASS_STRONG, NUM_PHONEME_CLASSES };

// A file's controller numbers mapped to the entity's: one int per name the
// file lists. Kept sorted by the file's address.
struct FlexTranslation {
    const CFlexSceneFile* file = nullptr;  // not owned
    int32_t count = 0;
    CUtlVector<int32_t> controllers;
};

// What a face hands the tools each recorded frame, under "baseflex". One
// static record is refilled for every entity.
struct BaseFlexRecordingState_t {
    int32_t m_nFlexCount = 0;        // weights the tools read
    float* m_pDestWeight = nullptr;  // the global weights, not owned
    Vector m_vecViewTarget;          // world point the eyes look at
};

class C_BaseFlex : public C_BaseAnimatingOverlay {
public:
    C_BaseFlex();
    ~C_BaseFlex() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Overrides ----
    bool GetSoundSpatialInfo(SpatializationInfo_t& info) override;  // 12
    const char* GetClassTypeName() const override { return "C_BaseFlex"; }
    const char* GetTypeLabel() const override { return "C_BaseFlex"; }
    datadesc_t* GetPredictionFieldList() override;  // 17
    NetClassEntry* GetNetClassEntry() override;
    void GetToolRecordingState(KeyValues* record) override;  // 79
    void OnModelChanged() override;                          // 85
    // Renderable slot 16: right after bone setup the engine asks for the
    // weights of the coming draw.
    void PrepareFlexWeights() override { ComputeFlexWeights(); }

    // ---- Main table, slots 169-175, in this order ----
    virtual void EvaluateFlexRules(CStudioHeader* hdr, float* descriptorWeights);  // 169
    virtual Vector ComputeEyeTarget(CStudioHeader* hdr);                           // 170
    // Accepts "expression" and "flexanimation" events.
    virtual bool BeginSceneEvent(CSceneEventInfo* info, CChoreoScene* scene, CChoreoEvent* event,
                                 CChoreoActor* actor, C_BaseEntity* target);  // 171
    // Called twice per computation: flex animations first (flag set), then
    // expressions.
    virtual void ApplySceneEvents(bool flexAnimations);  // 172
    virtual bool ApplySceneEvent(bool flexAnimations, CSceneEventInfo* info, CChoreoScene* scene,
                                 CChoreoEvent* event);                             // 173
    virtual bool EndSceneEvent(CSceneEventInfo* info, bool fast, bool cancelled);  // 174
    virtual bool IsSceneEventDone(CSceneEventInfo* info);                          // 175

    // ---- The weights of one draw ----
    void ComputeFlexWeights();
    // The model's controller whose name matches without case; 0 when none.
    int32_t FlexControllerByName(const char* name);
    // The weight in controller units; 0 outside the model's controllers.
    float FlexValue(int32_t controller);
    // Stores a value in controller units, normalised and clamped to 0..1
    // (raw for a controller whose range is empty).
    void StoreFlexValue(int32_t controller, float value);

    // ---- Scene events (c_baseflex_scene.cpp) ----
    void AddSceneEvent(CChoreoScene* scene, CChoreoEvent* event, C_BaseEntity* target);
    void RemoveSceneEvent(CChoreoScene* scene, CChoreoEvent* event, bool fast);
    // A null scene empties the list without ending the events.
    void RemoveSceneEventsOf(CChoreoScene* scene, bool cancelled);
    int32_t SceneEventCount() const { return m_SceneEvents.Count(); }
    const CSceneEventInfo* SceneEvent(int32_t i) const { return &m_SceneEvents[i]; }

    // ---- Expressions ----
    void BuildFlexTranslation(const CFlexSceneFile* file);
    bool HasFlexTranslation(const CFlexSceneFile* file) const;
    // The global weight index a file's controller adds into: the global
    // index of the model controller of the same name. -1 for a controller
    // number the file does not have.
    int32_t FlexControllerLocalToGlobal(const CFlexSceneFile* file, int32_t fileController);
    void ApplyExpressionSetting(const char* settingName, float weight, CFlexSceneFile* file,
                                bool newExpression);

    // ---- Visemes (c_baseflex_visemes.cpp) ----
    void ProcessVisemes(Emphasized_Phoneme* classes);
    void AddVisemesOfSentence(Emphasized_Phoneme* classes, float emphasis, const SentenceData* sentence,
                              float time, float filterWidth, bool newExpression);
    void AddViseme(Emphasized_Phoneme* classes, float emphasis, int32_t phonemeCode, float scale,
                   bool newExpression);
    // True when nothing may be added for the code.
    bool PrepareVisemeClasses(Emphasized_Phoneme* classes, int32_t phonemeCode);
    void SetVisemeClassWeights(Emphasized_Phoneme* classes, float emphasis);
    Emphasized_Phoneme* VisemeClasses() { return m_PhonemeClasses; }

    // ---- Fields, in this order ----
    Vector m_viewtarget;  // world point the eyes look at
    CInterpolatedVar<Vector> m_iv_viewtarget{"C_BaseFlex::m_iv_viewtarget"};
    float m_flexWeight[kMaxFlexControllers] = {};  // 0..1 within each controller's range
    CInterpolatedVarArray<float, kMaxFlexControllers> m_iv_flexWeight{"C_BaseFlex:m_iv_flexWeight"};
    int32_t m_blinktoggle = 0;  // every change starts a blink
    CUtlVector<CSceneEventInfo> m_SceneEvents;
    CUtlVector<FlexTranslation*> m_FlexTranslations;  // owned, sorted by file address
    float m_blinktime = 0.0f;                         // engine time at which the running blink ends
    int32_t m_prevblinktoggle = 0;                    // toggle value when the last blink started
    int32_t m_iBlink = -1;                            // global index of "blink"; -1 until looked up
    int32_t m_iEyeUpdown = -1;                        // global index of "eyes_updown"
    int32_t m_iEyeRightleft = -1;                     // global index of "eyes_rightleft"
    int32_t m_iMouthAttachment = 0;                   // 1-based; 0 when the model has no "mouth"
    float* m_pSmoothedWeights = nullptr;              // owned; one per descriptor, null without
    int32_t m_nSmoothedWeights = 0;
    Emphasized_Phoneme m_PhonemeClasses[NUM_PHONEME_CLASSES];

private:
    // Steps 1-5 of the computation, shared with tools recording: false when
    // the model has no controllers (nothing further to do).
    bool SetupGlobalWeights(CStudioHeader* hdr);
    // The blink term at the current time; `clamped` selects the drawing
    // form (clamped to 0..1) over the recording form.
    float BlinkAmount(bool clamped);
    int32_t FindTranslation(const CFlexSceneFile* file) const;
    void FreeSmoothedWeights();
};
