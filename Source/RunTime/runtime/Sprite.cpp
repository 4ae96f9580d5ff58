// The map sprite: its payload and sound, its step (pause, move, frame step back and forth, the
// once-stop), its place in the map view's drawing list, its variant and its looping sound.
#include "Source/RunTime/runtime/Sprite.h"

#include "Source/RunTime/runtime/MapViewZoom.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/audio/JukeBox.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/RandomGenerator.h"
#include "platform/File.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <shared_mutex>

namespace
{
// Sizes and positions come from the file: their sums wrap instead of overflowing.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

JukeBox* SoundManager()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    return scene ? scene->GetSoundManager() : nullptr;
}
} // namespace

H_CRTSprite::H_CRTSprite()
{
    WexID = kSpriteWexID;
}

int H_CRTSprite::LoadData(platform::File* file)
{
    int result = H_CRTFrame::LoadData(file);
    if (result != RT_SUCCESS) return result;
    uint8_t payload[kSpritePayloadSize];
    if (!file || file->read(payload, sizeof(payload)) != sizeof(payload)) return RT_SHORT_PAYLOAD;
    m_ptVelocity =
        H_CPoint{static_cast<int32_t>(GetLE32(payload)), static_cast<int32_t>(GetLE32(payload + 4))};
    m_bOnce = payload[8] != 0;
    m_bCentred = payload[9] != 0;
    // Bytes 10 to 15 of the payload are not read here. A sound id of -1 means no sound, and
    // without a sound manager the sprite stays silent too.
    const int32_t soundId = static_cast<int32_t>(GetLE32(payload + 16));
    JukeBox* sounds = SoundManager();
    m_pSound = soundId != -1 && sounds ? sounds->GetSound(soundId) : nullptr;
    return RT_SUCCESS;
}

// Resets the stepping state to frame step 1 with no wait, and marks the sound as not playing, so
// the first UpdateSound that finds the sprite audible starts it.
int H_CRTSprite::SetRTData()
{
    int result = H_CRTFrame::SetRTData();
    m_uFlags &= ~kFrameAnimating;
    m_bSoundPlaying = 0;
    m_iStepCountdown = 0;
    m_cFrameStep = 1;
    m_bOwnDirtyRect = 0;
    return result;
}

int32_t H_CRTSprite::NextFrame() const
{
    int32_t f = m_sCurrentFrame + m_cFrameStep;
    // A frame count below 1 (a bad record) leaves the frame out of range: nothing divides by it.
    if (m_sFrameCount < 1) return f;
    // With 8 frames, a step on from 7 wraps to 0 and a step back from 0 gives 7. A once sprite
    // with no first or last frame gets 8 unwrapped, which is how Pulse sees that it has run out.
    if (f < 0)
        f += m_sFrameCount;
    else if (f >= m_sFrameCount && !(m_bOnce && m_iFirstFrame == 0 && m_iLastFrame == 0))
        f %= m_sFrameCount;
    return f;
}

