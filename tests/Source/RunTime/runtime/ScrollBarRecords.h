// The scroll bar's records as the scroll-bar and slider tests write them: two auto-repeating arrow
// push buttons 20 pixels long and a frame thumb of 20 whose hit rectangle follows it.
#pragma once

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tools/datakit/WexWriter.h"

constexpr int32_t kArrowRepeatSound = 17004;
constexpr int32_t kArrowClickSound = 17002;
constexpr uint32_t kArrowBackCommand = 504;
constexpr uint32_t kArrowOnCommand = 505;

inline WexHeaderFields BarChildHeader(uint32_t type, int16_t resId, int32_t x, int32_t y)
{
    WexHeaderFields fields = FrameHeader(resId, x, y, 20, 20);
    fields.type = type;
    return fields;
}

inline void AddArrow(WexWriter& writer, int16_t resId, int32_t x, int32_t y, uint32_t command)
{
    WexFrameFields frame;
    frame.frameCount = 5;
    frame.lastFrame = 4;
    WexButtonFields button;
    button.commandId = command;
    button.submitMode = kSubmitRepeat;
    WexPushButtonFields push;
    push.sounds[kButtonSoundRepeat] = kArrowRepeatSound;
    push.sounds[kButtonSoundClick] = kArrowClickSound;
    writer.addPushButton(BarChildHeader(kPushButtonWexID, resId, x, y), frame, button, push);
}

// Arrow 306 at 0 and 307 at length - 20 along the bar, the thumb at 20; all placed relative to the
// bar, which lies at (x, y).
inline void AddScrollBar(WexWriter& writer, bool vertical, int16_t resId, int32_t length = 140, int32_t x = 0,
                         int32_t y = 0)
{
    WexHeaderFields fields;
    fields.resId = resId;
    fields.x = x;
    fields.y = y;
    fields.label = "bar";
    writer.beginScrollBar(fields, vertical ? 1 : 0);
    const int32_t end = length - 20;
    AddArrow(writer, kScrollBackResID, 0, 0, kArrowBackCommand);
    AddArrow(writer, kScrollOnResID, vertical ? 0 : end, vertical ? end : 0, kArrowOnCommand);
    WexFrameFields thumb;
    thumb.fileFlags = kWexFrameHitFollowsRect;
    writer.addFrame(BarChildHeader(kFrameWexID, kScrollThumbResID, vertical ? 0 : 20, vertical ? 20 : 0),
                    thumb);
    writer.endGroup();
}
