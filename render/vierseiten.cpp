// The four-side view (a cross and the object fitted four times: front, right, top, pseudo-3D)
// and the list grid of the browser. Owns no state of its own; moves XMaxB2/YMaxB2 while it
// draws and leans on the fit (render/zoom.h), the drawer in PrintObjekt and the graphics surface.
#include "render/vierseiten.h"

#include "state/settings.h"
#include "render/vgainit.h"
#include "render/graph.h"
#include "render/zeichnen.h"
#include "render/zoom.h"

void PrintS4OBT() {
  WinkelNull();
  XMaxB2Old = XMaxB2;
  YMaxB2Old = YMaxB2;
  const Integer XO = XMaxB2Old, YO = YMaxB2Old;
  SetColor(7);
  Line(XMaxB2, 0, XMaxB2, Integer(2 * YMaxB2));
  Line(0, YMaxB2, Integer(2 * XMaxB2), YMaxB2);

  struct Viertel { ATyp Ansicht; bool D3; Integer X, Y; };
  const bool D3 = D3on;
  const Viertel Teile[4] = {
      {Vorne, D3, Integer(XO / 2), Integer(YO / 2)},
      {Rechts, D3, Integer(XO / 2 + XO), Integer(YO / 2)},
      {Oben, D3, Integer(XO / 2), Integer(YO / 2 + YO)},
      {Vorne, true, Integer(XO / 2 + XO), Integer(YO / 2 + YO)},
  };
  for (const Viertel& v : Teile) {
    Ansicht = v.Ansicht;
    D3on = v.D3;
    XMaxB2 = XO;
    YMaxB2 = YO;
    ZoomFakt();
    Zoom = Zoom / 2;
    XMaxB2 = v.X;
    YMaxB2 = v.Y;
    PrintObjekt();
  }
  XMaxB2 = XO;
  YMaxB2 = YO;
  D3on = false;
}

void Gitter() {
  const Integer y1 = Integer(DirYMaxB2 - YMaxB2Old / 3);
  const Integer y2 = Integer(DirYMaxB2 + YMaxB2Old / 3);
  const Integer x1 = Integer(XMaxB2 - XMaxB2Old / 3);
  const Integer x2 = Integer(XMaxB2 + XMaxB2Old / 3);
  Line(0, y1, XMaxB, y1);
  Line(0, y2, XMaxB, y2);
  Line(x1, 0, x1, DirYMaxB);
  Line(x2, 0, x2, DirYMaxB);
  Rectangle(0, 0, XMaxB, DirYMaxB);
}
