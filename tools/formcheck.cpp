// Reads a stored form description and reports the first error with its line, so that a
// malformed description fails the build rather than the program's start.
#include <fstream>
#include <iostream>
#include <sstream>

#include "forms/Exceptions.h"
#include "forms/FormDescription.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vellumi-formcheck FILE\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  try {
    forms::ParseFormDescription(text.str(), argv[1]);
  } catch (const EReadError& e) {
    std::cerr << e.Message << "\n";
    return 1;
  }
  return 0;
}
