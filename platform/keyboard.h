// The PC key buffer: a key is a character; an extended key is the character 0 followed by its scan
// code. Fed by the key script ZOX_KEYS (then the only source), the window, the terminal in raw
// mode or plain standard input. Owns the buffer and the BIOS shift-state byte.
#pragma once
#include <cstdint>
#include <string>

// Chooses the key source once, at start. Safe to call more than once.
void KbdInit();
// True when a key is waiting; the key stays in the buffer.
bool KbdKeyPressed();
// Blocks until a key is waiting, without taking it. Ends the program (exit 3) when the source is used up.
void KbdWaitKey();
// Takes the next character; extended keys come as 0, then the scan code. Ends the program with
// exit code 3 when the source is used up, saying on stderr "ZOX_KEYS exhausted" for the script
// and "standard input ended" for standard input or the terminal.
char KbdReadKey();
// The BIOS shift-state byte: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 4 Scroll, 5 Num, 6 Caps, 7 Insert.
uint8_t KbdShiftState();

// Feeding side, used by the window. The buffer holds 15 keys as the PC's did (an extended key is
// one); a key beyond that is dropped with a beep (the bell on standard output). The key script
// and standard input are not limited.
void KbdPush(char c);
void KbdPushExtended(uint8_t scan);
void KbdSetShiftState(uint8_t state);
// Graphics registers where a snap:PATH token writes the screen; without a handler the token is passed over.
using KbdSnapHandler = void (*)(const std::string& path);
void KbdSetSnapHandler(KbdSnapHandler handler);
// The window registers its event pump: it moves window events into the buffer, waiting at most
// timeout_ms; returns false when the window was closed.
using KbdPump = bool (*)(int timeout_ms);
void KbdSetPump(KbdPump pump);
// Waits ms milliseconds keeping the window up to date (its keys still reach the buffer); without
// a window it simply sleeps. A closed window ends the program (exit 0).
void KbdIdle(unsigned ms);
// Tests only: forgets the source, the buffer, the script, the shift state, pump and snap handler,
// so that the next KbdInit reads ZOX_KEYS afresh.
void KbdResetForTest();
