// The message window below the object list, and every fixed text shown in it.
#pragma once
#include <string>
#include "state/types.h"

extern Integer WinX1, WinY1, WinX2, WinY2;
extern Integer TextX, TextY;   // after PrintWinTextCenter: just right of its text; TextY its top

// Places the window where the browser keeps it: the bottom tenth of the screen, full width.
void PlaceBrowserWindow();
void SetWin();
void PrintWinTextCenter(const std::string& Zeile);
void PrintWinText(const std::string& Zeile1, const std::string& Zeile2);
void VerzeichnisModeInfo();
void DateiModeInfo();
void KonvertModeInfo();
void RenameModeInfo();
void DeleteModeInfo();
void KonvertModeInfoOBT(OTyp ZielTyp);
// The same question for a format by its extension (".POV", ".DXF": the menu's F3 and F5).
void KonvertModeInfoExt(const std::string& Ext);
void KonvertModeStatus(const std::string& Objekt);
void FehlerOBTKonvert(const std::string& Objekt);
// Refused key in the browser: beep, Ch := ChErledigt. In the conversion menu: beep, Ch := ChNochmal.
void Fehler2();
void Fehler3();
// A file-system refusal (rename, erase, write): the message in the window, a beep and a wait.
void FehlerDatei(const std::string& Meldung);
