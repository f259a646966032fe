// HUD elements the client reaches by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/gameevents.h"
#include "lattice/color.h"
#include "tessel/editablepanel.h"
#include "tessel/messagemap.h"
#include "tessel/panel.h"
#include "tessel/panelanimationvar.h"

struct QAngle;
class CHudIconTexture;

// Every HUD element is both a CHudElement, through which the HUD manager
// drives it, and a toolkit panel, through which it lays out and paints. The
// manager reaches the panel part by a run-time cast.
class CHudElement : public IGameEventListener2 {
public:
    explicit CHudElement(const char* name);
    // Out of the manager's list when registered there; always off the
    // game-event listeners, whether or not it listened.
    ~CHudElement() override;  // 0
    CHudElement(const CHudElement&) = delete;
    CHudElement& operator=(const CHudElement&) = delete;

    void FireGameEvent(IGameEvent* event) override {}                       // 1
    virtual const char* GetClassName() const { return "CHudElement"; }      // 2
    virtual void Init() {}                                                  // 3
    virtual void InitForVideoMode() {}                                      // 4
    virtual void LevelInit() {}                                             // 5
    virtual void LevelShutdown() {}                                         // 6
    virtual void Reset() {}                                                 // 7
    virtual void ProcessInput() {}                                          // 8
    virtual const char* GetName() const { return m_pszElementName; }        // 9
    // True unless the HUD's hide bits hide this element's mask.
    virtual bool WantsToDraw();                                             // 10
    virtual bool IsActive() const { return m_bActive; }                     // 11
    virtual void SetActive(bool active) { m_bActive = active; }             // 12
    virtual void SetHiddenBits(int32_t bits) { m_iHiddenBits = bits; }      // 13

    int32_t GetHiddenBits() const { return m_iHiddenBits; }
    bool IsRegistered() const { return m_bRegistered; }
    bool IsParentedToRoot() const { return m_bParentedToRoot; }

    // Elements come from zero-filled memory of the module's allocator.
    // The nothrow form answers null, which the factories skip.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block);
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

private:
    friend class CHudManager;  // sets the registered flag

    bool m_bActive = false;            // the manager's last visibility decision
    int32_t m_iHiddenBits = 0;         // HUD hide bits that hide this element
    const char* m_pszElementName;      // static text; the manager's look-up key
    bool m_bRegistered = false;        // in the manager's list
    bool m_bParentedToRoot = false;    // no element of this client sets it
};

// One record per element class, linked at module load into a list ordered by
// descending depth; among equal depths the later registration comes first.
// The list lives until module exit.
class CHudElementFactory {
public:
    using CreateFn = CHudElement* (*)();

    // Joins the module's list.
    CHudElementFactory(CreateFn create, int32_t depth);
    // Joins the list headed by `head` (a list of the caller's own).
    CHudElementFactory(CreateFn create, int32_t depth, CHudElementFactory*& head);
    CHudElementFactory(const CHudElementFactory&) = delete;
    CHudElementFactory& operator=(const CHudElementFactory&) = delete;

    // Every element of the module's list, handed to the HUD manager in list
    // order; a create function that returns null is skipped.
    static void CreateAll();
    static void CreateAll(CHudElementFactory* head);

    static CHudElementFactory* Head();
    CHudElementFactory* Next() const { return m_pNext; }
    int32_t Depth() const { return m_nDepth; }

private:
    void Link(CHudElementFactory*& head);

    CHudElementFactory* m_pNext = nullptr;
    CreateFn m_pfnCreate;
    int32_t m_nDepth;
};

// The depth every element class of this client registers with.
constexpr int32_t kHudElementDepth = 50;

// The panel part of an element: under the viewport's panel, named, with the
// class's maps linked once to its base class's. Called by each element's
// constructor after the panel part exists.
void HudElement_ParentToViewport(tessel::Panel* panel);

// The three class maps of an element class, linked to its base class's on
// first use. Declared in the class with QM_HUD_PANEL_MAPS(), defined in its
// source with QM_HUD_PANEL_MAPS_DEFINE(Class, "name", Base).
#define QM_HUD_PANEL_MAPS()                                \
    tessel::MessageMap* GetMessageMap() override;          \
    tessel::AnimationVarMap* GetAnimationMap() override;   \
    tessel::KeyBindingMap* GetKeyBindingMap() override

#define QM_HUD_PANEL_MAPS_DEFINE(Class, name, Base)                                            \
    tessel::MessageMap* Class::GetMessageMap() {                                               \
        static tessel::MessageMap* map = [this] {                                              \
            tessel::MessageMap* m = tessel::GetOrCreateMessageMap(name);                       \
            tessel::LinkMessageMap(m, this->Base::GetMessageMap(), [] { return name; });       \
            return m;                                                                          \
        }();                                                                                   \
        return map;                                                                            \
    }                                                                                          \
    tessel::AnimationVarMap* Class::GetAnimationMap() {                                        \
        static tessel::AnimationVarMap* map = [this] {                                         \
            tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(name);                \
            tessel::LinkAnimationMap(m, this->Base::GetAnimationMap(), [] { return name; });   \
            return m;                                                                          \
        }();                                                                                   \
        return map;                                                                            \
    }                                                                                          \
    tessel::KeyBindingMap* Class::GetKeyBindingMap() {                                         \
        static tessel::KeyBindingMap* map = [this] {                                           \
            tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(name);                 \
            tessel::LinkKeyBindingMap(m, this->Base::GetKeyBindingMap(), [] { return name; }); \
            return m;                                                                          \
        }();                                                                                   \
        return map;                                                                            \
    }

// The client's text display: a text goes to the "CHudMessage" element, null
// resets it.
void Show_HudText(const char* text);
