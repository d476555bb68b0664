// The lock that keeps two runs of one user from writing into one folder at
// once.
#pragma once

#include <string>
#include <vector>

// Takes an exclusive lock on the folder dir, held until
// release_folder_locks or the end of the process. On POSIX systems it is a
// lock file of the user's own in a private folder (korven's folder in
// $XDG_RUNTIME_DIR when that is the user's own of mode 0700, else in
// $XDG_CACHE_HOME or ~/.cache, else /tmp/korven-UID; each used only when it
// is, or can be made, the user's own folder of mode 0700), named for the
// folder's identity: only the same user's runs wait for each other, and no
// other user can hold a run up or switch its lock off. On Windows a lock
// file in the folder, opened without sharing. A folder that is not there
// needs none. Returns 1 when taken, 0 when another process holds it (try
// again later), -1 after the message when no lock can be had (no private
// folder), for the run to fail.
int try_lock_folder(const std::string &dir);
void release_folder_locks();

// Waits ms milliseconds.
void pause_ms(int ms);

// Locks the folders the outputs of names will be written into (a null name
// stands for the current folder, where the default names are), one after
// the other in a fixed order, so that two runs never mix their outputs in a
// folder and never wait on each other. Waits up to a minute for another
// run's lock, saying so once. Returns 0, or 1 after a message naming the
// folder when the wait was in vain or no lock can be had. The locks are
// held until the run ends.
int lock_output_folders(const std::vector<const char *> &names);
