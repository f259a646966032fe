/*
 * Moves values between panel members and KeyValues, and sets members from their default text. A
 * registry maps a type name to a converter, so a caller looks one up by name and hands it the
 * panel and the variable's description. The converter then finds the member through the variable's
 * locate function and uses scriptName as the key. Converters for colours and fonts also go through
 * the panel's scheme, proportional ones through the scheme service, and texture ones through the
 * surface. RegisterDefaultPropertyConverters must run before the built-in names can be found.
 */
#include "tessel/propertyconverter.h"

#include <cstring>
#include <map>
#include <string>

#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/panel.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace tessel {

// ---- ConverterRegistry -------------------------------------------------------------

namespace {

// Makes type names match without regard to case, so "Color" and "color" are one key and the second
// to be registered is refused.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return V_CompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};

using ConverterRegistry = std::map<std::string, IPanelAnimationPropertyConverter*, NoCaseLess>;

// Made on first use: classes register their variables from constructors,
// which may run during another file's static initialisation.
ConverterRegistry& Converters() {
    static ConverterRegistry registry;
    return registry;
}

}  // namespace

// The first converter for a name stays, and a later one is reported and dropped. The map stores
// the bare pointer and never deletes it, so the converter must outlive its use through the
// registry.
void RegisterPropertyConverter(const char* typeName, IPanelAnimationPropertyConverter* converter) {
    if (!typeName || !converter) return;
    if (!Converters().emplace(typeName, converter).second)
        Msg("Already have converter for type %s, ignoring...\n", typeName);
}

IPanelAnimationPropertyConverter* FindPropertyConverter(const char* typeName) {
    // Needed before the lookup, which builds a std::string from the pointer; that is undefined for
    // null.
    if (!typeName) return nullptr;
    const ConverterRegistry& registry = Converters();
    const auto found = registry.find(typeName);
    return found == registry.end() ? nullptr : found->second;
}

void RegisterDefaultPropertyConverters() {
    // Makes repeated calls harmless; without it, each further call would print a message for every
    // name below.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Static because the registry keeps their addresses after this function returns.
    static CFloatProperty floatProperty;
    static CIntProperty intProperty;
    static CColorProperty colorProperty;
    static CBoolProperty boolProperty;
    static CStringProperty stringProperty;
    static CHFontProperty fontProperty;
    static CProportionalFloatProperty proportionalFloatProperty;
    static CProportionalIntProperty proportionalIntProperty;
    static CTextureIdProperty textureIdProperty;
    RegisterPropertyConverter("float", &floatProperty);
    RegisterPropertyConverter("int", &intProperty);
    RegisterPropertyConverter("Color", &colorProperty);
    RegisterPropertyConverter("bool", &boolProperty);
    // "char" and "string" share one converter, as do the two font names below, so either spelling
    // behaves the same.
    RegisterPropertyConverter("char", &stringProperty);
    RegisterPropertyConverter("string", &stringProperty);
    RegisterPropertyConverter("HFont", &fontProperty);
    RegisterPropertyConverter("tessel::HFont", &fontProperty);
    RegisterPropertyConverter("proportional_float", &proportionalFloatProperty);
    RegisterPropertyConverter("proportional_int", &proportionalIntProperty);
    RegisterPropertyConverter("textureid", &textureIdProperty);
}

// ---- Helpers -----------------------------------------------------------------

