// Why a file could not be opened, in words: korven's own for the failures
// users meet most, so that every build says them the same, else the
// system's.
#pragma once

// The text of the error number err ("No such file or directory").
const char *error_text(int err);
