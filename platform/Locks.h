// Locks. The game's critical sections are re-entrant and it relies on that, so every lock here is
// recursive; the one mutex that waits with a time-out is a recursive timed mutex. The one
// exception is the readers-writer lock, which is neither recursive for readers nor for the writer.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform
{

using CriticalSection = std::recursive_mutex;
using CriticalSectionLock = std::lock_guard<std::recursive_mutex>;

// Recursive, with a bounded wait. Built on a plain mutex and a condition variable rather than
// std::recursive_timed_mutex, whose timed lock the thread sanitizer of this toolchain cannot see.
class TimedMutex
{
public:
    // True when the mutex was taken within the wait (at once when this thread holds it).
    bool lockFor(unsigned milliseconds)
    {
        std::unique_lock<std::mutex> hold(m_state);
        std::thread::id me = std::this_thread::get_id();
        if (m_depth > 0 && m_owner == me)
        {
            ++m_depth;
            return true;
        }
        if (!m_free.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_depth == 0; }))
            return false;
        m_owner = me;
        m_depth = 1;
        return true;
    }
    void lock()
    {
        std::unique_lock<std::mutex> hold(m_state);
        std::thread::id me = std::this_thread::get_id();
        if (m_depth > 0 && m_owner == me)
        {
            ++m_depth;
            return;
        }
        m_free.wait(hold, [this] { return m_depth == 0; });
        m_owner = me;
        m_depth = 1;
    }
    void unlock()
    {
        std::lock_guard<std::mutex> hold(m_state);
        if (m_depth > 0 && --m_depth == 0)
        {
            m_owner = std::thread::id();
            m_free.notify_one();
        }
    }

private:
    std::mutex m_state;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int m_depth = 0;
};

// A readers-writer lock that prefers its writer: once a writer waits, new readers wait behind it,
// so a stream of overlapping readers never keeps the writer out. (The C++ library's shared mutex
// here lets readers in for as long as any reader holds it.) A thread that holds it shared must not
// ask for it shared again: a writer waiting in between would block it for ever.
class SharedMutex
{
public:
    SharedMutex()
    {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&m_lock, &attributes);
        pthread_rwlockattr_destroy(&attributes);
    }
    ~SharedMutex() { pthread_rwlock_destroy(&m_lock); }
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock() { pthread_rwlock_wrlock(&m_lock); }
    bool try_lock() { return pthread_rwlock_trywrlock(&m_lock) == 0; }
    void unlock() { pthread_rwlock_unlock(&m_lock); }
    void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
    bool try_lock_shared() { return pthread_rwlock_tryrdlock(&m_lock) == 0; }
    void unlock_shared() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

} // namespace platform
