// The "TempEntity" records an immediate temp-entity function leaves for the
// engine's tools while they record. The keys written here are the keys the
// temp-entity system's replay reads back, so a replayed record draws the
// same effect.
#pragma once
#include <cstdint>

#include "math/vector.h"

class KeyValues;

class CTEToolRecord {
public:
    // Opens the record with "te", "name" and "time" when tools record;
    // otherwise every call below does nothing.
    CTEToolRecord(int32_t code, const char* name);
    // Posts the record with no entity and destroys it.
    ~CTEToolRecord();
    CTEToolRecord(const CTEToolRecord&) = delete;
    CTEToolRecord& operator=(const CTEToolRecord&) = delete;

    bool IsRecording() const { return m_pRecord != nullptr; }

    // "<prefix>x", "<prefix>y", "<prefix>z".
    CTEToolRecord& Vec(const char* prefix, const Vector& v);
    CTEToolRecord& Angles(const QAngle& a);  // "angles" keys
    CTEToolRecord& Float(const char* key, float value);
    CTEToolRecord& Int(const char* key, int32_t value);
    CTEToolRecord& String(const char* key, const char* value);
    // The model's name, or "" without a model.
    CTEToolRecord& Model(int32_t modelIndex);
    // A colour key; each channel kept to 0..255.
    CTEToolRecord& Rgba(const char* key, int32_t r, int32_t g, int32_t b, int32_t a);

private:
    KeyValues* m_pRecord = nullptr;  // owned until posted
};
