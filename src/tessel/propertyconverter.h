// Property converters: move a panel animation variable's value between the
// member, a key-value tree (under the variable's script name) and the
// variable's default text. One stateless instance of each serves every
// panel; the registry picks one by the variable's type name.
#pragma once

class KeyValues;

namespace tessel {

class Panel;
struct PanelAnimationVar;

class IPanelAnimationPropertyConverter {
public:
    virtual void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) = 0;
    virtual void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) = 0;
    virtual void LoadDefault(Panel* panel, PanelAnimationVar* variable) = 0;

protected:
    ~IPanelAnimationPropertyConverter() = default;
};

// Registers under a copy of the name (compared without case); a name
// already registered prints "Already have converter for type %s,
// ignoring...\n" through Msg and keeps the first.
void RegisterPropertyConverter(const char* typeName, IPanelAnimationPropertyConverter* converter);
// The nine default converters, once per run.
void RegisterDefaultPropertyConverters();
// Null for a type nobody registered.
IPanelAnimationPropertyConverter* FindPropertyConverter(const char* typeName);

// The default converters. Scaled and normalised values are the scheme
// service's proportional scaling and its inverse for the panel's scheme.
class CFloatProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

class CIntProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

// Scheme colours by name; nothing without a scheme.
class CColorProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

class CBoolProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

// A character buffer of the variable's recorded capacity; longer text is cut.
class CStringProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

// Scheme fonts by name, proportional when the panel is; nothing without a
// scheme.
class CHFontProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

// Truncated to an integer before scaling; the integer result is kept as a
// float.
class CProportionalFloatProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

class CProportionalIntProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

// Surface texture ids by file name; empty text is -1.
class CTextureIdProperty final : public IPanelAnimationPropertyConverter {
public:
    void StoreValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadValue(Panel* panel, KeyValues* values, PanelAnimationVar* variable) override;
    void LoadDefault(Panel* panel, PanelAnimationVar* variable) override;
};

}  // namespace tessel
