/* A host's view of the library: loads the shared library at run time, binds
 * its three exports by name and calls them, and the interface record's
 * slots, from plain C.  Usage: host_test PATH-OF-LIBRARY */
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>
#else
/* Must come before every system header: under a strict C mode it makes them declare mkdtemp and
   setenv, which are POSIX rather than ISO C. */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvapkg/qvapkg.h"

/* Tallies kept by CHECK; main prints both and derives the exit code from the failures. */
static int passed = 0;
static int failed = 0;

/* A failed check is reported and counted but does not stop the run, so code that depends on a
   result needs its own test and return. The condition is evaluated once, which lets it contain
   calls with side effects. The do/while wrapper makes the macro a single statement. */
#define CHECK(condition)                                              \
  do {                                                                \
    if (condition) {                                                  \
      ++passed;                                                       \
    } else {                                                          \
      ++failed;                                                       \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
              #condition);                                            \
    }                                                                 \
  } while (0)

#if defined(_WIN32)

/* Creates every level of the path by cutting the string at each separator in turn and restoring
   it, so the buffer must be writable. The scan starts at 3 to step over a drive prefix such as
   "C:\". Results are ignored because a level may already exist; a directory that could not be made
   shows up when the package file is opened. */
static void MakeDirectories(char* path) {
  for (char* p = path + 3; *p != '\0'; ++p) {
    if (*p != '\\') continue;
    *p = '\0';
    CreateDirectoryA(path, NULL);
    *p = '\\';
  }
  CreateDirectoryA(path, NULL);
}

/* The library's own package directory: the system names the app-data
 * folder, so the key is made unique to this process instead. */
static int PreparePackageDirectory(char* directory, size_t size, char* key,
                                   size_t key_size) {
  char folder[MAX_PATH] = {0};
  if (FAILED(SHGetFolderPathA(NULL, CSIDL_LOCAL_APPDATA, NULL,
                              SHGFP_TYPE_CURRENT, folder))) {
    fprintf(stderr, "cannot tell the local app-data folder\n");
    return 0;
  }
  snprintf(directory, size, "%s\\Varnock\\Tarnwick\\User Data\\Default\\tessle",
           folder);
  MakeDirectories(directory);
  /* Process id and tick count give a key such as "hello-4321-987654", so the file does not collide
     with packages already in the user's real folder. */
  snprintf(key, key_size, "hello-%lu-%lu", (unsigned long)GetCurrentProcessId(),
           (unsigned long)GetTickCount());
  return 1;
}

/* Each platform branch defines the same type and helper names, which keeps main free of
   conditionals. */
typedef HMODULE Library;

static Library OpenLibrary(const char* path) {
  Library library = LoadLibraryA(path);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: error %lu\n", path,
            (unsigned long)GetLastError());
  }
  return library;
}

/* Function pointers convert to one another through the generic type. */
typedef void (*AnyFunction)(void);
static AnyFunction FindExport(Library library, const char* name) {
  return (AnyFunction)(void (*)(void))GetProcAddress(library, name);
}

static void CloseLibrary(Library library) { FreeLibrary(library); }

#else

/* Starts at path + 1 because cutting at the leading slash would pass mkdir an empty string. EEXIST
   is expected for levels such as /tmp; other errors are printed, and the later fopen decides
   whether the run can go on. */
static void MakeDirectories(char* path) {
  for (char* p = path + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    if (mkdir(path, 0700) != 0 && errno != EEXIST) perror(path);
    *p = '/';
  }
  if (mkdir(path, 0700) != 0 && errno != EEXIST) perror(path);
}

