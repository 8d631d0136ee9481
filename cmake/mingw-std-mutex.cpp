// The system calls behind mingw-std-mutex.h.
#include "mingw-std-mutex.h"

#if !defined(_GLIBCXX_HAS_GTHREADS)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace std {

void mutex::lock()
{
    // Slim locks are not recursive: a thread that already holds this one and locks it again
    // deadlocks.
    AcquireSRWLockExclusive(static_cast<PSRWLOCK>(native_handle()));
}
bool mutex::try_lock()
{
    return TryAcquireSRWLockExclusive(static_cast<PSRWLOCK>(native_handle())) != 0;
}
void mutex::unlock()
{
    ReleaseSRWLockExclusive(static_cast<PSRWLOCK>(native_handle()));
}

void condition_variable::notify_one() noexcept
{
    // The void* member's own storage serves as the system object, so its address is passed, not
    // its value.
    WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&m_cv));
}
void condition_variable::notify_all() noexcept
{
    WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&m_cv));
}

void condition_variable::wait(unique_lock<mutex>& lock)
{
    // The caller must hold the lock, which is released during the sleep and held again on return;
    // the final 0 means exclusive mode, matching lock(). Wakes can be spurious, hence the
    // predicate overload's loop.
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&m_cv),
                              static_cast<PSRWLOCK>(lock.mutex()->native_handle()), INFINITE, 0);
}

}   // namespace std
#endif
