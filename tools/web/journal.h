#pragma once
// An append-only file of records, one a line: "<length> <crc32> <payload>\n"
// (the payload is JSON on one line). Each record goes out in one write and
// is flushed before Append returns, so a crash can tear only the record
// being written; at the next Open that torn tail is cut off and everything
// before it is read back.
//
// Threads: not locked; the desk calls it under its own lock.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace belumira {

class Journal {
 public:
  Journal() = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // Opens (or creates) `path`, returns the payloads of its whole records in
  // `records`, cuts a damaged tail and opens the file for appending. False
  // when the file cannot be read or written (`Error()` says why).
  bool Open(const std::string& path, std::vector<std::string>& records);
  // Appends one record (no line break inside); false when it could not be
  // written in full.
  bool Append(const std::string& payload);

  // Bytes cut off at the last Open (a torn or damaged tail).
  std::uint64_t DroppedBytes() const { return m_dropped; }
  const std::string& Error() const { return m_error; }

  static std::uint32_t Crc32(const std::string& s);
  // One record as it is stored, with its line break.
  static std::string Frame(const std::string& payload);

 private:
  std::FILE* m_file = nullptr;
  std::uint64_t m_dropped = 0;
  std::string m_error = "the journal is not open";
};

}  // namespace belumira
