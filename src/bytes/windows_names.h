// What the Windows build's file system units share: names in UTF-8 as wide
// characters and back, what a handle or a name is, and new files made
// under a pattern. Windows only.
#pragma once

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "bytes/file_identity.h"

namespace windows_names {

// A name in UTF-8 as wide characters, and back. A name too long for the
// buffer, or not UTF-8, gives an empty one, which names no file.
struct wide_name {
    wchar_t text[32768];
    explicit wide_name(const char *name)
    {
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, text,
                                    static_cast<int>(sizeof text / sizeof text[0]));
        if (n <= 0)
            text[0] = L'\0';
    }
};

inline std::string utf8_of(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    s.pop_back();
    return s;
}

// The identity and kind of what handle designates.
inline bool query(HANDLE handle, file_id &id, file_kind &kind)
{
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        kind = file_kind::special;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? file_kind::directory
                                                               : file_kind::regular;
    id = {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

inline bool query_name(const char *name, file_id &id, file_kind &kind)
{
    HANDLE h = CreateFileW(wide_name(name).text, 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool ok = query(h, id, kind);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok;
}

inline HANDLE handle_of(FILE *fp)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
}

// mkstemp on a name in UTF-8: the six X at its end are rewritten until a
// new file is made. The descriptor, or -1.
inline int make_new_file(char *pattern)
{
    size_t n = strlen(pattern);
    if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0)
        return -1;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 rng(seed());
    for (int tries = 0; tries < 100; tries++) {
        for (size_t i = n - 6; i < n; i++)
            pattern[i] = letters[rng() % (sizeof letters - 1)];
        int fd = _wsopen(wide_name(pattern).text, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY,
                         _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace windows_names
