#include "Source/RunTime/runtime/MapViewZoom.h"

H_CRunTimeWexel* GetToolkitMapView()
{
    return nullptr;
}

int GetToolkitMapZoomLevel()
{
    return 0;
}
