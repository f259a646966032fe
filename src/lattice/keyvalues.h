// Key-value trees: a node has a name and either a typed value or an ordered
// list of children. Trees carry settings, scripts, GUI layouts and the
// messages panels send each other, and load from and save to a text format:
//
//     "name"
//     {
//         "key"   "value"          // comments run to the end of the line
//         "sub"   { "a" "1" }
//     }
//     #include "other.txt"         // read as a separate tree
//
// Node memory and name symbols come from the key-value system of trellis;
// names compare by symbol, so without regard to case. Create trees with new
// and release them with Destroy (never delete).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/filesystem.h"
#include "lattice/color.h"

class CUtlDataBuffer;
class IFileSystem;

// The rule for a file name that file text names ("#include" and the like):
// a relative path that never climbs above its starting folder, with no
// drive and no leading separator.
bool KeyValues_IsSafeIncludePath(const char* path);

class KeyValues {
public:
    enum types_t : uint8_t {
        TYPE_NONE = 0,
        TYPE_STRING,
        TYPE_INT,
        TYPE_FLOAT,
        TYPE_PTR,
        TYPE_WSTRING,
        TYPE_COLOR,
        TYPE_UINT64,
    };

    // Deepest nesting the text reader builds; deeper sections are reported
    // and skipped, so hostile text cannot exhaust the stack.
    static constexpr int kMaxLoadDepth = 256;
    // Deepest chain of files including one another.
    static constexpr int kMaxIncludeDepth = 16;

    explicit KeyValues(const char* name);
    KeyValues(const char* name, const char* key, const char* value);
    KeyValues(const char* name, const char* key, const char16_t* value);
    KeyValues(const char* name, const char* key, int value);
    KeyValues(const char* name, const char* key, const char* value, const char* key2, const char* value2);
    KeyValues(const char* name, const char* key, int value, const char* key2, int value2);

    static void* operator new(size_t size);
    static void operator delete(void* node);

    // Frees this node, its children, and its following siblings.
    void Destroy();
    void ReleaseContents();
    KeyValues* Clone() const;
    void CopyChildrenTo(KeyValues* target) const;

    // Navigation.
    const char* NameText() const;
    int32_t NameSymbol() const { return m_iKeyName; }
    void SetName(const char* name);
    KeyValues* GetFirstChild() const { return m_pSub; }
    KeyValues* GetNextSibling() const { return m_pPeer; }
    KeyValues* FindKeyBySymbol(int32_t symbol) const;
    // "a/b/c" walks down by names; a null or empty path is this node.
    KeyValues* LookupPath(const char* path, bool create = false);
    void AppendChild(KeyValues* node);
    KeyValues* CreateChildFromToken(const char* text);

    // The fallback searched when a name is not among the children; not owned.
    void SetChain(KeyValues* chain) { m_pChain = chain; }
    // Whether quoted text in and out treats backslash escapes.
    void SetEscapes(bool escapes) { m_bEscapes = escapes; }
    bool Escapes() const { return m_bEscapes; }

    // Typed reads: the default when the key is missing. StringAt and
    // WideStringAt rewrite a converted key in the asked form.
    int IntAt(const char* path = nullptr, int defaultValue = 0);
    uint64_t Uint64At(const char* path = nullptr, uint64_t defaultValue = 0);
    float FloatAt(const char* path = nullptr, float defaultValue = 0.0f);
    void* PointerAt(const char* path = nullptr, void* defaultValue = nullptr);
    Color ColorAt(const char* path = nullptr);
    const char* StringAt(const char* path = nullptr, const char* defaultValue = "");
    const char16_t* WideStringAt(const char* path = nullptr, const char16_t* defaultValue = u"");
    bool IsBlankAt(const char* path = nullptr);
    types_t GetValueType(const char* path = nullptr);

