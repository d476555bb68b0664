// The file system of Windows: files are told apart by volume and file
// index, and a finished output takes its name's place with MoveFileEx.
#include "bytes/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <vector>

namespace {

// The identity and kind of what handle designates.
bool query(HANDLE handle, file_id &id, file_kind &kind)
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

bool query_name(const char *name, file_id &id, file_kind &kind)
{
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool ok = query(h, id, kind);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok;
}

HANDLE handle_of(FILE *fp)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
}

} // namespace

file_kind kind_of(const char *name)
{
    file_id id;
    file_kind kind;
    return query_name(name, id, kind) ? kind : file_kind::missing;
}

bool id_of_name(const char *name, file_id &id)
{
    file_kind kind;
    return query_name(name, id, kind) && kind == file_kind::regular;
}

bool id_of_stream(FILE *fp, file_id &id)
{
    file_kind kind;
    return query(handle_of(fp), id, kind) && kind == file_kind::regular;
}

bool is_directory_stream(FILE *fp)
{
    file_id id;
    file_kind kind;
    return query(handle_of(fp), id, kind) && kind == file_kind::directory;
}

bool is_descriptor_name(const char *)
{
    // Windows reaches no open descriptor by a file name.
    return false;
}

bool id_of_new_name(const char *name, file_id &folder, std::string &base, bool &ignores_case)
{
    std::string s = name;
    size_t cut = s.find_last_of("/\\:");
    std::string dir = cut == std::string::npos ? "." : s.substr(0, cut + 1);
    base = cut == std::string::npos ? s : s.substr(cut + 1);
    if (base.empty() || !id_of_folder(dir.c_str(), folder))
        return false;
    ignores_case = true;
    return true;
}

std::string full_path(const char *name)
{
    size_t n = strlen(name);
    if (n == 0 || name[n - 1] == '/' || name[n - 1] == '\\' || name[n - 1] == ':')
        return {};
    char buf[MAX_PATH * 4];
    DWORD got = GetFullPathNameA(name, sizeof buf, buf, nullptr);
    if (got == 0 || got >= sizeof buf)
        return {};
    std::string path = buf;
    size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos && kind_of(path.substr(0, cut + 1).c_str()) != file_kind::directory)
        return {};
    return path;
}

bool is_writable(const char *name)
{
    return _access(name, 2) == 0;
}

FILE *create_temporary(char *pattern, const char *)
{
    int fd = mkstemp(pattern);
    if (fd < 0)
        return nullptr;
    _setmode(fd, _O_BINARY);
    FILE *fp = _fdopen(fd, "wb");
    if (fp == nullptr) {
        _close(fd);
        DeleteFileA(pattern);
    }
    return fp;
}

FILE *create_scratch_file(const std::string &dir)
{
    std::string pattern = dir + "\\korven-XXXXXX";
    int made = mkstemp(pattern.data());
    if (made < 0)
        return nullptr;
    _close(made);
    // Opened again to be deleted when it is closed, or the process ends.
    int fd = _open(pattern.c_str(), _O_RDWR | _O_BINARY | _O_TEMPORARY);
    if (fd < 0) {
        DeleteFileA(pattern.c_str());
        return nullptr;
    }
    FILE *fp = _fdopen(fd, "w+b");
    if (fp == nullptr)
        _close(fd);
    return fp;
}

void start_writing_out(FILE *, uint64_t, uint64_t)
{
}

int sync_stream(FILE *fp)
{
    return _commit(_fileno(fp));
}

int replace_file(const char *from, const char *to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

void remove_file(const char *name)
{
    DeleteFileA(name);
}

void binary_standard_streams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void open_standard_descriptors()
{
    // A Windows program started without standard handles gets streams that
    // fail every write; none can be taken by a file it opens.
}

bool is_standard_input(FILE *fp)
{
    file_id a, b;
    file_kind ka, kb;
    return query(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))), a, ka) &&
           query(GetStdHandle(STD_INPUT_HANDLE), b, kb) && ka == file_kind::regular &&
           kb == file_kind::regular && a == b;
}

bool lock_temporary(FILE *)
{
    // The file is open without delete sharing: no other run can remove it
    // while this one holds it.
    return true;
}

void remove_stale_temporaries(const std::string &dir)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*.korven-??????").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        // Fails while a live run has the file open.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((dir + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

namespace {

std::vector<HANDLE> folder_locks;

} // namespace

int try_lock_folder(const std::string &dir)
{
    // A lock file opened without sharing: a second run cannot open it. It
    // goes when the run ends, however it ends.
    std::string name = dir + "\\.korven.lock";
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Denied while it is there: another run's, on its way out.
        bool held = error == ERROR_SHARING_VIOLATION ||
                    (error == ERROR_ACCESS_DENIED &&
                     GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES);
        return held ? 0 : -1;
    }
    folder_locks.push_back(h);
    return 1;
}

void release_folder_locks()
{
    for (HANDLE h : folder_locks)
        CloseHandle(h);
    folder_locks.clear();
}

void pause_ms(int ms)
{
    Sleep(static_cast<DWORD>(ms));
}

bool is_planted_link(const char *)
{
    // Windows has no shared sticky folders; making a link takes a right of
    // its own.
    return false;
}

int write_to_descriptor(const char *, const char *)
{
    return -1;
}

bool id_of_folder(const char *dir, file_id &id)
{
    file_kind kind;
    return query_name(dir, id, kind) && kind == file_kind::directory;
}

bool is_terminal(int fd)
{
    return _isatty(fd) != 0;
}

bool same_terminal(int, int)
{
    // A Windows program has one console.
    return true;
}

void write_to_terminal(int fd, const char *text)
{
    _write(fd, text, static_cast<unsigned>(strlen(text)));
}
