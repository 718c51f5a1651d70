// View fitting: the fit of an object's bounding box to the drawing area, which sets the view
// transform that the projection applies to every point (model/viewtransform.h).
#pragma once
#include "model/viewtransform.h"

void ZoomFakt();
