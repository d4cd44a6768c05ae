#include "pages/page_frame.h"

#include <string>

#include "pages/page_bytes.h"
#include "pages/script_bodies.h"

namespace qvapkg {
namespace {

constexpr const char* kPageFrameHtml = "/page-frame.html";
constexpr const char* kPageFrameScript = "/page-frame.js";
constexpr const char* kStyleScript = "/app-qvss.js";
constexpr const char* kAssembledScript = "/page-frame.qvjs";

// One bare script element holding the frame script and then the style
// script; an empty frame script is stood in for by ";".
void BuildPageFrameHtml(FileStore& files) {
  std::string style_script;
  GetFileText(kStyleScript, style_script, files, true);
  std::string frame_script;
  GetFileText(kPageFrameScript, frame_script, files, true);

  std::string html = "<script>";
  html += frame_script.empty() ? ";" : frame_script;
  html += ";\n";
  html += style_script;
  html += "</script>";
  PutFile(kPageFrameHtml, ToBytes(html), false, files);
}

}  // namespace

bool AssemblePageFrame(FileStore& files) {
  if (!HasFile(kPageFrameHtml, files, true) &&
      HasFile(kStyleScript, files, true)) {
    BuildPageFrameHtml(files);
  }

  std::string html;
  if (!GetFileText(kPageFrameHtml, html, files, true)) return false;
  std::string script;
  ExtractScriptBodies(html, script);
  PutFile(kAssembledScript, ToBytes(script), false, files);
  return true;
}

}  // namespace qvapkg
