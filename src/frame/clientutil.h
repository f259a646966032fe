// Small module-wide services: text formatting and copying, player and
// screen queries, angle operations, entities in a box, the water-level
// probe, impact effects, precaching an entity class and the run-time
// library's random numbers.
#pragma once
#include <cstdint>

#include "engine/engineclient.h"
#include "engine/spatialpartition.h"
#include "math/vector.h"
#include "plinth/platform.h"

class C_BaseEntity;
struct TraceResult;

// ---- Text ----

// Formats into one shared 1024-byte buffer (at most 1023 characters) and
// returns it; the next call overwrites it.
const char* Format_StaticText(const char* format, ...) QM_PRINTF_FORMAT(1, 2);

// Copies the input up to the delimiter or its end into the destination
// (cut to destinationSize - 1 characters and terminated; size 0 writes
// nothing). Returns the position after the delimiter, the end position when
// there was none, and null for a null or empty input, which leaves the
// destination empty.
const char* Token_CopyUntil(char* destination, int32_t destinationSize, const char* input, char delimiter);

// Copies the input so that the text renderer shows it as typed: a leading
// "#" (a localisation token) and every "%" (a format directive) become "*",
// and each "&" (a hotkey marker) is doubled, or dropped when the doubled
// pair no longer fits. Writes at most size - 1 characters and terminates;
// size 0 writes nothing.
void Text_MakeDisplaySafe(const char* input, char* destination, int32_t destinationSize);

// The width in pixels of the terminated 16-bit text in the font, summed
// from the drawing surface's character widths; 0 without a surface.
int32_t Text_PixelWidth(uint32_t font, const char16_t* text);

// Copies one terminated text of a packed list (cut to destinationSize - 1
// characters and terminated; size 0 writes nothing) and returns the input
// position just past its terminator, where the next text starts. Null input
// gives null.
const char* String_CopyAdvance(char* destination, int32_t destinationSize, const char* input);

// The engine's client text message of that name; null when it has none.
ClientTextMessage* Engine_GetTextMessage(const char* name);

// ---- Player and screen queries ----

// True for the entity indexes of player slots: 1 to the slot count.
bool IndexIsPlayer(int32_t index);
// The local player's observer mode (0 none .. 5 roaming); 0 without one.
int32_t Get_LocalObserverMode();
// The entity index of what the local player observes; 0 when nothing.
int32_t Get_LocalObserverTargetIndex();
int32_t Get_LocalTeamNumber();
// The size the HUD lays itself out in, pixels.
int32_t Get_ScreenWidth();
int32_t Get_ScreenHeight();

// ---- Geometry and world queries ----

// Brings each component into -180..180 by one step of 360 (input assumed
// within -540..540).
void Normalize_Angles(QAngle& angles);
// Spherical interpolation of the two orientations; out may alias either.
void Interpolate_Angles(const QAngle& from, const QAngle& to, float fraction, QAngle& out);

// The partition's enumerator behind CEntitiesInBox: keeps base entities
// whose flags share a bit with the mask (every one for mask 0) in the
// caller's array, and stops the enumeration once it is full.
class CFlaggedEntitiesEnum final : public IPartitionEnumerator {
public:
    CFlaggedEntitiesEnum(C_BaseEntity** list, int32_t capacity, int32_t flagMask);
    PartitionIteration EnumElement(IHandleEntity* entity) override;
    int32_t GetCount() const { return m_count; }

private:
    C_BaseEntity** m_list;  // borrowed, capacity entries
    int32_t m_capacity;
    int32_t m_count = 0;
    int32_t m_flagMask;
};

// The entities in a box at the moment of construction, without allocating.
class CEntitiesInBox {
public:
    // The most entities one query keeps; the rest of the box is not visited.
    static constexpr int32_t kMaxEntities = 256;

    CEntitiesInBox(const Vector& mins, const Vector& maxs, int32_t flagMask, int32_t partitionMask);
    // The entity at the cursor; null once the cursor passed the last.
    C_BaseEntity* Current() const { return m_cursor < m_count ? m_entities[m_cursor] : nullptr; }
    void Advance() { ++m_cursor; }
    int32_t Count() const { return m_count; }

private:
    int32_t m_cursor = 0;
    int32_t m_count = 0;
    C_BaseEntity* m_entities[kMaxEntities];
};

// The height of the water surface above the position between the two
// heights, found to within 1 unit; the low height when the water does not
// reach it, the high one when the water covers it.
float Util_WaterLevel(const Vector& position, float lowHeight, float highHeight);

// Asks the entity a trace hit to show its impact, unless the trace hit
// nothing, a sky or no-decal surface, or ran its full length.
void Trace_ImpactEffect(const TraceResult& trace, int32_t damageType, const char* customImpactName);

// Makes one entity of the map class so that it precaches its assets, and
// releases it at once.
void UTIL_PrecacheOther(const char* mapClassName);

// 0..32767 from the run-time library's generator.
int32_t Random_Int0To32767();
// Random_Int0To32767 as a fraction, 0..1 with both ends included.
inline float UnitRandom() { return static_cast<float>(Random_Int0To32767()) / 32767.0f; }
