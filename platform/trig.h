// Sine and cosine of the system's maths library, which is loaded at the first angle that is not
// zero: a run that never turns the object maps none of it. Leans on dlopen. The same library gives
// zoxconv's pow and floor, which its link takes through __wrap_pow and __wrap_floor.
#pragma once

// s = sin(x) and c = cos(x), the very values the C library's sin and cos give (0 and 1 for 0).
// A system whose maths library cannot be loaded ends the run with a message and exit code 1.
void SinCos(double x, double& s, double& c);