// RT_HANDLED reports that the sprite has come to its end, by leaving the map or finishing its
// single run; RT_SUCCESS means it goes on.
int H_CRTSprite::Pulse()
{
    // A period of 5 sets the countdown to 4, so four pulses just count and the fifth steps. The
    // sound is still updated while waiting, since the view may have moved.
    if (m_iStepCountdown > 0)
    {
        --m_iStepCountdown;
        UpdateSound(false);
        return RT_SUCCESS;
    }
    // Marks the old place for redrawing before the move; the call at the end marks the new one.
    Invalidate();
    OnStep();
    if (m_ptVelocity.x != 0 || m_ptVelocity.y != 0)
    {
        // The velocity comes from the file: a step past the coordinates' range leaves the map.
        const int64_t x = static_cast<int64_t>(m_ptMapPosition.x) + m_ptVelocity.x;
        const int64_t y = static_cast<int64_t>(m_ptMapPosition.y) + m_ptVelocity.y;
        if (x != static_cast<int32_t>(x) || y != static_cast<int32_t>(y)) return RT_HANDLED;
        const H_CPoint next{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        if (!IsOnMap(next)) return RT_HANDLED;
        SetMapPosition(next);
    }
    if (m_cFrameStep != 0)
    {
        const int32_t f = NextFrame();
        const int32_t turning = m_bTurnAtLast ? m_iLastFrame : m_iFirstFrame;
        // Tested before the frame is set, so a finished sprite keeps the last frame it showed.
        if (m_bOnce && (f == turning || f < 0 || f >= m_sFrameCount)) return RT_HANDLED;
        // At either end the step turns round after the end frame is chosen. With first 2 and last
        // 6, frame 6 is shown, held for m_iEndPause pulses, and 5 comes next.
        if ((m_iFirstFrame != 0 || m_iLastFrame != 0) && (f == m_iFirstFrame || f == m_iLastFrame))
        {
            m_iStepCountdown = m_iEndPause;
            m_cFrameStep = static_cast<int8_t>(-m_cFrameStep);
        }
        else
            m_iStepCountdown = std::max(static_cast<int32_t>(m_uAnimPeriod) - 1, 0);
        SetFrameNoRedraw(static_cast<int16_t>(f));
    }
    Invalidate();
    UpdateSound(false);
    return RT_SUCCESS;
}

// The copy shares the sound pointer but not the map position, tile or playing state.
int H_CRTSprite::CopyTo(H_CRunTimeWexel* target)
{
    int result = H_CRTFrame::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    if (auto* sprite = dynamic_cast<H_CRTSprite*>(target))
    {
        sprite->m_ptVelocity = m_ptVelocity;
        sprite->m_iEndPause = m_iEndPause;
        sprite->m_bCentred = m_bCentred;
        sprite->m_bOnce = m_bOnce;
        sprite->m_pSound = m_pSound;
    }
    return RT_SUCCESS;
}

H_CRunTimeWexel* H_CRTSprite::Clone()
{
    return CloneAs<H_CRTSprite>();
}

void H_CRTSprite::PlaceOnMap()
{
    m_bOnMap = 1;
    ToolkitMapAddFrame(this, m_ptTile.x, m_ptTile.y);
}

void H_CRTSprite::RemoveFromMap()
{
    m_bOnMap = 0;
    ToolkitMapRemoveFrame(this, m_ptTile.x, m_ptTile.y, true);
}

bool H_CRTSprite::IsOnMap(H_CPoint point)
{
    int64_t width, height;
    {
        // The grid belongs to the engine, which may be reading a new map.
        std::shared_lock reading(GetGame().GetSimulationLock());
        const CTileGrid& grid = GetGame().GetTileGrid();
        width = grid.GetWidth();
        height = grid.GetHeight();
    }
    // The furthest point allowed is the last tile's origin: on a grid 100 tiles wide, x may reach
    // 99 * kMapUnitsPerTile. The products are 64-bit.
    return point.x >= 0 && point.x <= width * kMapUnitsPerTile - kMapUnitsPerTile && point.y >= 0 &&
           point.y <= height * kMapUnitsPerTile - kMapUnitsPerTile;
}

// Takes one point and moves the caller's cursor past it, so the cursor must have a point left. A
// centred sprite 64 wide at x 100 is anchored at 68; others are shifted by their loaded position.
bool H_CRTSprite::RandomVariant(const H_CPoint*& cursor)
{
    const H_CPoint point = *cursor++;
    const H_CPoint anchor =
        m_bCentred ? H_CPoint{WrapAdd(point.x, -(m_iWidth / 2)), WrapAdd(point.y, -(m_iHeight / 2))}
                   : H_CPoint{WrapAdd(point.x, m_ptLoaded.x), WrapAdd(point.y, m_ptLoaded.y)};
    SetMapPosition(anchor);
    SetFrameNoRedraw(0);
    SetStateNoRedraw(
        static_cast<int16_t>(GetGame().GetUIRandom().Random(0, m_sStateCount - 1, "random sprite variant")));
    return true;
}

void H_CRTSprite::SetMapPosition(H_CPoint point)
{
    // The exact point is kept and just the drawn one is rounded, so slow movement doesn't lose its
    // small steps to the zoom grid.
    m_ptMapPosition = point;
    // Drawn on the zoomed map's pixel grid: halves at level 1, quarters at level 2.
    H_CPoint drawn = point;
    const int zoom = GetToolkitMapZoomLevel();
    if (zoom == 1 || zoom == 2)
    {
        // Clearing low bits rounds down, for negatives too: 7 becomes 6 at level 1 and 4 at level
        // 2, and -3 becomes -4 at level 2.
        const int32_t mask = zoom == 1 ? ~1 : ~3;
        drawn.x &= mask;
        drawn.y &= mask;
    }
    MoveTo(drawn.x, drawn.y);
    const H_CPoint tile = ToolkitMapPointToTile(point);
    if (tile.x == m_ptTile.x && tile.y == m_ptTile.y) return;
    if (!m_bOnMap)
    {
        m_ptTile = tile;
        return;
    }
    // RemoveFromMap and PlaceOnMap both use m_ptTile, so the sprite must leave the old tile's list
    // before the tile changes and join the new one after.
    RemoveFromMap();
    m_ptTile = tile;
    PlaceOnMap();
}

// Starts or stops the sound when audibility changes, with the flag pairing each stop with an
// earlier start. A start that fails leaves the flag clear, so the next update tries again.
void H_CRTSprite::UpdateSound(bool forceOff)
{
    if (!m_pSound) return;
    JukeBox* sounds = SoundManager();
    if (!sounds) return;
    const bool audible =
        !forceOff && ToolkitMapIsTileVisible(m_ptTile.x, m_ptTile.y) && ToolkitMapIsLayerActive(m_sDepth);
    if (m_bSoundPlaying && !audible)
    {
        sounds->StopOverlappedSound(m_pSound);
        m_bSoundPlaying = 0;
    }
    else if (audible && !m_bSoundPlaying && sounds->StartOverlappedSound(m_pSound, 0, 0))
        m_bSoundPlaying = 1;
}
