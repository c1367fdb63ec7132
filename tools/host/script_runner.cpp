/*
 * Reads a scenario whole into lines, then takes each line through splitting, command lookup,
 * variable expansion and the command's handler. RunScript arms the session's guard around each
 * command and turns any standard exception from these steps into a printed failure and a false
 * result.
 */
#include "tools/host/script_runner.h"

#include <windows.h>

#include <cstdio>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/script_lexer.h"
#include "tools/host/text_convert.h"

namespace belumira {

ScriptSource ReadScriptFile(const std::wstring& path, const std::string& displayName) {
  // The wide-path constructor of ifstream is an MSVC extension; go through
  // the C runtime's wide open instead.
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) throw HostError("cannot open scenario " + Narrow(path));
  ScriptSource script{displayName, {}};
  std::string line;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      script.lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // A last line without a newline still counts, and a final newline adds no empty line: "a\nb" and
  // "a\nb\n" both give two.
  if (!line.empty()) script.lines.push_back(line);
  std::fclose(file);
  return script;
}

namespace {
void RunLine(Session& session, const std::vector<std::string>& words) {
  const CommandEntry* entry = CommandRegistry::Instance().Find(words[0]);
  if (entry == nullptr) throw HostError("unknown command '" + words[0] + "'");
  std::vector<std::string> args;
  // Expansion follows splitting, so a value with blanks stays one argument. The command word
  // itself is looked up unexpanded.
  for (std::size_t i = 1; i < words.size(); ++i) args.push_back(ExpandVariables(words[i], session.m_variables));
  // A negative maxArgs means no upper limit.
  const int n = static_cast<int>(args.size());
  if (n < entry->minArgs || (entry->maxArgs >= 0 && n > entry->maxArgs))
    throw HostError(std::string("wrong number of arguments; usage: ") + entry->usage);
  entry->handler(session, CommandArgs(std::move(args)));
}
}  // namespace

bool RunScript(Session& session, const ScriptSource& script) {
  for (std::size_t i = 0; i < script.lines.size(); ++i) {
    // The file is opened in binary mode, so a CRLF line still carries its \r here.
    std::string text = script.lines[i];
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    const std::string where = script.name + ":" + std::to_string(i + 1);
    try {
      const std::vector<std::string> words = SplitScriptLine(text);
      // Blank and comment-only lines are neither echoed nor timed, but they still count in the
      // line number.
      if (words.empty()) continue;
      session.m_currentLine = where + ": " + text;
      Say("> %s\n", session.m_currentLine.c_str());
      session.Guard().Arm(session.m_currentLine, session.Options().commandTimeoutSeconds);
      RunLine(session, words);
      session.Guard().Disarm();
    } catch (const std::exception& error) {
      // A guard left armed would keep its deadline running after the failure.
      session.Guard().Disarm();
      Say("FAILED %s: %s\n  %s\n", where.c_str(), text.c_str(), error.what());
      return false;
    }
  }
  return true;
}

}  // namespace belumira
