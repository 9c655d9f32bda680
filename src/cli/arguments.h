// The command line as the program's subcommands see it, and standard output that
// writes bytes unchanged, on each system.
#pragma once

#include <string>
#include <vector>

namespace lumivo::cli {

// The arguments after the program's name, as UTF-8 (on Windows read as UTF-16 from the
// system, whatever the ANSI code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output passes bytes through unchanged ("\n" stays "\n" on Windows).
void UseBinaryStandardOutput();

}  // namespace lumivo::cli
