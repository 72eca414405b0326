/*
 * Goes through Markdown line by line and collects examples and method names. readExamples follows
 * the code fences, gives the info string of a wire fence to readInfo and each line inside it to
 * readLine, and both fill the newest Example. A malformed block does not stop the reading: the
 * reason goes into its error field, where a later one replaces an earlier one. Callers must
 * therefore look at error before they use the lines.
 */
#include "tests/docs/doc_examples.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace tarnwick::docs {
namespace {

// The words after "wire" in a block's info string: "scene=NAME" or "headless".
void readInfo(const std::string& info, Example& example) {
  std::istringstream words(info);
  std::string word;
  words >> word;  // "wire"
  while (words >> word) {
    if (word == "headless") {
      example.headless = true;
    } else if (word.rfind("scene=", 0) == 0) {
      example.scene = word.substr(6);
    } else {
      example.error = "unknown word in the info string: " + word;
    }
  }
  // Equal values mean both or neither: plain "wire" compares false with false and is an error,
  // while "headless" compares true with false and passes.
  if (example.headless == !example.scene.empty()) example.error = "name a scene or headless, not both";
}

void readLine(const std::string& line, Example& example) {
  if (line.empty() || line[0] == '#') return;
  if (line[0] == ' ' || line[0] == '\t') {
    if (example.lines.empty() || example.lines.back().kind == '>') {
      example.error = "a continuation line must follow a reply or a diagnostic";
      return;
    }
    // The leading blanks stay and no line feed is added, so JSON broken between tokens is still
    // one text.
    example.lines.back().text += line;
    return;
  }
  char kind = line[0];
  if ((kind != '>' && kind != '<' && kind != '!' && kind != '@') || line.size() < 2 || line[1] != ' ') {
    example.error = "a line must begin with '> ', '< ', '! ', '@ ', '#' or blanks: " + line;
    return;
  }
  example.lines.push_back({kind, line.substr(2)});
}

}  // namespace

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Example> readExamples(const std::string& path) {
  std::istringstream in(readFile(path));
  std::vector<Example> examples;
  std::string line;
  int number = 0;
  bool inFence = false;
  bool inExample = false;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (inFence) {
        // While a fence is open, a line that begins with three backquotes closes it, whatever
        // follows them.
        inFence = inExample = false;
      } else {
        inFence = true;
        std::string info = line.substr(3);
        // The blank after "wire" keeps longer words such as "wired" out.
        inExample = info == "wire" || info.rfind("wire ", 0) == 0;
        if (inExample) {
          examples.push_back(Example{path, number, "", false, {}, ""});
          readInfo(info, examples.back());
        }
      }
      continue;
    }
    if (inExample) readLine(line, examples.back());
  }
  return examples;
}

std::vector<std::string> documentedMethods(const std::string& path) {
  static const std::regex heading("^### `([a-z0-9-]+)`\\s*$");
  std::istringstream in(readFile(path));
  std::vector<std::string> methods;
  std::string line;
  std::smatch match;
  while (std::getline(in, line)) {
    if (std::regex_match(line, match, heading)) methods.push_back(match[1]);
  }
  return methods;
}

}  // namespace tarnwick::docs
