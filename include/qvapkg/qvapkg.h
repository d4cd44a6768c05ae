/*
 * qvapkg: serves the mini-apps of one user's package directory to a host
 * browser, one request at a time, from memory.
 *
 * The contract of this interface:
 *
 * - The library exports exactly three functions with C linkage:
 *   GetTessleInterface, OpenUrl and FreeApkData.  The interface record that
 *   GetTessleInterface returns offers OpenUrl and FreeApkData a second time,
 *   as slots 1 and 2 of its table, with the same behaviour.
 *
 * - OpenUrl(key, path, query, data, len, mime, mime_len, status) answers one
 *   request of the mini-app named by key.  The package file of key K is
 *   "<local app-data folder>\Varnock\Tarnwick\User Data\Default\tessle\K";
 *   keys that lead outside that directory are refused.  query may be null and
 *   is not used.  Every other argument must be non-null.
 *
 * - Result true: a response was produced and copied.  *status is 200,
 *   *data and *len hold the body, *mime and *mime_len the MIME type.
 *
 * - Result false leaves the out-parameters in one of two states:
 *   untouched, when an argument was null, the package is missing, cannot be
 *   read, or the library ran out of memory before answering; or holding a
 *   complete failure response, typically *status 404, *data null, *len 0 and
 *   *mime "text/html".  A caller that presets *data and *mime to null can
 *   always release both with FreeApkData.
 *
 * - Ownership: *data (exactly *len bytes, no terminator) and *mime
 *   (*mime_len bytes plus a terminating NUL) are separate buffers from the
 *   library's own malloc.  An empty body or MIME type is returned as null.
 *   The caller owns each non-null buffer and must release it with
 *   FreeApkData (or slot 2), never with an allocator of its own: on Windows
 *   the library and the host may use different C runtimes.
 *
 * - Threads: any thread may call any function, and any number of threads
 *   may be inside OpenUrl at once.  Every call answers exactly as if the
 *   calls had run one at a time in some order: byte for byte the same
 *   buffers, MIME types and statuses.  Requests for a loaded package run in
 *   parallel; a first request for a key waits only for that key's load
 *   (other first requests for the same key wait for it too, and the file is
 *   read once), never for loads or requests of other keys.  Loads of
 *   different keys may run at once; their debugger lines then interleave,
 *   each line whole.  A buffer may be released by any thread; FreeApkData
 *   takes no lock.
 *   No exception or other C++ failure crosses this interface.
 *
 * - A package is loaded once, on the first request for its key, and never
 *   reloaded.  A package file that exists but cannot be read makes its key
 *   refused until the library is unloaded.
 */
#ifndef QVAPKG_QVAPKG_H_
#define QVAPKG_QVAPKG_H_

#include <stdint.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#if defined(QVAPKG_BUILDING_LIBRARY)
#define QVAPKG_API __declspec(dllexport)
#else
#define QVAPKG_API __declspec(dllimport)
#endif
#else
#define QVAPKG_API __attribute__((visibility("default")))
#endif

/* The record's slots are member functions of the library's C++ class.  On
 * 32-bit x86 Windows those use the thiscall convention (the record in ECX);
 * everywhere else the record is simply the first argument. */
#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
#define QVAPKG_SLOT_CALL __attribute__((thiscall))
#elif defined(_WIN32) && defined(_M_IX86)
#define QVAPKG_SLOT_CALL __thiscall
#else
#define QVAPKG_SLOT_CALL
#endif

/* The version that GetVersion reports for this layout of the record. */
#define QVAPKG_INTERFACE_VERSION 3

#ifdef __cplusplus

/* Interface record as C++ sees it: a table of three virtual functions (no
 * virtual destructor among them), then the version. */
struct qvapkg_interface_ {
  virtual int32_t GetVersion() = 0;
  virtual bool OpenUrl(const char* key, const char* path, const char* query,
                       uint8_t** data, int32_t* len, char** mime,
                       int32_t* mime_len, int32_t* status) = 0;
  virtual void FreeApkData(void* buffer) = 0;

  int32_t version;

 protected:
  ~qvapkg_interface_() = default;
};

extern "C" {

#else /* C */

struct qvapkg_interface_;

/* GCC applies thiscall to these pointer types in C as well, but warns that
 * the attribute is meant for member functions. */
#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#endif

/* The table of the record, slot by slot.  Each slot takes the record as its
 * first argument. */
typedef struct qvapkg_interface_table_ {
  int32_t(QVAPKG_SLOT_CALL* GetVersion)(struct qvapkg_interface_* self);
  bool(QVAPKG_SLOT_CALL* OpenUrl)(struct qvapkg_interface_* self,
                                  const char* key, const char* path,
                                  const char* query, uint8_t** data,
                                  int32_t* len, char** mime, int32_t* mime_len,
                                  int32_t* status);
  void(QVAPKG_SLOT_CALL* FreeApkData)(struct qvapkg_interface_* self,
                                      void* buffer);
} qvapkg_interface_table_;

#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

typedef struct qvapkg_interface_ {
  const qvapkg_interface_table_* table;
  int32_t version;
} qvapkg_interface_;

#endif

/* Returns the process's one interface record; every call the same address. */
QVAPKG_API struct qvapkg_interface_* GetTessleInterface(void);

/* Answers one request; see the contract above. */
QVAPKG_API bool OpenUrl(const char* key, const char* path, const char* query,
                        uint8_t** data, int32_t* len, char** mime,
                        int32_t* mime_len, int32_t* status);

/* Releases a buffer that OpenUrl returned.  Null is accepted and ignored. */
QVAPKG_API void FreeApkData(void* buffer);

/* Function types, for hosts that bind the exports at run time. */
typedef struct qvapkg_interface_* (*GetTessleInterfaceFn)(void);
typedef bool (*OpenUrlFn)(const char* key, const char* path, const char* query,
                          uint8_t** data, int32_t* len, char** mime,
                          int32_t* mime_len, int32_t* status);
typedef void (*FreeApkDataFn)(void* buffer);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QVAPKG_QVAPKG_H_ */
