// The shattering surface: a pane of glass or tiles the server broke, drawn
// as a grid of tumbling shards that fly from the point of the blow, bounce
// and fall.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEShatterSurface)

class C_TEShatterSurface : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEShatterSurface)
    void PostDataUpdate(int32_t updateType) override;

    // The most shards one pane makes: the particle budget, so that a pane
    // the server sized absurdly costs no more than a full budget.
    static constexpr int32_t kMaxShards = 2048;
    // Gravity and bounce of the shards' collision.
    static constexpr float kShardGravity = 500.0f;
    static constexpr float kShardRestitution = 0.3f;

    // The pane's grid for a width, height and shard size: columns and rows,
    // each 0 when the pane is narrower than a shard. A shard size that is
    // not a positive number, or a width or height that is not finite, gives
    // no grid; rows are cut so that columns x rows stays within kMaxShards.
    static void GridFor(float width, float height, float shardSize, int32_t* columns, int32_t* rows);

    Vector m_vecOrigin;    // corner where the grid starts
    QAngle m_vecAngles;    // the pane's orientation, and every shard's
    Vector m_vecForce;     // of the blow
    Vector m_vecForcePos;  // point of the blow
    float m_flWidth = 16.0f;
    float m_flHeight = 16.0f;
    float m_flShardSize = 3.0f;  // edge of one shard
    int32_t m_nSurfaceType = 0;  // 0 glass, otherwise tiles
    uint8_t m_uchFrontColor[3] = {255, 255, 255};
    uint8_t m_uchBackColor[3] = {255, 255, 255};
};
