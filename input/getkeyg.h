// Keyboard and graphic line input: the shift-state query, the filtered key reader, the line
// editor on the graphics screen, the beep, the file-exists test and upper-casing. Also owns the
// program-wide key variable Ch that the three key loops read into.
#pragma once
#include <bitset>
#include <string>
#include "platform/keys.h"
#include "state/types.h"

constexpr Byte DEL = ScanDel;

using CharSet = std::bitset<256>;
CharSet MakeCharSet(const std::string& chars);
// Digits, A..Z, a..z and the underscore: the name field's set.
CharSet NameSet();
// J, N, j, n: the answers of the questions.
CharSet JNSet();

// The last key of a key loop: a plain key folded to upper case, an extended key as scan + 128.
extern char Ch;
inline Byte ChByte() { return Byte(Ch); }
// The two values a routine leaves in Ch for its caller instead of a key: the key is answered
// and the browser reads the next one on the screen as it stands (no rebuild); the conversion
// menu refused the key and reads another.
constexpr char ChErledigt = 0;
constexpr char ChNochmal = 1;
// Reads one key into Ch the way the three key loops do.
void ReadCh();

void Beep();
bool KeyStatus(Byte Taste, Byte Typ);
char GetCharG(const CharSet& okset, bool show);
std::string GetStringG(const CharSet& okset, const std::string& stemp, Integer maxlen);
// True when an entry of that name exists, case ignored (a read-only file and a directory too);
// False for the empty name.
bool FileExists(const std::string& FileName);
std::string UpCaseStr(const std::string& s);
