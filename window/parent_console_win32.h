// tovu.exe on Windows is a GUI program and has no console of its own. Started from a console with
// --help or --version, it writes its answer to that console: before main() runs, it attaches to
// the console of the process that started it, for the standard output and error that are not
// already going to a file or pipe.
#pragma once

#include <string>
#include <vector>

namespace tovu {

// Whether the arguments (without the program's name) ask for text on the console.
bool asks_for_console_text(const std::vector<std::wstring>& args);

}  // namespace tovu
