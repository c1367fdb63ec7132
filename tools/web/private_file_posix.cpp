/*
 * Writes and reads a small file through POSIX and C calls, with the owner-only rights set as the
 * file is created.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/web/private_file.h"

namespace belumira {

bool WritePrivateFile(const std::string& path, const std::string& content, std::string& error) {
  // A fresh file: an old one may have been made with wider rights.
  ::unlink(path.c_str());
  // O_EXCL fails if anything, even a symbolic link, has taken the path since the unlink, so the
  // content goes only into a file created here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // A short write counts as a failure too.
  const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!ok) error = "cannot write " + path;
  return ok;
}

bool ReadSmallFile(const std::string& path, std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[512];
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  content.assign(buf, n);
  return true;
}

}  // namespace belumira
