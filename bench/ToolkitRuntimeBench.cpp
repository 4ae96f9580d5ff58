// Toolkit runtime benchmark: 10,000 commands posted from another thread and drained over toolkit
// pulses, beside a bare mutex-guarded queue of the same items in the same run; one pulse of a
// scene with 1,000 pulsing objects in nested containers; 100,000 random dirty-rectangle
// registrations; and the bytes a plain object takes from the toolkit's heap counters. The
// reference workload is timed in the same run.
//
// Usage: toolkit_runtime_bench
#include "bench/BenchReference.h"

#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "platform/Threads.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kEvents = 10000;
constexpr int kPulsingObjects = 1000;
constexpr int kPulses = 2000;
constexpr int kRegistrations = 100000;
constexpr int kPlainObjects = 10000;
constexpr int kRounds = 5;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class CountingSink : public H_CRunTimeWexel
{
public:
    int OnCommand(uint32_t id, intptr_t parameter) override
    {
        ++m_count;
        return RT_HANDLED;
    }
    int m_count = 0;
};

class PulsingObject : public H_CRunTimeWexel
{
public:
    int Pulse() override
    {
        ++m_pulses;
        return RT_DEFAULT;
    }
    int m_pulses = 0;
};

// Events per second through the toolkit's queue: posted on a second thread, drained by pulses.
double ToolkitQueueRate(H_CRTWexel& app)
{
    auto* sink = new CountingSink;
    sink->AddToScene();
    Clock::time_point start = Clock::now();
    std::thread poster(
        []
        {
            for (int i = 0; i < kEvents; ++i)
                H_CRTWexel::PostCommand(16180, i);
        });
    Clock::time_point deadline = start + std::chrono::seconds(60);
    while (sink->m_count < kEvents && Clock::now() < deadline)
        app.Pulse(true);
    double seconds = secondsSince(start);
    poster.join();
    app.Pulse(true);
    bool complete = sink->m_count == kEvents;
    H_CRTWexel::GetCurrentScene()->GetObjectList().RemoveChild(sink, true);
    return complete ? kEvents / seconds : 0.0;
}

// The same items through a bare queue: a mutex, a deque of heap items, a consumer that pops and
// deletes them.
double BareQueueRate()
{
    struct Item
    {
        uint32_t id;
        intptr_t parameter;
    };
    std::mutex lock;
    std::deque<Item*> queue;
    Clock::time_point start = Clock::now();
    std::thread poster(
        [&]
        {
            for (int i = 0; i < kEvents; ++i)
            {
                auto* item = new Item{16180, i};
                std::lock_guard<std::mutex> hold(lock);
                queue.push_back(item);
            }
        });
    int taken = 0;
    while (taken < kEvents)
    {
        Item* item = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!queue.empty())
            {
                item = queue.front();
                queue.pop_front();
            }
        }
        if (item)
        {
            ++taken;
            delete item;
        }
    }
    double seconds = secondsSince(start);
    poster.join();
    return kEvents / seconds;
}

// Ten screens of ten panels of ten pulsing objects each.
void BuildPulsingScene(H_CRTScene& scene)
{
    for (int s = 0; s < 10; ++s)
    {
        auto* screen = new H_CRTGroup;
        for (int p = 0; p < 10; ++p)
        {
            auto* panel = new H_CRTGroup;
            for (int o = 0; o < kPulsingObjects / 100; ++o)
            {
                auto* object = new PulsingObject;
                object->StartPulse(1);
                panel->GetChildren().InsertChild(object);
            }
            screen->GetChildren().InsertChild(panel);
        }
        scene.GetScreenList().InsertChild(screen);
    }
}

} // namespace

int main()
{
    double reference = referenceMs();
    std::printf("reference workload: %.2f ms\n", reference);

    platform::setThreadSlotToCurrent(0);
    H_CRTWexel app;

    // The queue.
    {
        app.SetScene(new H_CRTScene, true);
        double best = 0, bestBare = 0;
        for (int round = 0; round < kRounds; ++round)
        {
            double rate = ToolkitQueueRate(app);
            double bare = BareQueueRate();
            if (rate > best) best = rate;
            if (bare > bestBare) bestBare = bare;
        }
        std::printf("queue: %d commands from another thread: %.0f events/s; bare mutex queue %.0f items/s; "
                    "bare/toolkit %.2f (goal at most 2)\n",
                    kEvents, best, bestBare, best > 0 ? bestBare / best : 0.0);
    }

    // The pulse.
    {
        auto* scene = new H_CRTScene;
        app.SetScene(scene, true);
        BuildPulsingScene(*scene);
        Timings pulses;
        for (int i = 0; i < kPulses; ++i)
        {
            Clock::time_point start = Clock::now();
            app.Pulse(true);
            pulses.us.push_back(secondsSince(start) * 1e6);
        }
        double mean = pulses.mean();
        std::printf(
            "pulse: %d pulsing objects in nested containers: mean %.1f us, 99.9th %.1f us, worst %.1f us "
            "(goal under 1000 us); mean/reference %.3g\n",
            scene->GetPulseCount(), mean, pulses.p999(), pulses.worst(), mean / 1000.0 / reference);
    }

    // The dirty-rectangle registry; the frame empties it after each redraw, here every 100.
    {
        auto* scene = new H_CRTScene;
        app.SetScene(scene, true);
        std::mt19937 random(40);
        std::uniform_int_distribution<int> x(-100, 900), y(-100, 700), size(0, 300);
        std::vector<H_CRect> rects(kRegistrations);
        for (H_CRect& r : rects)
        {
            r.left = x(random);
            r.top = y(random);
            r.right = r.left + size(random);
            r.bottom = r.top + size(random);
        }
        // The out-of-range lines are not what is measured.
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kRegistrations; ++i)
        {
            scene->RegisterDirtyRect(rects[i], "bench", 2905);
            if (i % 100 == 99) scene->GetDirtyRectList()->clear();
        }
        double us = secondsSince(start) * 1e6 / kRegistrations;
        std::printf(
            "dirty rectangles: %d random registrations: %.3f us each (goal under 1 us); us/reference %.3g\n",
            kRegistrations, us, us / 1000.0 / reference);
    }

    // Bytes per plain object, from the toolkit's own heap counters.
    {
        size_t before = H_CRunTimeWexel::GetHeapBytes();
        std::vector<H_CRunTimeWexel*> objects;
        for (int i = 0; i < kPlainObjects; ++i)
            objects.push_back(new H_CRunTimeWexel);
        size_t bytes = H_CRunTimeWexel::GetHeapBytes() - before;
        for (H_CRunTimeWexel* object : objects)
            delete object;
        std::printf("plain object: %.0f bytes (goal under 1024); container %zu bytes\n",
                    static_cast<double>(bytes) / kPlainObjects, sizeof(H_CRTGroup));
    }

    app.SetScene(nullptr, true);
    platform::clearThreadSlot(0);
    return 0;
}
