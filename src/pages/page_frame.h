// Brings a package's page frame, stored either as "/page-frame.html" or as
// the two scripts "/page-frame.js" and "/app-qvss.js", to one script under
// "/page-frame.qvjs", which every view page carries.
#ifndef QVAPKG_PAGES_PAGE_FRAME_H_
#define QVAPKG_PAGES_PAGE_FRAME_H_

#include "content/file_store.h"

namespace qvapkg {

// Builds "/page-frame.html" from the two scripts when the package lacks it
// and has "/app-qvss.js", then stores the bodies of its bare script elements
// as "/page-frame.qvjs".  Never replaces a file the package stores itself.
// True when "/page-frame.qvjs" is stored or was present; false when the
// package has no page frame in either shape.
bool AssemblePageFrame(FileStore& files);

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_PAGE_FRAME_H_
