// The run settings and start-up variables: what the command line sets and the view and browser
// keys later change. Also the option parser NextParam and the help screen Hilfe.
#pragma once
#include <string>
#include <vector>
#include "state/types.h"

// The settings of how an object is shown, in one structure, so that a picture that borrows
// them saves and restores them whole.
struct ViewSettings {
  ATyp Ansicht = Vorne;
  bool D3on = false, S4on = false, FastMode = false, Rotation = false;
  Word ColorMode = 0;         // row of ColorMap: 1 colour, 2 mono
  Word FastStep = 0;
  bool operator==(const ViewSettings&) const = default;
};
extern ViewSettings Darstellung;
inline ATyp& Ansicht = Darstellung.Ansicht;
inline bool& D3on = Darstellung.D3on;
inline bool& S4on = Darstellung.S4on;
inline bool& FastMode = Darstellung.FastMode;
inline bool& Rotation = Darstellung.Rotation;
inline Word& ColorMode = Darstellung.ColorMode;
inline Word& FastStep = Darstellung.FastStep;
extern Word SortTyp;          // 1 name, 2 object time, 3 object size
extern bool EinzelOBTMode, ColorInvert;
extern Integer Vid;           // -G 0..3
extern bool EGAVGA;
extern bool DirMode, DateiMode;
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
// The help's lines after " weiter ", without waiting (zox --help).
void HilfeText();
// Parses parameters 2.. as options; may end the program with an option message (exit code 2).
void ParseOptions();
