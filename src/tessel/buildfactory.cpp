#include "tessel/buildfactory.h"

#include "lattice/strtools.h"

// Constant-initialised, so helpers of other files may register before this
// file's dynamic initialisation runs.
CBuildFactoryHelper* CBuildFactoryHelper::s_pHead = nullptr;

CBuildFactoryHelper::CBuildFactoryHelper(const char* className, Creator creator)
    : m_pClassName(className), m_pCreator(creator), m_pNext(s_pHead) {
    s_pHead = this;
}

CBuildFactoryHelper* CBuildFactoryHelper::Find(const char* className) {
    if (!className) return nullptr;
    for (CBuildFactoryHelper* helper = s_pHead; helper; helper = helper->m_pNext)
        if (V_CompareNoCase(helper->m_pClassName, className) == 0) return helper;
    return nullptr;
}

tessel::Panel* CBuildFactoryHelper::InstancePanel(const char* className) {
    CBuildFactoryHelper* helper = Find(className);
    return helper && helper->m_pCreator ? helper->m_pCreator() : nullptr;
}

bool CBuildFactoryHelper::HasFactory(const char* className) { return Find(className) != nullptr; }
