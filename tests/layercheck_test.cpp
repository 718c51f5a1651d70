// scripts/check-layers.py on a copy of the source tree: the copy as it stands passes, and each
// offence planted in it (an include of a higher layer, a cycle of modules) fails it, named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace fs = std::filesystem;

namespace {

// These folders are what CopyTree copies, so a layer left out here would go unchecked by the whole
// test. The order plays no part in the copying, and the script is not given this list.
const char* const Layers[] = {"platform", "state", "model", "export", "render",
                              "input",    "viewer", "browser", "pictures", "zoxconv", "app"};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The layers' folders of the source tree, their .h and .cpp files only.
void CopyTree(const std::string& to) {
  for (const char* layer : Layers) {
    const fs::path from = fs::path(SourceDir()) / layer;
    // A layer without a folder is passed over, since the directory iterator would throw on a
    // missing path.
    if (!fs::is_directory(from)) continue;
    for (const auto& e : fs::recursive_directory_iterator(from)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      // The path below the source root is kept, so platform/console.h stays platform/console.h:
      // the layer can be told from the first folder, and the reports name files that way.
      const fs::path target = fs::path(to) / fs::relative(e.path(), SourceDir());
      fs::create_directories(target.parent_path());
      // copy_file makes no folders and throws when the target exists, so the parent is created
      // first and each copy needs a fresh directory.
      fs::copy_file(e.path(), target);
    }
  }
}

RunResult Check(const std::string& root) {
  // The script is taken from the source tree, because CopyTree brings only the layers' sources;
  // the root argument points it at the copy.
  return RunProgram("/usr/bin/python3", {SourceDir() + "/scripts/check-layers.py", root}, root);
}

}  // namespace

TEST(LayerCheck, PassesTheTreeAndFailsEachPlantedOffence) {
  {
    // The bare copy must pass silently first: if it already failed, a failure after planting would
    // prove nothing, so ASSERT ends the test here.
    TempDir d;
    CopyTree(d.path);
    RunResult r = Check(d.path);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_EQ(r.out, "");
  }
  struct Plant {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;   // added to the copy (name, text)
    std::vector<std::string> says;                            // in the report
  } plants[] = {
      {"upward include in a header",
       {{"platform/zz_up.h", "#pragma once\n#include \"viewer/zz_top.h\"\n"}, {"viewer/zz_top.h", "#pragma once\n"}},
       {"platform/zz_up.h:2: includes viewer/zz_top.h, a higher layer (viewer above platform)"}},
      {"upward include in a source file, spaced",
       {{"model/zz_low.cpp", "// x\n\n  #  include \"app/zz_high.h\"\n"}, {"app/zz_high.h", "#pragma once\n"}},
       {"model/zz_low.cpp:3: includes app/zz_high.h, a higher layer (app above model)"}},
      {"zoxconv's layer is above the pictures",
       {{"pictures/zz_pic.cpp", "#include \"zoxconv/zz_conv.h\"\n"}, {"zoxconv/zz_conv.h", "#pragma once\n"}},
       {"pictures/zz_pic.cpp:1: includes zoxconv/zz_conv.h, a higher layer (zoxconv above pictures)"}},
      {"zoxconv's layer is below the programs",
       {{"zoxconv/zz_conv.cpp", "#include \"app/zz_main.h\"\n"}, {"app/zz_main.h", "#pragma once\n"}},
       {"zoxconv/zz_conv.cpp:1: includes app/zz_main.h, a higher layer (app above zoxconv)"}},
      {"one layer up",
       {{"platform/zz_up.cpp", "#include \"state/zz_next.h\"\n"}, {"state/zz_next.h", "#pragma once\n"}},
       {"platform/zz_up.cpp:1: includes state/zz_next.h, a higher layer (state above platform)"}},
      {"two modules of one layer include each other",
       {{"export/zz_a.h", "#pragma once\n#include \"export/formats.h\"\n#include \"export/zz_b.h\"\n"},
        {"export/zz_b.cpp", "#include \"export/zz_b.h\"\n#include \"export/zz_a.h\"\n"},
        {"export/zz_b.h", "#pragma once\n"}},
       {"cycle: ", "export/zz_a", "export/zz_b"}},
      {"a cycle of three round about",
       {{"render/zz_1.h", "#include \"render/zz_2.h\"\n"},
        {"render/zz_2.h", "#include \"render/zz_3.h\"\n"},
        {"render/zz_3.cpp", "#include \"render/zz_1.h\"\n"}},
       {"cycle: ", "render/zz_1", "render/zz_2", "render/zz_3"}},
  };
  for (const Plant& p : plants) {
    // A new copy for each case keeps earlier plants out, which the count of one offence relies on;
    // a whole cycle also counts as one.
    TempDir d;
    CopyTree(d.path);
    for (const auto& [name, text] : p.files) d.Write(name, text);
    RunResult r = Check(d.path);
    EXPECT_EQ(r.exitCode, 1) << p.what << "\n" << r.out;
    for (const std::string& s : p.says) EXPECT_TRUE(Has(r.out, s)) << p.what << ": " << s << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, "1 offence(s) against the layer order")) << p.what << "\n" << r.out;
  }
  // A module's header and source include each other: one module, no cycle.
  TempDir d;
  CopyTree(d.path);
  d.Write("state/zz_self.h", "#pragma once\n#include \"state/zz_self.cpp\"\n");
  // The include of platform/console.h points from state down to a lower layer, which is allowed.
  d.Write("state/zz_self.cpp", "#include \"state/zz_self.h\"\n#include \"platform/console.h\"\n");
  RunResult r = Check(d.path);
  EXPECT_EQ(r.exitCode, 0) << r.out;
}
