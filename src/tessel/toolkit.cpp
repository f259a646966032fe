/*
 * Start-up hands in a list of factories, the lookups store their answers in file-level pointers,
 * and the getters return those pointers unchecked and without a lock. A getter therefore answers
 * null before connecting, after disconnecting, and for a service that no factory offered. The
 * helpers further down test for that and fall back to a plain result. The internal input takes a
 * separate path: a setter binds it, yet disconnecting clears it with the rest.
 */
#include "tessel/toolkit.h"

#include <clocale>
#include <cstring>

#include "lattice/strtools.h"
#include "tessel/panel.h"
#include "tessel/tooltip.h"

namespace tessel {

namespace {

char g_szModuleName[256];
IToolkitService* g_pToolkit = nullptr;
IPanelService* g_pPanel = nullptr;
ISurfaceService* g_pSurface = nullptr;
ISchemeService* g_pScheme = nullptr;
ISystemService* g_pSystem = nullptr;
IInputService* g_pInput = nullptr;
ILocalizeService* g_pLocalize = nullptr;
IFileSystem* g_pFileService = nullptr;
IInputInternal* g_pInputInternal = nullptr;

// The cast from void* is unchecked, so the version string passed in must name the interface T.
// Null entries in the list are skipped, and the order of the factories decides which answer is
// taken.
template <typename T>
T* FindService(const char* version, CreateInterfaceFn* factories, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!factories[i]) continue;
        if (void* found = factories[i](version, nullptr)) return static_cast<T*>(found);
    }
    return nullptr;
}

// The user's own conventions for characters, dates, sorting and money; the
// numeric category stays "C", so numbers read and print with "." whatever
// the user's region. The locale belongs to the whole process: switched once,
// however many times start-up runs.
void UseNativeLocale() {
    // The initialiser of a function-local static runs once, at the first call, which keeps a
    // repeated connect from setting the locale again.
    static const bool switched = [] {
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_TIME, "");
        std::setlocale(LC_COLLATE, "");
        std::setlocale(LC_MONETARY, "");
        return true;
    }();
    (void)switched;
}

}  // namespace

bool ConnectInterfaces(const char* moduleName, CreateInterfaceFn* factories, int32_t factoryCount) {
    const size_t n = moduleName ? std::strlen(moduleName) : 0;
    // One byte stays reserved for the terminator: a name of 300 characters keeps its first 255,
    // and the zero goes to index 255.
    const size_t kept = n < sizeof g_szModuleName - 1 ? n : sizeof g_szModuleName - 1;
    if (kept) std::memcpy(g_szModuleName, moduleName, kept);
    g_szModuleName[kept] = '\0';

    UseNativeLocale();

    g_pToolkit = FindService<IToolkitService>(TESSEL_TOOLKIT_INTERFACE_VERSION, factories, factoryCount);
    g_pPanel = FindService<IPanelService>(TESSEL_PANEL_INTERFACE_VERSION, factories, factoryCount);
    g_pSurface = FindService<ISurfaceService>(TESSEL_SURFACE_INTERFACE_VERSION, factories, factoryCount);
    g_pScheme = FindService<ISchemeService>(TESSEL_SCHEME_INTERFACE_VERSION, factories, factoryCount);
    g_pSystem = FindService<ISystemService>(TESSEL_SYSTEM_INTERFACE_VERSION, factories, factoryCount);
    g_pInput = FindService<IInputService>(TESSEL_INPUT_INTERFACE_VERSION, factories, factoryCount);
    g_pLocalize = FindService<ILocalizeService>(TESSEL_LOCALIZE_INTERFACE_VERSION, factories, factoryCount);
    g_pFileService = FindService<IFileSystem>(FILESYSTEM_INTERFACE_VERSION, factories, factoryCount);

    // A false result undoes nothing: services that were found stay stored, and when only another
    // one is missing the toolkit is still connected.
    if (!g_pToolkit) return false;
    g_pToolkit->Connect(factories, factoryCount);
    return g_pPanel && g_pSurface && g_pScheme && g_pSystem && g_pInput && g_pLocalize && g_pFileService;
}

void DisconnectInterfaces() {
    // Both releases come before the pointers are cleared, so the getters still answer with the
    // services while they run.
    Panel::ReleaseDragFeedback();
    Tooltip::ReleaseSharedPopup();
    g_pToolkit = nullptr;
    g_pPanel = nullptr;
    g_pSurface = nullptr;
    g_pScheme = nullptr;
    g_pSystem = nullptr;
    g_pInput = nullptr;
    g_pLocalize = nullptr;
    g_pFileService = nullptr;
    g_pInputInternal = nullptr;
}

const char* GetOwnModuleName() { return g_szModuleName; }
IToolkitService* GetToolkitService() { return g_pToolkit; }
IPanelService* GetPanelService() { return g_pPanel; }
ISurfaceService* GetSurfaceService() { return g_pSurface; }
ISchemeService* GetSchemeService() { return g_pScheme; }
ISystemService* GetSystemService() { return g_pSystem; }
IInputService* GetInputService() { return g_pInput; }
ILocalizeService* GetLocalizeService() { return g_pLocalize; }
IFileSystem* GetFileService() { return g_pFileService; }

int64_t NowMs() {
    ISystemService* system = GetSystemService();
    return system ? system->GetTimeMillis() : 0;
}

bool IsWebAddress(const char* address) {
    return V_CompareNoCaseN(address, "http://", 7) == 0 || V_CompareNoCaseN(address, "https://", 8) == 0;
}

const char16_t* NarrowTextToWide(const char* text, char16_t* wide, int32_t chars) {
    if (!text) text = "";
    ILocalizeService* localize = GetLocalizeService();
    if (text[0] == '#' && localize)
        if (const char16_t* localised = localize->Find(text)) return localised;
    wide[0] = u'\0';
    if (localize) {
        // The size is in bytes and counts the terminator, so `wide` must hold chars + 1 elements:
        // for chars = 255 that is 512 bytes.
        localize->ConvertNarrowToWide(text, wide, (chars + 1) * static_cast<int32_t>(sizeof(char16_t)));
    } else {
        int32_t n = 0;
        // Without the unsigned cast, a byte such as 0xE9 would be sign-extended to 0xFFE9 where
        // char is signed, instead of becoming 0x00E9.
        for (; text[n] && n < chars; ++n) wide[n] = static_cast<unsigned char>(text[n]);
        wide[n] = u'\0';
    }
    wide[chars] = u'\0';
    return wide;
}
void SetInputInternal(IInputInternal* input) { g_pInputInternal = input; }
IInputInternal* GetInputInternal() { return g_pInputInternal; }

}  // namespace tessel
