#pragma once
// Runs scenario lines one by one through the command table and stops at the
// first failure with a message naming the line.
#include <string>
#include <vector>

namespace belumira {

class Session;

struct ScriptSource {
  std::string name;  // file name, or "--step N"
  std::vector<std::string> lines;
};

// Throws HostError when the file cannot be read.
ScriptSource ReadScriptFile(const std::wstring& path, const std::string& displayName);
// True when every line succeeded; the failure is printed otherwise.
bool RunScript(Session& session, const ScriptSource& script);

}  // namespace belumira
