// The run settings and start-up variables: what the command line sets and the view and browser
// keys later change. Also the option parser NextParam and the help screen Hilfe.
#pragma once
#include <string>
#include <vector>
#include "state/types.h"

extern ATyp Ansicht;
extern bool D3on, S4on, FastMode, Rotation;
extern Word ColorMode;        // row of ColorMap: 1 colour, 2 mono
extern Word SortTyp;          // 1 name, 2 object time, 3 object size
extern bool EinzelOBTMode, ColorInvert;
extern Integer Vid;           // -G 0..3
extern bool EGAVGA;
extern bool DirMode, DateiMode;
extern Word FastStep;
extern bool FastRead;         // quiet reading (the list pictures)

constexpr Word MaxColorMap = 2;
constexpr Word SortMaxArt = 3;

extern Word ParamPos;
extern char Option;
extern std::string Str1;
extern std::string OBTPath;   // directory of parameter 1 with its trailing separator, or empty
extern std::string OBTName;   // name part of parameter 1, wildcards kept
extern std::string Ext;       // extension with its dot, upper case, at most 4 characters
extern OTyp OBTTyp;           // which extensions the scan tries

// The command line as the program got it; [0] is parameter 1.
extern std::vector<std::string> Params;
// Sets the defaults of the run settings (the main program does this before the options).
void SetDefaults();
// Advances ParamPos and returns that parameter as an Integer; 0 and the help on failure.
Integer NextParam();
// The help screen; waits for a key that stays in the buffer.
void Hilfe();
// Parses parameters 2.. as options; may end the program with an option message (exit code 2).
void ParseOptions();
