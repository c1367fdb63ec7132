/*
 * Turns a script line into words and fills in variables. SplitScriptLine deals with blanks, quotes
 * and comments; ExpandVariables takes one word at a time, so a value containing blanks does not
 * split it.
 */
#include "tools/host/script_lexer.h"

#include "tools/host/host_error.h"

namespace belumira {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::vector<std::string> SplitScriptLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string word;
    bool quoted = false;
    // A word may mix quoted and bare parts (x"a b"y), as in a shell.
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        ++i;
      } else if (quoted && c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[i + 1];
        i += 2;
      } else if (!quoted && c == '#') {
        break;
      } else {
        word += c;
        ++i;
      }
    }
    if (quoted) throw HostError("unclosed quote");
    // An empty pair of quotes gets here too and gives an empty word.
    words.push_back(std::move(word));
    if (i < line.size() && line[i] == '#') break;
  }
  return words;
}

std::string ExpandVariables(const std::string& word, const std::map<std::string, std::string>& variables) {
  std::string out;
  std::size_t i = 0;
  while (i < word.size()) {
    const std::size_t start = word.find("${", i);
    if (start == std::string::npos) {
      out += word.substr(i);
      break;
    }
    out += word.substr(i, start - i);
    const std::size_t end = word.find('}', start + 2);
    if (end == std::string::npos) throw HostError("unclosed ${ in '" + word + "'");
    const std::string name = word.substr(start + 2, end - start - 2);
    auto it = variables.find(name);
    if (it == variables.end()) throw HostError("unknown variable ${" + name + "}");
    out += it->second;
    // Continues after the brace in the input, so a "${" inside a value is not expanded again. With
    // OUT set to C:\o, "${OUT}\a" becomes "C:\o\a".
    i = end + 1;
  }
  return out;
}

}  // namespace belumira
