// zoxconv's lines for scripts (--json): one JSON object a line, on standard output, or on standard
// error while standard output carries a converted file (-o -). Plain functions, no state of their own.
#pragma once
#include <cstdio>
#include <string>

#include "zoxconv/plan.h"

// text as a JSON string with its quotes; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);
// Where the lines go, and one line (text without its line end).
FILE* JsonStream();
void JsonLine(const std::string& text);
// An input's result in a conversion run: status "converted", "failed" or "skipped".
void JsonResult(const Job& job, const char* status, const std::string& message);
void JsonError(const std::string& message);   // a fault of an argument, not of one input
void JsonSummary(int converted, int failed, int skipped);
