// The colours of exported materials. Leans on nothing but the values of model/meshdata.h.
#include "model/meshdata.h"

MeshMaterial MeshColour(const std::string& name, uint8_t colour) {
  // What -M 1 draws colours 0..7 in: VGA colours 4 2 1 14 15 5 7 8 (the colour roles of the
  // colour mode) of the standard palette of -G 0, 6-bit values shown as v * 255 / 63.
  static constexpr uint8_t kRgb[8][3] = {{170, 0, 0},     {0, 170, 0},     {0, 0, 170},     {255, 255, 85},
                                         {255, 255, 255}, {170, 0, 170},   {170, 170, 170}, {85, 85, 85}};
  const uint8_t* c = kRgb[colour % 8];
  return {name, c[0], c[1], c[2]};
}
