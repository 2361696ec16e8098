// A strict reader for the little JSON the release feed needs: members of an
// object found by exact key, values skipped without being judged, and plain
// texts, whole numbers and decoded strings read with every bound checked.
#include <cstring>

#include "launcher/update/upd_json.h"

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

static const char *skip_space(const char *p, const char *end) {
  while (p < end && is_space(*p)) p++;
  return p;
}

// Past the closing quote of the string at p, or null when it is not closed.
static const char *skip_string(const char *p, const char *end) {
  for (p++; p < end; p++) {
    if (*p == '\\') {
      if (++p >= end) return nullptr;
    } else if (*p == '"') {
      return p + 1;
    }
  }
  return nullptr;
}

const char *upd_json_skip(const char *p, const char *end) {
  if (p >= end) return p;
  if (*p == '"') return skip_string(p, end);
  if (*p == '{' || *p == '[') {
    size_t depth = 0;
    while (p < end) {
      char c = *p;
      if (c == '"') {
        p = skip_string(p, end);
        if (!p) return nullptr;
        continue;
      }
      if (c == '{' || c == '[') depth++;
      if (c == '}' || c == ']') {
        if (--depth == 0) return p + 1;
      }
      p++;
    }
    return nullptr;
  }
  while (p < end && *p != ',' && *p != ']' && *p != '}' && !is_space(*p)) p++;
  return p;
}

const char *upd_json_member(const char *text, const char *end, const char *name) {
  const char *p = skip_space(text, end);
  if (p >= end || *p != '{') return nullptr;
  p = skip_space(p + 1, end);
  if (p < end && *p == '}') return nullptr;
  size_t name_length = strlen(name);
  while (p < end) {
    if (*p != '"') return nullptr;
    const char *key = p + 1;
    const char *after = skip_string(p, end);
    if (!after) return nullptr;
    size_t key_length = static_cast<size_t>(after - 1 - key);
    p = skip_space(after, end);
    if (p >= end || *p != ':') return nullptr;
    const char *value = skip_space(p + 1, end);
    const char *value_end = upd_json_skip(value, end);
    if (!value_end || value_end == value) return nullptr;
    if (key_length == name_length && memcmp(key, name, name_length) == 0) return value;
    p = skip_space(value_end, end);
    if (p >= end || *p != ',') return nullptr;
    p = skip_space(p + 1, end);
  }
  return nullptr;
}

bool upd_json_text(const char *value, const char *end, char *dest, size_t size) {
  if (!value || value >= end || *value != '"' || size == 0) return false;
  const char *p = value + 1;
  size_t length = 0;
  while (p + length < end && p[length] != '"') {
    if (p[length] == '\\') return false;
    length++;
  }
  if (p + length >= end || length >= size) return false;
  memcpy(dest, p, length);
  dest[length] = 0;
  return true;
}

bool upd_json_number(const char *value, const char *end, uint64_t *out) {
  if (!value) return false;
  const char *p = value;
  uint64_t number = 0;
  bool overflow = false;
  while (p < end && *p >= '0' && *p <= '9') {
    uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (number > (UINT64_MAX - digit) / 10) overflow = true;
    number = number * 10 + digit;
    p++;
  }
  size_t digits = static_cast<size_t>(p - value);
  if (digits == 0 || digits > 23 || overflow) return false;
  if (p < end && *p != ',' && *p != ']' && *p != '}' && !is_space(*p)) return false;
  *out = number;
  return true;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool read_hex4(const char *p, const char *end, uint32_t *out) {
  if (end - p < 4) return false;
  uint32_t value = 0;
  for (int i = 0; i < 4; i++) {
    int d = hex_digit(p[i]);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  *out = value;
  return true;
}

static size_t encode_utf8(uint32_t cp, unsigned char *out) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
  out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

// A multi-byte sequence cut by the end of the room is dropped whole.
static size_t drop_incomplete_tail(const unsigned char *text, size_t length) {
  size_t start = length;
  int continuation = 0;
  while (start > 0 && continuation < 4 && (text[start - 1] & 0xC0) == 0x80) {
    start--;
    continuation++;
  }
  if (start == 0) return length;
  unsigned char lead = text[start - 1];
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return need > static_cast<size_t>(continuation) + 1 ? start - 1 : length;
}

bool upd_json_string(const char *value, const char *end, char *dest, size_t size) {
  if (!value || value >= end || *value != '"' || size == 0) return false;
  unsigned char *out = reinterpret_cast<unsigned char *>(dest);
  size_t used = 0;
  bool full = false;
  const char *p = value + 1;
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    unsigned char bytes[4];
    size_t count;
    if (c == '"') {
      used = drop_incomplete_tail(out, used);
      out[used] = 0;
      return true;
    }
    if (c < 0x20) return false;
    if (c != '\\') {
      bytes[0] = c;
      count = 1;
      p++;
    } else {
      if (end - p < 2) return false;
      char e = p[1];
      p += 2;
      if (e == '"' || e == '\\' || e == '/') {
        bytes[0] = static_cast<unsigned char>(e);
        count = 1;
      } else if (e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        bytes[0] = ' ';
        count = 1;
      } else if (e == 'u') {
        uint32_t cp;
        if (!read_hex4(p, end, &cp) || cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low;
          if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !read_hex4(p + 2, end, &low) || low < 0xDC00 ||
              low > 0xDFFF)
            return false;
          p += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        count = encode_utf8(cp, bytes);
      } else {
        return false;
      }
    }
    // What does not fit ends the text; the rest is still read to its quote.
    if (!full && used + count <= size - 1) {
      memcpy(out + used, bytes, count);
      used += count;
    } else {
      full = true;
    }
  }
  return false;
}
