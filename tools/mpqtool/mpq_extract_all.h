// Extracting every member an archive lists into a folder, on several
// threads, with the results, messages and status of one.
#pragma once

#include <string>
#include <vector>

#include "common/mpq/mpq.h"

// The archive at `path`, or null with a line saying it is none.
mpq_archive_t *Mpq_OpenArchiveOrSay(const char *path);

// Every name of the listfile; false (with a line saying why) when the
// archive has none, it cannot be read or it names more than a listing keeps
// (the names taken are still given).
bool Mpq_ListNames(mpq_archive_t *archive, const char *path, std::vector<std::string> *names);

// The disk path of a member under `dir`, or "" for a name that would leave it.
std::string Mpq_MemberPath(const std::string &dir, const std::string &name);

// Extracts every member listed by the archive at `path` (open in `archive`)
// into `dir`, on `jobs` threads, each reading through its own handle. Every
// member is tried; what fails is said on standard error in listing order,
// whatever the number of threads. True when every member was extracted.
bool Mpq_ExtractAll(mpq_archive_t *archive, const char *path, const char *dir, unsigned jobs);

// The processors this process may run on.
unsigned Mpq_AvailableCores();
