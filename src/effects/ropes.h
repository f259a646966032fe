// The rope manager: ropes asked to draw in the opaque pass only file
// themselves by material pair; after the pass each pair's ropes are built
// into strips (spline-subdivided, lit per node, thin ropes widened on screen
// with soft edges) and drawn in one mesh per pass.
#pragma once
#include <cstdint>
#include <vector>

#include "math/vector.h"

class C_RopeKeyframe;
class ConVar;
class IMaterial;

extern ConVar r_drawropes;
extern ConVar r_ropetranslucent;
extern ConVar rope_averagelight;
extern ConVar rope_subdiv;

// What the ropes cost this frame; cleared at every render start.
struct RopeFrameCounters {
    int32_t simulatedNodes = 0;
    double simulationSeconds = 0.0;
    double collisionSeconds = 0.0;
};
RopeFrameCounters& Rope_Counters();
// Clears the per-frame counters (render start).
void Rope_ResetCounters();

// The most segments one rope can have: ten nodes, eight subdivisions between each pair.
constexpr int32_t MAX_ROPE_SEGMENTS = 82;
// Ropes of one material pair drawn in one frame.
constexpr int32_t MAX_ROPE_RENDERCACHE = 128;

// One rope's strip, ready to draw.
struct RopeSegData {
    struct Segment {
        Vector m_vPos;
        Vector m_vColor;  // 0..1 each
        float m_flTexCoord;
        float m_flWidth;
        float m_flAlpha;
    };
    int32_t m_nSegmentCount = 0;
    Segment m_Segments[MAX_ROPE_SEGMENTS];
    float m_flSolidWidth[MAX_ROPE_SEGMENTS];
    float m_flMaxSolidWidth = 0.0f;
};

class IRopeManager {
public:
    virtual ~IRopeManager() = default;
    virtual void ClearRenderCache() = 0;
    virtual void AddToRenderCache(C_RopeKeyframe* rope) = 0;
    virtual void DrawRenderCache() = 0;
};

class CRopeManager : public IRopeManager {
public:
    struct RenderCacheEntry {
        IMaterial* m_pSolidMaterial = nullptr;
        IMaterial* m_pBackMaterial = nullptr;
        int32_t m_nCacheCount = 0;
        C_RopeKeyframe* m_pCache[MAX_ROPE_RENDERCACHE] = {};
    };

    void ClearRenderCache() override;
    void AddToRenderCache(C_RopeKeyframe* rope) override;
    void DrawRenderCache() override;

    // The strip of one rope into `data` (nothing for null).
    static void BuildRope(C_RopeKeyframe* rope, RopeSegData* data);
    // The subdivision parameters the rope's strip uses between two nodes.
    static int32_t SubdivisionOf(const C_RopeKeyframe* rope, const float** parameters);
    // Whether the soft-edge pass runs for a back material.
    static bool UsesSoftEdges(const IMaterial* backMaterial);

    const std::vector<RenderCacheEntry>& RenderCache() const { return m_RenderCache; }
    // Records reserved by the last draw at their largest (tests; freed after each draw).
    int32_t SegmentCacheHighWater() const { return m_nSegmentCacheHighWater; }

private:
    RopeSegData* GetNextSegmentFromCache();
    // One mesh of every built strip with `material`; after a soft-edge pass
    // the strips narrow to their solid widths.
    void DrawPass(IMaterial* material, bool afterSoft, int32_t vertices, int32_t indexes);

    std::vector<RenderCacheEntry> m_RenderCache;
    std::vector<RopeSegData> m_SegmentCache;
    int32_t m_nSegmentsInUse = 0;
    int32_t m_nSegmentCacheHighWater = 0;
};

IRopeManager* RopeManager();
