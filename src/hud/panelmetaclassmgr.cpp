/*
 * Keeps three dictionaries, of panel types, definition files and the meta-classes those files
 * define, and builds panels from them. A type has to be registered before a file that uses it is
 * loaded, because a section with an unknown type is refused at load time. Each meta-class borrows
 * its settings from the tree its file owns and refers to its type by index, so making a panel
 * takes a lookup and a factory call. The holder and the preload function both go through the one
 * shared manager, while the colour readers at the end work on a settings tree alone.
 */
#include "hud/panelmetaclassmgr.h"

#include <cctype>
#include <cstdint>

#include "frame/engineinterfaces.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "lattice/utlmap.h"
#include "plinth/dbg.h"
#include "tessel/panel.h"

namespace {

// The keys are pointers, so the order has to come from the text. All three dictionaries use it,
// which makes file paths and meta-class names case-blind as well as type names.
bool NameLessNoCase(const char* const& a, const char* const& b) { return V_CompareNoCase(a, b) < 0; }

struct MetaClass {
    uint16_t m_nFile = 0;                // index in the file dictionary
    uint16_t m_nType = 0;                // index in the type dictionary, which never removes
    KeyValues* m_pDefinition = nullptr;  // owned by the file's tree
};

// The dictionaries index with 16 bits and stop the program when they
// overflow; a definition file is outside data, so a full dictionary refuses
// what it cannot hold instead.
template <typename Map>
bool IsFull(const Map& map) {
    // The invalid index is kept to mean "not found", so it can never number a node and marks the
    // limit of the count.
    return map.Count() >= Map::InvalidIndex();
}

// Types a client installs are few; room for them up front keeps start-up
// from growing the dictionary one node at a time.
constexpr int32_t kReservedPanelTypes = 32;

class CPanelMetaClassMgrImp final : public IPanelMetaClassMgr {
public:
    CPanelMetaClassMgrImp()
        : m_Types(0, kReservedPanelTypes, NameLessNoCase),
          m_MetaClasses(NameLessNoCase),
          m_Files(NameLessNoCase) {}
    ~CPanelMetaClassMgrImp() override;

    void LoadDefinitionFile(const char* path) override;
    void RegisterPanelType(const char* typeName, IPanelFactory* factory) override;
    tessel::Panel* CreatePanelFromMetaClass(const char* metaClassName, int32_t sortOrder, void* initData,
                                            tessel::Panel* parent, const char* chainKeyName) override;
    void DestroyMetaClassPanel(tessel::Panel* panel) override;

private:
    bool DefineMetaClass(KeyValues* section, uint16_t file, const char* path);
    void UnloadFile(uint16_t file);

