// The random streams' generator, draws and traces.
#include "lib/RandomGenerator.h"

#include "lib/Logger.h"
#include "platform/Threads.h"

#include <atomic>

namespace
{

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

std::atomic<CRandomGenerator::NetworkActiveTest> s_networkActiveTest{nullptr};

bool networkActive()
{
    // Loaded once, so the null check and the call see the same pointer even if another one is
    // installed in between.
    CRandomGenerator::NetworkActiveTest test = s_networkActiveTest.load();
    return test && test();
}

// A lock that is only taken on shared streams.
class OptionalLock
{
public:
    // The pointer remembers whether the lock was taken, so the destructor unlocks only what was
    // locked, even if the flag changes meanwhile.
    OptionalLock(std::mutex& mutex, bool take) : m_mutex(take ? &mutex : nullptr)
    {
        if (m_mutex) m_mutex->lock();
    }
    ~OptionalLock()
    {
        if (m_mutex) m_mutex->unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    std::mutex* m_mutex;
};

} // namespace

CRandomGenerator::CRandomGenerator(const char* label, int ownerThread) : m_ownerThread(ownerThread)
{
    if (label) setName(label);
}

void CRandomGenerator::SetNetworkActiveTest(NetworkActiveTest test)
{
    s_networkActiveTest.store(test);
}

uint32_t CRandomGenerator::getState() const
{
    OptionalLock hold(m_lock, m_shared);
    return m_state.load(kRelaxed);
}

int32_t CRandomGenerator::getDrawCount() const
{
    OptionalLock hold(m_lock, m_shared);
    return m_drawCount.load(kRelaxed);
}

void CRandomGenerator::Seed(uint32_t seed)
{
    OptionalLock hold(m_lock, m_shared);
    if ((getLogAll() || getLogFirstN() >= 1) && theLogger)
        theLogger->log(LOG_INFO, "random seed - %s (%d)", getName(), (int)seed);
    m_state.store(seed == 0 ? kDefaultState : seed, kRelaxed);
    m_drawCount.store(0, kRelaxed);
}

int32_t CRandomGenerator::drawUnlocked(int32_t low, int32_t high)
{
    // Unsigned arithmetic throughout: the bounds may span the whole 32-bit range.
    const uint32_t span = (uint32_t)high - (uint32_t)low;
    // The full range has 2^32 values, which would wrap range to 0. Such a request returns 0 and
    // leaves the state and the count alone.
    if (span == 0xFFFFFFFFu) return 0;
    const uint32_t range = span + 1;
    if (range < 65536u)
    {
        m_drawCount.store((int32_t)((uint32_t)m_drawCount.load(kRelaxed) + 1), kRelaxed);
        const uint32_t state = m_state.load(kRelaxed) * 22707277u + 1u;
        m_state.store(state, kRelaxed);
        // v is bits 8 to 23 of the new state, scaled onto the range by the multiplication. For 1
        // to 6 range is 6: v = 40000 gives 240000 >> 16 = 3, so the draw is 4.
        const uint64_t v = (state >> 8) & 0xFFFFu;
        return (int32_t)((uint32_t)low + (uint32_t)((v * range) >> 16));
    }
    // Wide ranges combine two narrow draws, the high half first.
    const uint32_t a = (uint32_t)drawUnlocked(0, 65534);
    // Bounds of 0 to 65534 make a range of 65535, just under the limit, so both calls end in the
    // narrow branch. A wide draw therefore counts as two.
    const uint32_t b = (uint32_t)drawUnlocked(0, 65534);
    return (int32_t)((uint32_t)low + (((a << 16) | b) % range));
}

int32_t CRandomGenerator::RandomQuiet(int32_t low, int32_t high)
{
    OptionalLock hold(m_lock, m_shared);
    return drawUnlocked(low, high);
}

int32_t CRandomGenerator::Random(int32_t low, int32_t high, const char* reason)
{
    if (!reason) reason = "";
    OptionalLock hold(m_lock, m_shared);
    // A draw on the wrong thread would put the machines out of step: refuse it visibly instead.
    const int owner = getOwnerThread();
    if (owner != -1 && !platform::isCurrentThreadSlot(owner))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Illegal random gen #%d from %s (%d to %d): %s",
                           m_drawCount.load(kRelaxed), getName(), low, high, reason);
        return low;
    }
    const int32_t result = drawUnlocked(low, high);
    // Read from the member because getDrawCount would lock m_lock again on a shared stream, and
    // one thread must not lock a std::mutex twice. The count already includes this draw.
    const int32_t count = m_drawCount.load(kRelaxed);
    if (theLogger && (getLogAll() || (count < getLogFirstN() && networkActive())))
        theLogger->log(LOG_INFO, "random gen #%d - %s (%d to %d)=%d: %s", count, getName(), low, high, result,
                       reason);
    return result;
}
