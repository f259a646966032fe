/*
 * Helpers that stand between client code and the engine's interfaces, mostly independent of each
 * other. The copying functions count what they have written against the destination size and keep
 * one place for the terminator. Entity lookups go through the client entity list, so a handle that
 * no longer resolves gives null or a neutral value. CEntitiesInBox runs a CFlaggedEntitiesEnum
 * over the spatial partition, and both it and Trace_ImpactEffect turn engine elements into
 * entities with BaseEntityOf. Format_StaticText shares a single buffer among its callers.
 */
#include "frame/clientutil.h"

#include <cstdarg>
#include <cstdio>

#include "engine/enginetrace.h"
#include "engine/tessel.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "hud/hudsize.h"
#include "math/crtrand.h"
#include "math/matrix.h"
#include "plinth/dbg.h"

namespace {

// The shared answer of Format_StaticText.
char g_szFormatBuffer[1024];

// Water, slime and the current-bearing water contents.
constexpr int32_t kWaterContentsMask = 0x4030;
// Surfaces that take no impact: the sky (0x4) and those marked to show none
// (0x80).
constexpr uint16_t kNoImpactSurfaceFlags = 0x4 | 0x80;

// The base entity behind a partition or trace element; null for elements
// that are not client entities (static props, the world's pieces).
C_BaseEntity* BaseEntityOf(IHandleEntity* element) {
    // Goes by handle rather than by a cast, since the element may be something other than a
    // C_BaseEntity.
    return element ? ClientEntityList().BaseEntityFromHandle(element->GetOwnHandle()) : nullptr;
}

}  // namespace

// ============================================================================
// Text
// ============================================================================

const char* Format_StaticText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Text that is too long is cut and still terminated; only a negative result, a formatting
    // error, needs the reset below. No argument may point into the shared buffer, as it is being
    // overwritten.
    const int written = std::vsnprintf(g_szFormatBuffer, sizeof g_szFormatBuffer, format, args);
    va_end(args);
    if (written < 0) g_szFormatBuffer[0] = '\0';
    return g_szFormatBuffer;
}

const char* Token_CopyUntil(char* destination, int32_t destinationSize, const char* input, char delimiter) {
    // Size 0 turns off the writes below, so a null destination still lets the caller skip over a
    // token.
    if (!destination) destinationSize = 0;
    if (!input || !*input) {
        if (destinationSize > 0) destination[0] = '\0';
        return nullptr;
    }
    int32_t written = 0;
    while (*input && *input != delimiter) {
        // A token longer than the destination is cut, but still consumed so
        // the caller's next call starts at the next token.
        if (written + 1 < destinationSize) destination[written++] = *input;
        ++input;
    }
    if (destinationSize > 0) destination[written] = '\0';
    // With "ab,cd", a comma and size 2 the destination gets "a" and the result points at "cd". The
    // second test matters when the delimiter is the zero character: the end of the input must not
    // be stepped over.
    return *input == delimiter && *input ? input + 1 : input;
}

void Text_MakeDisplaySafe(const char* input, char* destination, int32_t destinationSize) {
    if (!destination || destinationSize <= 0) return;
    const int32_t limit = destinationSize - 1;
    int32_t written = 0;
    for (const char* c = input; c && *c && written < limit; ++c) {
        if ((*c == '#' && c == input) || *c == '%') {
            destination[written++] = '*';
        } else if (*c == '&') {
            // The pair goes in whole or not at all, so a lone "&" never ends the text. A dropped
            // one does not stop the copy: "ab&c" with size 4 gives "abc".
            if (written + 2 <= limit) {
                destination[written++] = '&';
                destination[written++] = '&';
            }
        } else {
            destination[written++] = *c;
        }
    }
    destination[written] = '\0';
}

int32_t Text_PixelWidth(uint32_t font, const char16_t* text) {
    if (!g_pMatSystemSurface || !text) return 0;
    int32_t width = 0;
    // Each 16-bit unit is measured by itself, so kerning between neighbours is not counted and a
    // surrogate pair adds two widths.
    for (; *text; ++text) width += g_pMatSystemSurface->GetCharacterWidth(font, *text);
    return width;
}

const char* String_CopyAdvance(char* destination, int32_t destinationSize, const char* input) {
    if (!destination) destinationSize = 0;
    if (!input) {
        if (destinationSize > 0) destination[0] = '\0';
        return nullptr;
    }
    int32_t written = 0;
    for (; *input; ++input)
        if (written + 1 < destinationSize) destination[written++] = *input;
    if (destinationSize > 0) destination[written] = '\0';
    // An empty text also moves on by one, unlike in Token_CopyUntil, so the caller has to
    // recognise the end of the packed list before calling again.
    return input + 1;
}

ClientTextMessage* Engine_GetTextMessage(const char* name) {
    return g_pEngineClient ? g_pEngineClient->TextMessageGet(name) : nullptr;
}

// ============================================================================
// Player and screen queries
// ============================================================================

bool IndexIsPlayer(int32_t index) { return g_pGlobals && index >= 1 && index <= g_pGlobals->maxClients; }

int32_t Get_LocalObserverMode() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    return player ? player->CurrentObserverMode() : 0;
}

