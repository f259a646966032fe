// A beam manager that keeps every creation call, with its arguments as
// passed, and makes no beam. Swapped in for g_pViewRenderBeams while it
// lives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/beams.h"

// Logs each beam creation request so that a test can check what effect code asked for.
// Construction puts the object in the global manager pointer and destruction restores the former
// one. The forms with separate arguments, the circle apart, hand their common values to Add, which
// appends a Call, and then fill in the fields peculiar to that form; the circle and the
// description forms go through Described. Every creation method returns null, so calling code must
// cope with getting no beam. The log keeps the order of the calls until Clear empties it.
class BeamRecorder final : public IViewRenderBeams {
public:
    // One record serves every form of creation, so a field that a form does not take keeps its
    // default. Read only the fields that belong to the named operation.
    struct Call {
        std::string operation;  // "CreateBeamBetweenEntities"
        int32_t startEntity = 0;
        int32_t endEntity = 0;
        Vector start, end;        // points, or a ring's centre in start
        // These flags tell a null pointer from a pointer to the zero vector, which would otherwise
        // both leave a zero point in the record.
        bool startGiven = false;  // an entity-point beam's pointers
        bool endGiven = false;
        float startRadius = 0.0f, endRadius = 0.0f;
        int32_t model = 0, halo = 0;
        float haloScale = -1.0f, life = 0.0f, width = 0.0f, endWidth = 0.0f, fadeLength = 0.0f;
        float amplitude = 0.0f, brightness = 0.0f, speed = 0.0f;
        int32_t startFrame = 0;
        float frameRate = 0.0f;
        float r = 0.0f, g = 0.0f, b = 0.0f;
        // The default of -99 marks a value that was never passed, so a test can tell it from a
        // type of 0 that was. The flags below work the same way.
        int32_t type = -99;   // between-entities only
        int32_t flags = -99;  // rings only
        BeamDesc desc;        // the record forms' description, as handed over
    };

    // The initialiser saves the old pointer before the body overwrites it. Recorders may nest if
    // they die in reverse order: with A then B, B's end restores A and A's end restores the first
    // manager.
    BeamRecorder() : m_previous(g_pViewRenderBeams) { g_pViewRenderBeams = this; }
    ~BeamRecorder() override { g_pViewRenderBeams = m_previous; }
    // A copy would hold the same saved pointer, and its destructor would put the old manager back
    // while the original recorder was still in use.
    BeamRecorder(const BeamRecorder&) = delete;
    BeamRecorder& operator=(const BeamRecorder&) = delete;

    const std::vector<Call>& Calls() const { return m_calls; }
    // Null when nothing has been recorded. The pointer goes stale at the next recorded call or
    // Clear, since the vector may move or drop its elements.
    const Call* Last() const { return m_calls.empty() ? nullptr : &m_calls.back(); }
    int32_t Count() const { return static_cast<int32_t>(m_calls.size()); }
    void Clear() { m_calls.clear(); }

    // Pool, update, draw and kill requests do nothing and are not logged, so they never disturb
    // the count of creation calls.
    void InitBeamPool() override {}
    void ShutdownBeamPool() override {}
    void ClearAllBeams() override {}
    void UpdateBeams() override {}
    void DrawBeam(Beam_t*) override {}
    void DrawBeamEntity(C_Beam*) override {}
    void KillBeamsOfEntity(C_BaseEntity*) override {}

