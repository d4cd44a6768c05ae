/*
 * Hands a URL to the Windows shell, which picks the program that opens it.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/browser_opener.h"

namespace qvapkg::tool {

std::vector<std::string> BrowserCommand(const std::string& url) {
  return {"open", url};  // the shell verb and what it opens
}

bool OpenInBrowser(const std::string& url, std::string& error) {
  const std::vector<std::string> command = BrowserCommand(url);
  const HINSTANCE result = ShellExecuteA(nullptr, command[0].c_str(), command[1].c_str(),
                                         nullptr, nullptr, SW_SHOWNORMAL);
  // The result is no real instance handle: above 32 it means success, and up to 32 it is an error
  // code.
  if (reinterpret_cast<INT_PTR>(result) <= 32) {
    error = "the shell could not open " + url;
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
