// The work of the frame stages: what the client does around a network
// update and at the start and end of rendering, in the order the entity,
// animation, view and effects code rely on.
#pragma once

// Frame stages as the engine numbers them.
enum ClientFrameStage : int {
    FRAME_START = 0,
    FRAME_NET_UPDATE_START = 1,
    FRAME_NET_UPDATE_POSTDATAUPDATE_START = 2,
    FRAME_NET_UPDATE_POSTDATAUPDATE_END = 3,
    FRAME_NET_UPDATE_END = 4,
    FRAME_RENDER_START = 5,
    FRAME_RENDER_END = 6,
};

// The engine's time stamp of the latest network update, kept at its start;
// entity and animation interpolation read it.
float Frame_LatestUpdateTime();

// Render start, inside one model-cache lock.
void Frame_RenderBegin();
// The camera think, the client think list and every entity's per-frame
// step.
void Frame_RunClientThinks();
// Render end: the entity list's end-of-frame visibility pass.
void Frame_RenderEnd();
// Network update end: one material-system caching call when the "Materials"
// table gained entries during the update.
void Materials_RecacheIfPending();

// The stage work of the client object.
void Frame_OnStage(int stage);
