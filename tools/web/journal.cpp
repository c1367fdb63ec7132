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

// One parsed record at `at`, or false when the bytes there are not one.
bool ParseRecord(const std::string& data, std::size_t at, std::string& payload, std::size_t& next) {
  const std::size_t sp1 = data.find(' ', at);
  if (sp1 == std::string::npos || sp1 == at || sp1 - at > 10) return false;
  const std::size_t sp2 = data.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || sp2 - sp1 - 1 != 8) return false;
  std::uint64_t length = 0;
  for (std::size_t i = at; i < sp1; ++i) {
    if (data[i] < '0' || data[i] > '9') return false;
    length = length * 10 + static_cast<std::uint64_t>(data[i] - '0');
  }
  std::uint32_t crc = 0;
  for (std::size_t i = sp1 + 1; i < sp2; ++i) {
    const char c = data[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return false;
    crc = (crc << 4) | static_cast<std::uint32_t>(v);
  }
  const std::size_t start = sp2 + 1;
  if (length > data.size() - start || start + length >= data.size() || data[start + length] != '\n') return false;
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
  std::size_t at = 0;
  std::string payload;
  std::size_t next = 0;
  while (at < data.size() && ParseRecord(data, at, payload, next)) {
    records.push_back(payload);
    at = next;
  }
  if (at < data.size()) {
    // Appending after a torn record would glue the next record to it.
    m_dropped = data.size() - at;
    std::error_code ec;
    std::filesystem::resize_file(std::filesystem::u8path(path), at, ec);
    if (ec) {
      m_error = "cannot cut the damaged end of the journal " + path + ": " + ec.message();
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
