/*
 * Runs the client's per-frame work from the stage number passed to Frame_OnStage. A network update
 * is bracketed by its start and end stages, which switch absolute recomputation and the client
 * partition lists off and back on. Render start then interpolates entities, sets up the view,
 * delivers queued data-changed notifications, and runs thinks, physics and effects before visible
 * entities are added. The stages share state through these switches, so each one set in an early
 * stage relies on a later one to restore it.
 */
#include "frame/framestages.h"

#include "frame/input.h"

#include "animation/c_baseanimating.h"
#include "effects/particlemgr.h"
#include "effects/ropes.h"
#include "effects/smokefog.h"
#include "effects/tempents.h"
#include "engine/engineclient.h"
#include "engine/materialsystem.h"
#include "engine/spatialpartition.h"
#include "entities/c_baseentity.h"
#include "entities/interpolatedvar.h"
#include "entities/physics.h"
#include "frame/cdll_client_int.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/modelcache.h"
#include "frame/prediction.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"
#include "render/beams.h"
#include "render/viewrender.h"

namespace {

float g_flLatestUpdateTime = 0.0f;

void SuppressClientPartitionLists(bool suppress) {
    if (g_pSpatialPartition) g_pSpatialPartition->SuppressLists(PARTITION_CLIENT_LISTS, suppress);
}

}  // namespace

float Frame_LatestUpdateTime() { return g_flLatestUpdateTime; }

void Materials_RecacheIfPending() {
    if (!g_bMaterialsChanged) return;
    // Cleared before the call, so any number of changes in one update cost one caching pass; with
    // no material system the request is dropped.
    g_bMaterialsChanged = false;
    if (materials) materials->CacheUsedMaterials();
}

void Frame_RunClientThinks() {
    if (input) input->UpdateCamera();
    ClientThinkList()->PerformThinks();
    // The per-frame step follows the thinks, so it sees whatever they changed on an entity.
    ClientEntityIterator iterator;
    while (C_BaseEntity* entity = iterator.Next()) entity->StepFrame();
}

void Frame_RenderBegin() {
    CModelCacheLock lock;

    SuppressClientPartitionLists(true);
    Rope_ResetCounters();
    // Interpolated positions first: bones, the view and the data-changed
    // hooks all read them.
    C_BaseEntity::InterpolateServerEntities();
    C_BaseAnimating::AdvanceBoneGeneration();
    C_BaseEntity::SetAbsRecomputeEnabled(true);
    C_BaseAnimating::SetBoneAccessFlags(true, false);
    C_BaseEntity::MarkAimEntsDirty();
    if (view) view->ComputeFrameView();
    C_BaseAnimating::UpdateClientSideAnimations();
    // The lists come back before the notifications, thinks and physics below, which therefore run
    // with them unsuppressed.
    SuppressClientPartitionLists(false);

    DataChangedQueue_Deliver();
    // Reset before the thinks and the particle update, so a strength left from the previous frame
    // does not carry over.
    SmokeOverlay_SetStrength(0.0f);
    Frame_RunClientThinks();
    PhysicsSimulate();
    if (g_pEngineClient) g_pEngineClient->FireEvents();
    if (g_pTempEnts) g_pTempEnts->Update();
    if (g_pViewRenderBeams) g_pViewRenderBeams->UpdateTempEntBeams();
    // Closes the window opened at FRAME_START; the particle update and everything after it run
    // with these queries disallowed.
    View_AllowCurrentViewQueries(false);
    {
        PROFILE_SCOPE("ParticleMgr()->Update", BUDGETGROUP_PARTICLE_RENDERING);
        ParticleMgr()->Update(g_pGlobals ? g_pGlobals->frametime : 0.0f);
    }
    C_BaseEntity::CalcAimEntPositions();
    C_BaseEntity::ToolRecordEnties();
    C_BaseEntity::AddVisibleEntities();
}

void Frame_RenderEnd() { ClientEntityList().PVSNotifiers_RenderEnd(); }

void Frame_OnStage(int stage) {
    switch (stage) {
        case FRAME_START:
            View_AllowCurrentViewQueries(true);
            break;
        case FRAME_NET_UPDATE_START:
            C_BaseEntity::SetAbsRecomputeEnabled(false);
            // Without an engine client the previous stamp stays and is passed on again below.
            if (g_pEngineClient) g_flLatestUpdateTime = g_pEngineClient->GetLastTimeStamp();
            // Every value recorded in this update is stamped with it.
            SetNetworkUpdateTime(g_flLatestUpdateTime);
            SuppressClientPartitionLists(true);
            break;
        case FRAME_NET_UPDATE_POSTDATAUPDATE_START:
            break;
        case FRAME_NET_UPDATE_POSTDATAUPDATE_END:
            if (prediction) prediction->AfterEntityPacket();
            break;
        case FRAME_NET_UPDATE_END:
            Materials_RecacheIfPending();
            C_BaseEntity::SetAbsRecomputeEnabled(true);
            SuppressClientPartitionLists(false);
            break;
        case FRAME_RENDER_START:
            Frame_RenderBegin();
            break;
        case FRAME_RENDER_END:
            // Ends the bone access that render start granted with its first flag true.
            C_BaseAnimating::SetBoneAccessFlags(false, false);
            Frame_RenderEnd();
            break;
        default:
            break;
    }
}
