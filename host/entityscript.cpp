#include "host/entityscript.h"

#include <cmath>

namespace host {

namespace {

// Each entity runs on a circle in the eastern quarter of the session's map,
// beyond the far end of the view's frustum (x = 192) and outside its visible
// leaves (x < 256): the render lists the session checks stay the scene's own
// while the entities are filed, moved and refiled in the leaf system.
constexpr float kCircleCentreX = 384.0f;
constexpr float kCircleRadius = 80.0f;
constexpr float kRowSpacing = 100.0f;    // between circles along y
constexpr int32_t kRows = 9;             // circles from y = -400 to 400
constexpr float kLayerHeight = 16.0f;    // circles stack up in four layers
constexpr float kTurnPerUpdate = 0.05f;  // radians

constexpr float kPi = 3.14159265f;

// The simulation and animation times travel as the tick's offset from the
// last hundred below the client's tick count; the client's tick-time proxy
// rebuilds the tick around its current tick count.
int32_t TickOffset(int32_t tick) { return tick % 100; }

}  // namespace

EntityScript::EntityScript(ClientNetworkLayer& net, int32_t count, int32_t firstIndex, int32_t modelIndex,
                           const Vector& mins, const Vector& maxs, const char* serverClass)
    : m_net(net),
      m_serverClass(serverClass),
      m_count(count),
      m_firstIndex(firstIndex),
      m_modelIndex(modelIndex),
      m_mins(mins),
      m_maxs(maxs) {
    m_changed = {ServerProp::Int("m_flSimulationTime", 0), ServerProp::Vec("m_vecOrigin", 0.0f, 0.0f, 0.0f),
                 ServerProp::Vec("m_angRotation", 0.0f, 0.0f, 0.0f)};
}

void EntityScript::Pose(int32_t i, int32_t update, Vector& origin, Vector& angles) const {
    const float a = 0.7f * static_cast<float>(i) + kTurnPerUpdate * static_cast<float>(update);
    const float centreY = kRowSpacing * static_cast<float>(i % kRows - kRows / 2);
    const float z = kLayerHeight * static_cast<float>((i / kRows) % 4);
    origin = Vector(kCircleCentreX + kCircleRadius * std::cos(a), centreY + kCircleRadius * std::sin(a), z);
    // Facing along the circle.
    const float yaw = std::fmod(a * (180.0f / kPi) + 90.0f, 360.0f);
    angles = Vector(0.0f, yaw, 0.0f);
}

void EntityScript::Update(int32_t update, int32_t tick) {
    for (int32_t i = 0; i < m_count; ++i) {
        const int32_t index = m_firstIndex + i;
        Vector origin, angles;
        Pose(i, update, origin, angles);
        if (update == 0) {
            const int32_t none = static_cast<int32_t>(kNoNetworkHandle);
            const ServerPropList props = {
                ServerProp::Table("AnimTimeMustBeFirst", {ServerProp::Int("m_flAnimTime", TickOffset(tick))}),
                ServerProp::Int("m_flSimulationTime", TickOffset(tick)),
                ServerProp::Vec("m_vecOrigin", origin.x, origin.y, origin.z),
                ServerProp::Vec("m_angRotation", angles.x, angles.y, angles.z),
                ServerProp::Int("m_nModelIndex", m_modelIndex),
                ServerProp::Int("m_fEffects", 0),
                ServerProp::Int("m_nRenderMode", 0),
                ServerProp::Int("m_nRenderFX", 0),
                ServerProp::Int("m_clrRender", -1),  // white, opaque
                ServerProp::Int("m_iTeamNum", 1 + i % 3),
                ServerProp::Int("m_CollisionGroup", 0),
                ServerProp::Float("m_flElasticity", 1.0f),
                ServerProp::Float("m_flShadowCastDistance", 0.0f),
                ServerProp::Int("m_hOwnerEntity", none),
                ServerProp::Int("m_hEffectEntity", none),
                ServerProp::Int("moveparent", none),
                ServerProp::Int("m_iParentAttachment", 0),
                ServerProp::Int("movetype", 0),  // the server moves them itself
                ServerProp::Int("movecollide", 0),
                ServerProp::Table(
                    "m_Collision",
                    {ServerProp::Vec("m_vecMins", m_mins.x, m_mins.y, m_mins.z),
                     ServerProp::Vec("m_vecMaxs", m_maxs.x, m_maxs.y, m_maxs.z),
                     ServerProp::Int("m_nSolidType", 2),  // a box along the world axes
                     ServerProp::Int("m_usSolidFlags", 0), ServerProp::Int("m_nSurroundType", 0),
                     ServerProp::Int("m_triggerBloat", 0),
                     ServerProp::Vec("m_vecSpecifiedSurroundingMins", 0.0f, 0.0f, 0.0f),
                     ServerProp::Vec("m_vecSpecifiedSurroundingMaxs", 0.0f, 0.0f, 0.0f)}),
                ServerProp::Int("m_iTextureFrameIndex", 0),
                ServerProp::Table("predictable_id", {ServerProp::Int("m_PredictableID", 0),
                                                     ServerProp::Int("m_bIsPlayerSimulated", 0)}),
                ServerProp::Int("m_bSimulatedEveryTick", 1),
                ServerProp::Int("m_bAnimatedEveryTick", 0),
                ServerProp::Int("m_bAlternateSorting", 0),
            };
            IClientNetworkable* created = m_net.CreateEntity(m_serverClass, index, 0, props);
            if (!created) {
                ++m_refused;
                continue;
            }
            const DecodeStats& stats = m_net.LastStats();
            m_creation.written += stats.written;
            m_creation.unmatched += stats.unmatched;
            m_creation.mismatched += stats.mismatched;
            continue;
        }

        // Each entity spends the last updates of its round out of view.
        const int32_t phase = (update + 5 * i) % kScriptViewCycle;
        if (!m_staysInView && phase == kScriptViewCycle - kScriptUpdatesAway) {
            if (!m_net.StopTransmitting(index)) ++m_refused;
            continue;
        }
        if (!m_staysInView && !m_net.IsTransmitted(index)) {
            if (phase != 0) continue;
            if (!m_net.StartTransmitting(index)) ++m_refused;
        }
        m_changed[0].intValue = TickOffset(tick);
        m_changed[1].vectorValue[0] = origin.x;
        m_changed[1].vectorValue[1] = origin.y;
        m_changed[1].vectorValue[2] = origin.z;
        m_changed[2].vectorValue[0] = angles.x;
        m_changed[2].vectorValue[1] = angles.y;
        m_changed[2].vectorValue[2] = angles.z;
        if (!m_net.UpdateEntity(index, m_changed)) ++m_refused;
    }
}

void EntityScript::ReleaseAll() {
    for (int32_t i = 0; i < m_count; ++i)
        if (!m_net.ReleaseEntity(m_firstIndex + i)) ++m_refused;
}

}  // namespace host
