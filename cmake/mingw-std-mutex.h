// std::mutex and std::condition_variable for mingw-w64's win32 thread model, whose libstdc++
// leaves them out. GoogleTest's Windows build needs both; this header is given to it (and to every
// program that includes it) ahead of all others. The locks are the system's slim reader/writer
// locks and condition variables, reached through mingw-std-mutex.cpp so that no file here
// sees windows.h through this header.
#pragma once
#include <mutex>

#if !defined(_GLIBCXX_HAS_GTHREADS)
namespace std {

class mutex
{
public:
    constexpr mutex() noexcept = default;
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();
    void* native_handle() { return &m_lock; }

private:
    void* m_lock = nullptr;   // an SRWLOCK, which starts as null
};

class condition_variable
{
public:
    constexpr condition_variable() noexcept = default;
    condition_variable(const condition_variable&) = delete;
    condition_variable& operator=(const condition_variable&) = delete;
    void notify_one() noexcept;
    void notify_all() noexcept;
    void wait(unique_lock<mutex>& lock);
    template <class Predicate> void wait(unique_lock<mutex>& lock, Predicate stop)
    {
        while (!stop())
            wait(lock);
    }

private:
    void* m_cv = nullptr;   // a CONDITION_VARIABLE, which starts as null
};

}   // namespace std
#endif
