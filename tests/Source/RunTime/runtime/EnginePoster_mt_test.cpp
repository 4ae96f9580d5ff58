// The engine's user-interface commands cross threads: a second thread posts through the poster
// that the application object installs while this thread, the user-interface thread, pulses the
// toolkit. Every command must arrive once, in the order posted.
#include "engine/UICommandSink.h"
#include "tests/support/ToolkitScene.h"

#include <chrono>
#include <thread>

namespace
{

constexpr int kCommands = 10000;
constexpr uint32_t kCommandId = kUICommandNameRailroad;

// An object of the scene's object list: it takes the commands that no screen takes.
class CommandSink : public H_CRunTimeWexel
{
public:
    int OnCommand(uint32_t id, intptr_t parameter) override
    {
        if (id != kCommandId) return RT_DEFAULT;
        m_received.push_back(parameter);
        return RT_HANDLED;
    }
    std::vector<intptr_t> m_received;
};

using EnginePosterTest = ToolkitSceneTest;

TEST_F(EnginePosterTest, TheApplicationObjectInstallsThePosterAndRemovesIt)
{
    EXPECT_EQ(g_pfnPostUICommand.load(), &H_CRTWexel::PostEngineCommand);
    delete m_app;
    m_app = nullptr;
    EXPECT_EQ(g_pfnPostUICommand.load(), nullptr);
    EXPECT_FALSE(PostUICommand(kCommandId, 1));
}

TEST_F(EnginePosterTest, CommandsFromAnotherThreadArriveOnceAndInOrder)
{
    auto* sink = new CommandSink;
    sink->AddToScene();

    std::thread engine(
        []
        {
            for (int i = 0; i < kCommands; ++i)
                PostUICommand(kCommandId, i);
        });

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int pulses = 0;
    while (sink->m_received.size() < static_cast<size_t>(kCommands) &&
           std::chrono::steady_clock::now() < deadline)
    {
        EXPECT_EQ(m_app->Pulse(true), 1);
        ++pulses;
        std::this_thread::yield();
    }
    engine.join();
    // Whatever the last pulse missed comes with the next.
    m_app->Pulse(true);

    ASSERT_EQ(sink->m_received.size(), static_cast<size_t>(kCommands)) << "after " << pulses << " pulses";
    for (int i = 0; i < kCommands; ++i)
        ASSERT_EQ(sink->m_received[i], i) << "command " << i;
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
}

} // namespace
