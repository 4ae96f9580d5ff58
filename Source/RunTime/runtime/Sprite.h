// A small animated picture on the map view: it moves by a fixed velocity in map coordinates (100
// per tile), steps its frames back and forth with a pause at either end, stands in the map view's
// drawing list under the tile it is on, and loops its sound while that tile is shown. The map's
// decoration manager makes, places, pulses and removes sprites; the map view redraws them, so a
// sprite registers no dirty rectangles of its own.
#pragma once

#include "Source/RunTime/runtime/Frame.h"

#include <cstdint>

class H_CRTSound;

constexpr uint32_t kSpriteWexID = 135;
// The payload behind the frame's payload and hold table.
constexpr int kSpritePayloadSize = 20;

class H_CRTSprite : public H_CRTFrame
{
public:
    H_CRTSprite();

    int LoadData(platform::File* file) override;
    int SetRTData() override;
    // One step: 3 when the move left the map or a once-sprite reached its turning frame.
    int Pulse() override;
    int CopyTo(H_CRunTimeWexel* target) override;
    H_CRunTimeWexel* Clone() override;

    // The operations the sprite adds, in slot order.
    virtual void PlaceOnMap();
    // Turns the sprite off as it leaves the tile's drawing list.
    virtual void RemoveFromMap();
    // Whether the map point lies on a tile of the game's map.
    virtual bool IsOnMap(H_CPoint point);
    // Called at every step before the move.
    virtual void OnStep() {}
    // Anchors the sprite at the next point of the caller's list (moving the cursor on by one),
    // shows frame 0 and draws its state from the UI stream. True.
    virtual bool RandomVariant(const H_CPoint*& cursor);

    // Snaps the drawn position to the map's zoom grid and re-registers under a new tile.
    void SetMapPosition(H_CPoint point);
    // Starts or stops the looping sound as the sprite's tile and layer are shown; forceOff stops it.
    void UpdateSound(bool forceOff);

    void SetVelocity(H_CPoint velocity) { m_ptVelocity = velocity; }
    void SetEndPause(int32_t pulses) { m_iEndPause = pulses; }
    void SetTurnAtLast(bool on) { m_bTurnAtLast = on ? 1 : 0; }
    H_CPoint GetVelocity() const { return m_ptVelocity; }
    H_CPoint GetMapPosition() const { return m_ptMapPosition; }
    H_CPoint GetTile() const { return m_ptTile; }
    bool IsPlacedOnMap() const { return m_bOnMap != 0; }
    bool IsOnce() const { return m_bOnce != 0; }
    bool IsCentred() const { return m_bCentred != 0; }
    int32_t GetEndPause() const { return m_iEndPause; }
    int32_t GetStepCountdown() const { return m_iStepCountdown; }
    int8_t GetFrameStep() const { return m_cFrameStep; }
    bool IsSoundPlaying() const { return m_bSoundPlaying != 0; }
    H_CRTSound* GetSound() const { return m_pSound; }

protected:
    H_CPoint m_ptVelocity{0, 0};
    H_CPoint m_ptTile{0, 0};
    H_CPoint m_ptMapPosition{0, 0};
    uint8_t m_bOnce = 0;
    uint8_t m_bCentred = 0;
    uint8_t m_bTurnAtLast = 0; // the once-stop looks for the last frame instead of the first
    uint8_t m_bOnMap = 0;
    int32_t m_iStepCountdown = 0;
    int8_t m_cFrameStep = 1; // 0 stops the frame stepping
    int32_t m_iEndPause = 0;
    uint8_t m_bSoundPlaying = 0;
    H_CRTSound* m_pSound = nullptr; // the sound manager's

private:
    // The next frame of a step, wrapped into the frame count (but see the once-sprite).
    int32_t NextFrame() const;
};
