// The view page of one mini-app page: the frame that shows the page inside
// the app shell, carrying the package's page-frame script, the page's style
// script and the page's path.
#ifndef QVAPKG_PAGES_VIEW_PAGE_H_
#define QVAPKG_PAGES_VIEW_PAGE_H_

#include <string>

#include "content/file_store.h"

namespace qvapkg {

// What the view pages of a package can know of its page frame from its load
// on, so that a request reads the frame's megabytes only to copy them.  The
// frame is never replaced once stored, so the facts hold for the life of
// the load.
struct PageFrameFacts {
  // It can be filled in after the page's other values (see
  // BulkyValueStandsAlone).
  bool stands_alone = false;
};

// Reads the stored "/page-frame.qvjs" once.
PageFrameFacts ExaminePageFrame(const FileStore& files);

// Builds the view page for a request path under "/app/" and replaces out's
// content with it.  False, out untouched, when there is no view template.
bool ServeViewPage(const std::string& request_path, Bytes& out,
                   FileStore& files);

// Fills "/template/view.html" (the package's own file, else the built-in
// one) into out.  The page's style script is cut out of the page's HTML file
// on the first request and cached in the store under the page's ".qvjs"
// path, so files gains at most that one entry; in a sealed store, only when
// ReserveViewPageStyleCache reserved it, and any number of threads may then
// build view pages of the store at once.  False, out untouched, when
// there is no view template.  frame holds the facts that ExaminePageFrame
// found for this store, or is null: then the frame is examined here.
bool BuildViewPage(const std::string& request_path, std::string& out,
                   FileStore& files, const PageFrameFacts* frame = nullptr);

// Reserves the style cache entry that BuildViewPage for this path fills
// (FileMap::ReserveLate), so that it can be filled while other requests
// read the store.  For a store that is still being filled.
void ReserveViewPageStyleCache(const std::string& request_path,
                               FileStore& files);

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_VIEW_PAGE_H_
