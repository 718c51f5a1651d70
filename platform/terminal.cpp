// The terminal key reader: raw mode on standard input, escape sequences decoded into extended
// keys (0, scan code). Owns the saved termios; leans on the console's code page table.
#include "platform/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

termios gSaved;
bool gRaw = false;
bool gHooked = false;
bool gEof = false;
std::string gPending;   // bytes read but not yet decoded

// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int kSeqMs = 30;

void OnSignal(int sig) {
  TermRestore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void EnterRaw() {
  if (gRaw) return;
  if (tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
  termios t = gSaved;
  // Signals stay on so that Ctrl-C still stops the program; Ctrl-S/Q and CR translation go.
  t.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
  t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IXON);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return;
  gRaw = true;
  if (!gHooked) {
    gHooked = true;
    std::atexit(TermRestore);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, OnSignal);
  }
}

// One byte within timeout_ms: the byte, -1 when none came, -2 at the end of input.
int NextByte(int timeout_ms) {
  if (gPending.empty()) {
    if (gEof) return -2;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0) return -1;
    char b[64];
    ssize_t n = read(STDIN_FILENO, b, sizeof b);
    if (n <= 0) {
      gEof = true;
      return -2;
    }
    gPending.assign(b, size_t(n));
  }
  auto c = static_cast<unsigned char>(gPending[0]);
  gPending.erase(0, 1);
  return c;
}

// The terminal's key sequences and the scan codes they stand for: the final byte of ESC [ x or
// ESC O x, and the number of ESC [ n ~.
struct SeqKey {
  int seq;
  uint8_t scan;
};
const SeqKey kFinals[] = {
    {'A', ScanUp},         {'B', ScanDown},       {'C', ScanRight},      {'D', ScanLeft},
    {'H', ScanHome},       {'F', ScanEnd},        {'P', ScanF1},         {'Q', ScanF1 + 1},
    {'R', ScanF1 + 2},     {'S', ScanF1 + 3},
};
const SeqKey kTildes[] = {
    {1, ScanHome},         {7, ScanHome},         {2, ScanIns},          {3, ScanDel},
    {4, ScanEnd},          {8, ScanEnd},          {5, ScanPgUp},         {6, ScanPgDn},
    {11, ScanF1},          {12, ScanF1 + 1},      {13, ScanF1 + 2},      {14, ScanF1 + 3},
    {15, ScanF1 + 4},      {17, ScanF1 + 5},      {18, ScanF1 + 6},      {19, ScanF1 + 7},
    {20, ScanF1 + 8},      {21, ScanF10},
};

void Ext(std::string& keys, char scan) {
  keys += '\0';
  keys += scan;
}

// After ESC [ (csi) or ESC O: reads to the final byte and appends the key it names, if any.
void DecodeSequence(bool csi, std::string& keys) {
  std::string params;
  int f = NextByte(kSeqMs);
  if (csi && f == '[') {   // Linux console F1..F5: ESC [ [ A..E
    int g = NextByte(kSeqMs);
    if (g >= 'A' && g <= 'E') Ext(keys, char(ScanF1 + (g - 'A')));
    return;
  }
  while (f >= 0 && ((f >= '0' && f <= '9') || f == ';')) {
    params += char(f);
    f = NextByte(kSeqMs);
  }
  if (f < 0) return;
  if (f != '~') {
    for (const auto& e : kFinals)
      if (e.seq == f) Ext(keys, char(e.scan));
    return;
  }
  int n = std::atoi(params.c_str());
  for (const auto& e : kTildes)
    if (e.seq == n) Ext(keys, char(e.scan));
}

void DecodeByte(int b, std::string& keys) {
  if (b == KeyEsc) {
    int c = NextByte(kSeqMs);
    if (c == '[' || c == 'O') {
      DecodeSequence(c == '[', keys);
      return;
    }
    keys += char(KeyEsc);
    if (c >= 0) DecodeByte(c, keys);   // ESC followed by a key of its own (or Alt+key)
    return;
  }
  if (b == 127) {   // the terminal's Backspace
    keys += char(KeyBack);
    return;
  }
  if (b >= 0xC0) {
    std::string u(1, char(b));
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    for (int i = 0; i < more; ++i) {
      int c = NextByte(kSeqMs);
      if (c < 0) return;
      u += char(c);
    }
    int cp = Utf8CharToCp437(u);
    if (cp >= 0) keys += char(cp);
    return;
  }
  if (b >= 0x80) return;   // a stray continuation byte
  keys += char(b);
}

}  // namespace

bool TermIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool TermRead(int timeout_ms, std::string& keys) {
  EnterRaw();
  int b = NextByte(timeout_ms);
  if (b == -2) return false;
  if (b < 0) return true;
  DecodeByte(b, keys);
  // Whatever else already arrived belongs to the same burst of typing.
  while (!gPending.empty()) DecodeByte(NextByte(0), keys);
  return true;
}

void TermRestore() {
  if (!gRaw) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  gRaw = false;
}
