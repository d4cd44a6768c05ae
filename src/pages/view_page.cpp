#include "pages/view_page.h"

#include <array>
#include <optional>
#include <utility>

#include "base/replace_suffix.h"
#include "pages/page_bytes.h"
#include "pages/page_constants.h"
#include "pages/script_bodies.h"
#include "pages/script_literals.h"
#include "pages/template_engine.h"
#include "rules/entry_names.h"

namespace qvapkg {
namespace {

// "/app/pages/a.qvml" names the package's "/pages/a.html".
std::string PageNameOf(const std::string& request_path) {
  std::string name = request_path;
  StripAppPathPrefix(name);
  ReplaceSuffix(name, ".qvml", ".html");
  return name;
}

std::string StylePathOf(const std::string& page_name) {
  std::string style_path = page_name;
  ReplaceSuffix(style_path, ".html", ".qvjs");
  return style_path;
}

// The package's assembled page-frame script, or "" when it has none.  It
// can be megabytes, so it is filled in straight from the store, not from a
// copy; the store is not written while the view lives.
std::string_view PageFrameScriptOf(const FileStore& files) {
  const Bytes* script = FindFile(std::string(kPageFrameEntry), files, false);
  if (script == nullptr) return {};
  return {reinterpret_cast<const char*>(script->data()), script->size()};
}

// The page's style script: cached under style_path, or cut out of the
// page's HTML file and cached there, even when empty, so that the HTML file
// is read once.
std::string StyleScriptOf(const std::string& page_name,
                          const std::string& style_path, FileStore& files) {
  std::string script;
  if (GetFileText(style_path, script, files, false)) return script;
  std::string page_html;
  GetFileText(page_name, page_html, files, false);
  ExtractScriptBodies(page_html, script);
  // The one write a request makes to a package's store, beside any number
  // of readers: it lands in the entry reserved at load, and when several
  // first views of the page race, all of them answer with the script that
  // was stored first.
  if (const Bytes* cached = CacheFile(style_path, ToBytes(script), files)) {
    script.assign(reinterpret_cast<const char*>(cached->data()),
                  cached->size());
  }
  return script;
}

// The view template's fills, in their order.
std::array<TagFill, 4> ViewFills(std::string_view frame_script,
                                 std::string_view style_script,
                                 std::string_view page_path) {
  return {{{"inject_js", frame_script},
           {"version", kRuntimeVersion, true},
           {"set_css_to_head_js", style_script},
           {"path", page_path}}};
}

}  // namespace

PageFrameFacts ExaminePageFrame(const FileStore& files) {
  return {BulkyValueStandsAlone(ViewFills(PageFrameScriptOf(files), {}, {}),
                                0)};
}

void ReserveViewPageStyleCache(const std::string& request_path,
                               FileStore& files) {
  files.ReserveLate(StylePathOf(PageNameOf(request_path)));
}

bool ServeViewPage(const std::string& request_path, Bytes& out,
                   FileStore& files) {
  std::string page;
  if (!BuildViewPage(request_path, page, files)) return false;
  AssignBytes(out, page);
  return true;
}

bool BuildViewPage(const std::string& request_path, std::string& out,
                   FileStore& files, const PageFrameFacts* frame) {
  const std::string page_name = PageNameOf(request_path);

  std::string text;
  if (!GetFileText("/template/view.html", text, files, true)) return false;

  const std::string_view frame_script = PageFrameScriptOf(files);
  const std::string style_script =
      StyleScriptOf(page_name, StylePathOf(page_name), files);
  std::string page_path = page_name;
  ReplaceSuffix(page_path, ".html", "");
  // The page's path is one of the package's page names, and stands in a
  // script string of the page.
  page_path = ScriptStringContent(page_path);

  const std::array<TagFill, 4> fills =
      ViewFills(frame_script, style_script, page_path);
  // The page frame's megabytes are copied once, into the page, unless they
  // could take part in a later fill's tags.
  const bool frame_stands_alone = frame != nullptr
                                      ? frame->stands_alone
                                      : BulkyValueStandsAlone(fills, 0);
  if (frame_stands_alone) {
    if (std::optional<std::string> page =
            FillTagsAroundBulkyValue(text, fills, 0)) {
      out = std::move(*page);
      return true;
    }
  }
  // Room for every value at once, so that no fill after the first moves the
  // page frame's megabytes into a bigger buffer.
  text.reserve(text.size() + frame_script.size() + style_script.size() +
               page_path.size());
  FillTags(text, fills);
  out.swap(text);
  return true;
}

}  // namespace qvapkg
