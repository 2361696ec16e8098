// Extracting every member an archive lists into a folder, on several
// threads, with the results, messages and status of one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/mpq/mpq.h"

// The archive at `path`, or null with a line saying it is none.
mpq_archive_t *Mpq_OpenArchiveOrSay(const char *path);

// A member as the listing names it, with its size and block flags (0 when
// the name is not in the archive).
struct mpq_listed_t {
  std::string name;
  uint32_t file_size;
  uint32_t flags;
};

// Every member of the listfile; false (with a line saying why) when the
// archive has none, it cannot be read or it names more than a listing keeps
// (the members taken are still given).
bool Mpq_ListMembers(mpq_archive_t *archive, const char *path, std::vector<mpq_listed_t> *members);

// The disk path of a member under `dir`, or "" for a name that would leave it.
std::string Mpq_MemberPath(const std::string &dir, const std::string &name);

// Extracts every member listed by the archive at `path` (open in `archive`)
// into `dir`, on at most `jobs` threads (as many as the work pays for),
// each reading through its own handle. Every member is tried; what fails is
// said on standard error in listing order, whatever the number of threads.
// Below `dir` no link is followed: a file or a link at a member's name is
// replaced (the link itself, not what it points at, and that is said), a
// folder, FIFO, socket or device is left as it is and the member refused,
// and a member whose folder is a link or no folder is refused. True when
// every member was extracted.
bool Mpq_ExtractAll(mpq_archive_t *archive, const char *path, const char *dir, unsigned jobs);

// The threads Mpq_ExtractAll starts for these members, at most `most`.
size_t Mpq_ExtractionThreads(std::vector<mpq_listed_t> members, size_t most);

// The processors this process may run on.
unsigned Mpq_AvailableCores();
