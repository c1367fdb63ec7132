#pragma once
// Template files in every shape a hostile or broken file can take, each at
// most the size cap (one just over it): for the Windows test of the MSXML
// path and for the parse timing under Wine.
#include <cstddef>
#include <string>
#include <vector>

#include "settings/template_bytes.h"

namespace belumira::settingstest {

enum class Outcome {
  Loads,    // parsed and applied
  Refused,  // refused before the parser, or not parsed
  Either,   // the parser's own limits decide (a name of a megabyte)
};

struct HostileTemplate {
  const char* name;  // also the template's name
  std::string bytes;
  Outcome outcome;
};

inline std::string Repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

inline std::vector<HostileTemplate> HostileTemplates() {
  const std::size_t cap = kMaxTemplateBytes;
  const std::string box = "<Box><FontSize>33</FontSize></Box>", capture = "<Capture/>";
  const std::string head = "<Config><Background>", tail = "</Background>" + box + capture + "</Config>";
  const std::size_t room = cap - head.size() - tail.size();
  std::vector<HostileTemplate> files;
  // A section of 150,000 elements, the keys after them.
  files.push_back({"flat section", head + Repeat("<a/>", room - 40) + "<Width>0.5</Width>" + tail, Outcome::Refused});
  // The root of 200,000 elements: the sections are the first three.
  files.push_back({"flat root", "<Config><Background/>" + box + capture + Repeat("<z/>", cap - 200) + "</Config>",
                   Outcome::Refused});
  // 75,000 levels deep.
  {
    const std::size_t levels = room / 7;
    files.push_back({"deep", head + Repeat("<a>", levels * 3) + Repeat("</a>", levels * 4) + tail, Outcome::Refused});
  }
  // One value of a megabyte of digits.
  files.push_back({"long number", head + "<Width>0." + Repeat("0", room - 20) + "1</Width>" + tail, Outcome::Loads});
  // 100,000 attributes on the root.
  {
    std::string attributes;
    for (std::size_t i = 0; attributes.size() + 40 < room; ++i)
      attributes.append(" a").append(std::to_string(i)).append("=\"\"");
    files.push_back(
        {"many attributes", "<Config" + attributes + "><Background/>" + box + capture + "</Config>", Outcome::Refused});
  }
  // 100,000 namespace declarations.
  {
    std::string spaces;
    for (std::size_t i = 0; spaces.size() + 60 < room; ++i)
      spaces.append(" xmlns:p").append(std::to_string(i)).append("=\"u\"");
    files.push_back(
        {"many namespaces", "<Config" + spaces + "><Background/>" + box + capture + "</Config>", Outcome::Refused});
  }
  // An element name of a megabyte.
  files.push_back({"long name", head + "<" + Repeat("n", room - 10) + "/>" + tail, Outcome::Either});
  // 150,000 comments between the keys.
  files.push_back(
      {"many comments", head + Repeat("<!---->", room - 40) + "<Width>0.5</Width>" + tail, Outcome::Refused});
  // As much as the bounds let in: 4,000 tags of 16 attributes each, the
  // rest of the megabyte in their text.
  {
    std::string tag = "<a";
    for (int k = 0; k < 16; ++k) tag.append(" b").append(std::to_string(k)).append("=\"v\"");
    tag += ">";
    const std::size_t tags = 2000;  // each an open and a close tag
    const std::string text(room / tags - tag.size() - 4 - 20, 't');
    files.push_back(
        {"most markup allowed",
         head + Repeat(tag + text + "</a>", tags * (tag.size() + text.size() + 4)) + "<Width>0.5</Width>" + tail,
         Outcome::Loads});
  }
  // A megabyte of character references in one value.
  files.push_back(
      {"character references", head + "<HPos>" + Repeat("&#48;", room - 20) + "</HPos>" + tail, Outcome::Loads});
  // The keys of a section again and again: the first of each counts.
  files.push_back(
      {"repeated keys", head + Repeat("<Width>0.5</Width><Alpha>0.5</Alpha>", room) + tail, Outcome::Refused});
  // Nested entities, a thousand million "lol"s expanded.
  {
    std::string dtd = "<!DOCTYPE Config [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
      dtd.append("<!ENTITY l").append(std::to_string(i)).append(" \"");
      for (int k = 0; k < 10; ++k) dtd.append("&l").append(std::to_string(i - 1)).append(";");
      dtd += "\">";
    }
    files.push_back(
        {"entity expansion",
         dtd + "]><Config><Background><ImagePath>&l9;</ImagePath></Background>" + box + capture + "</Config>",
         Outcome::Refused});
  }
  files.push_back({"external entity",
                   "<!DOCTYPE Config [<!ENTITY x SYSTEM \"file:///C:/windows/win.ini\">]><Config><Background>"
                   "<ImagePath>&x;</ImagePath></Background>" +
                       box + capture + "</Config>",
                   Outcome::Refused});
  files.push_back(
      {"external DTD", "<!DOCTYPE Config SYSTEM \"http://127.0.0.1:9/t.dtd\">" + head + tail, Outcome::Refused});
  // A DTD in UTF-16, where a byte search would not see it.
  {
    const std::string text = "<!DOCTYPE Config [<!ENTITY a \"b\">]>" + head + tail;
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    files.push_back({"DTD in UTF-16", utf16, Outcome::Refused});
  }
  // One byte over the cap, the rest a good file.
  files.push_back(
      {"over the cap", head + tail + std::string(cap - head.size() - tail.size() + 1, ' '), Outcome::Refused});
  // Not XML at all.
  files.push_back({"binary", Repeat(std::string("\x01\xFE\x00\x80", 4), cap), Outcome::Refused});
  return files;
}

}  // namespace belumira::settingstest
