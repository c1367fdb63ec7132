#pragma once
// Splits one scenario line into words.
//  - words are separated by blanks (spaces, tabs);
//  - "a quoted word" keeps its blanks; inside quotes \" is a quote and \\ a
//    backslash, every other backslash stays as it is (Windows paths need no
//    doubling);
//  - # outside quotes starts a comment that runs to the end of the line.
// An unclosed quote throws HostError.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace belumira {

std::vector<std::string> SplitScriptLine(std::string_view line);

// Replaces every ${NAME} in `word` with its value; an unknown name or an
// unclosed ${ throws HostError.
std::string ExpandVariables(const std::string& word, const std::map<std::string, std::string>& variables);

}  // namespace belumira
