/*
 * Turns beam temp entities into calls on the view's beam manager. Beams arrive by two routes: a
 * received entity's PostDataUpdate, or a direct call to one of the TE_ functions. Both routes
 * reduce their values to a ConvertedBeam, with integers made floats and tenths scaled, and pass it
 * to a shared helper that makes the manager call. Follow beams skip that struct because they need
 * fewer values, and a received spline only logs its point count. The helpers do nothing while
 * there is no beam manager, and no beam is kept here for a later attempt.
 */
#include "effects/c_te_beams.h"

#include <new>

#include "effects/tefunctions.h"
#include "engine/recvtable.h"
#include "frame/recvprops.h"
#include "plinth/dbg.h"
#include "render/beams.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseBeam)
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEBaseBeam, m_nModelIndex)),
    NetProp_Int("m_nHaloIndex", TE_FIELD(C_TEBaseBeam, m_nHaloIndex)),
    NetProp_Int("m_nStartFrame", TE_FIELD(C_TEBaseBeam, m_nStartFrame)),
    NetProp_Int("m_nFrameRate", TE_FIELD(C_TEBaseBeam, m_nFrameRate)),
    NetProp_Float("m_fLife", TE_FIELD(C_TEBaseBeam, m_fLife)),
    NetProp_Float("m_fWidth", TE_FIELD(C_TEBaseBeam, m_fWidth)),
    NetProp_Float("m_fEndWidth", TE_FIELD(C_TEBaseBeam, m_fEndWidth)),
    NetProp_Int("m_nFadeLength", TE_FIELD(C_TEBaseBeam, m_nFadeLength)),
    NetProp_Float("m_fAmplitude", TE_FIELD(C_TEBaseBeam, m_fAmplitude)),
    NetProp_Int("m_nSpeed", TE_FIELD(C_TEBaseBeam, m_nSpeed)),
    NetProp_Int("r", TE_FIELD(C_TEBaseBeam, r)),
    NetProp_Int("g", TE_FIELD(C_TEBaseBeam, g)),
    NetProp_Int("b", TE_FIELD(C_TEBaseBeam, b)),
    NetProp_Int("a", TE_FIELD(C_TEBaseBeam, a)),
    NetProp_Int("m_nFlags", TE_FIELD(C_TEBaseBeam, m_nFlags)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBeamEntPoint, DT_BaseBeam)
    NetProp_Int("m_nStartEntity", TE_FIELD(C_TEBeamEntPoint, m_nStartEntity)),
    NetProp_Int("m_nEndEntity", TE_FIELD(C_TEBeamEntPoint, m_nEndEntity)),
    NetProp_Vector("m_vecStartPoint", TE_FIELD(C_TEBeamEntPoint, m_vecStartPoint)),
    NetProp_Vector("m_vecEndPoint", TE_FIELD(C_TEBeamEntPoint, m_vecEndPoint)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBeamEnts, DT_BaseBeam)
    NetProp_Int("m_nStartEntity", TE_FIELD(C_TEBeamEnts, m_nStartEntity)),
    NetProp_Int("m_nEndEntity", TE_FIELD(C_TEBeamEnts, m_nEndEntity)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBeamLaser, DT_BaseBeam)
    NetProp_Int("m_nStartEntity", TE_FIELD(C_TEBeamLaser, m_nStartEntity)),
    NetProp_Int("m_nEndEntity", TE_FIELD(C_TEBeamLaser, m_nEndEntity)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBeamPoints, DT_BaseBeam)
    NetProp_Vector("m_vecStartPoint", TE_FIELD(C_TEBeamPoints, m_vecStartPoint)),
    NetProp_Vector("m_vecEndPoint", TE_FIELD(C_TEBeamPoints, m_vecEndPoint)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBeamRing, DT_BaseBeam)
    NetProp_Int("m_nStartEntity", TE_FIELD(C_TEBeamRing, m_nStartEntity)),
    NetProp_Int("m_nEndEntity", TE_FIELD(C_TEBeamRing, m_nEndEntity)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBeamRingPoint, DT_BaseBeam)
    NetProp_Vector("m_vecCenter", TE_FIELD(C_TEBeamRingPoint, m_vecCenter)),
    NetProp_Float("m_flStartRadius", TE_FIELD(C_TEBeamRingPoint, m_flStartRadius)),
    NetProp_Float("m_flEndRadius", TE_FIELD(C_TEBeamRingPoint, m_flEndRadius)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBeamFollow, DT_BaseBeam)
    NetProp_Int("m_iEntIndex", TE_FIELD(C_TEBeamFollow, m_iEntIndex)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_TEBeamSpline)
    NetProp_Int("m_nPoints", TE_FIELD(C_TEBeamSpline, m_nPoints)),
    NetProp_Vector("m_vecPoints[0]", TE_FIELD(C_TEBeamSpline, m_vecPoints)),
    NetProp_Array(C_TEBeamSpline::kMaxSplinePoints, static_cast<int32_t>(sizeof(Vector)), "m_vecPoints"),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamEntPoint, "CTEBeamEntPoint", DT_TEBeamEntPoint)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamEnts, "CTEBeamEnts", DT_TEBeamEnts)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamLaser, "CTEBeamLaser", DT_TEBeamLaser)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamPoints, "CTEBeamPoints", DT_TEBeamPoints)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamRing, "CTEBeamRing", DT_TEBeamRing)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamRingPoint, "CTEBeamRingPoint", DT_TEBeamRingPoint)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamFollow, "CTEBeamFollow", DT_TEBeamFollow)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBeamSpline, "CTEBeamSpline", DT_TEBeamSpline)

