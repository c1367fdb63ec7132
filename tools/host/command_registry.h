#pragma once
// The harness's commands: a table of handlers. A command file declares its
// commands with static CommandRegistration objects, so a new command is a new
// file (or a new entry in one) and nothing in the runner changes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace belumira {

class Session;

// The words of one script line after the command name.
class CommandArgs {
 public:
  explicit CommandArgs(std::vector<std::string> words) : m_words(std::move(words)) {}
  std::size_t Count() const { return m_words.size(); }
  const std::string& Str(std::size_t i) const;
  long Int(std::size_t i) const;
  double Number(std::size_t i) const;
  // A 32-bit value written in hexadecimal, with or without 0x.
  std::uint32_t Hex(std::size_t i) const;
  const std::vector<std::string>& All() const { return m_words; }

 private:
  std::vector<std::string> m_words;
};

using CommandHandler = void (*)(Session& session, const CommandArgs& args);

struct CommandEntry {
  const char* name;
  const char* usage;
  int minArgs;
  int maxArgs;  // -1: no upper bound
  CommandHandler handler;
};

class CommandRegistry {
 public:
  static CommandRegistry& Instance();
  void Add(const CommandEntry& entry);
  const CommandEntry* Find(const std::string& name) const;
  const std::map<std::string, CommandEntry>& All() const { return m_commands; }

 private:
  std::map<std::string, CommandEntry> m_commands;
};

struct CommandRegistration {
  explicit CommandRegistration(const CommandEntry& entry) { CommandRegistry::Instance().Add(entry); }
};

}  // namespace belumira