/* A fresh app-data folder, set before the library first asks for it. */
static int PreparePackageDirectory(char* directory, size_t size, char* key,
                                   size_t key_size) {
  /* A writable array, since mkdtemp replaces the X's in place. That also makes this a one-time
     call: afterwards the template has no X's left to fill. */
  static char folder[] = "/tmp/qvapkg-host-XXXXXX";
  if (mkdtemp(folder) == NULL) {
    perror("mkdtemp");
    return 0;
  }
  setenv("XDG_DATA_HOME", folder, 1);
  snprintf(directory, size, "%s/Varnock/Tarnwick/User Data/Default/tessle",
           folder);
  MakeDirectories(directory);
  /* A fixed key is enough here because the folder is new for this run. */
  snprintf(key, key_size, "hello");
  return 1;
}

typedef void* Library;

static Library OpenLibrary(const char* path) {
  /* RTLD_NOW makes an unresolved symbol fail here rather than at some later call; RTLD_LOCAL keeps
     the library's symbols out of global lookup, so they are reached through dlsym. */
  Library library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
  return library;
}

/* POSIX allows converting dlsym's object pointer to a function pointer. */
typedef void (*AnyFunction)(void);
static AnyFunction FindExport(Library library, const char* name) {
  AnyFunction function;
  *(void**)(&function) = dlsym(library, name);
  return function;
}

static void CloseLibrary(Library library) { dlclose(library); }

#endif

/* Shifts make the result independent of the host's byte order: 22 becomes 00 00 00 16. */
static void PutBigEndian32(unsigned char* out, uint32_t value) {
  out[0] = (unsigned char)(value >> 24);
  out[1] = (unsigned char)(value >> 16);
  out[2] = (unsigned char)(value >> 8);
  out[3] = (unsigned char)value;
}

/* A package of one entry, "/hello.txt". */
static int WritePackage(const char* file, const char* content) {
  /* The index buffer holds 64 bytes and 12 of them go to the three integers, so a name may have at
     most 52 characters. */
  const char* name = "/hello.txt";
  const uint32_t name_len = (uint32_t)strlen(name);
  const uint32_t content_len = (uint32_t)strlen(content);
  /* An index entry is name length, name, content offset and content length: 4 + 10 + 4 + 4 = 22
     bytes for this name. */
  const uint32_t index_len = 12 + name_len;
  unsigned char header[18];
  unsigned char index[64];
  FILE* out = fopen(file, "wb");
  if (out == NULL) return 0;
  header[0] = 0xBE;
  PutBigEndian32(header + 1, 1);
  PutBigEndian32(header + 5, index_len);
  PutBigEndian32(header + 9, content_len);
  header[13] = 0xED;
  PutBigEndian32(header + 14, 1);
  PutBigEndian32(index, name_len);
  memcpy(index + 4, name, name_len);
  /* The offset counts from the start of the file: 18 header bytes plus 22 index bytes put the
     content at 40. */
  PutBigEndian32(index + 4 + name_len, 18 + index_len);
  PutBigEndian32(index + 8 + name_len, content_len);
  fwrite(header, 1, sizeof header, out);
  fwrite(index, 1, index_len, out);
  fwrite(content, 1, content_len, out);
  /* So few bytes normally stay in the stream's buffer until fclose, so its result reports a failed
     write. */
  return fclose(out) == 0;
}

/* Exit code 2 means the test could not be set up, 1 that an export is missing or a check failed, 0
   that all passed. The package is on disk before the library is loaded and asked for its key. */
