// A toolkit scene built in code for the toolkit's tests: SDL's video subsystem on its dummy driver,
// this thread as the user-interface thread, a capturing logger, the application object with a
// plain scene made current, and test widgets that write what reaches them into one journal.
#pragma once

#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "platform/Threads.h"
#include "platform/Video.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// What reached the test widgets, in order: "label:Operation" or "label:Operation:details".
using ToolkitJournal = std::vector<std::string>;

// A plain object with a rectangle, a fixed answer for its handlers and an optional action run
// inside a handler (to remove objects during a walk, to submit a command).
class TestWexel : public H_CRunTimeWexel
{
public:
    TestWexel(ToolkitJournal* journal, const char* label, H_CRect rect = H_CRect{0, 0, 0, 0},
              int answer = RT_DEFAULT)
        : m_pJournal(journal), m_iAnswer(answer)
    {
        m_strLabel = label;
        m_rcScreen = rect;
        m_iX = rect.left;
        m_iY = rect.top;
        m_iWidth = rect.right - rect.left;
        m_iHeight = rect.bottom - rect.top;
    }

    // The rectangle follows the position, as a widget's does.
    void SetPosition(int32_t x, int32_t y) override
    {
        m_iX = x;
        m_iY = y;
        m_rcScreen = H_CRect{x, y, x + m_iWidth, y + m_iHeight};
    }
    void RecalcRect() override { m_rcScreen = H_CRect{m_iX, m_iY, m_iX + m_iWidth, m_iY + m_iHeight}; }
    H_CRunTimeWexel* Clone() override
    {
        auto* clone = new TestWexel(m_pJournal, m_strLabel.c_str(), m_rcScreen, m_iAnswer);
        CopyTo(clone);
        clone->RecalcRect();
        return clone;
    }

    int Pulse() override { return Note("Pulse"); }
    int LButtonDown(uint32_t flags, H_CPoint p) override { return Note("LButtonDown", p); }
    int LButtonUp(uint32_t flags, H_CPoint p) override { return Note("LButtonUp", p); }
    int LButtonDblClk(uint32_t flags, H_CPoint p) override { return Note("LButtonDblClk", p); }
    int MouseMove(uint32_t flags, H_CPoint p) override
    {
        m_uLastMoveFlags = flags;
        return Note("MouseMove", p);
    }
    int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y) override
    {
        return Note("MouseWheel", H_CPoint{x, y});
    }
    int OnCommand(uint32_t id, intptr_t parameter) override
    {
        return Note("OnCommand:" + std::to_string(id) + ":" + std::to_string(parameter));
    }
    int Char(H_CKeyRecord key) override { return Note("Char:" + std::to_string(key.m_uKey)); }
    int MouseEnter() override
    {
        H_CRunTimeWexel::MouseEnter();
        Journal("MouseEnter");
        return 0;
    }
    int MouseLeave() override
    {
        H_CRunTimeWexel::MouseLeave();
        Journal("MouseLeave");
        return 0;
    }
    void LoseFocus() override { Journal("LoseFocus"); }
    void ChildNotification_HasInvalidated(H_CRunTimeWexel* child) override
    {
        Journal("HasInvalidated:" + (child ? child->m_strLabel : std::string("null")));
    }
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override
    {
        Journal("HasChangedState:" + (child ? child->m_strLabel : std::string("null")));
    }
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override
    {
        Journal("HasSubmittedCommand:" + std::to_string(id));
        if (m_iCommandAnswer != RT_DEFAULT) return m_iCommandAnswer;
        return H_CRunTimeWexel::ChildNotification_HasSubmittedCommand(child, id, parameter);
    }

    // Runs once inside the next handler that notes it.
    std::function<void()> m_action;
    ToolkitJournal* m_pJournal;
    int m_iAnswer;
    int m_iCommandAnswer = RT_DEFAULT;
    uint32_t m_uLastMoveFlags = 0;

protected:
    void Journal(const std::string& what)
    {
        if (m_pJournal) m_pJournal->push_back(m_strLabel + ":" + what);
    }
    int Note(const std::string& what)
    {
        Journal(what);
        return RunAction();
    }
    int Note(const std::string& what, H_CPoint p)
    {
        Journal(what + ":" + std::to_string(p.x) + "," + std::to_string(p.y));
        return RunAction();
    }
    // The answer is read before the action, which may destroy this object.
    int RunAction()
    {
        int answer = m_iAnswer;
        if (m_action)
        {
            std::function<void()> action = std::move(m_action);
            m_action = nullptr;
            action();
        }
        return answer;
    }
};

// A container that writes the commands its children submit into the journal.
class TestGroup : public H_CRTGroup
{
public:
    TestGroup(ToolkitJournal* journal, const char* label) : m_pJournal(journal) { m_strLabel = label; }
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override
    {
        if (m_pJournal) m_pJournal->push_back(m_strLabel + ":HasSubmittedCommand:" + std::to_string(id));
        if (m_iCommandAnswer != RT_DEFAULT) return m_iCommandAnswer;
        return H_CRTGroup::ChildNotification_HasSubmittedCommand(child, id, parameter);
    }
    int OnCommand(uint32_t id, intptr_t parameter) override
    {
        if (m_pJournal && m_bOn)
            m_pJournal->push_back(m_strLabel + ":OnCommand:" + std::to_string(id) + ":" +
                                  std::to_string(parameter));
        return H_CRTGroup::OnCommand(id, parameter);
    }

    ToolkitJournal* m_pJournal;
    int m_iCommandAnswer = RT_DEFAULT;
};

// Starts the video subsystem under the dummy driver once per test, makes this thread the
// user-interface thread and a fresh plain scene current.
class ToolkitSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(platform::startVideo()) << platform::videoError();
        platform::setThreadSlotToCurrent(0);
        m_app = new H_CRTWexel;
        m_scene = new H_CRTScene;
        ASSERT_EQ(m_app->SetScene(m_scene, true), 1);
    }

    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
        m_scene = nullptr;
        platform::clearThreadSlot(0);
        platform::stopVideo();
    }

    // A screen at the scene's top level, off and without a size: the test places it and turns it on.
    TestGroup* AddScreen(const char* label)
    {
        auto* screen = new TestGroup(&m_journal, label);
        m_scene->GetScreenList().InsertChild(screen);
        return screen;
    }

    ScopedCaptureLogger m_log;
    ToolkitJournal m_journal;
    H_CRTWexel* m_app = nullptr;
    H_CRTScene* m_scene = nullptr;
};
