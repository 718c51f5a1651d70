// Test support for the readers and writers in-process: a fresh page store, directory table and
// 32000-byte text buffer around each test, with OBTPath in a temporary directory, and the console
// output of a run that must end through the fatal path.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "state/types.h"
#include "model/dirtable.h"
#include "tests/support/zoxrun.h"

struct Mesh;
// The mesh of a RAW file as zoxconv reads it for an export (the pages counted only), its
// triangles packed or not; a fault fails the test.
Mesh ReadRawMesh(const std::string& path, bool packed);

// Every point page, then every triangle page, of the object in the store, as stored.
std::vector<Byte> StoredPages();

class StoreFixture : public ::testing::Test {
 protected:
  TempDir dir;
  std::vector<Byte> buf;
  void SetUp() override;
  void TearDown() override;
  // Writes the file into the directory and names it in row 1 of the table, of type typ; the
  // row's other fields stay as they are.
  DirRec& Row(const std::string& name, const std::string& bytes, OTyp typ);
  // What run wrote on the console when, in a child process with standard output sent to a file,
  // it ended with exit code 1 (the fatal path); a run that returns fails the test.
  std::string FatalOutput(const std::function<void()>& run);
};