    // Typed writes: missing keys and sections on the path are created.
    void StoreStringAt(const char* path, const char* text);
    void StoreWideStringAt(const char* path, const char16_t* text);
    void StoreIntAt(const char* path, int value);
    void StoreFloatAt(const char* path, float value);
    void StorePointerAt(const char* path, void* value);
    void StoreColorAt(const char* path, Color value);
    void StoreUint64At(const char* path, uint64_t value);

    // Files and text.
    bool ParseFile(IFileSystem* fileSystem, const char* fileName, const char* pathId = nullptr);
    bool LoadFromText(const char* fileName, const char* text, IFileSystem* fileSystem = nullptr,
                      const char* pathId = nullptr);
    bool LoadFromBuffer(const char* fileName, CUtlDataBuffer& buffer, IFileSystem* fileSystem = nullptr,
                        const char* pathId = nullptr);
    bool SaveToFile(IFileSystem* fileSystem, const char* fileName, const char* pathId = nullptr);
    // Writes this node and its subtree to an open file, a buffer, or both.
    void RecursiveSaveToFile(IFileSystem* fileSystem, FsHandle file, CUtlDataBuffer* buffer, int depth);

    // The same operations under the names the rest of the module uses.
    const char* GetName() const { return NameText(); }
    int32_t GetNameSymbol() const { return NameSymbol(); }
    KeyValues* FindKey(const char* path, bool create = false) { return LookupPath(path, create); }
    const char* GetString(const char* key = nullptr, const char* defaultValue = "") {
        return StringAt(key, defaultValue);
    }
    const char16_t* GetWString(const char* key = nullptr, const char16_t* defaultValue = u"") {
        return WideStringAt(key, defaultValue);
    }
    int GetInt(const char* key = nullptr, int defaultValue = 0) { return IntAt(key, defaultValue); }
    uint64_t GetUint64(const char* key = nullptr, uint64_t defaultValue = 0) { return Uint64At(key, defaultValue); }
    float GetFloat(const char* key = nullptr, float defaultValue = 0.0f) { return FloatAt(key, defaultValue); }
    void* GetPtr(const char* key = nullptr, void* defaultValue = nullptr) { return PointerAt(key, defaultValue); }
    Color GetColor(const char* key = nullptr) { return ColorAt(key); }
    void SetString(const char* key, const char* value) { StoreStringAt(key, value); }
    void SetWString(const char* key, const char16_t* value) { StoreWideStringAt(key, value); }
    void SetInt(const char* key, int value) { StoreIntAt(key, value); }
    void SetFloat(const char* key, float value) { StoreFloatAt(key, value); }
    void SetPtr(const char* key, void* value) { StorePointerAt(key, value); }
    void SetColor(const char* key, Color value) { StoreColorAt(key, value); }
    bool LoadFromFile(IFileSystem* fileSystem, const char* fileName, const char* pathId = nullptr) {
        return ParseFile(fileSystem, fileName, pathId);
    }

    KeyValues(const KeyValues&) = delete;
    KeyValues& operator=(const KeyValues&) = delete;

    // A number's text as a read would give it, without storing the value
    // again as text (an empty string for anything but a number).
    void FormatNumber(char* text, size_t size) const;

private:
    ~KeyValues();
    void Init();
    void FreeValues();

    const char* ReadToken(CUtlDataBuffer& buffer, bool& wasQuoted);
    void RecursiveLoadFromBuffer(CUtlDataBuffer& buffer, int depth);
    void SkipSection(CUtlDataBuffer& buffer);
    KeyValues* ParseIncludedKeys(const char* includingFile, const char* token, IFileSystem* fileSystem,
                                 const char* pathId);
    void SetValueFromToken(const char* text);

    int32_t m_iKeyName = -1;
    char* m_sValue = nullptr;
    char16_t* m_wsValue = nullptr;
    union {
        int32_t m_iValue;
        float m_flValue;
        void* m_pValue;
        uint8_t m_Color[4];
    };
    types_t m_iDataType = TYPE_NONE;
    KeyValues* m_pPeer = nullptr;
    KeyValues* m_pSub = nullptr;
    KeyValues* m_pChain = nullptr;
    bool m_bEscapes = false;
};
