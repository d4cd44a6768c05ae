#include "pages/page_frame.h"

#include <string>
#include <string_view>

#include "pages/script_bodies.h"
#include "rules/entry_names.h"

namespace qvapkg {
namespace {

const std::string kPageFrameHtml(kPageFrameHtmlEntry);
const std::string kPageFrameScript(kPageFrameScriptEntry);
const std::string kStyleScript(kAppStyleScriptEntry);
const std::string kAssembledScript(kPageFrameEntry);

// One bare script element holding the frame script and then the style
// script; an empty frame script is stood in for by ";".  The two scripts
// are read in place: a page frame can be megabytes.
void BuildPageFrameHtml(FileStore& files) {
  static const Bytes kNone;
  const Bytes* style_script = FindFile(kStyleScript, files, true);
  const Bytes* frame_script = FindFile(kPageFrameScript, files, true);
  if (style_script == nullptr) style_script = &kNone;
  if (frame_script == nullptr) frame_script = &kNone;

  constexpr std::string_view kOpen = "<script>";
  constexpr std::string_view kEmptyFrame = ";";
  // The semicolon ends the frame script's last statement; the line break also ends a trailing "//"
  // comment, which would otherwise swallow the start of the style script.
  constexpr std::string_view kBetween = ";\n";
  constexpr std::string_view kClose = "</script>";
  Bytes html;
  html.reserve(kOpen.size() + kEmptyFrame.size() + frame_script->size() +
               kBetween.size() + style_script->size() + kClose.size());
  auto append = [&html](std::string_view text) {
    html.insert(html.end(), text.begin(), text.end());
  };
  append(kOpen);
  if (frame_script->empty()) {
    append(kEmptyFrame);
  } else {
    html.insert(html.end(), frame_script->begin(), frame_script->end());
  }
  append(kBetween);
  html.insert(html.end(), style_script->begin(), style_script->end());
  append(kClose);
  // The store is written only after both scripts are copied, since a write may invalidate the
  // pointers found above.
  PutFile(kPageFrameHtml, std::move(html), false, files);
}

}  // namespace

bool AssemblePageFrame(FileStore& files) {
  if (!HasFile(kPageFrameHtml, files, true) &&
      HasFile(kStyleScript, files, true)) {
    BuildPageFrameHtml(files);
  }

  // Looked up afresh, because the step above may have just stored it.
  const Bytes* html = FindFile(kPageFrameHtml, files, true);
  if (html == nullptr) return false;
  Bytes script;
  ExtractScriptBodies(
      {reinterpret_cast<const char*>(html->data()), html->size()}, script);
  PutFile(kAssembledScript, std::move(script), false, files);
  return true;
}

}  // namespace qvapkg
