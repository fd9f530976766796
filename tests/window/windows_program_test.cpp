// tovu.exe's Windows resources and console hook, in a test program of their own (the window is
// not built by the cross build): the version information, the icon and which arguments attach
// the program to its starter's console.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "parent_console_win32.h"

namespace tovu {
namespace {

// The version information of this program, the way Explorer reads it.
std::vector<unsigned char> version_info() {
    // GetModuleFileNameW returns the buffer size when the path was cut short, so a length of
    // MAX_PATH counts as a failure just as 0 does. On every failure the result is an empty vector,
    // which the test asserts on before it queries anything.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return {};
    DWORD ignored = 0;
    std::vector<unsigned char> data(GetFileVersionInfoSizeW(path, &ignored));
    if (data.empty() || !GetFileVersionInfoW(path, 0, static_cast<DWORD>(data.size()), data.data())) return {};
    return data;
}

// Looks the name up in the string table for US English (0409) with the Unicode code page (04B0). A
// missing or empty entry comes back as "(none)", so a failed comparison shows it plainly.
std::wstring string_value(std::vector<unsigned char>& data, const std::wstring& name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(data.data(), key.c_str(), &value, &size) || size == 0) return L"(none)";
    // The size counts characters with the closing null, which is left out here.
    return std::wstring(static_cast<const wchar_t*>(value), size - 1);
}

TEST(WindowsProgram, VersionInformationNamesTheProgramAndItsVersion) {
    auto data = version_info();
    ASSERT_FALSE(data.empty());
    const std::string version = TOVU_VERSION;
    // Widening char by char is enough for a version of plain ASCII characters.
    const std::wstring wide_version(version.begin(), version.end());
    EXPECT_EQ(string_value(data, L"ProductName"), L"Tovu");
    EXPECT_EQ(string_value(data, L"OriginalFilename"), L"tovu.exe");
    EXPECT_EQ(string_value(data, L"FileVersion"), wide_version);
    EXPECT_EQ(string_value(data, L"ProductVersion"), wide_version);

    void* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", &fixed, &size));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
    // The high word is the major number and the low word the minor: 0x00010002 gives "1.2".
    // TOVU_VERSION therefore has to have exactly two parts for this to match.
    EXPECT_EQ(std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)),
              wide_version);
}

TEST(WindowsProgram, IconLoadsAtTheSizesWindowsShows) {
    for (const int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
        ASSERT_NE(icon, nullptr);
        ICONINFO parts{};
        // GetIconInfo creates two new bitmaps that belong to the caller, so both are deleted below
        // along with the icon itself.
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &parts));
        BITMAP colour{};
        ASSERT_NE(GetObjectW(parts.hbmColor, sizeof colour, &colour), 0);
        EXPECT_EQ(colour.bmWidth, size);
        DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        DestroyIcon(static_cast<HICON>(icon));
    }
}

TEST(WindowsProgram, OnlyHelpAndVersionAttachToTheConsole) {
    const struct {
        std::vector<std::wstring> args;
        bool attaches;
    } rows[] = {
        {{}, false},
        {{L"--help"}, true},
        {{L"--version"}, true},
        {{L"-platform", L"windows", L"--version"}, true},
        {{L"-platform", L"windows"}, false},
        {{L"--helpful"}, false},
        {{L"/?"}, false},
    };
    // The "--version" behind "-platform windows" shows that the option need not come first, and
    // "--helpful" that a mere prefix match is not enough.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.empty() ? std::string("(none)") : std::string(row.args[0].begin(), row.args[0].end()));
        EXPECT_EQ(asks_for_console_text(row.args), row.attaches);
    }
}

}  // namespace
}  // namespace tovu
