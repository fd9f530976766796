// Text from outside (a field of Meas.txt, a path from Tovu.bin, a system's error text) as a
// message may show it: always one line of printable characters, whatever bytes it held, so that
// it cannot break a log line in two, move a terminal's cursor or hide part of itself. Every
// message goes through it: StatusText::of, the messages of Save PARM and the lock, the programs'
// own lines.
#pragma once

#include <string>
#include <string_view>

namespace tovu {

// `text` with what is not printable written out in ASCII; everything else, other languages'
// letters included, as it stands:
// - a NUL as \0, a run of them once with its length: \0{250};
// - tab, line feed and carriage return as \t, \n and \r, every other control character (and
//   DEL) as \x1b;
// - C1 controls, the line and paragraph separators, the marks that turn text right to left and
//   the invisible byte-order mark as \u009b, \u2028, \u202e, \ufeff;
// - each byte that is not part of valid UTF-8 as \xff.
// A backslash stays as it is (it is a Windows path's separator), so text already written out
// comes through unchanged.
std::string printable_text(std::string_view text);
// The same, appended to `out`.
void append_printable(std::string& out, std::string_view text);

}  // namespace tovu
