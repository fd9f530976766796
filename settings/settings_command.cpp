/*
 * Loads the settings record, lays typed fields over its box texts, then prints the four values or
 * saves them. settings_command drives this: the texts from load_parm go through typed_over, then
 * to settings_lines when nothing was typed, or else to save_parm, whose refusals rejection_lines
 * formats. Output and exit status are handed back in a CommandOutput, not printed here.
 * headless_unset_text works apart from that path, choosing its message from a load result.
 */
#include "settings_command.h"

#include <algorithm>

#include "printable_text.h"
#include "utf8_text.h"

namespace tovu {

namespace {

// Indexed in step with ParmTexts, and spelled as save_parm names the fields in its rejections.
constexpr const char* kFieldNames[] = {"Meas.txt folder", "Meas.dat folder", "Idle", "Sampling"};

// The command that saves the settings, as the texts name it.
constexpr const char* kSaveCommand = "tovu-headless --settings --meas-txt DIR --meas-dat DIR";

}  // namespace

std::string setting_box_text(const std::string& text) {
    // find returns npos when there is no NUL, and min turns that into the full length.
    const std::string_view shown(text.data(), std::min(text.find('\0'), text.size()));
    return std::string(trim_spaces(shown));
}

ParmTexts typed_over(const LoadedParmResult& loaded, const TypedSettings& typed) {
    ParmTexts boxes;
    // A typed empty string still counts as typed and replaces the box text; just an absent field
    // keeps it.
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = typed[i] ? *typed[i] : setting_box_text(loaded.texts[i]);
    return boxes;
}

std::string settings_lines(const ParmTexts& boxes) {
    std::string lines;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        lines += std::string(kFieldNames[i]) + ": " + printable_text(boxes[i]) + "\n";
    return lines;
}

std::string rejection_lines(const Rejection& rejected, const std::string& program) {
    std::string lines = program + ": " + rejected.rule_text() + ": " + rejected.value + "\n  ";
    for (const char c : rejected.message) {
        // Messages may break lines with CR LF. Dropping the CR and indenting after each LF keeps
        // continuation lines under the heading line.
        if (c == '\r') continue;
        lines += c;
        if (c == '\n') lines += "  ";
    }
    return lines + "\n";
}

CommandOutput settings_command(const TypedSettings& typed, const std::filesystem::path& file) {
    CommandOutput said;
    const LoadedParmResult loaded = load_parm(file);
    const bool any_typed = std::any_of(typed.begin(), typed.end(), [](const auto& field) { return field.has_value(); });
    if (!any_typed) {
        said.out = settings_lines(typed_over(loaded, typed));
        // A damaged file also sets the error, so its settings are printed and the status is still
        // 1. A missing file gets a note on err but keeps status 0.
        if (!loaded.error.empty()) {
            said.err = "tovu-headless: " + loaded.error.text + "\n";
            said.status = 1;
        } else if (!loaded.found) {
            said.err = "tovu-headless: no Tovu.bin in " + printable_text(current_directory_text()) +
                       " yet: these are the settings the window offers; " + kSaveCommand + " saves them\n";
        }
        return said;
    }
    // The messages are printed from the summary, each rejection with its rule. A rejected field
    // saves nothing: a mistyped option never blanks a setting that works.
    const SaveSummary saved = save_parm(
        typed_over(loaded, typed), [](const std::string&) {}, file, disk_files(), SaveRule::AllOrNothing);
    for (const Rejection& rejected : saved.rejected) said.err += rejection_lines(rejected, "tovu-headless");
    if (saved.write_failed) said.err += "tovu-headless: " + saved.write_message + "\n";
    // Rejections and a write failure cannot occur together here, since AllOrNothing opens the file
    // after all four fields have passed.
    const bool all_saved = !saved.write_failed && saved.rejected.empty();
    (all_saved ? said.out : said.err) += "tovu-headless: " + saved.status.text + "\n";
    said.status = all_saved ? 0 : 1;
    return said;
}

StatusText headless_unset_text(const LoadedParmResult& loaded) {
    const std::string then =
        "; save the settings with " + std::string(kSaveCommand) + ", then start tovu-headless again: ";
    // The order matters: a missing file has no reason either, so it must be told apart first. What
    // reaches the last return was read, but holds no folder.
    if (!loaded.found)
        return StatusText::of("No settings are saved in this folder yet (no Tovu.bin)" + then,
                              current_directory_text());
    if (!loaded.reason.empty())
        return StatusText::of("Cannot read Tovu.bin (" + loaded.reason +
                                  "); make it readable, or remove it and save the settings with " + kSaveCommand +
                                  ", then start tovu-headless again: ",
                              current_directory_text());
    return StatusText::of("Tovu.bin holds no Meas.txt folder" + then, current_directory_text());
}

}  // namespace tovu
