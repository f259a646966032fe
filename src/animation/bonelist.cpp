/*
 * Creates and frees pose lists, with a flag set only in Alloc deciding whether Release may delete.
 */
#include "animation/bonelist.h"

#include <new>

#include "plinth/dbg.h"

CBoneList::CBoneList() = default;

CBoneList* CBoneList::Alloc() {
    CBoneList* list = new (std::nothrow) CBoneList;
    if (list) list->m_bShouldDelete = true;
    return list;
}

void CBoneList::Release() {
    if (!m_bShouldDelete) {
        Warning("Called Release() on CBoneList not allocated via Alloc() method\n");
        return;
    }
    // The caller's pointer is dangling after this.
    delete this;
}
