// The animation: its record and frame records, the start, the countdown that steps the frames on
// the scene's pulse, the loops that a press starts, the strip's source offset and the overlay.
//
// With a strip count above 1 the loop has one step per picture of the strip whatever the number
// of frame records, and every step shows frame 0 with its source offset moved down the strip.
#include "Source/RunTime/runtime/Animation.h"

#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/dib/Dib.h"
#include "lib/ByteOrder.h"
#include "platform/File.h"

#include <climits>

H_CRTAnimation::H_CRTAnimation()
{
    WexID = kAnimationWexID;
}

H_CRTAnimation::~H_CRTAnimation()
{
    for (H_CRTFrame* frame : m_frames)
        delete frame;
    m_frames.clear();
    delete m_pOverlay;
    m_pOverlay = nullptr;
}

int H_CRTAnimation::Load(platform::File* file, uint8_t* header)
{
    // Counted with the containers: a crafted file must not nest deeper than they may.
    if (H_CRTGroup::GetRecordNesting() >= kMaxRecordNesting) return RT_UNKNOWN_RECORD;
    int result = H_CRunTimeWexel::Load(file, header);
    if (result != RT_SUCCESS) return result;
    while (WexReadU32(header) == kFrameWexID)
    {
        auto* frame = new H_CRTFrame;
        if (frame->Load(file, header) != RT_SUCCESS)
        {
            delete frame;
            return RT_UNKNOWN_RECORD;
        }
        frame->SetOwner(this);
        if (m_bOverlay && !m_pOverlay && m_frames.empty())
            m_pOverlay = frame;
        else
            m_frames.push_back(frame);
    }
    // The record that ends the frames is consumed whatever its type.
    result = ReadNextHeader(file, header);
    if (result != RT_SUCCESS) return result;
    return SetRTData();
}

int H_CRTAnimation::LoadData(platform::File* file)
{
    uint8_t payload[kAnimationPayloadSize];
    if (!file || file->read(payload, sizeof(payload)) != sizeof(payload)) return RT_SHORT_PAYLOAD;
    m_iPeriod = static_cast<int32_t>(GetLE32(payload + 4));
    m_iLoopCount = static_cast<int32_t>(GetLE32(payload + 8));
    m_uKept = GetLE32(payload + 12);
    m_bOverlay = GetLE32(payload + 16);
    m_iStripCount = static_cast<int32_t>(GetLE32(payload + 20));
    return RT_SUCCESS;
}

int H_CRTAnimation::LoadImages()
{
    int failed = 0;
    for (H_CRTFrame* frame : m_frames)
        if (frame->LoadImages() != 0) failed = 1;
    if (m_pOverlay && m_pOverlay->LoadImages() != 0) failed = 1;
    if (m_iStripCount > 1 && !m_frames.empty())
    {
        H_CDib* dib = m_frames[0]->GetBaseDib();
        m_iStripStep = dib ? dib->GetHeight() / m_iStripCount : 0;
        AimStrip(m_frames[0]);
    }
    return failed;
}

int H_CRTAnimation::UnloadImages()
{
    int failed = 0;
    for (H_CRTFrame* frame : m_frames)
        if (frame->UnloadImages() != 0) failed = 1;
    if (m_pOverlay && m_pOverlay->UnloadImages() != 0) failed = 1;
    return failed;
}

int32_t H_CRTAnimation::StepCount() const
{
    return m_iStripCount > 1 ? m_iStripCount : static_cast<int32_t>(m_frames.size());
}

H_CRTFrame* H_CRTAnimation::GetFrame(int index) const
{
    return index >= 0 && index < static_cast<int>(m_frames.size()) ? m_frames[static_cast<size_t>(index)]
                                                                   : nullptr;
}

H_CRTFrame* H_CRTAnimation::FrameForStep(int32_t step) const
{
    if (m_iStripCount > 1) return step >= 0 && step < m_iStripCount ? GetFrame(0) : nullptr;
    return GetFrame(step);
}

void H_CRTAnimation::TakeFrameRect(H_CRTFrame* frame)
{
    m_rcSaved = m_rcScreen;
    m_rcScreen = frame->GetRect();
    m_rcUpdate = UnionRect(m_rcSaved, m_rcScreen);
    Invalidate();
}

void H_CRTAnimation::AimStrip(H_CRTFrame* frame)
{
    if (m_iStripCount <= 1 || !frame) return;
    const H_CPoint offset{0, m_iStripStep * m_iCurrentFrame};
    if (m_bStripAimed && offset.x == m_ptStripOffset.x && offset.y == m_ptStripOffset.y) return;
    m_ptStripOffset = offset;
    m_bStripAimed = true;
    frame->SetOffsetPair(offset.x, offset.y);
}

