/*
 * Gives entity and weapon code small stateless helpers that share a few console variables and the
 * engine's services. Text readers copy their input into a bounded stack buffer, then fill the
 * whole output array, padding with zeros. Shared draws hash a name and two seeds into one seed,
 * reseed the platform generator and draw at once, so equal inputs repeat the same number. Blood
 * calls first pass the violence settings, then become a decal, sparks with smoke, or an effect
 * packed into CEffectData and dispatched by name. Script decoding works block by block in the
 * caller's buffer.
 */
#include "frame/sharedutil.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/recipientfilter.h"
#include "effects/tempents.h"
#include "engine/enginerandom.h"
#include "engine/enginetrace.h"
#include "engine/icvar.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/effectdata.h"
#include "entities/iclientunknown.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamerules.h"
#include "frame/tracefilters.h"
#include "lattice/blockcipher.h"
#include "lattice/checksum_crc.h"
#include "lattice/convar.h"
#include "lattice/keyvalues_text.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "trellis/trellis.h"

// The blood pair gates the drawing below, while the gib pair is read here only by Is_LowViolence.
ConVar violence_hblood("violence_hblood", "1", 0, "Draw human blood");
ConVar violence_hgibs("violence_hgibs", "1", 0, "Show human gib entities");
ConVar violence_ablood("violence_ablood", "1", 0, "Draw alien blood");
ConVar violence_agibs("violence_agibs", "1", 0, "Show alien gib entities");
ConVar developer("developer", "0", 0, "Set developer message level");

