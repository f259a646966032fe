// The render view's world lists, visibility, water and view-model
// projection. Leaves come from the attached leaf world; what the engine
// would work out from the map (water under a leaf, translucent surfaces,
// the water the eye sees) is what a test scripted.
#include <cstring>

#include "host/hostformat.h"
#include "host/leafworld.h"

namespace host {

namespace {

// Scripted per-leaf tables grow to the highest leaf a test names.
template <typename T>
void SetAt(std::vector<T>& table, int32_t index, T value, T fill) {
    // A negative index is ignored. Writing leaf 5 into an empty table makes six entries, with 0 to
    // 4 holding the fill value; existing entries are kept.
    if (index < 0) return;
    if (static_cast<size_t>(index) >= table.size()) table.resize(static_cast<size_t>(index) + 1, fill);
    table[static_cast<size_t>(index)] = value;
}

}  // namespace

void FakeRenderView::SetLeafWater(int32_t leaf, int16_t waterData) {
    SetAt<int16_t>(m_leafWater, leaf, waterData, -1);
}

void FakeRenderView::SetLeafTranslucent(int32_t leaf, bool translucent) {
    SetAt<uint8_t>(m_leafTranslucent, leaf, translucent ? 1 : 0, 0);
}

// Fills the caller's list from the attached world's visible leaves. The flags and the forced leaf
// are recorded and logged but do not change which leaves are listed.
void FakeRenderView::BuildWorldLists(WorldListInfo& list, int32_t flags, int32_t forcedLeaf,
                                     const int32_t* forcedRect) {
    ++m_worldListBuilds;
    m_lastWorldListFlags = flags;
    m_lastForcedLeaf = forcedLeaf;
    // A copy taken at build time, so later changes to the area bits do not alter what this build
    // saw.
    std::memcpy(m_worldListAreaBits, m_areaBits, sizeof m_worldListAreaBits);
    list.leafCount = 0;
    // Set even when no world is attached; -1 stands for an eye outside water.
    list.viewFogVolume = m_water.eyeInWater ? m_water.fogVolumeId : -1;
    if (m_world && list.leafData) {
        for (uint16_t leaf : m_world->VisibleLeaves()) {
            // The caller owns the leaf array and its capacity bounds the writes; further visible
            // leaves are dropped silently.
            if (list.leafCount >= list.capacity) break;
            WorldListLeafData& data = list.leafData[list.leafCount++];
            data.leafIndex = leaf;
            // A leaf beyond the scripted table has no water, the same -1 that SetLeafWater fills
            // gaps with.
            data.waterData = leaf < m_leafWater.size() ? m_leafWater[leaf] : static_cast<int16_t>(-1);
        }
    }
    if (m_logWorld && m_frameLog)
        if (m_frameLog)
            FrameLog(FormatText("BuildWorldLists flags %d leaf %d rect %d", flags, forcedLeaf,
                                forcedRect ? 1 : 0));
}

void FakeRenderView::DrawWorldLists(const WorldListInfo&, int32_t flags, float clipOffset) {
    // The record stops growing at 4096 entries, which bounds memory over a long run; logging
    // carries on past that.
    if (m_worldDrawFlags.size() < 4096) m_worldDrawFlags.push_back(flags);
    if (m_logWorld && m_frameLog)
        if (m_frameLog)
            FrameLog(FormatText("DrawWorldLists flags 0x%X clip %g", static_cast<uint32_t>(flags),
                                static_cast<double>(clipOffset)));
}

// The index is a position in the built list, not a leaf number, so it is mapped through the list
// first. With leaves 7 and 9 listed, index 1 asks about leaf 9.
bool FakeRenderView::LeafContainsTranslucentSurfaces(const WorldListInfo& list, int32_t sortIndex, int32_t) {
    if (sortIndex < 0 || sortIndex >= list.leafCount || !list.leafData) return false;
    const uint16_t leaf = list.leafData[sortIndex].leafIndex;
    return leaf < m_leafTranslucent.size() && m_leafTranslucent[leaf] != 0;
}

void FakeRenderView::DrawTranslucentSurfaces(const WorldListInfo& list, int32_t sortIndex, int32_t flags) {
    // A position outside the list is still recorded, as leaf -1, so a test can see the stray call.
    const int32_t leaf = sortIndex >= 0 && sortIndex < list.leafCount && list.leafData
                             ? list.leafData[sortIndex].leafIndex
                             : -1;
    if (m_translucentDraws.size() < 4096) m_translucentDraws.push_back(leaf);
    if (m_logWorld && m_frameLog)
        FrameLog(FormatText("DrawTranslucentSurfaces %d flags 0x%X", leaf, static_cast<uint32_t>(flags)));
}

// The origins are not read, only their count is kept; the returned flags are whatever was
// scripted.
int32_t FakeRenderView::ViewSetupVisEx(bool skipVis, int32_t originCount, const Vector*) {
    m_lastVisSkip = skipVis;
    m_lastVisOrigins = originCount;
    if (m_frameLog) FrameLog(FormatText("SetupVis skip %d origins %d", skipVis ? 1 : 0, originCount));
    return m_visFlags;
}

// The position is ignored: every query gets the same scripted water, which BuildWorldLists also
// takes its fog volume from.
void FakeRenderView::GetWaterIntersection(const Vector&, WaterIntersectionInfo& out) { out = m_water; }

// One flag serves every volume, so it holds the latest call's state; the volume number goes to the
// log alone.
void FakeRenderView::SetFogVolumeState(int32_t fogVolume, bool on) {
    m_fogVolumeOn = on;
    if (m_frameLog) FrameLog(FormatText("FogVolume %d %s", fogVolume, on ? "on" : "off"));
}

// The answer is scripted and does not depend on the box. The last box and the number of tests are
// kept for inspection.
bool FakeRenderView::DoesBoxIntersectWaterVolume(const Vector& mins, const Vector& maxs, int32_t fogVolume) {
    ++m_boxTests;
    m_boxMins = mins;
    m_boxMaxs = maxs;
    if (m_frameLog) FrameLog(FormatText("BoxInWater %d", fogVolume));
    return m_boxInWater;
}

void FakeRenderView::SetViewModelProjection(float fov, float zNear, float zFar) {
    if (m_frameLog)
        FrameLog(FormatText("ViewModelProjection %g %g %g", static_cast<double>(fov),
                            static_cast<double>(zNear), static_cast<double>(zFar)));
}

void FakeRenderView::DrawDebugOverlaysNotice() { FrameLog("DebugOverlaysNotice"); }

}  // namespace host
