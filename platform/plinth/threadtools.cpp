#include "plinth/threadtools.h"

#include <mutex>

// Recursive, so a holder may re-enter code that locks again.
CThreadMutex::CThreadMutex() : m_impl(new std::recursive_mutex) {}
CThreadMutex::~CThreadMutex() { delete static_cast<std::recursive_mutex*>(m_impl); }
void CThreadMutex::Lock() { static_cast<std::recursive_mutex*>(m_impl)->lock(); }
void CThreadMutex::Unlock() { static_cast<std::recursive_mutex*>(m_impl)->unlock(); }
bool CThreadMutex::TryLock() { return static_cast<std::recursive_mutex*>(m_impl)->try_lock(); }