namespace {

// Reinterprets the located address as T without any check, so the registered type name must match
// the member's real type. Callers test Usable first, since neither pointer nor locate is checked
// here.
template <class T>
T& Member(Panel* panel, PanelAnimationVar* variable) {
    return *static_cast<T*>(variable->locate(panel));
}

bool Usable(Panel* panel, PanelAnimationVar* variable) { return panel && variable && variable->locate; }

// The panel's scheme object, or null when the scheme service has none.
IScheme* SchemeOf(Panel* panel) {
    ISchemeService* schemes = GetSchemeService();
    return schemes ? schemes->GetIScheme(panel->GetScheme()) : nullptr;
}

// Turns design units into screen units for the panel's scheme. Without a scheme service the value
// passes through unchanged, and Normalised does the same in the other direction.
int32_t Scaled(Panel* panel, int32_t value) {
    ISchemeService* schemes = GetSchemeService();
    return schemes ? schemes->GetProportionalScaledValueEx(panel->GetScheme(), value) : value;
}

int32_t Normalised(Panel* panel, int32_t value) {
    ISchemeService* schemes = GetSchemeService();
    return schemes ? schemes->GetProportionalNormalizedValueEx(panel->GetScheme(), value) : value;
}

float TextToFloat(const char* text) { return static_cast<float>(kvtext::AtoF(text)); }
int32_t TruncatedFloat(float value) { return kvtext::TruncateToInt(static_cast<double>(value)); }

// The member's buffer holds `capacity` bytes; a variable that recorded none
// cannot be written safely, so it is left alone.
void CopyText(Panel* panel, PanelAnimationVar* variable, const char* text) {
    if (variable->capacity <= 0) return;
    V_CopyN(static_cast<char*>(variable->locate(panel)), text ? text : "", variable->capacity);
}

// Text-to-id of a texture: the surface's id for the file, a new one when it
// has none, and the file bound to it afresh either way.
int32_t TextureForFile(const char* fileName) {
    if (!fileName || !*fileName) return -1;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return -1;
    // -1 is the surface's answer for a file without an id, and also this function's result for no
    // file name or no surface.
    int32_t id = surface->DrawGetTextureId(fileName);
    if (id == -1) id = surface->CreateNewTextureID(false);
    surface->DrawSetTextureFile(id, fileName, 0, true);
    return id;
}

}  // namespace

// ---- float, int ----------------------------------------------------------------

void CFloatProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values) values->SetFloat(variable->scriptName, Member<float>(panel, variable));
}
// A missing key doesn't preserve the member: it becomes 0, as it does for int and bool.
void CFloatProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values) Member<float>(panel, variable) = values->GetFloat(variable->scriptName, 0.0f);
}
void CFloatProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    if (Usable(panel, variable)) Member<float>(panel, variable) = TextToFloat(variable->defaultText);
}

void CIntProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values) values->SetInt(variable->scriptName, Member<int32_t>(panel, variable));
}
void CIntProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values) Member<int32_t>(panel, variable) = values->GetInt(variable->scriptName, 0);
}
void CIntProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    if (Usable(panel, variable)) Member<int32_t>(panel, variable) = kvtext::AtoI(variable->defaultText);
}

// ---- Color --------------------------------------------------------------------

void CColorProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    // A colour needs no scheme to be written, yet without one the key is left out altogether,
    // matching LoadValue, which then leaves the member alone.
    if (!Usable(panel, variable) || !values || !SchemeOf(panel)) return;
    values->SetColor(variable->scriptName, Member<Color>(panel, variable));
}
void CColorProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    IScheme* scheme = Usable(panel, variable) && values ? SchemeOf(panel) : nullptr;
    if (!scheme) return;
    // A colour-typed key reads as no text; text names a scheme colour.
    const char* name = values->GetString(variable->scriptName, "");
    // A scheme name that isn't found gives the transparent black fallback; without any text the
    // key is read as a colour value.
    Member<Color>(panel, variable) =
        name && *name ? scheme->GetColor(name, Color(0, 0, 0, 0)) : values->GetColor(variable->scriptName);
}
void CColorProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    IScheme* scheme = Usable(panel, variable) ? SchemeOf(panel) : nullptr;
    if (!scheme) return;
    Member<Color>(panel, variable) =
        scheme->GetColor(variable->defaultText ? variable->defaultText : "", Color(0, 0, 0, 0));
}

// ---- bool ---------------------------------------------------------------------

void CBoolProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    // Stored as the integer 1 or 0, the form LoadValue reads back; there any nonzero number counts
    // as true.
    if (Usable(panel, variable) && values) values->SetInt(variable->scriptName, Member<bool>(panel, variable) ? 1 : 0);
}
void CBoolProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values) Member<bool>(panel, variable) = values->GetInt(variable->scriptName, 0) != 0;
}
void CBoolProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    if (!Usable(panel, variable)) return;
    const char* text = variable->defaultText ? variable->defaultText : "";
    // Default text may be the word or a number: "TRUE" and "2" both give true, while "0" gives
    // false.
    Member<bool>(panel, variable) = V_CompareNoCase(text, "true") == 0 || kvtext::AtoI(text) != 0;
}

// ---- char, string -------------------------------------------------------------

void CStringProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (!Usable(panel, variable) || !values || variable->capacity <= 0) return;
    // The buffer may have been filled by the class without a terminator.
    const char* buffer = static_cast<const char*>(variable->locate(panel));
    // The search stops at the buffer's capacity. If 4 bytes hold "abcd" with no terminator, the
    // length becomes 4 and the std::string copy supplies the ending that SetString needs.
    const void* end = std::memchr(buffer, '\0', static_cast<size_t>(variable->capacity));
    const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - buffer)
                              : static_cast<size_t>(variable->capacity);
    values->SetString(variable->scriptName, std::string(buffer, length).c_str());
}
// A missing key clears the text, since the empty fallback is copied over it; a variable with no
// recorded capacity stays untouched.
void CStringProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values) CopyText(panel, variable, values->GetString(variable->scriptName, ""));
}
void CStringProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    if (Usable(panel, variable)) CopyText(panel, variable, variable->defaultText);
}

// ---- HFont ----------------------------------------------------------------------

void CHFontProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    IScheme* scheme = Usable(panel, variable) && values ? SchemeOf(panel) : nullptr;
    if (!scheme) return;
    const char* name = scheme->GetFontName(Member<HFont>(panel, variable));
    values->SetString(variable->scriptName, name ? name : "");
}
void CHFontProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    IScheme* scheme = Usable(panel, variable) && values ? SchemeOf(panel) : nullptr;
    if (!scheme) return;
    // The panel's proportional flag is part of the lookup, so the same name can yield a different
    // font handle on a proportional panel.
    Member<HFont>(panel, variable) = scheme->GetFont(values->GetString(variable->scriptName, ""), panel->IsProportional());
}
void CHFontProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    IScheme* scheme = Usable(panel, variable) ? SchemeOf(panel) : nullptr;
    if (!scheme) return;
    Member<HFont>(panel, variable) =
        scheme->GetFont(variable->defaultText ? variable->defaultText : "", panel->IsProportional());
}

// ---- proportional_float, proportional_int ---------------------------------------

void CProportionalFloatProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (!Usable(panel, variable) || !values) return;
    // The fraction goes before the conversion, so what is saved is a whole number of design units
    // held as a float. A member of 20.9 is normalised as 20.
    const int32_t normalised = Normalised(panel, TruncatedFloat(Member<float>(panel, variable)));
    values->SetFloat(variable->scriptName, static_cast<float>(normalised));
}
void CProportionalFloatProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (!Usable(panel, variable) || !values) return;
    // Also truncated before scaling: if the scheme doubles sizes, 10.9 becomes 10 and then 20, not
    // 21.8.
    const int32_t value = TruncatedFloat(values->GetFloat(variable->scriptName, 0.0f));
    Member<float>(panel, variable) = static_cast<float>(Scaled(panel, value));
}
void CProportionalFloatProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    if (!Usable(panel, variable)) return;
    const int32_t value = TruncatedFloat(TextToFloat(variable->defaultText));
    Member<float>(panel, variable) = static_cast<float>(Scaled(panel, value));
}

// The member holds screen units while the key holds design units, so a value saved under one scale
// can be loaded under another. Integer rounding may keep a round trip from being exact.
void CProportionalIntProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values)
        values->SetInt(variable->scriptName, Normalised(panel, Member<int32_t>(panel, variable)));
}
void CProportionalIntProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values)
        Member<int32_t>(panel, variable) = Scaled(panel, values->GetInt(variable->scriptName, 0));
}
void CProportionalIntProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    // Default text is in design units too, so it takes the same scaling as a loaded key.
    if (Usable(panel, variable)) Member<int32_t>(panel, variable) = Scaled(panel, kvtext::AtoI(variable->defaultText));
}

// ---- textureid --------------------------------------------------------------------

void CTextureIdProperty::StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (!Usable(panel, variable) || !values) return;
    // File names up to 512 characters, as the surface keeps them.
    char fileName[513] = {};
    const int32_t id = Member<int32_t>(panel, variable);
    ISurfaceService* surface = GetSurfaceService();
    if (id == -1 || !surface || !surface->DrawGetTextureFile(id, fileName, static_cast<int32_t>(sizeof fileName)))
        fileName[0] = '\0';
    values->SetString(variable->scriptName, fileName);
}
// Loading has an effect beyond the member: TextureForFile may create a texture id, and it binds
// the file to the id even when one existed.
void CTextureIdProperty::LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) {
    if (Usable(panel, variable) && values)
        Member<int32_t>(panel, variable) = TextureForFile(values->GetString(variable->scriptName, ""));
}
void CTextureIdProperty::LoadDefault(Panel* panel, PanelAnimationVar* variable) {
    // A variable without default text ends up with -1, since TextureForFile accepts null.
    if (Usable(panel, variable)) Member<int32_t>(panel, variable) = TextureForFile(variable->defaultText);
}

}  // namespace tessel