namespace {

// Bytes <= 32 are blanks to the float reader; read unsigned, a byte above 127
// belongs to the word it is in (the map entity reader splits words there).
bool IsAsciiBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The reader's bounded copy of the caller's text.
void CopyForParse(char (&buffer)[kParseBufferBytes], const char* text) {
    // With the terminator counted, 127 characters survive. A number that crosses that limit is
    // read from the digits that were kept.
    V_CopyN(buffer, text ? text : "", kParseBufferBytes);
}

// Clamps instead of wrapping: "3000000000" gives INT32_MAX. Text with no leading number gives 0,
// because strtoll then converts nothing.
int32_t ReadInt(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Only 247 follows the human setting. Every other colour, the sparks value 20 included, follows
// violence_ablood.
bool IsBloodAllowed(int32_t color) {
    return color == kBloodColorRed ? violence_hblood.GetInt() != 0 : violence_ablood.GetInt() != 0;
}

// "g_Language" belongs to the game rules' variables; read by name so this
// unit does not depend on where it lives. 0 while it is not registered.
int32_t LanguageSetting() {
    const ConVar* var = g_pCVar ? g_pCVar->FindVar("g_Language") : nullptr;
    return var ? var->GetInt() : 0;
}

// Without a game rules object this answers false, so callers get single-player behaviour.
bool IsMultiplayer() {
    C_GameRules* rules = GameRules();
    return rules && rules->IsMultiplayerGame();
}

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

// ---- Parsers ----

void Parse_FloatArray(float* values, int32_t count, const char* text) {
    if (!values || count <= 0) return;
    char buffer[kParseBufferBytes];
    CopyForParse(buffer, text);
    const char* p = buffer;
    int32_t i = 0;
    while (i < count) {
        values[i++] = static_cast<float>(kvtext::AtoF(p));
        while (*p && IsAsciiBlank(*p)) ++p;
        while (*p && !IsAsciiBlank(*p)) ++p;
        // The one blank after the number; never past the terminator.
        if (!*p) break;
        // Stepping over the blank and testing again stops trailing blanks from producing an extra
        // value.
        ++p;
        if (!*p) break;
    }
    // Callers may pass an uninitialised array, as Parse_Vector3 does, so every slot the text did
    // not reach must be written here.
    for (; i < count; ++i) values[i] = 0.0f;
}

void Parse_Vector3(Vector& out, const char* text) {
    float v[3];
    Parse_FloatArray(v, 3, text);
    out = Vector(v[0], v[1], v[2]);
}

// Only the space character separates values, unlike in the float reader. For "1  2 3" with two
// spaces after the 1, the results are 1, 2, 2, 3: strtoll skips the second space, and the next
// search then finds that same space.
void Parse_IntArray(int32_t* values, int32_t count, const char* text) {
    if (!values || count <= 0) return;
    char buffer[kParseBufferBytes];
    CopyForParse(buffer, text);
    const char* p = buffer;
    int32_t i = 0;
    while (i < count) {
        values[i++] = ReadInt(p);
        const char* space = std::strchr(p, ' ');
        if (!space) break;
        p = space + 1;
    }
    for (; i < count; ++i) values[i] = 0;
}

void Parse_Color32(uint8_t rgba[4], const char* text) {
    if (!rgba) return;
    int32_t v[4];
    Parse_IntArray(v, 4, text);
    // The mask wraps rather than clamps: 300 becomes 44 and -1 becomes 255. Missing components are
    // 0, so a text with three numbers gives alpha 0.
    for (int32_t i = 0; i < 4; ++i) rgba[i] = static_cast<uint8_t>(v[i] & 0xFF);
}

// A yaw of 0 points along +x and 90 along +y. The result has unit length up to float rounding.
Vector Util_YawToDirection(float yaw) {
    const float radians = yaw * (kPi / 180.0f);
    return Vector(std::cos(radians), std::sin(radians), 0.0f);
}

// ---- Shared random ----

uint32_t SharedRandom_Seed(int32_t baseSeed, int32_t additionalSeed, const char* name) {
    unsigned char bytes[8];
    const uint32_t words[2] = {static_cast<uint32_t>(baseSeed), static_cast<uint32_t>(additionalSeed)};
    for (int32_t w = 0; w < 2; ++w)
        for (int32_t b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
    CRC32_t crc;
    CRC32_Start(&crc);
    CRC32_Update(&crc, bytes, static_cast<int32_t>(sizeof bytes));
    if (name) CRC32_Update(&crc, name, static_cast<int32_t>(std::strlen(name)));
    CRC32_Finish(&crc);
    return crc;
}

// Reseeding on each call makes the result depend only on the prediction seed, the additional seed,
// the name and the range. Two draws in one command therefore need a different name or additional
// seed to differ. The generator stays seeded this way afterwards, which also affects later plain
// draws from it.
int32_t SharedRandom_Int(const char* name, int32_t minimum, int32_t maximum, int32_t additionalSeed) {
    const uint32_t seed = SharedRandom_Seed(C_BaseEntity::GetPredictionRandomSeed(), additionalSeed, name);
    RandomSeed(static_cast<int32_t>(seed));
    return RandomInt(minimum, maximum);
}

int32_t SharedRandomInt(const char* name, int32_t low, int32_t high, int32_t additionalSeed) {
    return SharedRandom_Int(name, low, high, additionalSeed);
}

// ---- Players and violence ----

C_BasePlayer* Player_FromIndex(int32_t index) {
    C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(index);
    // The downcast is valid only after the player test, so the order of the two matters.
    return entity && entity->IsPlayerEntity() ? static_cast<C_BasePlayer*>(entity) : nullptr;
}

bool Is_LowViolence() {
    return !(violence_hblood.GetInt() != 0 && violence_ablood.GetInt() != 0 && violence_hgibs.GetInt() != 0 &&
             violence_agibs.GetInt() != 0);
}

// ---- Blood, smoke and tracers ----

void Blood_Decal(const TraceResult& trace, int32_t bloodColor) {
    if (bloodColor == kBloodColorNone) return;
    if (!IsBloodAllowed(bloodColor)) return;
    // A fraction of 1 means the trace ran its full length without hitting anything, so there is no
    // surface to mark.
    if (trace.fraction == 1.0f) return;
    C_BaseEntity* entity = Trace_EntityOf(trace.entity);
    if (!entity) return;
    entity->PlaceDecalAtTrace(trace, bloodColor == kBloodColorRed ? "Blood" : "YellowBlood");
}

// The colour is checked against the violence settings before it can be replaced, so red blood
// obeys violence_hblood even when it is then drawn as colour 0.
void Blood_Drips(const Vector& origin, const Vector& direction, int32_t bloodColor, int32_t amount) {
    if (bloodColor == kBloodColorNone || !IsBloodAllowed(bloodColor) || amount == 0) return;
    if (LanguageSetting() == 1 && bloodColor == kBloodColorRed) bloodColor = 0;
    // Multiplied before the cap: 40 becomes 200, while 60 becomes 300 and is cut to 255.
    if (IsMultiplayer()) amount *= 5;
    if (amount > 255) amount = 255;

    if (bloodColor == kBloodColorSparks) {
        EffectsClient()->Sparks(origin, 1, 1, nullptr);
        // The draw spans 0 to 2, so about half of the spark bursts also get a puff of smoke. The
        // amount plays no part on this path beyond having to be nonzero.
        if (EngineRandomFloat(0.0f, 2.0f) >= 1.0f) {
            const int32_t scale = EngineRandomInt(10, 15);
            Util_Smoke(origin, static_cast<float>(scale), 10.0f);
        }
        return;
    }
    Effect_BloodImpact(origin, direction, bloodColor, amount);
}

void Effect_BloodImpact(const Vector& origin, const Vector& direction, int32_t color, int32_t amount) {
    CEffectData data;
    data.m_vOrigin = origin;
    data.m_vNormal = direction;
    // The colour travels as one byte, which holds 247 and 20 unchanged. The amount goes in the
    // scale field.
    data.m_nColor = static_cast<uint8_t>(color);
    data.m_flScale = static_cast<float>(amount);
    data.m_hEntity = EHandle();
    DispatchEffectAtOrigin("bloodimpact", data);
}

// The effect data is reused for a tracer: the origin holds the end point and the scale holds the
// velocity. Flag 1 asks for the whiz and flag 2 marks the attachment index as set. A negative
// entity index, or one with no entity, leaves the handle empty.
void Effect_DispatchTracer(const Vector& start, const Vector& end, int32_t entityIndex, int32_t attachment,
                           float velocity, bool whiz, const char* effectName) {
    CEffectData data;
    data.m_vOrigin = end;
    data.m_vStart = start;
    C_BaseEntity* entity = entityIndex >= 0 ? C_BaseEntity::GetEntityAtIndex(entityIndex) : nullptr;
    data.m_hEntity = entity ? entity->GetOwnHandle() : EHandle();
    data.m_flScale = velocity;
    if (whiz) data.m_fFlags |= 1;
    if (attachment != -1) {
        data.m_fFlags |= 2;
        // Tracers always leave from the weapon's muzzle attachment.
        data.m_nAttachmentIndex = 1;
    }
    DispatchEffectAtOrigin(effectName ? effectName : "Tracer", data);
}

void Util_Smoke(const Vector& position, float scale, float frameRate) {
    CPASFilter filter(position);
    // The frame rate is cut to a whole number, so 10.9 is sent as 10.
    TempEntity_Smoke(filter, 0.0f, &position, WorldSmokeSpriteIndex(), scale,
                     static_cast<int32_t>(frameRate));
}

// ---- Script decoding ----

void Script_Decode(unsigned char* buffer, int32_t length, const unsigned char* key) {
    if (!key || !buffer || length < IceCipherKey::kBlockSize) return;
    IceCipherKey cipher(0);
    cipher.SetKey(key);
    unsigned char scratch[IceCipherKey::kBlockSize];
    const int32_t blocks = length / IceCipherKey::kBlockSize;
    for (int32_t i = 0; i < blocks; ++i) {
        unsigned char* block = buffer + i * IceCipherKey::kBlockSize;
        // Deciphering goes through scratch so that the cipher's input and output never overlap.
        cipher.DecryptBlock(block, scratch);
        std::memcpy(block, scratch, sizeof scratch);
    }
    // The plaintext of the last block stays out of the scratch area.
    volatile unsigned char* wipe = scratch;
    // Writing through a volatile pointer keeps the compiler from dropping stores to an array that
    // is about to go out of scope.
    for (int32_t i = 0; i < IceCipherKey::kBlockSize; ++i) wipe[i] = 0;
}

void Ice_DecryptBuffer(unsigned char* buffer, int32_t length, const unsigned char* key) {
    Script_Decode(buffer, length, key);
}
