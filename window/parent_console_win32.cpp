#include "parent_console_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

namespace tovu {

bool asks_for_console_text(const std::vector<std::wstring>& args) {
    for (const std::wstring& arg : args) {
        if (arg == L"--help" || arg == L"--version") return true;
    }
    return false;
}

namespace {

std::vector<std::wstring> command_line_args() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> out;
    for (int i = 1; args && i < count; ++i) out.emplace_back(args[i]);
    LocalFree(args);
    return out;
}

// A standard handle that leads nowhere: a GUI program started from a console gets none.
bool leads_nowhere(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

bool attach_to_parent_console() {
    if (!asks_for_console_text(command_line_args())) return false;
    const bool out = leads_nowhere(STD_OUTPUT_HANDLE);
    const bool err = leads_nowhere(STD_ERROR_HANDLE);
    if (!(out || err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    if (out) std::freopen("CONOUT$", "w", stdout);
    if (err) std::freopen("CONOUT$", "w", stderr);
    return true;
}

// Runs before main(), so the answer to --help or --version finds its console.
[[maybe_unused]] const bool attached = attach_to_parent_console();

}  // namespace

}  // namespace tovu
