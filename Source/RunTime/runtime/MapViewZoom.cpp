/*
 * Stands in for an absent map view with fixed answers and empty operations; only the point-to-tile
 * conversion computes anything.
 */
#include "Source/RunTime/runtime/MapViewZoom.h"

#include "Source/RunTime/runtime/ZoomScaler.h"

H_CRunTimeWexel* GetToolkitMapView()
{
    return nullptr;
}

int GetToolkitMapZoomLevel()
{
    return 0;
}

const H_CZoomScaler& GetToolkitMapScaler()
{
    // Static, so the returned reference stays valid after the call.
    static const H_CZoomScaler off;
    return off;
}

void ToolkitMapAddFrame(H_CRunTimeWexel*, int, int) {}

void ToolkitMapRemoveFrame(H_CRunTimeWexel*, int, int, bool) {}

H_CPoint ToolkitMapPointToTile(H_CPoint point)
{
    // Point (250, -50) gives tile (2, 0).
    return H_CPoint{point.x / kMapUnitsPerTile, point.y / kMapUnitsPerTile};
}

bool ToolkitMapIsTileVisible(int, int)
{
    return false;
}

bool ToolkitMapIsLayerActive(int)
{
    return false;
}
