#pragma once
// An append-only file of records, one a line: "<length> <crc32> <payload>\n"
// (the payload is JSON on one line). Each record goes out in one write and
// is flushed before Append returns, so a crash can tear only the record
// being written. At the next Open each record is checked on its own: a
// damaged one (a bad byte anywhere in it) is skipped and reported by its
// position, and every intact record after it is read back. The file is
// never shortened, except for a torn last record (the bytes after the last
// line end), and a damaged or torn file is first copied aside.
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

  struct Damage {
    std::uint64_t offset = 0;  // the first byte of the damaged line
    std::uint64_t bytes = 0;   // its length, line end included
    std::size_t after = 0;     // how many intact records come before it
  };

  // Bytes of a torn last record cut off at the last Open.
  std::uint64_t DroppedBytes() const { return m_dropped; }
  // Damaged records skipped at the last Open, in file order.
  const std::vector<Damage>& Damaged() const { return m_damaged; }
  // Where the file was copied before anything was cut, or empty.
  const std::string& CopyPath() const { return m_copy; }
  const std::string& Error() const { return m_error; }

  static std::uint32_t Crc32(const std::string& s);
  // One record as it is stored, with its line break.
  static std::string Frame(const std::string& payload);

 private:
  std::FILE* m_file = nullptr;
  std::uint64_t m_dropped = 0;
  std::vector<Damage> m_damaged;
  std::string m_copy;
  std::string m_error = "the journal is not open";
};

}  // namespace belumira
