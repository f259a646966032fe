// The engine-owned globals record handed to the client at start-up and kept
// by pointer for the module's life.
#pragma once
#include <cstdint>

class CSaveRestoreBuffer;

struct EngineGlobals {
    float realtime;            // seconds since the engine started
    int32_t framecount;
    float absoluteframetime;   // seconds, unscaled
    float curtime;             // client time, seconds
    float frametime;           // seconds
    int32_t maxClients;        // player-slot count
    int32_t tickcount;
    float interval_per_tick;   // seconds
    float interpolation_amount;
    int32_t simTicksThisFrame;
    int32_t network_protocol;
    CSaveRestoreBuffer* pSaveData;  // the save being written or read; null outside one
};
