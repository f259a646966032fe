// Small services shared by entity, weapon, movement and game code: number
// readers for key-value text, the shared random numbers prediction
// reproduces, players by index, blood and tracer effects, and the in-place
// decoding of enciphered scripts.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_BaseEntity;
class C_BasePlayer;
class ConVar;
struct TraceResult;

// Blood colours; any other value is alien blood.
constexpr int32_t kBloodColorNone = -1;
constexpr int32_t kBloodColorRed = 247;    // human
constexpr int32_t kBloodColorSparks = 20;  // sparks and smoke instead of blood

// The readers copy the text into a buffer of this many bytes (terminator
// included); longer text is cut.
constexpr int32_t kParseBufferBytes = 128;

// Values beyond the last one the text holds are 0. Null text reads as empty.
void Parse_FloatArray(float* values, int32_t count, const char* text);
void Parse_Vector3(Vector& out, const char* text);
// Each value starts just past the next space: two spaces in a row read the
// same number twice.
void Parse_IntArray(int32_t* values, int32_t count, const char* text);
// r, g, b, a, each the low 8 bits of its integer.
void Parse_Color32(uint8_t rgba[4], const char* text);

// (cos, sin, 0) of the yaw in degrees.
Vector Util_YawToDirection(float yaw);

// CRC-32 of the base seed, the additional seed (4 little-endian bytes each)
// and the name's characters.
uint32_t SharedRandom_Seed(int32_t baseSeed, int32_t additionalSeed, const char* name);
// Seeds the platform generator from the prediction seed of the command
// being run and draws from minimum..maximum.
int32_t SharedRandom_Int(const char* name, int32_t minimum, int32_t maximum, int32_t additionalSeed = 0);
// The name other subsystems use for the same draw.
int32_t SharedRandomInt(const char* name, int32_t low, int32_t high, int32_t additionalSeed = 0);

// The entity at that index when it is a player, else null.
C_BasePlayer* Player_FromIndex(int32_t index);
// False only while every violence variable allows blood and gibs.
bool Is_LowViolence();

// A blood decal where the trace hit, by the hit entity.
void Blood_Decal(const TraceResult& trace, int32_t bloodColor);
void Blood_Drips(const Vector& origin, const Vector& direction, int32_t bloodColor, int32_t amount);
// Dispatched as "bloodimpact".
void Effect_BloodImpact(const Vector& origin, const Vector& direction, int32_t color, int32_t amount);
// With an attachment (not -1) the tracer starts at the entity's attachment
// 1; null name dispatches "Tracer".
void Effect_DispatchTracer(const Vector& start, const Vector& end, int32_t entityIndex, int32_t attachment,
                           float velocity, bool whiz, const char* effectName);

// The smoke temporary effect with the world's smoke sprite, for those who
// can hear the position.
void Util_Smoke(const Vector& position, float scale, float frameRate);

// Deciphers every whole 8-byte block in place with the caller's key (8
// bytes, eight rounds); a trailing partial block stays as it is. Nothing
// for a null key, a null buffer or a length below 8.
void Script_Decode(unsigned char* buffer, int32_t length, const unsigned char* key);
// The name other subsystems use for the same decoding.
void Ice_DecryptBuffer(unsigned char* buffer, int32_t length, const unsigned char* key);

extern ConVar violence_hblood;
extern ConVar violence_hgibs;
extern ConVar violence_ablood;
extern ConVar violence_agibs;
extern ConVar developer;
