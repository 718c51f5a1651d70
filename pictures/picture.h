// Pictures of objects: one object file drawn by the viewer's own drawers and font into a square
// framebuffer of its own, in one of the views, fitted as the view fits it to the screen, and
// written as a palette PNG. Plain functions without state of their own; they borrow the screen,
// the screen metrics and the view settings for the drawing and give them back afterwards.
#pragma once
#include <string>

#include "state/types.h"

struct DirRec;
struct DosTextFile;

enum class PictureView { Front, Top, Right, Pseudo3D, Four };

constexpr int PictureSizeMin = 16;
constexpr int PictureSizeMax = 4096;

// File managers ask for thumbnails by the hundred: the fastest level, at which a picture's data is
// compressed by runs alone (platform/rundeflate), makes a 256 x 256 picture many times faster than
// zlib's default, for files about as small.
constexpr int PictureZlibLevel = 1;

struct PictureStyle {
  int size = 256;                            // pixels per side, PictureSizeMin..PictureSizeMax
  PictureView view = PictureView::Pseudo3D;
  bool colour = false;                       // colour mode (zox -M 1); otherwise mono
  bool invert = false;                       // white background, black text (zox -I)
};

// "front", "top", "right", "3d", "four"; false for any other word.
bool ParsePictureView(const std::string& word, PictureView& view);

// Loads the object file at path into the page store, with row standing for its directory row
// (name, counts, OBTTyp; with quiet also identification and version). typ: OBT or RAW; Alle
// decides as TypeOfObjectFile (model/mesh.h) does. quiet: as the browser's list reads it
// (large objects thinned, the counts estimated from the part read); otherwise as the single view
// reads it. True: the store holds the object and PrintObjekt is set (the caller releases it with
// FreeHandle). False: nothing is held, row.OBTTyp is Fehler, fault says why in English and line
// is the 1-based line of the fault, or 0. Never ends the program for a faulty file. size > 0: the
// object is read for a picture of size pixels a side, and a RAW file of many more triangles than
// it needs is read by a sample of its lines (its name lines all, a fault in a line passed over
// unseen); the counts then are estimates.
bool LoadPictureObjekt(const std::string& path, OTyp typ, bool quiet, DirRec& row, std::string& fault,
                       Longint& line, int size = 0);

// What a picture borrows while it draws, given back whole when the borrow ends: the screen
// (pixels and palette), the screen metrics and palette tables, the view settings, the view
// transform and the drawing state (colour, fill, text size, position).
class ScreenBorrow {
 public:
  ScreenBorrow();
  ~ScreenBorrow();
  ScreenBorrow(const ScreenBorrow&) = delete;
  ScreenBorrow& operator=(const ScreenBorrow&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

// Makes the screen w x h pixels, all colour 0, with the 256-colour palette of zox -G 1 (inverted
// when invert), and the screen metrics to match; the colour mode is colour ? 1 : 2. Call it
// inside a ScreenBorrow.
void PictureScreen(int w, int h, bool colour, bool invert);

// Draws the object the page store holds (PrintObjekt set) in style.view, fitted to the centre
// (XMaxB2, YMaxB2) as the view fits it, with extra scaling by scale (1: as the view fits it).
// Draws over what the screen holds. Call it inside a ScreenBorrow after PictureScreen.
void DrawPicture(PictureView view, double scale = 1.0);

// DrawPicture, then the picture written to out as a PNG; the screen, the screen metrics, the view
// settings and the view transform are as before afterwards. False when out cannot be written
// (an existing file then stays as it was).
bool WritePicture(const std::string& out, const PictureStyle& style);
// The same into out, opened for writing by the caller, who commits it when this returns true.
bool WritePicture(DosTextFile& out, const PictureStyle& style);

// LoadPictureObjekt (as the single view reads), WritePicture, FreeHandle: the picture of one
// file. False with fault set ("line 7: not a number", "cannot write ...") when the file is faulty
// or out cannot be written.
bool PictureFile(const std::string& in, const std::string& out, const PictureStyle& style, std::string& fault);
