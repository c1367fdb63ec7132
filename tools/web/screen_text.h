#pragma once
// What a text must be to go to the screen as the plug-in reads it: UTF-8,
// at most 510 bytes (a pipe message is 511 bytes with its type byte, and the
// plug-in counts bytes, not characters), and no zero byte (the plug-in
// would cut the text there).
#include <string>

namespace belumira {

enum class TextProblem { None, Empty, TooLong, NotUtf8, ZeroByte };

constexpr std::size_t kMaxScreenText = 510;

// Makes `text` ready for the ticker: line breaks and tabs become spaces (a
// ticker has one line), leading and trailing spaces go. Then checks it.
TextProblem PrepareScreenText(std::string& text);

// The reason, as the page shows it.
const char* TextProblemText(TextProblem p);

bool IsValidUtf8(const std::string& s);

}  // namespace belumira
