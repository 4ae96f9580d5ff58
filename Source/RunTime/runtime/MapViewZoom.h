// The map view as the toolkit sees it. The game's map view does not exist yet: there is none, so
// the zoom level is 0, the closest, where volumes and images stay as they are; the scaler is off;
// no tile is visible and no layer active; frames put on the map or taken off it change nothing.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

class H_CRunTimeWexel;
class H_CZoomScaler;

// Map units per tile, in either direction.
constexpr int kMapUnitsPerTile = 100;

// Null: there is no map view.
H_CRunTimeWexel* GetToolkitMapView();
// 0 to 3; 0 without a map view.
int GetToolkitMapZoomLevel();
// The scaler for the zoom level; disabled without a map view.
const H_CZoomScaler& GetToolkitMapScaler();
// Puts the frame into the drawing list under the tile and turns it on.
void ToolkitMapAddFrame(H_CRunTimeWexel* frame, int tileX, int tileY);
// Takes the frame out of the tile's list, turning it off first when asked.
void ToolkitMapRemoveFrame(H_CRunTimeWexel* frame, int tileX, int tileY, bool turnOff);
// The tile under a map point: the point divided by 100, truncating toward zero.
H_CPoint ToolkitMapPointToTile(H_CPoint point);
// Whether the tile's square lies within the visible map; false without a map.
bool ToolkitMapIsTileVisible(int tileX, int tileY);
// Whether drawing layer z exists, is shown, and the map view is on; false without a map view.
bool ToolkitMapIsLayerActive(int layer);
