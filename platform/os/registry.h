// Reading the system registry: one string value of one key. Nothing in src/
// reaches the registry any other way.
//
// As with folders, the layer in use is process-wide and shared through the
// platform library: the system's own on Windows, an empty one elsewhere,
// and an in-memory one (MemoryRegistryLayer) that a host or a test chooses.
// Values are outside data: their type, length and terminator are checked
// here before any caller sees the text.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace os {

// The root keys a read may start from.
enum RegistryRoot : int32_t {
    kRegistryCurrentUser = 0,
    kRegistryLocalMachine = 1,
};

// Value types, with the values the system reports them with.
enum RegistryType : uint32_t {
    kRegistryTypeNone = 0,
    kRegistryTypeString = 1,  // 8-bit text, normally terminated
    kRegistryTypeExpandString = 2,
    kRegistryTypeBinary = 3,
    kRegistryTypeDword = 4,
};

class RegistryLayer {
public:
    virtual ~RegistryLayer() = default;

    // The raw read the system offers: opens `key` below `root`, reads the
    // value's type and bytes into `data` (`size` in: the bytes `data`
    // holds; out: the value's bytes) and closes the key. False when the key
    // or value is missing, or when the value is larger than `data` (then
    // nothing is written to `data`).
    virtual bool QueryValue(int32_t root, const char* key, const char* value, uint32_t& type, uint8_t* data,
                            uint32_t& size) = 0;
};

// The layer in use. Unless one was chosen, the system's own on Windows;
// elsewhere a layer that holds no key.
RegistryLayer& Registry();
// Chooses the layer for the whole process (borrowed: it must outlive its
// use); null goes back to the default.
void UseRegistryLayer(RegistryLayer* layer);

// Reads a string value into `out` (`outSize` bytes). Only the string type
// counts; a value without a terminator gets one after its bytes; a text
// that does not fit `outSize` - 1 characters is refused rather than cut.
// False, with an empty text, when nothing usable was read. Nothing outside
// the `outSize` bytes is written.
bool ReadRegistryString(int32_t root, const char* key, const char* value, char* out, int32_t outSize);

// An in-memory registry for hosts and tests. Key paths and value names
// compare without regard to case, as the system's do.
class MemoryRegistryLayer final : public RegistryLayer {
public:
    // A value of any type with exactly these bytes (no terminator added).
    void SetValue(int32_t root, const char* key, const char* value, uint32_t type, const void* bytes,
                  uint32_t size);
    // A string value with its terminator.
    void SetString(int32_t root, const char* key, const char* value, const char* text);
    void Remove(int32_t root, const char* key, const char* value);
    void Clear() { m_values.clear(); }
    // Reads asked for, found or not.
    int32_t Queries() const { return m_queries; }

    bool QueryValue(int32_t root, const char* key, const char* value, uint32_t& type, uint8_t* data,
                    uint32_t& size) override;

private:
    struct Stored {
        uint32_t type = kRegistryTypeNone;
        std::vector<uint8_t> bytes;
    };
    static std::string Address(int32_t root, const char* key, const char* value);

    std::map<std::string, Stored> m_values;  // keyed by lower-case "root|key|value"
    int32_t m_queries = 0;
};

}  // namespace os
