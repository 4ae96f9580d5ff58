// The timer service: on its hand clock, the order of deadlines, stops, restarts and releases,
// worked out by hand; on the system clock, real threads under ThreadSanitizer, one of them the
// mixer's own audio thread ending samples while timer callbacks change volumes.
#include "platform/AudioDevice.h"
#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using Fired = std::vector<std::pair<char, uint64_t>>;

std::vector<uint8_t> silentWav(int milliseconds)
{
    const uint32_t bytes = 22050u * milliseconds / 1000 * 2;
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC,
                                0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    for (int i = 0; i < 4; ++i)
    {
        out[4 + i] = static_cast<uint8_t>((36 + bytes) >> (8 * i));
        out[40 + i] = static_cast<uint8_t>(bytes >> (8 * i));
    }
    out.resize(out.size() + bytes, 0);
    return out;
}

} // namespace

TEST(TimerService, DeadlinesFireInOrderOnTheHandClock)
{
    platform::TimerService service(platform::TimerClock::Hand);
    Fired fired;
    auto timer = [&](char name, uint32_t period)
    {
        const platform::TimerId id =
            service.registerTimer([&, name] { fired.emplace_back(name, service.nowMs()); });
        service.setPeriod(id, period);
        return id;
    };
    const platform::TimerId a = timer('A', 100);
    const platform::TimerId b = timer('B', 250);
    const platform::TimerId c = timer('C', 100);
    service.start(a);
    service.start(b);
    service.start(c);
    ASSERT_TRUE(service.advance(500));
    // At 500 B goes first: its deadline was set at 250, A's and C's at 400.
    EXPECT_EQ(fired, (Fired{{'A', 100},
                            {'C', 100},
                            {'A', 200},
                            {'C', 200},
                            {'B', 250},
                            {'A', 300},
                            {'C', 300},
                            {'A', 400},
                            {'C', 400},
                            {'B', 500},
                            {'A', 500},
                            {'C', 500}}));
    EXPECT_EQ(service.nowMs(), 500u);
    fired.clear();
    ASSERT_TRUE(service.advance(99));
    EXPECT_TRUE(fired.empty());
}

TEST(TimerService, CallbacksStopRestartAndReleaseTimers)
{
    platform::TimerService service(platform::TimerClock::Hand);
    Fired fired;
    // A ramp: three steps, then it stops itself.
    int steps = 0;
    platform::TimerId ramp = 0;
    ramp = service.registerTimer(
        [&]
        {
            fired.emplace_back('R', service.nowMs());
            if (++steps == 3) service.stop(ramp);
        });
    service.setPeriod(ramp, 100);
    // A one-shot that releases itself.
    platform::TimerId once = 0;
    once = service.registerTimer(
        [&]
        {
            fired.emplace_back('O', service.nowMs());
            service.release(once);
        });
    service.setPeriod(once, 150);
    service.start(ramp);
    service.start(once);
    ASSERT_TRUE(service.advance(1000));
    EXPECT_EQ(fired, (Fired{{'R', 100}, {'O', 150}, {'R', 200}, {'R', 300}}));
    EXPECT_FALSE(service.isRunning(ramp));
    EXPECT_FALSE(service.isRegistered(once));

    // Restarted, the first deadline is a period from now; a new period counts from its change.
    fired.clear();
    service.start(ramp);
    ASSERT_TRUE(service.advance(100));
    service.setPeriod(ramp, 30);
    ASSERT_TRUE(service.advance(70));
    EXPECT_EQ(fired, (Fired{{'R', 1100}, {'R', 1130}, {'R', 1160}}));

    // Released from outside, it fires no more; the other calls on unknown timers do nothing.
    service.release(ramp);
    fired.clear();
    ASSERT_TRUE(service.advance(500));
    EXPECT_TRUE(fired.empty());
    service.start(ramp);
    service.setPeriod(12345, 10);
    EXPECT_FALSE(service.isRunning(ramp));
    EXPECT_EQ(service.registerTimer({}), 0u);

    const platform::TimerId x = service.registerTimer([&] { fired.emplace_back('X', 0); });
    service.start(x);
    service.releaseAll();
    ASSERT_TRUE(service.advance(10));
    EXPECT_TRUE(fired.empty());
    platform::TimerService system; // time it does not own cannot be moved
    EXPECT_FALSE(system.advance(10));
}

TEST(TimerService, ACallbackWaitsForTheAudioLockOnTheServicesThread)
{
    platform::TimerService service(platform::TimerClock::Hand);
    std::atomic<int> fired{0};
    std::thread::id firedOn;
    const platform::TimerId id = service.registerTimer(
        [&]
        {
            firedOn = std::this_thread::get_id();
            ++fired;
        });
    service.setPeriod(id, 10);
    service.start(id);
    {
        platform::CriticalSectionLock hold(platform::audioLock());
        EXPECT_FALSE(service.advance(10, 200));
        EXPECT_EQ(fired.load(), 0);
    }
    ASSERT_TRUE(service.advance(0));
    EXPECT_EQ(fired.load(), 1);
    EXPECT_NE(firedOn, std::this_thread::get_id());
}

