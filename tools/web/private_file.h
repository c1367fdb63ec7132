#pragma once
// A small file only the current user may read (the operator's token), so
// that another account on the machine cannot take over the desk.
#include <string>

namespace belumira {

// Replaces `path` (UTF-8) with `content`, readable and writable by the
// current user alone. False with `error` set when it cannot.
bool WritePrivateFile(const std::string& path, const std::string& content, std::string& error);
// The whole file, or false when there is none or it cannot be read.
bool ReadSmallFile(const std::string& path, std::string& content);

}  // namespace belumira
