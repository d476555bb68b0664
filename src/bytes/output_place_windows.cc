// The places of outputs on Windows, the temporaries made there and the
// journal that lets a later run remove exactly them.
#include "bytes/output_place.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bytes/error_text.h"
#include "bytes/report.h"
#include "bytes/temp_journal.h"
#include "bytes/windows_names.h"

using namespace windows_names;

// The places of outputs. Windows has no shared sticky folders, and making a
// link takes a right of its own: a place is found by the name's full path,
// and nothing on the way counts as planted.
place_found find_output_place(const char *name, output_place &p)
{
    p = output_place();
    std::string full = full_path(name);
    size_t cut = full.find_last_of("\\/");
    if (full.empty() || cut == std::string::npos)
        return place_found::unusable;
    p.folder_path = full.substr(0, cut + 1);
    p.base = full.substr(cut + 1);
    p.kind = kind_of(full.c_str());
    // A name longer than NTFS and FAT hold (255 UTF-16 units) falls back.
    wide_name base(p.base.c_str());
    if (p.base.empty() || p.kind == file_kind::directory || wcslen(base.text) > 255)
        return place_found::unusable;
    return place_found::found;
}

bool find_folder_place(const std::string &dir, output_place &p)
{
    p = output_place();
    file_id id;
    if (!id_of_folder(dir.c_str(), id))
        return false;
    p.folder_path = dir;
    p.kind = file_kind::directory;
    return true;
}

void release_place(output_place &) {}

int keep_folder(const output_place &)
{
    return -1;
}

void close_folder(int) {}

bool can_hold_name(const output_place &p)
{
    // Probed with a name of korven's own that ends in the name itself, so
    // that a run killed here leaves no file at the output's name.
    // What is too long was refused before: the name is cut to fit beside
    // the prefix, at a character's start.
    std::string_view tail = p.base;
    while (tail.size() > 255 - temporary_prefix.size() - 7 ||
           (!tail.empty() && (tail[0] & 0xC0) == 0x80))
        tail.remove_prefix(1);
    std::string made, suffix = "-";
    suffix.append(tail);
    FILE *fp = create_file_at(p, temporary_prefix, made, true, suffix);
    if (fp == nullptr)
        return false;
    fclose(fp);
    DeleteFileW(wide_name(name_in(p.folder_path, made).c_str()).text);
    return true;
}

bool is_writable_at(const output_place &p)
{
    return _waccess(wide_name(p.path().c_str()).text, 2) == 0;
}

FILE *open_at(const output_place &p)
{
    return open_file(p.path().c_str(), "wb");
}

