// The reason OpenSSL gives for the call that failed last on this thread.
#ifndef QVAPKG_TOOLS_SIGNATURE_OPENSSL_ERROR_H_
#define QVAPKG_TOOLS_SIGNATURE_OPENSSL_ERROR_H_

#include <string>

namespace qvapkg::tool {

// Takes the oldest error from OpenSSL's queue as text and clears the queue,
// so that the next failure is not reported with this one's reason.
std::string OpenSslError();

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SIGNATURE_OPENSSL_ERROR_H_
