// One request as a host makes it, for the benchmarks that go through the
// library's exported entry point.
#ifndef QVAPKG_BENCH_SUPPORT_HOST_REQUESTS_H_
#define QVAPKG_BENCH_SUPPORT_HOST_REQUESTS_H_

namespace qvapkg::bench {

// OpenUrl for the key and path, its buffers released; its result.
bool Request(const char* key, const char* path);

// The same, aborting the run when the request fails, since every figure
// would then be wrong.
void RequestOrAbort(const char* key, const char* path);

}  // namespace qvapkg::bench

#endif  // QVAPKG_BENCH_SUPPORT_HOST_REQUESTS_H_
