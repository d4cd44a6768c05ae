// How qvapkg answers a command line: 2 and the usage hint on stderr when the
// line itself is wrong, 1 when a command fails, 0 when it did its work.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/support/tool_process.h"

namespace qvapkg::testing {
namespace {

// Each command line runs the tool as a separate process, and its exit status, stderr and stdout
// are compared with the case.
TEST(CommandLineTest, ExitStatusAndMessageOfEachKindOfMistake) {
  const std::filesystem::path work = MakeTemporaryFolder("qvapkg-command-line");
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int exit_status;
    std::string message;  // in stderr
  };
  // None of the packages named here is created. A wrong line still ends with 2, so it is refused
  // before the missing file matters, while the last case has a correct line and fails on the file
  // with 1. Port 70000 is a number but lies above 65535, the largest port.
  const std::vector<Case> cases = {
      {"no command", {}, 2, "A subcommand is required"},
      {"unknown command", {"frobnicate", "x"}, 2, "unknown command \"frobnicate\""},
      {"unknown flag", {"list", "a.qvapkg", "--frobnicate"}, 2, "--frobnicate"},
      {"unknown flag before the command", {"--frobnicate", "list", "a.qvapkg"}, 2, "--frobnicate"},
      {"missing argument", {"build"}, 2, "SRC is required"},
      {"missing option value", {"build", "src", "-o"}, 2, "-o"},
      {"bad value", {"serve", "x.qvapkg", "--port", "eighty"}, 2, "--port"},
      {"value out of range", {"serve", "x.qvapkg", "--port", "70000"}, 2, "--port"},
      {"nothing to serve", {"serve"}, 2, "give the package FILE to serve"},
      {"failure", {"list", (work / "missing.qvapkg").string()}, 1, "missing.qvapkg"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const ToolResult result = RunTool(test.arguments);
    EXPECT_EQ(result.exit_status, test.exit_status) << result.err;
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    // The usage hint belongs to mistakes in the line; a command that fails at its work is not
    // required to print it.
    if (test.exit_status == 2) {
      EXPECT_NE(result.err.find("Usage: qvapkg"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("--help\" for more"), std::string::npos) << result.err;
    }
    EXPECT_EQ(result.out, "") << "a failure prints nothing on stdout";
  }
  std::filesystem::remove_all(work);
}

TEST(CommandLineTest, VersionAndHelpGoToStdoutWithStatusZero) {
  const ToolResult version = RunTool({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // Searching backwards from position 0 can match just at the start, so this tests a prefix.
  EXPECT_EQ(version.out.rfind("qvapkg ", 0), 0u) << version.out;
  EXPECT_NE(version.out.find('.'), std::string::npos) << version.out;

  const ToolResult help = RunTool({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // Help must name each of these commands on stdout, where it can be piped, since asking for it is
  // no mistake.
  for (const char* command : {"create", "build", "pack", "list", "extract", "serve"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace qvapkg::testing