namespace {

// The base class gets its own entry and factory, written out by hand, so it can be created under
// its own name like the concrete beam kinds above.
NetClassEntry g_C_TEBaseBeamClass("CTEBaseBeam", &C_TEBaseBeam::CreateObject, nullptr, &DT_BaseBeam::g_RecvTable);

// What the plain beam kinds hand the manager after their ends, converted
// once. The halo scale is always 0.
struct ConvertedBeam {
    // Both Convert overloads fill this struct by position, so the field order here must match
    // their lists. Most neighbours are floats, and the compiler would accept two of them swapped.
    int32_t model;
    int32_t halo;
    float life;
    float width;
    // Unscaled, except for rings from the TE_ functions, where ConvertRing stores a tenth of the
    // given value.
    float endWidth;
    // An integer at the source; ConvertRing sets it to 0.
    float fadeLength;
    float amplitude;
    // Comes from the source's a value, converted to float but not divided by 255.
    float brightness;
    // Already scaled from tenths: a source value of 25 is held as 2.5.
    float speed;
    int32_t startFrame;
    // Scaled from tenths as well, so 150 at the source means 15 here.
    float frameRate;
    // Kept on the source's integer scale, like brightness.
    float r, g, b;
};

// Used by the received entities. The explicit casts are required, since brace initialisation
// rejects narrowing an int variable to float. m_nFlags is left out; the ring callers pass it
// separately.
ConvertedBeam Convert(const C_TEBaseBeam& beam) {
    return {beam.m_nModelIndex,
            beam.m_nHaloIndex,
            beam.m_fLife,
            beam.m_fWidth,
            beam.m_fEndWidth,
            static_cast<float>(beam.m_nFadeLength),
            beam.m_fAmplitude,
            static_cast<float>(beam.a),
            TEBeam_Tenths(beam.m_nSpeed),
            beam.m_nStartFrame,
            TEBeam_Tenths(beam.m_nFrameRate),
            static_cast<float>(beam.r),
            static_cast<float>(beam.g),
            static_cast<float>(beam.b)};
}

// The same conversion for the values handed to the TE_ functions. A change to the scaling in one
// overload belongs in the other too, or the two routes will draw the same beam differently.
ConvertedBeam Convert(const TEBeamValues& beam) {
    return {beam.modelIndex,
            beam.haloIndex,
            beam.life,
            beam.width,
            beam.endWidth,
            static_cast<float>(beam.fadeLength),
            beam.amplitude,
            static_cast<float>(beam.a),
            TEBeam_Tenths(beam.speed),
            beam.startFrame,
            TEBeam_Tenths(beam.frameRate),
            static_cast<float>(beam.r),
            static_cast<float>(beam.g),
            static_cast<float>(beam.b)};
}

// The temp-entity system's rings take a spread where the received rings
// take an end width, and no fade length.
ConvertedBeam ConvertRing(const TEBeamValues& beam) {
    // Starts from the plain conversion and changes only the copy, so the caller's values stay as
    // they were.
    ConvertedBeam c = Convert(beam);
    // A spread of 40 becomes an end width of 4. The product is formed in double and rounded to
    // float once, as in TEBeam_Tenths.
    c.endWidth = static_cast<float>(static_cast<double>(beam.endWidth) * 0.1);
    c.fadeLength = 0.0f;
    return c;
}

// Passed in the halo scale's place by all the helpers, even when a halo index is given.
constexpr float kNoHaloScale = 0.0f;
// The manager's "points" beam: it reads any negative type as BeamPoints.
constexpr int32_t kPlainBeamType = -1;

// Start and end stay pointers all the way to the manager, and a null one is handed on as it is.
void EntityPoint(int32_t startEntity, const Vector* start, int32_t endEntity, const Vector* end,
                 const ConvertedBeam& c) {
    // The beam is dropped silently when there is no manager; the other helpers open with the same
    // test.
    if (!g_pViewRenderBeams) return;
    g_pViewRenderBeams->CreateBeamEntityPoint(startEntity, start, endEntity, end, c.model, c.halo, kNoHaloScale,
                                              c.life, c.width, c.endWidth, c.fadeLength, c.amplitude, c.brightness,
                                              c.speed, c.startFrame, c.frameRate, c.r, c.g, c.b);
}

// The type is what separates the two users of this helper: plain beams pass kPlainBeamType and
// lasers pass BeamLaser.
void BetweenEntities(int32_t startEntity, int32_t endEntity, const ConvertedBeam& c, int32_t type) {
    if (!g_pViewRenderBeams) return;
    g_pViewRenderBeams->CreateBeamBetweenEntities(startEntity, endEntity, c.model, c.halo, kNoHaloScale, c.life,
                                                  c.width, c.endWidth, c.fadeLength, c.amplitude, c.brightness,
                                                  c.speed, c.startFrame, c.frameRate, c.r, c.g, c.b, type);
}

// Takes references, so a caller holding pointers must settle null before the call, as
// TE_BeamPoints does.
void BetweenPoints(const Vector& start, const Vector& end, const ConvertedBeam& c) {
    if (!g_pViewRenderBeams) return;
    g_pViewRenderBeams->CreateBeamBetweenPoints(start, end, c.model, c.halo, kNoHaloScale, c.life, c.width,
                                                c.endWidth, c.fadeLength, c.amplitude, c.brightness, c.speed,
                                                c.startFrame, c.frameRate, c.r, c.g, c.b);
}

// Here the last argument carries the beam's flags, where BetweenEntities passes a type. Both are
// int32_t, so mixing them up would still compile.
void RingBetweenEntities(int32_t startEntity, int32_t endEntity, const ConvertedBeam& c, int32_t flags) {
    if (!g_pViewRenderBeams) return;
    g_pViewRenderBeams->CreateRingBetweenEntities(startEntity, endEntity, c.model, c.halo, kNoHaloScale, c.life,
                                                  c.width, c.endWidth, c.fadeLength, c.amplitude, c.brightness,
                                                  c.speed, c.startFrame, c.frameRate, c.r, c.g, c.b, flags);
}

// The radii are passed unscaled on both routes; for rings from the TE_ functions only the end
// width is reduced to a tenth.
void RingAroundPoint(const Vector& center, float startRadius, float endRadius, const ConvertedBeam& c,
                     int32_t flags) {
    if (!g_pViewRenderBeams) return;
    g_pViewRenderBeams->CreateRingAroundPoint(center, startRadius, endRadius, c.model, c.halo, kNoHaloScale,
                                              c.life, c.width, c.endWidth, c.fadeLength, c.amplitude,
                                              c.brightness, c.speed, c.startFrame, c.frameRate, c.r, c.g, c.b,
                                              flags);
}

// Takes loose values because a follow beam has no amplitude, speed, start frame or frame rate. The
// alpha comes last, after the colour, whereas the other helpers pass brightness ahead of it.
void Follow(int32_t entityIndex, int32_t modelIndex, int32_t haloIndex, float life, float width, float endWidth,
            float fadeLength, float r, float g, float b, float a) {
    if (!g_pViewRenderBeams) return;
    g_pViewRenderBeams->CreateFollowBeam(entityIndex, modelIndex, haloIndex, kNoHaloScale, life, width, endWidth,
                                         fadeLength, r, g, b, a);
}

}  // namespace

