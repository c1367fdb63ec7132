#include "tools/web/journal.h"

#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace belumira {

namespace {

// Paths are UTF-8; the C runtime's fopen on Windows would read them in the
// ANSI code page.
std::FILE* OpenFile(const std::string& utf8, const wchar_t* wideMode, const char* mode) {
#ifdef _WIN32
  (void)mode;
  return _wfopen(std::filesystem::u8path(utf8).c_str(), wideMode);
#else
  (void)wideMode;
  return std::fopen(utf8.c_str(), mode);
#endif
}

// One parsed record at `at`, ending before `end`, or false when the bytes
// there are not one. The byte after the payload is its line end; a record
// whose checksum holds is intact even when that one byte is damaged, and
// the next record starts after it.
bool ParseRecord(const std::string& data, std::size_t at, std::size_t end, std::string& payload, std::size_t& next) {
  const std::size_t sp1 = data.find(' ', at);
  if (sp1 == std::string::npos || sp1 >= end || sp1 == at || sp1 - at > 10) return false;
  const std::size_t sp2 = data.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || sp2 >= end || sp2 - sp1 - 1 != 8) return false;
  std::uint64_t length = 0;
  for (std::size_t i = at; i < sp1; ++i) {
    if (data[i] < '0' || data[i] > '9') return false;
    length = length * 10 + static_cast<std::uint64_t>(data[i] - '0');
  }
  std::uint32_t crc = 0;
  for (std::size_t i = sp1 + 1; i < sp2; ++i) {
    const char c = data[i];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      return false;
    crc = (crc << 4) | static_cast<std::uint32_t>(v);
  }
  const std::size_t start = sp2 + 1;
  if (start >= end || length >= end - start) return false;
  payload.assign(data, start, static_cast<std::size_t>(length));
  if (Journal::Crc32(payload) != crc) return false;
  next = start + static_cast<std::size_t>(length) + 1;
  return true;
}

}  // namespace

Journal::~Journal() {
  if (m_file != nullptr) std::fclose(m_file);
}

std::uint32_t Journal::Crc32(const std::string& s) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string Journal::Frame(const std::string& payload) {
  char head[32];
  std::snprintf(head, sizeof head, "%zu %08" PRIx32 " ", payload.size(), Crc32(payload));
  return head + payload + "\n";
}

bool Journal::Open(const std::string& path, std::vector<std::string>& records) {
  records.clear();
  m_dropped = 0;
  m_damaged.clear();
  m_copy.clear();
  m_error = "the journal is not open";
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  std::string data;
  if (std::FILE* in = OpenFile(path, L"rb", "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    if (bad) {
      m_error = "cannot read the journal " + path;
      return false;
    }
  }
  // Everything up to the last line end was written whole; what follows it
  // is a record torn by a crash.
  const std::size_t lastEnd = data.rfind('\n');
  const std::size_t end = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  std::size_t at = 0;
  std::string payload;
  std::size_t next = 0;
  while (at < end) {
    if (ParseRecord(data, at, end, payload, next)) {
      records.push_back(payload);
      at = next;
      continue;
    }
    const std::size_t lineEnd = data.find('\n', at) + 1;
    m_damaged.push_back({at, lineEnd - at, records.size()});
    at = lineEnd;
  }
  m_dropped = data.size() - end;
  if (!m_damaged.empty() || m_dropped > 0) {
    // Kept as found, for whoever wants to look at the damage.
    std::error_code ec;
    const std::filesystem::path original = std::filesystem::u8path(path);
    for (int n = 1; n < 1000 && m_copy.empty(); ++n) {
      std::string candidate = path + ".damaged";
      if (n > 1) candidate += '.' + std::to_string(n);
      if (std::filesystem::exists(std::filesystem::u8path(candidate), ec)) continue;
      if (!std::filesystem::copy_file(original, std::filesystem::u8path(candidate), ec) || ec) {
        m_error = "cannot copy the damaged journal " + path + " aside: " + ec.message();
        return false;
      }
      m_copy = candidate;
    }
  }
  if (m_dropped > 0) {
    // Appending after a torn record would glue the next record to it.
    std::error_code ec;
    std::filesystem::resize_file(std::filesystem::u8path(path), end, ec);
    if (ec) {
      m_error = "cannot cut the torn end of the journal " + path + ": " + ec.message();
      return false;
    }
  }
  m_file = OpenFile(path, L"ab", "ab");
  if (m_file == nullptr) {
    m_error = "cannot write the journal " + path;
    return false;
  }
  m_error.clear();
  return true;
}

bool Journal::Append(const std::string& payload) {
  if (m_file == nullptr) return false;  // m_error says why
  const std::string record = Frame(payload);
  if (std::fwrite(record.data(), 1, record.size(), m_file) != record.size() || std::fflush(m_file) != 0) {
    // A record written in part would glue the next one to it: no more
    // records until a restart cuts the torn one off.
    std::fclose(m_file);
    m_file = nullptr;
    m_error = "cannot write the journal (disk full?): restart belumira_web";
    return false;
  }
  return true;
}

}  // namespace belumira
