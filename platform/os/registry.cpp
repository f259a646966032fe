#include "os/registry.h"

#include <cctype>
#include <cstring>

#include "plinth/sharedslots.h"

namespace os {

#ifdef _WIN32
RegistryLayer* SystemRegistryLayer();  // registrywin32.cpp
#else
static RegistryLayer* SystemRegistryLayer() { return nullptr; }
#endif

namespace {

// Off Windows there is no registry until a program chooses a layer.
class EmptyRegistryLayer final : public RegistryLayer {
public:
    bool QueryValue(int32_t, const char*, const char*, uint32_t&, uint8_t*, uint32_t&) override {
        return false;
    }
};

}  // namespace

RegistryLayer& Registry() {
    if (void* chosen = plinth::SharedRegistryLayer()) return *static_cast<RegistryLayer*>(chosen);
    if (RegistryLayer* system = SystemRegistryLayer()) return *system;
    static EmptyRegistryLayer none;
    return none;
}

void UseRegistryLayer(RegistryLayer* layer) { plinth::SetSharedRegistryLayer(layer); }

bool ReadRegistryString(int32_t root, const char* key, const char* value, char* out, int32_t outSize) {
    if (!out || outSize <= 0) return false;
    if (!key || !value) {
        out[0] = '\0';
        return false;
    }
    uint32_t type = kRegistryTypeNone;
    uint32_t size = static_cast<uint32_t>(outSize);
    const bool read = Registry().QueryValue(root, key, value, type, reinterpret_cast<uint8_t*>(out), size);
    // A layer that claims more bytes than it was given is not believed.
    if (!read || type != kRegistryTypeString || size > static_cast<uint32_t>(outSize)) {
        out[0] = '\0';
        return false;
    }
    if (std::memchr(out, '\0', size)) return true;
    // Stored without its terminator: one goes after the text when there is
    // room; a text filling the whole buffer would have to be cut, and a cut
    // folder names another folder.
    if (size < static_cast<uint32_t>(outSize)) {
        out[size] = '\0';
        return true;
    }
    out[0] = '\0';
    return false;
}

// ---- In-memory layer --------------------------------------------------------------

std::string MemoryRegistryLayer::Address(int32_t root, const char* key, const char* value) {
    std::string address = std::to_string(root) + "|" + (key ? key : "") + "|" + (value ? value : "");
    for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return address;
}

void MemoryRegistryLayer::SetValue(int32_t root, const char* key, const char* value, uint32_t type,
                                   const void* bytes, uint32_t size) {
    Stored& stored = m_values[Address(root, key, value)];
    stored.type = type;
    const auto* first = static_cast<const uint8_t*>(bytes);
    stored.bytes.assign(first, first + (bytes ? size : 0));
}

void MemoryRegistryLayer::SetString(int32_t root, const char* key, const char* value, const char* text) {
    const char* t = text ? text : "";
    SetValue(root, key, value, kRegistryTypeString, t, static_cast<uint32_t>(std::strlen(t) + 1));
}

void MemoryRegistryLayer::Remove(int32_t root, const char* key, const char* value) {
    m_values.erase(Address(root, key, value));
}

bool MemoryRegistryLayer::QueryValue(int32_t root, const char* key, const char* value, uint32_t& type,
                                     uint8_t* data, uint32_t& size) {
    ++m_queries;
    const auto found = m_values.find(Address(root, key, value));
    if (found == m_values.end()) return false;
    const Stored& stored = found->second;
    const uint32_t needed = static_cast<uint32_t>(stored.bytes.size());
    type = stored.type;
    // As the system does: too small a buffer gets nothing but the size.
    if (!data || needed > size) {
        size = needed;
        return false;
    }
    if (needed) std::memcpy(data, stored.bytes.data(), needed);
    size = needed;
    return true;
}

}  // namespace os
