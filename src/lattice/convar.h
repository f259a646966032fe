// Console variables and commands: static objects declared next to the code
// that uses them. Each links itself into the module's registration list when
// it is built and reaches the engine's console through the accessor the
// client object installs at start-up.
#pragma once
#include <cstdint>

class ConCommandBase;
class ConCommand;
class ConVar;

// Flag bits the module itself acts on; every other bit is carried for the
// engine's console, which gives it meaning.
#define CVFLAG_NONE 0
#define CVFLAG_NOT_LINKED 0x1        // kept off the registration list
#define CVFLAG_CLIENT_MODULE 0x8     // set by the client's accessor on everything it registers
#define CVFLAG_NUMBERS_ONLY 0x1000   // numeric assignments keep the old text and notify nobody

#define COMPLETION_MAX_SUGGESTIONS 64
#define COMPLETION_SUGGESTION_LENGTH 64

using FnCommandCallback = void (*)();
using FnCommandCompletion = int (*)(const char* partial,
                                    char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]);
using FnChangeCallback = void (*)(ConVar* var, const char* oldValue);

// What hands variables and commands to the engine's console.
class IConCommandBaseAccessor {
public:
    virtual bool RegisterConCommandBase(ConCommandBase* base) = 0;

protected:
    ~IConCommandBaseAccessor() = default;
};

// Installs the accessor and registers every base still on the list. A null
// accessor uninstalls: nothing is registered until another one comes.
void ConCommandBase_RegisterAll(IConCommandBaseAccessor* accessor);

class ConCommandBase {
public:
    ConCommandBase();
    // Takes the base off the registration list if it is still there, so a
    // base that dies before start-up never leaves a dangling link behind.
    virtual ~ConCommandBase();

    virtual bool IsCommandKind() const;
    virtual bool HasFlagBits(int32_t bits) const;
    virtual void OrFlagBits(int32_t bits);
    virtual const char* NameText() const;
    virtual const char* HelpString() const;
    virtual bool IsLinked() const;
    virtual void Setup(const char* name, const char* help, int32_t flags);
    virtual void RegisterOnce();

    // The registration list and its link, for the accessor (which clears the
    // link of every base it registers).
    static ConCommandBase* ListHead();
    ConCommandBase* GetNext() const { return m_pNext; }
    void SetNext(ConCommandBase* next) { m_pNext = next; }
    int32_t Flags() const { return m_nFlags; }

    ConCommandBase(const ConCommandBase&) = delete;
    ConCommandBase& operator=(const ConCommandBase&) = delete;

protected:
    ConCommandBase* m_pNext = nullptr;
    bool m_bRegistered = false;
    const char* m_pszName = nullptr;
    const char* m_pszHelpString = nullptr;
    int32_t m_nFlags = 0;

    static ConCommandBase* s_pListHead;
    static IConCommandBaseAccessor* s_pAccessor;
    friend void ConCommandBase_RegisterAll(IConCommandBaseAccessor* accessor);
};

class ConCommand : public ConCommandBase {
public:
    ConCommand(const char* name, FnCommandCallback callback, const char* help = nullptr, int32_t flags = 0,
               FnCommandCompletion completion = nullptr);

    bool IsCommandKind() const override;

    // Fills up to 64 suggestions of 64 characters; returns their number.
    virtual int Complete(const char* partial,
                         char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]);
    virtual bool HasCompletion() const;
    virtual void Invoke();
    virtual void Setup(const char* name, FnCommandCallback callback, const char* help, int32_t flags,
                       FnCommandCompletion completion);

private:
    using ConCommandBase::Setup;

    FnCommandCallback m_fnCallback = nullptr;
    FnCommandCompletion m_fnCompletion = nullptr;
    bool m_bHasCompletion = false;
};

class ConVar : public ConCommandBase {
public:
    ConVar(const char* name, const char* defaultValue, int32_t flags);
    ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help);
    ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help, FnChangeCallback callback);
    ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help, bool hasMin, float minValue,
           bool hasMax, float maxValue);
    ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help, bool hasMin, float minValue,
           bool hasMax, float maxValue, FnChangeCallback callback);
    ~ConVar() override;

    bool IsCommandKind() const override;
    bool HasFlagBits(int32_t bits) const override;
    void OrFlagBits(int32_t bits) override;
    const char* NameText() const override;
    const char* HelpString() const override;
    bool IsLinked() const override;

    virtual void SetIntValue(int32_t value);
    virtual void SetFloatValue(float value);
    virtual void SetString(const char* value);

    void ResetToDefault();

    // Values always come from the parent, which holds them.
    float GetFloat() const { return m_pParent->m_fValue; }
    int32_t GetInt() const { return m_pParent->m_nValue; }
    bool GetBool() const { return GetInt() != 0; }
    const char* GetString() const { return m_pParent->m_pszString ? m_pParent->m_pszString : ""; }
    const char* GetDefault() const { return m_pParent->m_pszDefaultValue; }
    int32_t Flags() const { return m_pParent->m_nFlags; }
    // True with the bound in `value` when the variable has that bound.
    bool GetMin(float& value) const {
        value = m_pParent->m_fMinVal;
        return m_pParent->m_bHasMin;
    }
    bool GetMax(float& value) const {
        value = m_pParent->m_fMaxVal;
        return m_pParent->m_bHasMax;
    }

protected:
    virtual void ApplyString(const char* value);
    virtual void ApplyFloat(float value);
    virtual void ApplyInt(int32_t value);
    virtual bool ClampToRange(float& value);
    virtual void StoreString(const char* value);
    virtual void Setup(const char* name, const char* defaultValue, int32_t flags, const char* help, bool hasMin,
                       float minValue, bool hasMax, float maxValue, FnChangeCallback callback);

private:
    using ConCommandBase::Setup;

    ConVar* m_pParent = nullptr;
    const char* m_pszDefaultValue = nullptr;
    char* m_pszString = nullptr;
    int32_t m_StringLength = 0;
    float m_fValue = 0.0f;
    int32_t m_nValue = 0;
    bool m_bHasMin = false;
    float m_fMinVal = 0.0f;
    bool m_bHasMax = false;
    float m_fMaxVal = 0.0f;
    FnChangeCallback m_fnChangeCallback = nullptr;
};

// A float truncated toward zero into 32 bits; out-of-range values saturate
// and NaN gives 0, where a plain cast would be undefined.
int32_t ConVar_TruncateToInt(float value);

// Declares a command and its handler in one go.
#define CON_COMMAND(name, help)                                 \
    static void name##_cmd_handler();                           \
    static ConCommand name##_command(#name, name##_cmd_handler, help); \
    static void name##_cmd_handler()

#define CON_COMMAND_F(name, help, flags)                               \
    static void name##_cmd_handler();                                  \
    static ConCommand name##_command(#name, name##_cmd_handler, help, flags); \
    static void name##_cmd_handler()
