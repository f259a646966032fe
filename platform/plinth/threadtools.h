// The one lock the module uses (the shared symbol pool).
#pragma once
#include "plinth/platform.h"

class PLINTH_API CThreadMutex {
public:
    CThreadMutex();
    ~CThreadMutex();
    CThreadMutex(const CThreadMutex&) = delete;
    CThreadMutex& operator=(const CThreadMutex&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();

private:
    // A std::recursive_mutex on the heap, owned by this object; the void pointer keeps <mutex> out
    // of this header.
    void* m_impl;
};

// Holds the mutex for its own lifetime, so every way out of the scope unlocks; the mutex must
// outlive it.
class CAutoLock {
public:
    explicit CAutoLock(CThreadMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~CAutoLock() { m_mutex.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CThreadMutex& m_mutex;
};