// 25 gives 2.5 and -5 gives -0.5. Multiplying in double and rounding once at the end keeps the
// result as close as a float allows.
float TEBeam_Tenths(int32_t tenths) { return static_cast<float>(static_cast<double>(tenths) * 0.1); }

// ---- The base as an entity ----

NetClassEntry* C_TEBaseBeam::GetNetClassEntry() { return &g_C_TEBaseBeamClass; }

IClientNetworkable* C_TEBaseBeam::CreateObject(int32_t entityIndex, int32_t serialNumber) {
    // The non-throwing form of new returns null when memory runs out, which the next line passes
    // on to the caller as a null result.
    C_TEBaseBeam* te = new (std::nothrow) C_TEBaseBeam(DynamicObject{});
    if (!te) return nullptr;
    // Init has to give the object its index and serial number before its network part is handed
    // out.
    te->Init(entityIndex, serialNumber);
    return te->GetNetworkPart();
}

// ---- Receivers ----

void C_TEBeamEntPoint::PostDataUpdate(int32_t) {
    // The update type is ignored here and in the receivers below, so each call creates a beam. The
    // manager gets the addresses of this object's own vectors.
    EntityPoint(m_nStartEntity, &m_vecStartPoint, m_nEndEntity, &m_vecEndPoint, Convert(*this));
}

