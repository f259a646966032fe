// Beam temp entities: the server's short-lived beams (between entities,
// between points, lasers, rings, trails behind an entity). Each receiver
// hands the beam it was sent to the beam manager, which builds, animates
// and draws it; nothing is kept here and nothing is recorded for tools.
//
// Every beam but the spline shares one description, "DT_BaseBeam". Speeds
// and frame rates travel as tenths (an integer 25 is 2.5 units/s), which
// the receivers turn back into floats.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_BaseBeam)
DECLARE_NET_RECV_TABLE(DT_TEBeamEntPoint)
DECLARE_NET_RECV_TABLE(DT_TEBeamEnts)
DECLARE_NET_RECV_TABLE(DT_TEBeamLaser)
DECLARE_NET_RECV_TABLE(DT_TEBeamPoints)
DECLARE_NET_RECV_TABLE(DT_TEBeamRing)
DECLARE_NET_RECV_TABLE(DT_TEBeamRingPoint)
DECLARE_NET_RECV_TABLE(DT_TEBeamSpline)
DECLARE_NET_RECV_TABLE(DT_TEBeamFollow)

// A received tenth-unit value (speed, frame rate) as the beam manager takes
// it. Worked in double so that 25 becomes exactly the float nearest 2.5.
float TEBeam_Tenths(int32_t tenths);

// The description every beam kind shares. Entity fields are the beam
// manager's packed values (bits 0..11 entity index, 12..15 attachment),
// passed on unchanged; the manager resolves them through the entity list.
class C_TEBaseBeam : public C_BaseTempEntity {
public:
    // Create function of "CTEBaseBeam", which the engine may also make as an
    // entity: a new object on the dynamic list, null when it cannot be
    // allocated.
    static IClientNetworkable* CreateObject(int32_t entityIndex, int32_t serialNumber);

    C_TEBaseBeam() = default;
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_TEBaseBeam"; }
    const char* GetTypeLabel() const override { return "C_TEBaseBeam"; }

    int32_t m_nModelIndex = 0;  // beam sprite
    int32_t m_nHaloIndex = 0;   // halo sprite
    int32_t m_nStartFrame = 0;
    int32_t m_nFrameRate = 0;  // tenths of frames/s
    float m_fLife = 0.0f;      // seconds; 0 lives until the manager drops it
    float m_fWidth = 0.0f;
    float m_fEndWidth = 0.0f;
    int32_t m_nFadeLength = 0;
    float m_fAmplitude = 0.0f;           // noise
    int32_t r = 0, g = 0, b = 0, a = 0;  // 0..255; a is the brightness
    int32_t m_nSpeed = 0;                // tenths of units/s
    int32_t m_nFlags = 0;                // BeamFlags; only the rings pass them on

protected:
    explicit C_TEBaseBeam(DynamicObject tag) : C_BaseTempEntity(tag) {}
};

class C_TEBeamEntPoint : public C_TEBaseBeam {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamEntPoint)
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_nStartEntity = 0;
    int32_t m_nEndEntity = 0;
    Vector m_vecStartPoint;  // used where the entity is 0
    Vector m_vecEndPoint;
};

// Drawn as a plain beam between the two entities.
class C_TEBeamEnts : public C_TEBaseBeam {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamEnts)
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_nStartEntity = 0;
    int32_t m_nEndEntity = 0;
};

// The same fields as C_TEBeamEnts, drawn as a laser.
class C_TEBeamLaser : public C_TEBaseBeam {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamLaser)
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_nStartEntity = 0;
    int32_t m_nEndEntity = 0;
};

class C_TEBeamPoints : public C_TEBaseBeam {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamPoints)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecStartPoint;
    Vector m_vecEndPoint;
};

// A ring whose diameter runs from one entity to the other.
class C_TEBeamRing : public C_TEBaseBeam {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamRing)
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_nStartEntity = 0;
    int32_t m_nEndEntity = 0;
};

class C_TEBeamRingPoint : public C_TEBaseBeam {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamRingPoint)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecCenter;
    float m_flStartRadius = 0.0f;  // grows to the end radius over the life
    float m_flEndRadius = 0.0f;
};

// A trail behind an entity.
class C_TEBeamFollow : public C_TEBaseBeam {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamFollow)
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_iEntIndex = 0;
};

// Splines through up to 16 points are received but not drawn: the client
// only reports them.
class C_TEBeamSpline : public C_BaseTempEntity {
public:
    static constexpr int32_t kMaxSplinePoints = 16;

    DECLARE_TEMP_ENTITY_CLASS(C_TEBeamSpline)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecPoints[kMaxSplinePoints];
    int32_t m_nPoints = 0;  // as received; never used to index the points
};
