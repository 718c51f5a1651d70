/*
 * Gives each test its own state in the global page store, directory table and read buffer, and
 * releases it afterwards. A test places a file through Row, lets a reader fill the store and
 * compares the bytes StoredPages copies out. A run expected to die goes through FatalOutput, whose
 * child process leaves the test's own state untouched. ReadRawMesh needs no table row, since it
 * reads by path into a local one.
 */
#include "tests/support/store_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include "state/settings.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/xms.h"

void StoreFixture::SetUp() {
  buf.assign(size_t(BufMax), 0);
  AllocFrames();
  XmsReset();
  AllocDirTable();
  OBTPath = dir.path + "/";
  // The global only borrows the memory of buf, so TearDown clears it before the fixture is
  // destroyed.
  ReadBuf = buf.data();
  FastRead = false;
  MarkAnz = 0;
}

void StoreFixture::TearDown() {
  FreeHandle();
  ReadBuf = nullptr;
  FreeDirTable();
}

DirRec& StoreFixture::Row(const std::string& name, const std::string& bytes, OTyp typ) {
  dir.Write(name, bytes);
  OBTDir[1].Name = name;
  OBTDir[1].OBTTyp = typ;
  return OBTDir[1];
}

std::string StoreFixture::FatalOutput(const std::function<void()>& run) {
  const std::string out = dir.path + "/console.txt";
  EXPECT_EXIT(
      {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        run();
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  return dir.Read("console.txt");
}

std::vector<Byte> StoredPages() {
  std::vector<Byte> pages;
  for (Longint k = 0; k < PPageAnz; ++k) {
    // Each page is copied out of the frame before the next load reuses it.
    LoadPunktPage(k, "Move Real PRec");
    pages.insert(pages.end(), Frame0, Frame0 + PageSize);
  }
  for (Longint k = 0; k < DPageAnz; ++k) {
    LoadDEckPage(k, "Move Real DRec");
    pages.insert(pages.end(), Frame1, Frame1 + PageSize);
  }
  return pages;
}

Mesh ReadRawMesh(const std::string& path, bool packed) {
  ReadRequest q;
  q.path = path;
  q.typ = RAW;
  q.countPagesOnly = true;
  q.packedMesh = packed;
  Mesh m;
  q.mesh = &m;
  DirRec row;
  const ReadResult r = ReadObject(q, row);
  EXPECT_TRUE(r.done) << path << ": " << r.fault;
  return m;
}
