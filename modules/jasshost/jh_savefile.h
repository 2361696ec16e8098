// Save files of the script hosts: a small header (magic, format version,
// payload length, CRC-32 over the whole file) around the host's own bytes,
// so a damaged save is refused before any of it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The header, little-endian: 8 magic bytes, u32 version, u32 payload length,
// u32 CRC-32 of the 16 header bytes before it followed by the payload.
constexpr size_t JH_SAVE_HEADER = 20;

enum jh_save_status_t {
  JH_SAVE_OK,
  JH_SAVE_UNREADABLE,  // cannot be opened or read, or not a plain file
  JH_SAVE_FOREIGN,     // starts with another magic
  JH_SAVE_TOO_LARGE,   // larger than the reader's limit
  JH_SAVE_CUT,         // cut inside the header, or other than as long as it says
  JH_SAVE_DAMAGED,     // the checksum does not match
  JH_SAVE_VERSION,     // whole, but of another format version
};

// The file for a payload. magic is 8 bytes.
std::string jh_save_frame(const char *magic, uint32_t version, std::string_view payload);

// Checks a whole file and points payload into it; version gets the file's
// version once the file is known whole (so JH_SAVE_VERSION can name it).
jh_save_status_t jh_save_unframe(const char *magic, uint32_t version, std::string_view file,
                                 std::string_view *payload, uint32_t *found_version = nullptr);

// A few words for a message: "is damaged (its checksum does not match)".
const char *jh_save_status_text(jh_save_status_t status);

// Replaces the file at path: a temporary beside it, made exclusively (mode
// 0600, no link followed), flushed to disk, then renamed over it. On
// failure errno tells why and nothing is left behind.
bool jh_save_write(const std::string &path, std::string_view bytes);

// Reads a file of at most limit payload bytes and unframes it into payload.
jh_save_status_t jh_save_read(const std::string &path, const char *magic, uint32_t version, size_t limit,
                              std::string *payload, uint32_t *found_version = nullptr);