    CUtlMap<const char*, IPanelFactory*> m_Types;   // keys: owned lower-case copies
    CUtlMap<const char*, MetaClass> m_MetaClasses;  // keys: owned copies
    CUtlMap<const char*, KeyValues*> m_Files;       // keys: owned copies; trees owned
};

// Once these loops have run, the maps still hold pointers to freed names, so no name may be looked
// up before FreeAll drops the nodes. The meta-classes need only their names freed: their settings
// go with the file trees.
CPanelMetaClassMgrImp::~CPanelMetaClassMgrImp() {
    for (uint16_t i = m_MetaClasses.LeftmostNode(); m_MetaClasses.IsValidIndex(i);
         i = m_MetaClasses.SuccessorOf(i))
        MemOverride_Free(const_cast<char*>(m_MetaClasses.Key(i)));
    for (uint16_t i = m_Files.LeftmostNode(); m_Files.IsValidIndex(i); i = m_Files.SuccessorOf(i)) {
        MemOverride_Free(const_cast<char*>(m_Files.Key(i)));
        if (m_Files[i]) m_Files[i]->Destroy();
    }
    for (uint16_t i = m_Types.LeftmostNode(); m_Types.IsValidIndex(i); i = m_Types.SuccessorOf(i))
        MemOverride_Free(const_cast<char*>(m_Types.Key(i)));
    m_MetaClasses.FreeAll();
    m_Files.FreeAll();
    m_Types.FreeAll();
}

void CPanelMetaClassMgrImp::RegisterPanelType(const char* typeName, IPanelFactory* factory) {
    // A refused registration is silent; it shows up later as an "undefined" type warning when a
    // file names that type.
    if (!typeName || !factory || IsFull(m_Types)) return;
    char* copy = String_Duplicate(typeName);
    if (!copy) return;
    V_LowerCase(copy);
    m_Types.Insert(copy, factory);
}

void CPanelMetaClassMgrImp::UnloadFile(uint16_t file) {
    // The successor is fetched before the node can be removed, since a removed node no longer has
    // a place in the order to continue from.
    for (uint16_t i = m_MetaClasses.LeftmostNode(); m_MetaClasses.IsValidIndex(i);) {
        const uint16_t next = m_MetaClasses.SuccessorOf(i);
        if (m_MetaClasses[i].m_nFile == file) {
            // The name is taken out first and freed last, so the map never holds a freed key while
            // it removes the node.
            char* name = const_cast<char*>(m_MetaClasses.Key(i));
            m_MetaClasses.RemoveAt(i);
            MemOverride_Free(name);
        }
        i = next;
    }
    // The tree goes only after the loop above, because the removed meta-classes pointed into it.
    char* key = const_cast<char*>(m_Files.Key(file));
    if (m_Files[file]) m_Files[file]->Destroy();
    m_Files.RemoveAt(file);
    MemOverride_Free(key);
}

void CPanelMetaClassMgrImp::LoadDefinitionFile(const char* path) {
    if (!path) return;
    const uint16_t existing = m_Files.Find(path);
    // Without this step a reload would have its sections rejected as duplicates of its own earlier
    // ones. The old meta-classes are gone even if the new read then fails.
    if (m_Files.IsValidIndex(existing)) UnloadFile(existing);

    char* key = IsFull(m_Files) ? nullptr : String_Duplicate(path);
    if (!key) {
        Warning("Couldn't find metaclass definition file %s\n", path);
        return;
    }
    KeyValues* tree = new KeyValues(path);
    // The tree is entered before it is read, so a failed read can hand both key and tree to
    // UnloadFile for release.
    const uint16_t file = m_Files.Insert(key, tree);
    if (!tree->LoadFromFile(g_pFileSystem, path)) {
        Warning("Couldn't find metaclass definition file %s\n", path);
        UnloadFile(file);
        return;
    }

    bool failed = false;
    for (KeyValues* section = tree->GetFirstChild(); section; section = section->GetNextSibling()) {
        // A bad section is skipped, not fatal: the good sections of the same file stay defined.
        if (!DefineMetaClass(section, file, path)) {
            Warning("MetaClass missing for %s\n", section->GetName());
            failed = true;
        }
    }
    if (failed) Warning("Detected one or more errors parsing %s\n", path);
}

bool CPanelMetaClassMgrImp::DefineMetaClass(KeyValues* section, uint16_t file, const char* path) {
    const char* name = section->GetName();
    // Names are unique across all loaded files, not just within this one, and the first definition
    // wins.
    if (m_MetaClasses.IsValidIndex(m_MetaClasses.Find(name))) {
        Warning("Meta class %s duplicately defined (file %s)\n", name, path);
        return false;
    }
    const char* type = section->GetString("type", "");
    if (!type[0]) {
        Warning("Unable to find type of meta class %s in file %s\n", name, path);
        return false;
    }
    // The type is resolved once, here. Registering it afterwards does not rescue a refused
    // section; the file has to be loaded again.
    const uint16_t typeIndex = m_Types.Find(type);
    if (!m_Types.IsValidIndex(typeIndex)) {
        Warning("Type %s of meta class %s undefined!\n", type, name);
        return false;
    }
    char* copy = IsFull(m_MetaClasses) ? nullptr : String_Duplicate(name);
    if (!copy) return false;
    MetaClass metaClass;
    metaClass.m_nFile = file;
    metaClass.m_nType = typeIndex;
    metaClass.m_pDefinition = section;
    m_MetaClasses.Insert(copy, metaClass);
    return true;
}

// Depth first in child order: each section with children falls back to its
// child named `chainKeyName` for keys it lacks.
void ChainTree(KeyValues* node, const char* chainKeyName, int32_t depth) {
    // The meta-class section is depth 0, so the limit bounds the recursion however deeply the
    // settings nest.
    if (depth >= KeyValues::kMaxLoadDepth) return;
    if (KeyValues* chained = node->FindKey(chainKeyName)) node->SetChain(chained);
    for (KeyValues* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetFirstChild()) ChainTree(child, chainKeyName, depth + 1);
}

tessel::Panel* CPanelMetaClassMgrImp::CreatePanelFromMetaClass(const char* metaClassName, int32_t sortOrder,
                                                               void* initData, tessel::Panel* parent,
                                                               const char* chainKeyName) {
    if (!metaClassName) return nullptr;
    const uint16_t i = m_MetaClasses.Find(metaClassName);
    if (!m_MetaClasses.IsValidIndex(i)) return nullptr;
    const MetaClass& metaClass = m_MetaClasses[i];
    // The chains are set on the stored settings themselves, not on a copy, so they are still there
    // for later panels of this meta-class.
    if (chainKeyName && chainKeyName[0]) ChainTree(metaClass.m_pDefinition, chainKeyName, 0);
    tessel::Panel* panel =
        m_Types[metaClass.m_nType]->Create(metaClassName, metaClass.m_pDefinition, initData, parent);
    if (panel) panel->SetZOrder(sortOrder);
    return panel;
}

// Deleting null does nothing, and PanelMetaClass_Preload relies on that when no panel could be
// made.
void CPanelMetaClassMgrImp::DestroyMetaClassPanel(tessel::Panel* panel) { delete panel; }

}  // namespace

