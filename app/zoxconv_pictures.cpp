// DISPATCH POINT for -f png and -f sheet: the pictures are drawn by zox's own renderer; until
// that part is built the run says so and ends as a usage error would.
#include "app/zoxconv_pictures.h"

#include <cstdio>

int RunPictures(const Options& opt, const PlanResult& plan, const std::string& sheetFile) {
  (void)plan;
  (void)sheetFile;
  std::fprintf(stderr, "zoxconv: format '%s' not built yet\n", FormatName(opt.format));
  return 2;
}
