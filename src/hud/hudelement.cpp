// The element base and its factories.
#include "hud/hudelement.h"

#include <cstring>
#include <new>

#include "frame/engineinterfaces.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "lattice/memoverride.h"

// ---- Element base -----------------------------------------------------------

CHudElement::CHudElement(const char* name) : m_pszElementName(name) {}

// The manager sets the registered flag, so an element it never took in skips the list removal. The
// listener removal depends only on the event manager pointer being set.
CHudElement::~CHudElement() {
    if (m_bRegistered) g_HudManager.RemoveElement(this);
    if (g_pGameEventManager) g_pGameEventManager->RemoveListener(this);
}

bool CHudElement::WantsToDraw() { return !g_HudManager.IsHidden(m_iHiddenBits); }

// Throws on failure, as a plain new must. The nothrow form below passes the null on instead, and
// the new expression then skips the constructor.
void* CHudElement::operator new(size_t size) {
    void* block = MemOverride_Calloc(1, size);
    if (!block) throw std::bad_alloc();
    return block;
}

void* CHudElement::operator new(size_t size, const std::nothrow_t&) noexcept { return MemOverride_Calloc(1, size); }

// Blocks come from MemOverride_Calloc, so they have to go back through the same allocator.
void CHudElement::operator delete(void* block) { MemOverride_Free(block); }

// The language calls this form when a constructor throws inside a nothrow new expression; an
// ordinary delete uses the one above.
void CHudElement::operator delete(void* block, const std::nothrow_t&) noexcept { MemOverride_Free(block); }

// Without a link or a viewport, Reparent still runs, with a null parent.
void HudElement_ParentToViewport(tessel::Panel* panel) {
    IHudFrameLink* link = Hud_GetFrameLink();
    tessel::Panel* viewport = link ? link->ViewportPanel() : nullptr;
    if (panel) panel->Reparent(viewport);
}

// ---- Factories --------------------------------------------------------------

namespace {
// Constant-initialised, so factories of any module may register from their
// static initialisers.
CHudElementFactory* g_pHudFactoryHead = nullptr;
}  // namespace

CHudElementFactory::CHudElementFactory(CreateFn create, int32_t depth) : m_pfnCreate(create), m_nDepth(depth) {
    Link(g_pHudFactoryHead);
}

CHudElementFactory::CHudElementFactory(CreateFn create, int32_t depth, CHudElementFactory*& head)
    : m_pfnCreate(create), m_nDepth(depth) {
    Link(head);
}

// The slot is the pointer to rewrite, so inserting at the head needs no special case. With depths
// 70 and 50 listed, a new 50 passes the 70, stops at the old 50 and lands between them.
void CHudElementFactory::Link(CHudElementFactory*& head) {
    // After every record strictly deeper, ahead of the first as deep or
    // shallower: equal depths therefore run last-registered first.
    CHudElementFactory** slot = &head;
    while (*slot && (*slot)->m_nDepth > m_nDepth) slot = &(*slot)->m_pNext;
    m_pNext = *slot;
    *slot = this;
}

CHudElementFactory* CHudElementFactory::Head() { return g_pHudFactoryHead; }

void CHudElementFactory::CreateAll() { CreateAll(g_pHudFactoryHead); }

// Walking leaves the list unchanged, so a second call would create a second set of elements.
void CHudElementFactory::CreateAll(CHudElementFactory* head) {
    for (CHudElementFactory* factory = head; factory; factory = factory->m_pNext) {
        if (!factory->m_pfnCreate) continue;
        if (CHudElement* element = factory->m_pfnCreate()) g_HudManager.AddElement(element);
    }
}
