// fontgen <glyphs.txt> <font_data.cpp>: redraws the font's coverage table.
#include <fstream>
#include <iostream>
#include <sstream>

#include "fontgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fontgen <glyphs.txt> <font_data.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "fontgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream description;
  description << in.rdbuf();
  std::string source, error;
  // Generation finishes before the output file is opened, so a description that fails to parse or
  // breaks a font rule leaves an existing table as it was.
  if (!fontgen::GenerateFontSource(description.str(), source, error)) {
    std::cerr << "fontgen: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  // Binary mode keeps each line end a single newline byte, on Windows too.
  std::ofstream out(argv[2], std::ios::binary);
  out << source;
  if (!out) {
    std::cerr << "fontgen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
