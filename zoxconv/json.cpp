// JSON lines for zoxconv's scripts: strings escaped as JSON wants them, and the lines of a run.
#include "zoxconv/json.h"

#include <cstdio>

#include "zoxconv/write.h"

namespace {

// The length of the well-formed UTF-8 character at s[i], 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = s[i];
  // The lead byte alone sets the length: 0xE2 >> 4 is 14, so 3 bytes. A stray continuation byte
  // such as 0x80 matches no case and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // 0xC0 and 0xC1 could only begin overlong forms. The size test must come before the loop, which
  // reads up to s[i + n - 1].
  if (n == 0 || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4) || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  const unsigned char d = s[i + 1 < s.size() ? i + 1 : i];
  // The second byte rules out overlong forms (after E0, F0), surrogates (after ED) and values
  // above U+10FFFF (after F4).
  if ((n == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) ||
      (n == 4 && ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))))
    return 0;
  return n;
}

}  // namespace

FILE* JsonStream() { return IsStandardOutput("-") ? stderr : stdout; }

void JsonLine(const std::string& text) {
  std::fputs(text.c_str(), JsonStream());
  std::fputc('\n', JsonStream());
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
      ++i;
    } else if (c < 0x20) {
      const char* named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
      if (named) {
        out += named;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
      ++i;
    } else if (const size_t n = Utf8Length(text, i)) {
      out.append(text, i, n);
      i += n;
    } else {
      // Only one byte is passed over, so reading resumes right behind it: 0xC3 followed by 'A'
      // gives U+FFFD, then A.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out + "\"";
}

void JsonResult(const Job& job, const char* word, const std::string& message) {
  // word goes in unescaped, so it must hold no quotes, backslashes or control characters.
  JsonLine("{\"type\":\"result\",\"input\":" + JsonString(job.input) + ",\"output\":" + JsonString(job.output) +
           ",\"status\":\"" + word + "\"" + (message.empty() ? std::string() : ",\"message\":" + JsonString(message)) +
           "}");
  // Flushed per result, so that a script reading a pipe gets each line at once.
  std::fflush(JsonStream());
}

void JsonError(const std::string& message) {
  JsonLine("{\"type\":\"error\",\"message\":" + JsonString(message) + "}");
}

void JsonSummary(int converted, int failed, int skipped) {
  JsonLine("{\"type\":\"summary\",\"converted\":" + std::to_string(converted) +
           ",\"failed\":" + std::to_string(failed) + ",\"skipped\":" + std::to_string(skipped) + "}");
}
