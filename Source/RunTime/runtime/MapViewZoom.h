// The map view as the toolkit sees it. The game's map view does not exist yet: there is none, and
// the zoom level is 0, the closest, where volumes and images stay as they are.
#pragma once

class H_CRunTimeWexel;

// Null: there is no map view.
H_CRunTimeWexel* GetToolkitMapView();
// 0 to 3; 0 without a map view.
int GetToolkitMapZoomLevel();
