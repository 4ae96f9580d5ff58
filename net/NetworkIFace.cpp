#include "net/NetworkIFace.h"

#include <mutex>

namespace
{
std::mutex& creationLock()
{
    static std::mutex lock;
    return lock;
}
std::atomic<NetworkIFace*> s_instance{nullptr};
} // namespace

NetworkIFace* NetworkIFace::Instance()
{
    NetworkIFace* existing = s_instance.load(std::memory_order_acquire);
    if (existing) return existing;
    std::lock_guard<std::mutex> hold(creationLock());
    existing = s_instance.load(std::memory_order_relaxed);
    if (!existing)
    {
        existing = new NetworkIFace;
        s_instance.store(existing, std::memory_order_release);
    }
    return existing;
}

void NetworkIFace::DestroyInstance()
{
    std::lock_guard<std::mutex> hold(creationLock());
    delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
}