int main(int argc, char** argv) {
  char directory[512];
  char key[64];
  char file[600];
  Library library;
  GetTessleInterfaceFn get_interface;
  OpenUrlFn open_url;
  FreeApkDataFn free_data;
  struct qvapkg_interface_* record;
  uint8_t* data = NULL;
  /* The lengths and status start at -1, a value no check accepts, so an output the library forgets
     to set is noticed. */
  int32_t len = -1;
  char* mime = NULL;
  int32_t mime_len = -1;
  int32_t status = -1;
  bool ok;

  if (argc != 2) {
    fprintf(stderr, "usage: %s PATH-OF-LIBRARY\n", argv[0]);
    return 2;
  }
  if (!PreparePackageDirectory(directory, sizeof directory, key, sizeof key)) {
    return 2;
  }
  snprintf(file, sizeof file, "%s/%s", directory, key);
  if (!WritePackage(file, "Hello, host")) {
    perror(file);
    return 2;
  }

  library = OpenLibrary(argv[1]);
  if (library == NULL) return 2;
  get_interface = (GetTessleInterfaceFn)FindExport(library, "GetTessleInterface");
  open_url = (OpenUrlFn)FindExport(library, "OpenUrl");
  free_data = (FreeApkDataFn)FindExport(library, "FreeApkData");
  CHECK(get_interface != NULL && open_url != NULL && free_data != NULL);
  /* CHECK only counts, so this return prevents calls through null pointers. */
  if (get_interface == NULL || open_url == NULL || free_data == NULL) return 1;

  /* The record: one address, version 3, three slots. */
  record = get_interface();
  CHECK(record != NULL && record == get_interface());
  CHECK(record->version == QVAPKG_INTERFACE_VERSION);
  /* From C the slots are called through the table, with the record passed explicitly as first
     argument. */
  CHECK(record->table->GetVersion(record) == 3);

  /* A stored file through the export. */
  ok = open_url(key, "/hello.txt", NULL, &data, &len, &mime, &mime_len,
                &status);
  CHECK(ok);
  CHECK(status == 200);
  CHECK(len == 11 && data != NULL && memcmp(data, "Hello, host", 11) == 0);
  /* mime_len leaves out the terminator ("text/plain" is 10), while strcmp relies on one being
     there. */
  CHECK(mime != NULL && mime_len == 10 && strcmp(mime, "text/plain") == 0);
  /* Results go back through the library's own release function, not the host's free, since the two
     may use different heaps. */
  free_data(data);
  free_data(mime);

  /* The same through slot 1, released through slot 2. */
  data = NULL;
  mime = NULL;
  ok = record->table->OpenUrl(record, key, "/hello.txt", "v=1", &data,
                              &len, &mime, &mime_len, &status);
  CHECK(ok && status == 200 && len == 11);
  record->table->FreeApkData(record, data);
  record->table->FreeApkData(record, mime);

  /* A path nothing serves: 404 with text/html. */
  data = NULL;
  mime = NULL;
  ok = open_url(key, "/missing", NULL, &data, &len, &mime, &mime_len,
                &status);
  /* len still held 11 from the previous call, so 0 proves that a miss writes it. The MIME string
     is allocated even then and has to be released. */
  CHECK(!ok && status == 404 && data == NULL && len == 0);
  CHECK(mime != NULL && strcmp(mime, "text/html") == 0 && mime_len == 9);
  free_data(mime);

  /* A built-in file behind the package's own. */
  data = NULL;
  mime = NULL;
  ok = open_url(key, "/css/app.css", NULL, &data, &len, &mime, &mime_len,
                &status);
  /* The content belongs to the library, so only a non-zero length is expected. */
  CHECK(ok && status == 200 && len > 0);
  CHECK(mime != NULL && strcmp(mime, "text/css") == 0);
  free_data(data);
  free_data(mime);

  /* Refusals leave the outputs alone. */
  status = 77;
  CHECK(!open_url("no-such-app", "/", NULL, &data, &len, &mime, &mime_len,
                  &status));
  CHECK(!open_url("../escape", "/", NULL, &data, &len, &mime, &mime_len,
                  &status));
  CHECK(!open_url(key, NULL, NULL, &data, &len, &mime, &mime_len, &status));
  /* One value covers three refusals: an unknown key, a key that climbs out of the directory and a
     null path. A missing file, by contrast, does set the status. */
  CHECK(status == 77);
  free_data(NULL);

  /* The bound functions and the record are invalid from here on, so every result is released
     before this. */
  CloseLibrary(library);
  remove(file);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
