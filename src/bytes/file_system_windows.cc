// The file system of Windows: files are told apart by volume and file
// index, and names are held in UTF-8 and handed to the wide-character
// functions; the places of outputs are output_place_windows.cc's.
#include "bytes/file_identity.h"
#include "bytes/folder_lock.h"
#include "bytes/standard_streams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bytes/windows_names.h"

// The C runtime's own split of the wide command line (msvcrt exports it).
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int glob,
                              int *start_info);

using namespace windows_names;

file_kind kind_of(const char *name)
{
    file_id id;
    file_kind kind;
    return query_name(name, id, kind) ? kind : file_kind::missing;
}

bool can_write(const char *name)
{
    return _waccess(wide_name(name).text, 2) == 0;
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
    static wchar_t buf[32768];
    DWORD got = GetFullPathNameW(wide_name(name).text, sizeof buf / sizeof buf[0], buf, nullptr);
    if (got == 0 || got >= sizeof buf / sizeof buf[0])
        return {};
    std::string path = utf8_of(buf);
    size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos && kind_of(path.substr(0, cut + 1).c_str()) != file_kind::directory)
        return {};
    return path;
}


FILE *create_scratch_file(const std::string &dir)
{
    std::string pattern = dir + "\\korven-XXXXXX";
    int made = make_new_file(pattern.data());
    if (made < 0)
        return nullptr;
    _close(made);
    // Opened again to be deleted when it is closed, or the process ends.
    int fd = _wopen(wide_name(pattern.c_str()).text, _O_RDWR | _O_BINARY | _O_TEMPORARY);
    if (fd < 0) {
        DeleteFileW(wide_name(pattern.c_str()).text);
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

bool set_room_aside(FILE *, uint64_t, uint64_t)
{
    return false;
}

void give_back_room(FILE *)
{
}

bool seek_to(FILE *fp, uint64_t offset)
{
    return _fseeki64(fp, static_cast<__int64>(offset), SEEK_SET) == 0;
}

int sync_stream(FILE *fp)
{
    return sync_descriptor(descriptor_of(fp));
}

int descriptor_of(FILE *fp)
{
    return _fileno(fp);
}

int sync_descriptor(int fd)
{
    return _commit(fd);
}

uint64_t file_size_of(FILE *fp)
{
    struct _stat64 st;
    if (_fstat64(_fileno(fp), &st) != 0 || (st.st_mode & _S_IFREG) == 0 || st.st_size < 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

void binary_standard_streams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

unsigned open_standard_descriptors()
{
    // A Windows program started without standard handles gets streams that
    // fail every write; none can be taken by a file it opens.
    unsigned closed = 0;
    DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (unsigned fd = 0; fd < 3; fd++) {
        HANDLE h = GetStdHandle(which[fd]);
        if (h == nullptr || h == INVALID_HANDLE_VALUE)
            closed |= 1u << fd;
    }
    return closed;
}

const char *standard_output_name()
{
    return nullptr;
}

FILE *standard_input_stream()
{
    int fd = _dup(0);
    if (fd < 0)
        return nullptr;
    _setmode(fd, _O_BINARY);
    FILE *fp = _fdopen(fd, "rb");
    if (fp == nullptr)
        _close(fd);
    return fp;
}

bool is_standard_input(FILE *fp)
{
    file_id a, b;
    file_kind ka, kb;
    return query(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))), a, ka) &&
           query(GetStdHandle(STD_INPUT_HANDLE), b, kb) && ka == file_kind::regular &&
           kb == file_kind::regular && a == b;
}

bool is_file_of_descriptor(const char *name, int fd)
{
    file_id a, b;
    file_kind ka, kb;
    return query_name(name, a, ka) && query(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), b, kb) &&
           ka == file_kind::regular && kb == file_kind::regular && a == b;
}

namespace {

std::vector<HANDLE> folder_locks;

} // namespace