int H_CRTAnimation::SetRTData()
{
    m_iCountdown = m_iPeriod;
    m_iLoopsLeft = m_iLoopCount;
    if (m_iLoopCount == 0) m_bRunning = 1;
    if (!m_frames.empty())
    {
        m_iCurrentFrame = 0;
        if (H_CRTFrame* first = m_frames[0])
        {
            TakeFrameRect(first);
            AimStrip(first);
        }
    }
    // The countdown runs on every scene pulse; one registration however often this runs.
    StartPulse(1);
    return RT_SUCCESS;
}

int H_CRTAnimation::Pulse()
{
    m_uKept = 0;
    if (!m_frames.empty() && m_bRunning)
    {
        // A period of 0 starts the countdown at 0, so it never comes back to 0; it stops short of
        // wrapping round.
        if (m_iCountdown > INT32_MIN) --m_iCountdown;
        if (m_iCountdown == 0)
        {
            m_iCountdown = m_iPeriod;
            if (++m_iCurrentFrame >= StepCount()) m_iCurrentFrame = 0;
            if (H_CRTFrame* frame = FrameForStep(m_iCurrentFrame))
            {
                TakeFrameRect(frame);
                AimStrip(frame);
                m_bFrameChanged = 1;
            }
            else
                m_bFrameChanged = 0;
            if (m_iCurrentFrame == 0 && m_iLoopCount != 0 && --m_iLoopsLeft <= 0)
            {
                m_bRunning = 0;
                m_iLoopsLeft = m_iLoopCount;
            }
        }
    }
    if (m_pOverlay && m_bOverlayShown)
    {
        m_rcUpdate = UnionRect(m_rcUpdate, m_pOverlay->GetRect());
        Invalidate();
    }
    return 0;
}

// Both drawing entries: the overlay under the frame, and an answer of 0 when the frame changed.
template <class DrawFrame> int H_CRTAnimation::DrawFrames(DrawFrame&& draw)
{
    int answer = RT_IGNORED;
    if (m_pOverlay && m_bOverlayShown) answer = draw(m_pOverlay);
    if (H_CRTFrame* frame = FrameForStep(m_iCurrentFrame))
    {
        AimStrip(frame);
        answer = draw(frame);
    }
    if (m_bFrameChanged) answer = 0;
    m_bFrameChanged = 0;
    m_bDirty = 0;
    return answer;
}

int H_CRTAnimation::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    return DrawFrames([&](H_CRTFrame* frame) { return frame->Draw(surface, clip, mode, 1); });
}

int H_CRTAnimation::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                               intptr_t value2, intptr_t value3)
{
    return DrawFrames([&](H_CRTFrame* frame)
                      { return frame->DrawOffset(surface, clip, offset, value1, value2, 1); });
}

int H_CRTAnimation::LButtonDown(uint32_t flags, H_CPoint point)
{
    H_CRTFrame* frame = FrameForStep(m_iCurrentFrame);
    if (!frame) return RT_IGNORED;
    const int answer = frame->LButtonDown(flags, point);
    if (answer == RT_HANDLED) m_bRunning = 1;
    return answer;
}

int H_CRTAnimation::MouseMove(uint32_t flags, H_CPoint point)
{
    // The overlay's press test serves as its hit test.
    if (m_pOverlay && m_pOverlay->LButtonDown(flags, point) == RT_HANDLED)
    {
        m_bOverlayShown = 1;
        return RT_HANDLED;
    }
    H_CRTFrame* frame = FrameForStep(m_iCurrentFrame);
    return frame ? frame->LButtonDown(flags, point) : RT_IGNORED;
}

H_CRect H_CRTAnimation::GetDirtyRect()
{
    return UnionRect(m_rcScreen, m_rcUpdate);
}

void H_CRTAnimation::TurnOn()
{
    for (H_CRTFrame* frame : m_frames)
        frame->TurnOn();
    if (m_pOverlay) m_pOverlay->TurnOn();
    H_CRunTimeWexel::TurnOn();
}

void H_CRTAnimation::TurnOff()
{
    H_CRunTimeWexel::TurnOff();
    for (H_CRTFrame* frame : m_frames)
        frame->TurnOff();
    if (m_pOverlay) m_pOverlay->TurnOff();
}

void H_CRTAnimation::SetPosition(int32_t x, int32_t y)
{
    m_iX = x;
    m_iY = y;
    for (H_CRTFrame* frame : m_frames)
        frame->SetPosition(x, y);
    // The animation's rectangle is its frame's, which has moved.
    if (H_CRTFrame* frame = FrameForStep(m_iCurrentFrame)) m_rcScreen = frame->GetRect();
}
