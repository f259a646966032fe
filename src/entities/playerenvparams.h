// What the server tells a player about its surroundings: the fog, the
// 3-D sky and the sound environment. Each record names itself so that the
// prediction and save code can tell them apart.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "math/vector.h"

// A colour as the network sends it: red, green, blue, alpha.
struct color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The fog a player sees; distances in units, times in seconds.
struct fogparams_t {
    fogparams_t() = default;
    virtual ~fogparams_t() = default;
    virtual const char* GetRecordName() const { return "fogparams_t"; }
    // The fog inside the sky record hands this on to the sky record.
    virtual void NetworkStateChanged() {}

    // Bytes, not bools: the wire's one-bit flags are copied in as 8-bit
    // integers, and a byte can hold whatever arrives.
    uint8_t enable = 0;
    uint8_t blend = 0;
    Vector dirPrimary;
    color32 colorPrimary;
    color32 colorSecondary;
    float start = 0.0f;
    float end = 0.0f;
    float farz = 0.0f;
    color32 colorPrimaryLerpTo;
    color32 colorSecondaryLerpTo;
    float startLerpTo = 0.0f;
    float endLerpTo = 0.0f;
    float lerptime = 0.0f;
    float duration = 0.0f;
};

struct sky3dparams_t;

// The sky's fog tells the sky record when it changes.
struct skyfogparams_t : fogparams_t {
    void NetworkStateChanged() override;
    sky3dparams_t* m_pOwner = nullptr;  // not owned; the record this fog sits in
};

// The 3-D sky seen around the map.
struct sky3dparams_t {
    sky3dparams_t() { fog.m_pOwner = this; }
    sky3dparams_t(const sky3dparams_t&) = delete;
    sky3dparams_t& operator=(const sky3dparams_t&) = delete;
    virtual ~sky3dparams_t() = default;
    virtual const char* GetRecordName() const { return "sky3dparams_t"; }
    virtual void NetworkStateChanged() {}

    int32_t scale = 0;
    Vector origin;
    int32_t area = 0;
    skyfogparams_t fog;
};

// The sound environment around the player.
struct audioparams_t {
    static constexpr int32_t kLocalSounds = 8;
    audioparams_t() = default;
    audioparams_t(const audioparams_t& other) = default;
    audioparams_t& operator=(const audioparams_t& other) = default;
    virtual ~audioparams_t() = default;
    virtual const char* GetRecordName() const { return "audioparams_t"; }

    Vector localSound[kLocalSounds];
    int32_t soundscapeIndex = 0;
    int32_t localBits = 0;  // which of localSound are set
    EHandle ent;            // -1 at construction
};