int try_lock_folder(const std::string &dir)
{
    // A lock file opened without sharing: a second run cannot open it. It
    // goes when the run ends, however it ends.
    std::string name = dir + "\\.korven.lock";
    HANDLE h = CreateFileW(wide_name(name.c_str()).text, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Denied while it is there: another run's, on its way out.
        bool held = error == ERROR_SHARING_VIOLATION ||
                    (error == ERROR_ACCESS_DENIED &&
                     GetFileAttributesW(wide_name(name.c_str()).text) != INVALID_FILE_ATTRIBUTES);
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

int own_descriptor_of(const char *)
{
    return -1;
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

namespace {

// The command line split as the C runtime splits it, with whether each
// argument had a quoted part (such a one is never expanded).
struct split_argument {
    std::wstring text;
    bool quoted = false;
};
std::vector<split_argument> split_command_line(const wchar_t *line)
{
    std::vector<split_argument> args;
    const wchar_t *p = line;
    // The program's name ends at the next blank, or in quotes at the quote.
    split_argument first;
    if (*p == L'"') {
        for (p++; *p != L'\0' && *p != L'"'; p++)
            first.text += *p;
        if (*p == L'"')
            p++;
    } else {
        for (; *p != L'\0' && *p != L' ' && *p != L'\t'; p++)
            first.text += *p;
    }
    args.push_back(first);
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            p++;
        if (*p == L'\0')
            break;
        split_argument a;
        bool in_quotes = false;
        for (; *p != L'\0' && (in_quotes || (*p != L' ' && *p != L'\t')); p++) {
            size_t slashes = 0;
            while (*p == L'\\') {
                slashes++;
                p++;
            }
            if (*p == L'"') {
                a.text.append(slashes / 2, L'\\');
                if (slashes % 2 == 1) {
                    a.text += L'"';
                } else if (in_quotes && p[1] == L'"') {
                    a.text += L'"';
                    p++;
                } else {
                    in_quotes = !in_quotes;
                    a.quoted = true;
                }
            } else {
                a.text.append(slashes, L'\\');
                if (*p == L'\0')
                    break;
                a.text += *p;
            }
        }
        args.push_back(a);
        if (*p == L'\0')
            break;
    }
    return args;
}

// The names a pattern matches, in its folder, sorted without regard to
// case; none when it matches nothing.
std::vector<std::wstring> names_matching(const std::wstring &pattern)
{
    std::vector<std::wstring> names;
    size_t cut = pattern.find_last_of(L"\\/:");
    std::wstring folder = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(folder + name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end(), [](const std::wstring &a, const std::wstring &b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

} // namespace

char **program_arguments(int &argc, char **argv)
{
    int wide_count = 0, start_info = 0;
    wchar_t **wide = nullptr, **env = nullptr;
    if (__wgetmainargs(&wide_count, &wide, &env, 0, &start_info) != 0 || wide == nullptr ||
        wide_count != argc)
        return argv;
    // Which were quoted, from the command line itself, when it splits the
    // same way.
    std::vector<split_argument> split = split_command_line(GetCommandLineW());
    bool known = split.size() == static_cast<size_t>(wide_count);
    for (int i = 1; known && i < wide_count; i++)
        known = split[i].text == wide[i];
    // Kept for the whole run, as argv is.
    static std::vector<std::string> texts;
    static std::vector<char *> args;
    texts.clear();
    bool words = true; // after --, every argument is a word
    for (int i = 0; i < wide_count; i++) {
        std::wstring arg = wide[i];
        bool word = i > 0 && (!words || (arg[0] != L'/' && arg[0] != L'-'));
        if (i > 0 && words && arg == L"--")
            words = false;
        if (word && known && !split[i].quoted && arg.find_first_of(L"*?") != std::wstring::npos) {
            std::vector<std::wstring> names = names_matching(arg);
            for (const std::wstring &n : names)
                texts.push_back(utf8_of(n.c_str()));
            if (!names.empty())
                continue;
        }
        texts.push_back(utf8_of(wide[i]));
    }
    args.clear();
    for (std::string &t : texts)
        args.push_back(t.data());
    args.push_back(nullptr);
    argc = static_cast<int>(texts.size());
    return args.data();
}

FILE *open_file(const char *name, const char *mode)
{
    wchar_t wide_mode[8] = {};
    for (size_t i = 0; i + 1 < sizeof wide_mode / sizeof wide_mode[0] && mode[i] != '\0'; i++)
        wide_mode[i] = static_cast<wchar_t>(mode[i]);
    return _wfopen(wide_name(name).text, wide_mode);
}

std::string folder_of(const std::string &path)
{
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
    // The root keeps its separator: C:\ and \ are folders, C: is another.
    size_t root = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    return path.substr(0, cut == root ? cut + 1 : cut);
}

std::string name_in(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    char last = dir.back();
    return last == '\\' || last == '/' || last == ':' ? dir + name : dir + "\\" + name;
}

std::string temporary_folder()
{
    static wchar_t buf[MAX_PATH + 2];
    DWORD got = GetTempPathW(sizeof buf / sizeof buf[0], buf);
    if (got == 0 || got >= sizeof buf / sizeof buf[0])
        return {};
    std::string dir = utf8_of(buf);
    // Without its last separator, as the folder of a path is.
    if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

bool write_through(FILE *fp, std::string_view bytes)
{
    // The C runtime's own buffer: its writes are as large as asked.
    return fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
}

size_t read_at(FILE *fp, char *to, size_t n, uint64_t offset)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    size_t got = 0;
    while (got < n) {
        OVERLAPPED at = {};
        uint64_t where = offset + got;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD want = n - got < (1u << 30) ? static_cast<DWORD>(n - got) : (1u << 30);
        DWORD k = 0;
        if (!ReadFile(h, to + got, want, &k, &at))
            return GetLastError() == ERROR_HANDLE_EOF ? got : SIZE_MAX;
        if (k == 0)
            return got;
        got += k;
    }
    return got;
}