namespace {

// This run's journals, one a folder it makes temporaries in: each open
// without sharing its writes or its removal while the run lives.
struct journal {
    std::string folder;
    std::string path;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool kept = false; // names a file that should have gone and could not
};
struct journals_of_run {
    std::vector<journal> at;
    int failure = 0; // why the last journal could not be made or written
};
journals_of_run journals;

bool write_all(HANDLE h, std::string_view text)
{
    DWORD done = 0;
    return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
           done == text.size();
}

bool record(journal *j, std::string_view line)
{
    if (write_all(j->h, line))
        return true;
    journals.failure = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
    return false;
}

journal *journal_of(const std::string &folder)
{
    for (journal &j : journals.at)
        if (j.folder == folder)
            return &j;
    std::string pattern = name_in(folder, std::string(journal_prefix) + "XXXXXX");
    int fd = make_new_file(pattern.data());
    if (fd < 0) {
        journals.failure = errno;
        return nullptr;
    }
    _close(fd);
    HANDLE h = CreateFileW(wide_name(pattern.c_str()).text, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE || !write_all(h, journal_header)) {
        journals.failure = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        DeleteFileW(wide_name(pattern.c_str()).text);
        return nullptr;
    }
    journals.at.push_back({folder, pattern, h});
    return &journals.at.back();
}

journal *journal_of_place(const output_place &p)
{
    for (journal &j : journals.at)
        if (j.folder == p.folder_path)
            return &j;
    return nullptr;
}

int64_t epoch_seconds(const FILETIME &t)
{
    uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

// What stands at path, for the journal's rules: no owner is told apart.
file_found found_at(const std::string &path)
{
    file_found f;
    HANDLE h = CreateFileW(wide_name(path.c_str()).text, 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE)
        return f;
    if (GetFileInformationByHandle(h, &info)) {
        f.exists = true;
        f.regular = !(info.dwFileAttributes &
                      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
        f.own = true;
        f.one_link = info.nNumberOfLinks == 1;
        f.id = {info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        f.changed = epoch_seconds(info.ftCreationTime);
    }
    CloseHandle(h);
    return f;
}

} // namespace

file_found found_at_place(const output_place &p, const std::string &name)
{
    return found_at(name_in(p.folder_path, name));
}

FILE *create_file_at(const output_place &p, std::string_view prefix, std::string &made,
                     bool recorded, const std::string &suffix)
{
    journal *j = nullptr;
    if (recorded && (j = journal_of(p.folder_path)) == nullptr)
        return nullptr;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 rng(seed());
    for (int tries = 0; tries < 100; tries++) {
        made = std::string(prefix);
        for (int i = 0; i < 6; i++)
            made += letters[rng() % (sizeof letters - 1)];
        made += suffix;
        if (j != nullptr && !record(j, make_line(made, static_cast<int64_t>(time(nullptr)))))
            return nullptr;
        std::string path = name_in(p.folder_path, made);
        int fd = _wsopen(wide_name(path.c_str()).text, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY,
                         _SH_DENYNO, _S_IREAD | _S_IWRITE);
        int err = errno;
        if (fd < 0) {
            if (j != nullptr && !record(j, taken_line(made)))
                return nullptr;
            if (err == EEXIST)
                continue;
            return nullptr;
        }
        file_id id;
        file_kind kind;
        if (j != nullptr && (!query(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id, kind) ||
                             !record(j, made_line(made, id)))) {
            _close(fd);
            DeleteFileW(wide_name(path.c_str()).text);
            return nullptr;
        }
        FILE *fp = _fdopen(fd, "wb");
        if (fp == nullptr) {
            _close(fd);
            DeleteFileW(wide_name(path.c_str()).text);
        }
        return fp;
    }
    return nullptr;
}

int journal_failure()
{
    return journals.failure;
}

bool record_aside(const output_place &p, const std::string &aside, const std::string &target)
{
    journal *j = journal_of_place(p);
    file_found f = found_at(name_in(p.folder_path, target));
    return j != nullptr && f.exists && record(j, aside_line(aside, f.id, target));
}

void record_committed()
{
    for (journal &j : journals.at)
        record(&j, committed_line);
}

void keep_journal_of(const output_place &p)
{
    if (journal *j = journal_of_place(p))
        j->kept = true;
}

int remove_file_at(const output_place &p, const std::string &name)
{
    if (DeleteFileW(wide_name(name_in(p.folder_path, name).c_str()).text) ||
        GetLastError() == ERROR_FILE_NOT_FOUND)
        return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

bool exists_at(const output_place &p, const std::string &name)
{
    return kind_of(name_in(p.folder_path, name).c_str()) != file_kind::missing;
}

int rename_at(const output_place &p, const std::string &from, const std::string &to)
{
    return MoveFileExW(wide_name(name_in(p.folder_path, from).c_str()).text,
                       wide_name(name_in(p.folder_path, to).c_str()).text,
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : -1;
}

void remove_at(int, const char *path, const char *)
{
    // The handler of Ctrl+C runs on a thread of its own: the conversion may
    // take its time there.
    DeleteFileW(wide_name(path).text);
}

void remove_stale_temporaries(const output_place &p, const std::vector<file_id> &spare)
{
    WIN32_FIND_DATAW found;
    std::string pattern = name_in(p.folder_path, std::string(journal_prefix) + "??????");
    HANDLE find = FindFirstFileW(wide_name(pattern.c_str()).text, &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> names;
    do {
        std::string name = utf8_of(found.cFileName);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_journal_name(name))
            names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    auto spared = [&](const file_id &id) {
        for (const file_id &s : spare)
            if (s == id)
                return true;
        return false;
    };
    for (const std::string &name : names) {
        std::string path = name_in(p.folder_path, name);
        file_found journal_file = found_at(path);
        if (!journal_file.regular || !journal_file.one_link || spared(journal_file.id))
            continue;
        // Opened by no one else: the run that holds it while it lives is gone.
        HANDLE h = CreateFileW(wide_name(path.c_str()).text, GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        std::string text;
        char block[4096];
        DWORD n;
        while (text.size() < (1 << 20) && ReadFile(h, block, sizeof block, &n, nullptr) && n > 0)
            text.append(block, n);
        CloseHandle(h);
        journal_record record = read_journal(text);
        if (!record.is_journal)
            continue;
        if (clear_journal(p, record, spare))
            DeleteFileW(wide_name(path.c_str()).text);
    }
}

void remove_journals()
{
    for (journal &j : journals.at) {
        if (j.h != INVALID_HANDLE_VALUE) {
            CloseHandle(j.h);
            j.h = INVALID_HANDLE_VALUE;
        }
        if (!j.kept)
            DeleteFileW(wide_name(j.path.c_str()).text);
    }
}

void end_journals()
{
    remove_journals();
    journals.at.clear();
    journals.failure = 0;
}
