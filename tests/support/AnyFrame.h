// The frame window is only remembered while a UI data file loads: any non-null pointer stands for
// it until a test needs a real window.
#pragma once

class H_CMainFrameDX;

inline H_CMainFrameDX* AnyFrame()
{
    static int frame;
    return reinterpret_cast<H_CMainFrameDX*>(&frame);
}
