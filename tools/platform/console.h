// What the tool writes for a person at a console: UTF-8 text, and command
// lines to paste into the system's usual shell.
#ifndef QVAPKG_TOOLS_PLATFORM_CONSOLE_H_
#define QVAPKG_TOOLS_PLATFORM_CONSOLE_H_

#include <string>
#include <string_view>

namespace qvapkg::tool {

// Makes a console the tool writes to show its UTF-8 as UTF-8 until the
// process exits.  A POSIX terminal takes the bytes as they are; a Windows
// console reads them in its own code page (the OEM one) unless told, and
// gets that code page back at exit.  Nothing happens without a console.
void ShowUtf8OnConsole();

// Whether text reads as one word, unquoted, in the system's usual shell: it
// is not empty and holds only ASCII letters and digits, "_-./:@+=,", bytes
// beyond ASCII (UTF-8 letters), and the system's own plain characters (on
// Windows the backslash, its separator).
bool IsPlainShellWord(std::string_view text, std::string_view also_plain);

// text as one word of a command line for the system's usual shell: as it is
// when IsPlainShellWord, otherwise quoted, in single quotes on POSIX ("'\''" for a quote
// inside), in double quotes on Windows (with trailing backslashes doubled,
// which the C runtime would otherwise read as a quote; Windows file names
// hold no double quote).
std::string ShellWord(std::string_view text);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_CONSOLE_H_
