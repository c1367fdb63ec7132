/*
 * Turns the words of a script line into checked values and holds the table of commands. Each
 * converter fetches its word through Str, so a missing argument throws HostError before any
 * parsing, and a word with characters left over is refused whole. Registration fills the table by
 * name, and Find reads it.
 */
#include "tools/host/command_registry.h"

#include <cerrno>
#include <cstdlib>

#include "tools/host/host_error.h"

namespace belumira {

const std::string& CommandArgs::Str(std::size_t i) const {
  if (i >= m_words.size()) throw HostError("missing argument " + std::to_string(i + 1));
  return m_words[i];
}

long CommandArgs::Int(std::size_t i) const {
  const std::string& s = Str(i);
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good word.
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno == ERANGE) throw HostError("'" + s + "' is not a whole number");
  return v;
}

double CommandArgs::Number(std::size_t i) const {
  const std::string& s = Str(i);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0') throw HostError("'" + s + "' is not a number");
  return v;
}

std::uint32_t CommandArgs::Hex(std::size_t i) const {
  const std::string& s = Str(i);
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 16);
  if (s.empty() || *end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull)
    throw HostError("'" + s + "' is not a 32-bit hex value");
  return static_cast<std::uint32_t>(v);
}

CommandRegistry& CommandRegistry::Instance() {
  // Function-local, so registrations in other files' static objects find it
  // built whatever the order of static initialisation.
  static CommandRegistry registry;
  return registry;
}

// A later entry of the same name replaces the earlier one.
void CommandRegistry::Add(const CommandEntry& entry) { m_commands[entry.name] = entry; }

const CommandEntry* CommandRegistry::Find(const std::string& name) const {
  auto it = m_commands.find(name);
  return it == m_commands.end() ? nullptr : &it->second;
}

}  // namespace belumira
