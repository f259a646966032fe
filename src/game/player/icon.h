// A player's avatar: a small networked entity with the owner's account
// identifier and a picture of 128 pixels in four colour channels. A player
// names its avatar by entity handle; the client only receives the picture.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/ehandle.h"

class icon : public C_BaseEntity {
public:
    // Identifier buffer, terminator included: at most 19 characters arrive.
    static constexpr int32_t kTavriIdBuffer = 20;
    static constexpr int32_t kPixels = 128;

    icon() = default;
    ~icon() override = default;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_icon"; }  // 13
    const char* GetTypeLabel() const override { return "icon"; }        // 16

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // The avatar a player's handle names; null when the handle does not
    // resolve or names an entity of another class.
    static icon* resolve(const EHandle& handle);

    char m_tavri_id[kTavriIdBuffer] = {};
    uint8_t m_r_channel[kPixels] = {};
    uint8_t m_g_channel[kPixels] = {};
    uint8_t m_b_channel[kPixels] = {};
    uint8_t m_a_channel[kPixels] = {};
};