TEST(TimerService, EndsWhileItsOwnerHoldsTheAudioLock)
{
    std::atomic<int> fired{0};
    platform::CriticalSectionLock hold(platform::audioLock());
    {
        platform::TimerService service;
        const platform::TimerId id = service.registerTimer([&] { ++fired; });
        service.start(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the thread now waits for the lock
    }
    EXPECT_EQ(fired.load(), 0);
}

// The user-interface side changes timers under the audio lock while they fire; the state the
// callbacks and this thread share is guarded by that lock alone, so a callback run outside it is a
// ThreadSanitizer report, and one run after its release is counted.
TEST(TimerService, RealTimersBesideAThreadThatChangesThemUnderTheLock)
{
    platform::TimerService service;
    struct Shared
    {
        std::map<platform::TimerId, int> firings;
        std::map<platform::TimerId, bool> released;
        int afterRelease = 0;
    } shared;
    auto make = [&](uint32_t period)
    {
        platform::CriticalSectionLock hold(platform::audioLock());
        auto holder = std::make_shared<platform::TimerId>(0);
        const platform::TimerId id = service.registerTimer(
            [&shared, holder]
            {
                if (shared.released[*holder]) ++shared.afterRelease;
                ++shared.firings[*holder];
            });
        *holder = id;
        service.setPeriod(id, period);
        service.start(id);
        return id;
    };
    const platform::TimerId steady = make(5);
    std::vector<platform::TimerId> churn = {make(1), make(2), make(3)};
    std::mt19937 random(43);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until)
    {
        {
            platform::CriticalSectionLock hold(platform::audioLock());
            platform::TimerId& id = churn[random() % churn.size()];
            switch (random() % 4)
            {
            case 0:
                service.stop(id);
                break;
            case 1:
                service.start(id);
                break;
            case 2:
                service.setPeriod(id, 1 + random() % 3);
                break;
            case 3:
                service.release(id);
                shared.released[id] = true;
                break;
            }
        }
        if (!service.isRegistered(churn[0])) churn[0] = make(1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    platform::CriticalSectionLock hold(platform::audioLock());
    EXPECT_EQ(shared.afterRelease, 0);
    // Loose bounds for a loaded machine; a burst of missed periods would pass 60.
    EXPECT_GE(shared.firings[steady], 10);
    EXPECT_LE(shared.firings[steady], 70);
    service.releaseAll();
}

// The audio lock's order with the mixer's: timer callbacks call the mixer under the audio lock,
// this thread plays under it, and the mixer's thread ends the samples and records their notices
// under the inbox's lock alone. Every play's end arrives once, naming its channel.
TEST(TimerService, RampsBesideTheAudioThreadEndingSamples)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::AudioDevice device;
    ASSERT_TRUE(device.open({}));
    const std::vector<uint8_t> wav = silentWav(20);
    auto blip = device.decode("blip.pnw", wav.data(), wav.size());
    ASSERT_NE(blip, nullptr);

    platform::TimerService service;
    int volume = 0;
    const platform::TimerId ramp = service.registerTimer(
        [&]
        {
            volume = (volume + 7) % 128;
            for (int channel = 0; channel < platform::kAudioChannels; ++channel)
                if (device.status(channel) == platform::ChannelStatus::Playing)
                    device.setVolume(channel, volume);
        });
    service.setPeriod(ramp, 2);
    service.start(ramp);

    std::map<uint32_t, int> channelOfPlay;
    std::map<uint32_t, int> ends;
    auto drain = [&]
    {
        for (const platform::ChannelPlay& notice : device.takeFinished())
        {
            ++ends[notice.play];
            EXPECT_EQ(channelOfPlay[notice.play], notice.channel);
        }
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (channelOfPlay.size() < 60 && std::chrono::steady_clock::now() < until)
    {
        {
            platform::CriticalSectionLock hold(platform::audioLock());
            const platform::ChannelPlay started = device.play(*blip, false, 100);
            if (started.channel >= 0) channelOfPlay[started.play] = started.channel;
        }
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    while (ends.size() < channelOfPlay.size() &&
           std::chrono::steady_clock::now() < until + std::chrono::seconds(2))
    {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        platform::CriticalSectionLock hold(platform::audioLock());
        service.release(ramp);
    }
    EXPECT_EQ(channelOfPlay.size(), 60u);
    EXPECT_EQ(ends.size(), channelOfPlay.size());
    for (const auto& [play, count] : ends)
        EXPECT_EQ(count, 1) << "play " << play;
}
