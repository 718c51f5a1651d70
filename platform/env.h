// The environment, read in this one place: ZOX_DISPLAY, ZOX_KEYS, ZOX_SNAPSHOT, ZOX_XMS_KB and
// the display variables the window backend looks at.
#pragma once

// The variable's value, or nullptr when it is not set. Valid until the environment changes.
const char* EnvValue(const char* name);
// Set and not empty.
bool EnvSet(const char* name);
