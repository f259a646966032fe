// The beam manager: every temporary beam the client draws, and the drawing
// of networked beam entities.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_Beam;
class C_BaseEntity;
class ConVar;

class IViewRenderBeams {
public:
    virtual void ClearAllBeams() = 0;
    // Steps the beams made by temp entities (render start).
    virtual void UpdateTempEntBeams() = 0;
    // Draws one networked beam by its type.
    virtual void DrawBeamEntity(C_Beam* beam) = 0;

protected:
    ~IViewRenderBeams() = default;
};

// Segment cap every shape is drawn with, and the length of the noise table.
constexpr int32_t kBeamSegmentCap = 128;

// Stand-in until temporary beams come: there is never a beam to clear, and a
// beam entity is drawn with the least the shapes need: its type picks the
// shape, its ends and fields feed it, and the noise comes from a table that
// is filled the same way every time.
class CViewRenderBeams : public IViewRenderBeams {
public:
    CViewRenderBeams();
    void ClearAllBeams() override {}
    void UpdateTempEntBeams() override {}
    void DrawBeamEntity(C_Beam* beam) override;

    // Fills a noise table deterministically: offsets in -0.5 .. 0.5 beam
    // widths, the same for the same length and scale.
    static void FillNoise(float* table, int32_t length, float scale);
    const float* NoiseTable() const { return m_Noise; }

private:
    float m_Noise[kBeamSegmentCap];
};

extern IViewRenderBeams* g_pViewRenderBeams;

// World position of an animated entity's attachment (index as the model
// numbers them, from 1); false with `out` untouched for a null or
// non-animated entity or when the attachment cannot be computed. `flag` is
// the caller's and changes nothing here.
bool Beam_AttachmentOrigin(C_BaseEntity* entity, int32_t attachment, bool flag, Vector& out);

// "r_DrawBeams": 0 draws no beams, 2 draws them with the wireframe material.
extern ConVar r_DrawBeams;
// "r_drawviewmodel": 0 leaves out the view models and the beams on them.
extern ConVar r_drawviewmodel;