int32_t Get_LocalObserverTargetIndex() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return 0;
    C_BaseEntity* target = ClientEntityList().BaseEntityFromHandle(player->m_hObserverTarget);
    // A target that has since been deleted no longer resolves and gives 0, the same as no target.
    return target ? target->GetEntityIndex() : 0;
}

int32_t Get_LocalTeamNumber() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    return player ? player->GetTeamNumber() : 0;
}

int32_t Get_ScreenWidth() {
    int32_t wide = 0, tall = 0;
    Get_HudSize(wide, tall);
    return wide;
}

int32_t Get_ScreenHeight() {
    int32_t wide = 0, tall = 0;
    Get_HudSize(wide, tall);
    return tall;
}

// ============================================================================
// Geometry and world queries
// ============================================================================

void Normalize_Angles(QAngle& angles) {
    // A single step per component: 270 becomes -90 and -190 becomes 170, while exactly 180 or -180
    // stays as it is.
    for (float* component : {&angles.x, &angles.y, &angles.z}) {
        if (*component > 180.0f)
            *component -= 360.0f;
        else if (*component < -180.0f)
            *component += 360.0f;
    }
}

void Interpolate_Angles(const QAngle& from, const QAngle& to, float fraction, QAngle& out) {
    Quaternion src, dest, result;
    // Both inputs are converted into locals before out is written, which is what lets out be the
    // same object as either of them.
    Quaternion_FromQAngle(from, src);
    Quaternion_FromQAngle(to, dest);
    Quaternion_Slerp(src, dest, fraction, result);
    Quaternion_ToQAngle(result, out);
}

CFlaggedEntitiesEnum::CFlaggedEntitiesEnum(C_BaseEntity** list, int32_t capacity, int32_t flagMask)
    : m_list(list), m_capacity(capacity), m_flagMask(flagMask) {}

PartitionIteration CFlaggedEntitiesEnum::EnumElement(IHandleEntity* element) {
    // Covers a capacity of 0 and a further call after Stop, either of which would otherwise write
    // past the array.
    if (m_count >= m_capacity) return PartitionIteration::Stop;
    C_BaseEntity* entity = BaseEntityOf(element);
    if (!entity) return PartitionIteration::Continue;
    if (m_flagMask != 0 && (entity->m_fFlags & m_flagMask) == 0) return PartitionIteration::Continue;
    m_list[m_count++] = entity;
    return m_count < m_capacity ? PartitionIteration::Continue : PartitionIteration::Stop;
}

CEntitiesInBox::CEntitiesInBox(const Vector& mins, const Vector& maxs, int32_t flagMask,
                               int32_t partitionMask) {
    // Without a partition the count stays 0, so Current() gives null and the unfilled array is
    // never read.
    if (!g_pSpatialPartition) return;
    CFlaggedEntitiesEnum enumerator(m_entities, kMaxEntities, flagMask);
    g_pSpatialPartition->EnumerateElementsInBox(partitionMask, mins, maxs, &enumerator);
    m_count = enumerator.GetCount();
}

// Halves the span, keeping water at the low end and none at the high end, until it is at most 1
// unit. With heights 0 and 64 and a surface at 21.5 it probes 32, 16, 24, 20, 22 and 21, then
// returns 21. The trace interface must exist before the call.
float Util_WaterLevel(const Vector& position, float lowHeight, float highHeight) {
    Vector probe = position;
    probe.z = lowHeight;
    if ((g_pEngineTrace->GetPointContents(probe, nullptr) & kWaterContentsMask) == 0) return lowHeight;
    probe.z = highHeight;
    if (g_pEngineTrace->GetPointContents(probe, nullptr) & kWaterContentsMask) return highHeight;

    float gap = highHeight - lowHeight;
    while (gap > 1.0f) {
        probe.z = lowHeight + gap / 2.0f;
        if (g_pEngineTrace->GetPointContents(probe, nullptr) & kWaterContentsMask)
            lowHeight = probe.z;
        else
            highHeight = probe.z;
        gap = highHeight - lowHeight;
    }
    // The last height probed, which may lie just under or just over the surface. If the span was 1
    // unit or less from the start, this is the high height.
    return probe.z;
}

// What was hit may not be a client entity; BaseEntityOf then gives null and no impact is shown
// from here.
void Trace_ImpactEffect(const TraceResult& trace, int32_t damageType, const char* customImpactName) {
    if (!trace.entity || (trace.surfaceFlags & kNoImpactSurfaceFlags) != 0 || trace.fraction == 1.0f) return;
    if (C_BaseEntity* entity = BaseEntityOf(trace.entity))
        entity->ShowImpactAtTrace(trace, damageType, customImpactName);
}

void UTIL_PrecacheOther(const char* mapClassName) {
    C_BaseEntity* entity = Get_ClassMap()->CreateByMapName(mapClassName);
    if (!entity) {
        Warning("NULL Ent in UTIL_PrecacheOther\n");
        return;
    }
    // Assets are loaded through a live instance, so this has to come before the release, after
    // which the entity must not be used.
    entity->LoadAssets();
    entity->NetworkRelease();
}

int32_t Random_Int0To32767() { return CRT_Rand(); }