IPanelMetaClassMgr* Get_PanelMetaClassMgr() {
    static CPanelMetaClassMgrImp s_Manager;
    return &s_Manager;
}

void PanelMetaClass_Preload(const char* metaClassName) {
    IPanelMetaClassMgr* manager = Get_PanelMetaClassMgr();
    manager->DestroyMetaClassPanel(
        manager->CreatePanelFromMetaClass(metaClassName, kMetaClassPanelSortOrder, nullptr, nullptr));
}

// ---- CMetaClassPanelHolder ----

tessel::Panel* CMetaClassPanelHolder::Create(const char* metaClassName, tessel::Panel* parent,
                                             int32_t sortOrder, void* initData) {
    // The old panel goes first, so two never exist side by side, and a failed creation leaves the
    // holder empty.
    Destroy();
    m_pPanel = Get_PanelMetaClassMgr()->CreatePanelFromMetaClass(metaClassName, sortOrder, initData, parent);
    return m_pPanel;
}

void CMetaClassPanelHolder::Destroy() {
    if (!m_pPanel) return;
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(m_pPanel);
    // Clearing the pointer makes a second call harmless, such as the destructor's after an
    // explicit Destroy.
    m_pPanel = nullptr;
}

// ---- Colour keys ----

namespace {

// One integer in the C library's "%i" form (optional sign; "0x" hex, a
// leading "0" octal, else decimal) after blanks. The text is outside data:
// values past the 32-bit range are held at its ends instead of overflowing.
bool ScanInteger(const char*& text, int32_t& value) {
    // Work is done on a copy of the cursor; `text` and `value` change only when a number was read.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int32_t base = 10;
    // The prefix counts only with a hex digit behind it: "0x1F" gives 31, while "0xg" reads as 0
    // and stops at the "x".
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // The leading zero is not skipped, so a lone "0" still counts as a digit. "010" gives 8.
        base = 8;
    }
    int64_t magnitude = 0;
    const char* digits = p;
    for (;; ++p) {
        int32_t digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        // A digit too large for the base ends the number: "12a" gives 12 and leaves "a" for the
        // next scan.
        if (digit >= base) break;
        // Growth stops once the value passes 2^32, far inside 64 bits even after one more step in
        // base 16. Further digits are still consumed, so the next value starts in the right place.
        if (magnitude <= INT64_C(0x100000000)) magnitude = magnitude * base + digit;
    }
    if (p == digits) return false;
    const int64_t signedValue = negative ? -magnitude : magnitude;
    // For example, "-3000000000" becomes -2147483648.
    value = static_cast<int32_t>(signedValue < INT32_MIN ? INT32_MIN : signedValue > INT32_MAX ? INT32_MAX : signedValue);
    text = p;
    return true;
}

}  // namespace

bool ParseColorKey(KeyValues* tree, const char* keyName, int32_t& r, int32_t& g, int32_t& b, int32_t& a) {
    r = g = b = a = 255;
    const char* text = tree ? tree->GetString(keyName, "255 255 255 255") : "255 255 255 255";
    if (!text[0]) return false;
    int32_t* outputs[] = {&r, &g, &b, &a};
    const char* cursor = text;
    for (int32_t* output : outputs) {
        // The cursor carries over from one value to the next. "10 20" sets r to 10 and g to 20,
        // then fails at b, leaving b and a at 255.
        if (!ScanInteger(cursor, *output)) {
            Warning("Couldn't scan four color values from %s\n", text);
            return false;
        }
    }
    return true;
}

bool ParseColorKey(KeyValues* tree, const char* keyName, Color& colour) {
    int32_t r, g, b, a;
    if (!ParseColorKey(tree, keyName, r, g, b, a)) return false;
    // The casts keep the low eight bits and do not clamp: 256 becomes 0 and -1 becomes 255.
    colour.SetColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                    static_cast<uint8_t>(a));
    return true;
}