void C_TEBeamEnts::PostDataUpdate(int32_t) {
    // Differs from the laser receiver only in the type it passes.
    BetweenEntities(m_nStartEntity, m_nEndEntity, Convert(*this), kPlainBeamType);
}

void C_TEBeamLaser::PostDataUpdate(int32_t) {
    // Same data as C_TEBeamEnts; only the BeamLaser type makes it a laser.
    BetweenEntities(m_nStartEntity, m_nEndEntity, Convert(*this), BeamLaser);
}

void C_TEBeamPoints::PostDataUpdate(int32_t) { BetweenPoints(m_vecStartPoint, m_vecEndPoint, Convert(*this)); }

void C_TEBeamRing::PostDataUpdate(int32_t) {
    // The flags go in beside the converted values because ConvertedBeam does not hold them. The
    // received end width is used as sent, without the tenth that ConvertRing applies.
    RingBetweenEntities(m_nStartEntity, m_nEndEntity, Convert(*this), m_nFlags);
}

void C_TEBeamRingPoint::PostDataUpdate(int32_t) {
    // Grows or shrinks from the start radius to the end radius around a fixed centre, so no entity
    // index is involved.
    RingAroundPoint(m_vecCenter, m_flStartRadius, m_flEndRadius, Convert(*this), m_nFlags);
}

void C_TEBeamFollow::PostDataUpdate(int32_t) {
    // Converted in place, because Follow does not take a ConvertedBeam. Life and widths are floats
    // already.
    Follow(m_iEntIndex, m_nModelIndex, m_nHaloIndex, m_fLife, m_fWidth, m_fEndWidth,
           static_cast<float>(m_nFadeLength), static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
           static_cast<float>(a));
}

void C_TEBeamSpline::PostDataUpdate(int32_t) { DevMsg(1, "Beam spline with %i points received\n", m_nPoints); }

// ---- The temp-entity system's beams (filter and delay were its business) ----

void TE_BeamEntPoint(const C_RecipientFilter&, float, int32_t startEntity, const Vector* start, int32_t endEntity,
                     const Vector* end, const TEBeamValues& beam) {
    // Null start or end pointers are not replaced here, unlike in TE_BeamPoints.
    EntityPoint(startEntity, start, endEntity, end, Convert(beam));
}

void TE_BeamEnts(const C_RecipientFilter&, float, int32_t startEntity, int32_t endEntity, const TEBeamValues& beam) {
    BetweenEntities(startEntity, endEntity, Convert(beam), kPlainBeamType);
}

void TE_BeamLaser(const C_RecipientFilter&, float, int32_t startEntity, int32_t endEntity,
                  const TEBeamValues& beam) {
    // The counterpart of C_TEBeamLaser; apart from the type it matches TE_BeamEnts.
    BetweenEntities(startEntity, endEntity, Convert(beam), BeamLaser);
}

// The points may be null here, but BetweenPoints needs real vectors, so they are resolved before
// the call.
void TE_BeamPoints(const C_RecipientFilter&, float, const Vector* start, const Vector* end,
                   const TEBeamValues& beam) {
    // A missing end is the origin, as the manager's own entity-point beams
    // take it.
    BetweenPoints(start ? *start : Vector(), end ? *end : Vector(), Convert(beam));
}

void TE_BeamRing(const C_RecipientFilter&, float, int32_t startEntity, int32_t endEntity, const TEBeamValues& beam) {
    // Goes through ConvertRing, so beam.endWidth is read as a spread in tenths and beam.fadeLength
    // is ignored.
    RingBetweenEntities(startEntity, endEntity, ConvertRing(beam), beam.flags);
}

void TE_BeamRingPoint(const C_RecipientFilter&, float, const Vector& center, float startRadius, float endRadius,
                      const TEBeamValues& beam) {
    // Shares ConvertRing with TE_BeamRing, so the same reading of endWidth and fadeLength applies.
    RingAroundPoint(center, startRadius, endRadius, ConvertRing(beam), beam.flags);
}

void TE_BeamFollow(const C_RecipientFilter&, float, int32_t entityIndex, int32_t modelIndex, int32_t haloIndex,
                   float life, float width, float endWidth, float fadeLength, float r, float g, float b, float a) {
    // The values arrive as floats already and are passed on unscaled.
    Follow(entityIndex, modelIndex, haloIndex, life, width, endWidth, fadeLength, r, g, b, a);
}
