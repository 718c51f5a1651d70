// The SDL2 window backend for the display (platform/display.h): a program that opens windows
// sets it with DisplaySetBackend(SdlWindowBackend()) before graphics starts.
#pragma once
#include "platform/display.h"

const WindowBackend* SdlWindowBackend();
