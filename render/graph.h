// The graphics surface: the BGI operations the program draws with, on our own framebuffer
// (platform/framebuffer.h) with the BGI rules: clipping to the screen, lines with both end points,
// rectangles as outlines, Bar filled, stroked text at its top-left corner.
#pragma once
#include <string>
#include "state/types.h"

constexpr Integer grOk = 0;
constexpr Integer grNoInitGraph = -1;
constexpr Integer grNotDetected = -2;
constexpr Integer grInvalidDriver = -4;
constexpr Integer grInvalidMode = -10;
constexpr Integer grError = -11;
constexpr Integer grInvalidFont = -13;
constexpr Integer Detect = 0;
constexpr Integer VGA = 9;
constexpr Integer VGAHi = 2;
constexpr Word SmallFont = 2;
constexpr Word HorizDir = 0;
constexpr Word EmptyFill = 0;
constexpr Word SolidFill = 1;

// The linked images: tokens standing for the font and drivers linked into the program.
extern const void* const SmallFontProc;
extern const void* const EgaVgaDriverProc;
extern const void* const SVGA256;

Integer RegisterBGIfont(const void* font);
Integer RegisterBGIdriver(const void* driver);
// Installs a user driver whose detect function returns its mode; returns the driver number.
// Only "SVGA256" is linked (other names: grInvalidDriver); a null detect uninstalls it.
Integer InstallUserDriver(const std::string& name, Integer (*detect)());
// driver 0 = detect. With SVGA256 installed the mode is detect() (0 320x200 .. 4 1024x768, 256
// colours); otherwise the 16-colour VGA driver at 640 x 480 with the standard VGA palette.
// Opens the display; a display that cannot be opened gives GraphResult grNotDetected.
void InitGraph(Integer& driver, Integer& mode, const std::string& path);
Integer GraphResult();   // the last result, reset to grOk when read
std::string GraphErrorMsg(Integer code);
// Writes ZOX_SNAPSHOT (when set), then closes the display. Does nothing when graphics is not on.
void CloseGraph();
bool GraphActive();

Integer GetMaxX();
Integer GetMaxY();
void ClearDevice();
// Pixel writes of every line and fill since the program started (a pixel written twice counts
// twice): the cost of a drawing, counted the same way on every machine.
uint64_t PixelsDrawn();
void SetColor(Word c);
Word GetColor();
Word GetMaxColor();
// What the drawing operations draw with: colour, fill, text size and the current position. A
// picture borrowing the screen takes it and puts it back whole.
struct GraphState {
  uint8_t color = 15;
  Word fillPattern = SolidFill;
  uint8_t fillColor = 15;
  int textSize = 4;
  Integer cpX = 0, cpY = 0;
  bool operator==(const GraphState&) const = default;
};
GraphState GetGraphState();
void SetGraphState(const GraphState& state);
void Line(Integer x1, Integer y1, Integer x2, Integer y2);
void Rectangle(Integer x1, Integer y1, Integer x2, Integer y2);
void SetFillStyle(Word pattern, Word color);
void Bar(Integer x1, Integer y1, Integer x2, Integer y2);
void SetTextStyle(Word font, Word direction, Word size);
void OutTextXY(Integer x, Integer y, const std::string& s);
void MoveTo(Integer x, Integer y);
Integer GetX();
Integer GetY();
void OutText(const std::string& s);
Integer TextWidth(const std::string& s);
Integer TextHeight(const std::string& s);   // the cell height of the size: the same for every text
// Loads colour registers first..first+count-1 from 6-bit RGB triples (the video BIOS call $1012).
void SetColorRegisters(const Byte* rgb6, int first, int count);

// Line drawing for the drawers: the same as Line, with coordinates already in 32 bits so that
// points far off the screen are clipped rather than wrapped.
void LineL(Longint x1, Longint y1, Longint x2, Longint y2);
// n triangles for the drawers' innermost loop: triangle t has the corners (sx[q[3t + k]],
// sy[q[3t + k]]), k = 0..2, and is drawn in colour farbe[t] (as SetColor takes it) as the
// edges 1-2, 2-3, 3-1, each as LineL draws it. The current colour is then the last one's.
void TrianglesL(const Longint* sx, const Longint* sy, const int* q, const Word* farbe, size_t n);