    Beam_t* CreateBeamBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex, int32_t haloIndex,
                                      float haloScale, float life, float width, float endWidth,
                                      float fadeLength, float amplitude, float brightness, float speed,
                                      int32_t startFrame, float frameRate, float r, float g, float b,
                                      int32_t type) override {
        // The reference points into the log itself, so the assignments below complete the stored
        // record. It stays valid because nothing else is appended before the return.
        Call& c = Add("CreateBeamBetweenEntities", modelIndex, haloIndex, haloScale, life, width, endWidth,
                      fadeLength, amplitude, brightness, speed, startFrame, frameRate, r, g, b);
        c.startEntity = startEnt;
        c.endEntity = endEnt;
        c.type = type;
        return nullptr;
    }
    Beam_t* CreateBeamEntityPoint(int32_t startEnt, const Vector* start, int32_t endEnt, const Vector* end,
                                  int32_t modelIndex, int32_t haloIndex, float haloScale, float life,
                                  float width, float endWidth, float fadeLength, float amplitude,
                                  float brightness, float speed, int32_t startFrame, float frameRate, float r,
                                  float g, float b) override {
        Call& c = Add("CreateBeamEntityPoint", modelIndex, haloIndex, haloScale, life, width, endWidth,
                      fadeLength, amplitude, brightness, speed, startFrame, frameRate, r, g, b);
        c.startEntity = startEnt;
        c.endEntity = endEnt;
        c.startGiven = start != nullptr;
        c.endGiven = end != nullptr;
        // The caller may pass null and rely on the entity alone, so each point is read only when
        // it was given; otherwise the recorded point stays at its default.
        if (start) c.start = *start;
        if (end) c.end = *end;
        return nullptr;
    }
    Beam_t* CreateBeamBetweenPoints(const Vector& start, const Vector& end, int32_t modelIndex,
                                    int32_t haloIndex, float haloScale, float life, float width,
                                    float endWidth, float fadeLength, float amplitude, float brightness,
                                    float speed, int32_t startFrame, float frameRate, float r, float g,
                                    float b) override {
        Call& c = Add("CreateBeamBetweenPoints", modelIndex, haloIndex, haloScale, life, width, endWidth,
                      fadeLength, amplitude, brightness, speed, startFrame, frameRate, r, g, b);
        c.start = start;
        c.end = end;
        return nullptr;
    }
    Beam_t* CreateRingBetweenEntities(int32_t startEnt, int32_t endEnt, int32_t modelIndex, int32_t haloIndex,
                                      float haloScale, float life, float width, float endWidth,
                                      float fadeLength, float amplitude, float brightness, float speed,
                                      int32_t startFrame, float frameRate, float r, float g, float b,
                                      int32_t flags) override {
        Call& c = Add("CreateRingBetweenEntities", modelIndex, haloIndex, haloScale, life, width, endWidth,
                      fadeLength, amplitude, brightness, speed, startFrame, frameRate, r, g, b);
        c.startEntity = startEnt;
        c.endEntity = endEnt;
        c.flags = flags;
        return nullptr;
    }
    Beam_t* CreateRingAroundPoint(const Vector& center, float startRadius, float endRadius,
                                  int32_t modelIndex, int32_t haloIndex, float haloScale, float life,
                                  float width, float endWidth, float fadeLength, float amplitude,
                                  float brightness, float speed, int32_t startFrame, float frameRate, float r,
                                  float g, float b, int32_t flags) override {
        Call& c = Add("CreateRingAroundPoint", modelIndex, haloIndex, haloScale, life, width, endWidth,
                      fadeLength, amplitude, brightness, speed, startFrame, frameRate, r, g, b);
        // A ring has a single point, so the centre goes into start, while end and both entity
        // numbers keep their defaults.
        c.start = center;
        c.startRadius = startRadius;
        c.endRadius = endRadius;
        c.flags = flags;
        return nullptr;
    }
    Beam_t* CreateCircleBetweenPoints(int32_t, const Vector&, const Vector&, int32_t, int32_t, float, float,
                                      float, float, float, float, float, float, int32_t, float, float, float,
                                      float) override {
        // Only the operation's name is recorded for this form; the record's description is a
        // default one and its numbers are the defaults of Call.
        return Described("CreateCircleBetweenPoints", BeamDesc());
    }
    Beam_t* CreateFollowBeam(int32_t startEnt, int32_t modelIndex, int32_t haloIndex, float haloScale,
                             float life, float width, float endWidth, float fadeLength, float r, float g,
                             float b, float brightness) override {
        // A follow beam takes no amplitude, speed, start frame or frame rate, so zeros fill those
        // places. Brightness comes last in this signature but goes ahead of the colours in Add; as
        // all are floats, a swap would compile unnoticed.
        Call& c = Add("CreateFollowBeam", modelIndex, haloIndex, haloScale, life, width, endWidth, fadeLength,
                      0.0f, brightness, 0.0f, 0, 0.0f, r, g, b);
        c.startEntity = startEnt;
        return nullptr;
    }
    // The description forms are the manager's own business.
    Beam_t* CreateBeamBetweenEntities(BeamDesc& desc) override {
        // The suffix in the name keeps this form apart from the one with separate arguments, so a
        // test that compares operation names also checks which overload was called.
        return Described("CreateBeamBetweenEntities(desc)", desc);
    }
    Beam_t* CreateBeamEntityPoint(BeamDesc& desc) override {
        return Described("CreateBeamEntityPoint(desc)", desc);
    }
    Beam_t* CreateBeamBetweenPoints(BeamDesc& desc) override {
        return Described("CreateBeamBetweenPoints(desc)", desc);
    }
    Beam_t* CreateRingBetweenEntities(BeamDesc& desc) override {
        return Described("CreateRingBetweenEntities(desc)", desc);
    }
    Beam_t* CreateRingAroundPoint(BeamDesc& desc) override {
        return Described("CreateRingAroundPoint(desc)", desc);
    }
    Beam_t* CreateCircleBetweenPoints(BeamDesc& desc) override {
        return Described("CreateCircleBetweenPoints(desc)", desc);
    }
    Beam_t* CreateFollowBeam(BeamDesc& desc) override { return Described("CreateFollowBeam(desc)", desc); }
    void ReleaseBeam(Beam_t*) override {}
    void ApplyBeamInfo(Beam_t*, BeamDesc&) override {}

private:
    // Neighbouring parameters share a type, so the compiler cannot catch two in the wrong order.
    // Every caller must follow this order exactly.
    Call& Add(const char* operation, int32_t model, int32_t halo, float haloScale, float life, float width,
              float endWidth, float fadeLength, float amplitude, float brightness, float speed,
              int32_t startFrame, float frameRate, float r, float g, float b) {
        Call c;
        c.operation = operation;
        c.model = model;
        c.halo = halo;
        c.haloScale = haloScale;
        c.life = life;
        c.width = width;
        c.endWidth = endWidth;
        c.fadeLength = fadeLength;
        c.amplitude = amplitude;
        c.brightness = brightness;
        c.speed = speed;
        c.startFrame = startFrame;
        c.frameRate = frameRate;
        c.r = r;
        c.g = g;
        c.b = b;
        m_calls.push_back(c);
        // Returns the stored copy, not the local c, which ends here. The next push_back may
        // invalidate the reference.
        return m_calls.back();
    }
    Beam_t* Described(const char* operation, const BeamDesc& desc) {
        Call c;
        c.operation = operation;
        // The description is copied at the time of the call, so fields that the caller assigns
        // afterwards do not show in the log. The caller's own object is left unchanged.
        c.desc = desc;
        m_calls.push_back(c);
        return nullptr;
    }

    // Borrowed, not owned: the destructor puts it back and never deletes it, so it must outlive
    // the recorder.
    IViewRenderBeams* m_previous;
    std::vector<Call> m_calls;
};
