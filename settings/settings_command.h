// The settings from a terminal, for a PC without a screen (tovu-headless --settings): Save PARM's
// tests run on the four boxes as the window fills them at start-up with the given fields typed over
// them, saving all four or, when one is rejected, nothing; or, with no field given, the four
// settings printed as the window would show them. Also the texts
// that tell a user with no settings saved yet what to do. Standard C++ only.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "parm_record.h"
#include "status_text.h"

namespace tovu {

// The fields a settings command types over the boxes, in the boxes' order (Meas.txt folder,
// Meas.dat folder, Idle, Sampling); an empty one keeps the box's text.
using TypedSettings = std::array<std::optional<std::string>, 4>;

// A setting's text as the window's box shows it: cut at the first NUL (a never-set folder is all
// NULs), without spaces at either end.
std::string setting_box_text(const std::string& text);

// The boxes as the window fills them at start-up from `loaded`, with the `typed` fields over them.
ParmTexts typed_over(const LoadedParmResult& loaded, const TypedSettings& typed);

// The four settings, one a line, each as printable_text writes it: "Meas.txt folder: /srv/in" ...
// "Sampling: 120".
std::string settings_lines(const ParmTexts& boxes);

// How a rejected field reads on a terminal: its rule and value, then the message as the window's
// box shows it, indented, one line per line of the box.
std::string rejection_lines(const Rejection& rejected, const std::string& program);

// What the settings command prints on standard output and standard error, and its exit status.
struct CommandOutput {
    int status = 0;
    std::string out;
    std::string err;
};

// The settings command. With no field typed it prints the settings on `out` (and, without a
// Tovu.bin, that they are the defaults, on `err`); 0, or 1 when Tovu.bin cannot be read. With a
// field it runs Save PARM's tests and saves all four fields, or nothing when any is rejected: each
// rejected field and a file that cannot be written on `err`, the save's status on `out` when all
// four were saved (0), else on `err` (1).
CommandOutput settings_command(const TypedSettings& typed, const std::filesystem::path& file = kParmFileName);

// What tovu-headless says when Tovu.bin, as `loaded` found it, gives it no Meas.txt folder to watch: no Tovu.bin, one
// that cannot be read, or one without the folder; each with the command that saves the settings.
StatusText headless_unset_text(const LoadedParmResult& loaded);

}  // namespace tovu
