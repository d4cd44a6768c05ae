/* A host's first request for a package of N entries, through the DLL's
 * OpenUrl, against reading the same file whole and copying it once, in the
 * same run.  Built for Windows, where scripts/bench-wine-load.sh runs it
 * under Wine for both DLLs: there the parser's one debugger line per entry
 * goes through Wine's debug channel, and the figures show what that costs.
 * Usage: host_load_bench PATH-OF-LIBRARY ENTRIES... */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvapkg/qvapkg.h"

/* Size of each entry's contents, so the contents part of a file is 512 times the entry count. */
enum { kContentBytes = 512 };

/* Seconds as a fraction, from the counter's ticks over its ticks per second. The zero point is
   arbitrary, so only the difference of two calls means anything. */
static double Now(void) {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart / (double)frequency.QuadPart;
}

static void PutBigEndian32(unsigned char* out, uint32_t value) {
  out[0] = (unsigned char)(value >> 24);
  out[1] = (unsigned char)(value >> 16);
  out[2] = (unsigned char)(value >> 8);
  out[3] = (unsigned char)value;
}

/* Creates each missing parent by cutting the string at every backslash in turn and putting it
   back, then the full path. It starts after three characters to step over a drive prefix such as
   "C:\", so the path must be absolute and writable. Results are ignored because a folder that
   already exists also makes the call fail. */
static void MakeDirectories(char* path) {
  for (char* p = path + 3; *p != '\0'; ++p) {
    if (*p != '\\') continue;
    *p = '\0';
    CreateDirectoryA(path, NULL);
    *p = '\\';
  }
  CreateDirectoryA(path, NULL);
}

/* Writes a package of `entries` entries of kContentBytes each; returns its
 * size, or 0 when it cannot be written. */
static size_t WritePackage(const char* path, unsigned entries) {
  /* An index record is a 4-byte name length, the 16-byte name, a 4-byte offset and a 4-byte size,
     28 bytes in all. For 1000 entries the index takes 28000 bytes and the file 18 + 28000 + 512000
     = 540018. */
  const size_t index_size = (size_t)entries * (12 + 16);
  const size_t size = 18 + index_size + (size_t)entries * kContentBytes;
  unsigned char* bytes = calloc(size, 1);
  if (bytes == NULL) return 0;
  bytes[0] = 0xBE;
  PutBigEndian32(bytes + 1, 1);
  PutBigEndian32(bytes + 5, (uint32_t)index_size);
  PutBigEndian32(bytes + 9, (uint32_t)(size - 18 - index_size));
  bytes[13] = 0xED;
  PutBigEndian32(bytes + 14, entries);
  unsigned char* at = bytes + 18;
  for (unsigned i = 0; i < entries; ++i) {
    /* Three characters, ten digits and three more make 16 whatever the value of i, plus the
       terminator, which the memcpy leaves out. */
    char name[17];
    snprintf(name, sizeof name, "/p/%010u.js", i);
    PutBigEndian32(at, 16);
    memcpy(at + 4, name, 16);
    /* Offsets count from the start of the file, not of the contents: with 1000 entries, entry 1
       lies at 18 + 28000 + 512 = 28530. */
    PutBigEndian32(at + 20, (uint32_t)(18 + index_size + (size_t)i * kContentBytes));
    PutBigEndian32(at + 24, kContentBytes);
    at += 28;
  }
  memset(bytes + 18 + index_size, 'x', (size_t)entries * kContentBytes);
  FILE* file = fopen(path, "wb");
  const int ok = file != NULL && fwrite(bytes, 1, size, file) == size;
  if (file != NULL) fclose(file);
  free(bytes);
  return ok ? size : 0;
}

/* The reference: one read of the whole file, then one copy of it. */
static double ReadAndCopy(const char* path, size_t size) {
  const double start = Now();
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, 0, NULL);
  unsigned char* buffer = malloc(size);
  unsigned char* copy = malloc(size);
  DWORD read = 0;
  /* A short read counts as a failure too, since the time would then cover less than the whole
     file. */
  if (file == INVALID_HANDLE_VALUE || buffer == NULL || copy == NULL ||
      !ReadFile(file, buffer, (DWORD)size, &read, NULL) || read != size) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(1);
  }
  CloseHandle(file);
  memcpy(copy, buffer, size);
  /* The clock stops before the buffers are freed, but opening the file and both allocations are in
     the figure. */
  const double seconds = Now() - start;
  /* Reading a copied byte through a volatile gives the copy a visible use, so the compiler has a
     reason to keep it. */
  volatile unsigned char sink = copy[size - 1];
  (void)sink;
  free(buffer);
  free(copy);
  return seconds;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s PATH-OF-LIBRARY ENTRIES...\n", argv[0]);
    return 2;
  }
  HMODULE library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: error %lu\n", argv[1],
            (unsigned long)GetLastError());
    return 1;
  }
  /* The step through a plain function pointer type keeps compilers from warning about a cast
     between unlike function types. */
  OpenUrlFn open_url =
      (OpenUrlFn)(void (*)(void))GetProcAddress(library, "OpenUrl");
  FreeApkDataFn free_apk_data =
      (FreeApkDataFn)(void (*)(void))GetProcAddress(library, "FreeApkData");
  char folder[MAX_PATH] = {0};
  if (open_url == NULL || free_apk_data == NULL ||
      FAILED(SHGetFolderPathA(NULL, CSIDL_LOCAL_APPDATA, NULL,
                              SHGFP_TYPE_CURRENT, folder))) {
    fprintf(stderr, "cannot bind the exports or tell the app-data folder\n");
    return 1;
  }
  char directory[MAX_PATH];
  snprintf(directory, sizeof directory,
           "%s\\Varnock\\Tarnwick\\User Data\\Default\\tessle", folder);
  MakeDirectories(directory);

  printf("%10s %12s %14s %12s %14s\n", "entries", "load ms", "read+copy ms",
         "ratio", "us per entry");
  for (int i = 2; i < argc; ++i) {
    const unsigned entries = (unsigned)strtoul(argv[i], NULL, 10);
    char key[64], path[MAX_PATH + 64];
    /* The process id keeps the key apart from those of other runs, and the count gives each
       distinct size a key that has not been loaded yet. */
    snprintf(key, sizeof key, "load-bench-%lu-%u",
             (unsigned long)GetCurrentProcessId(), entries);
    snprintf(path, sizeof path, "%s\\%s", directory, key);
    const size_t size = WritePackage(path, entries);
    if (size == 0) {
      fprintf(stderr, "cannot write %s\n", path);
      return 1;
    }
    /* The reference runs first, so the file has already been read once when the load is timed. */
    const double reference = ReadAndCopy(path, size);
    uint8_t* data = NULL;
    int32_t len = 0, mime_len = 0, status = 0;
    char* mime = NULL;
    const double start = Now();
    /* The path names entry 0, formatted as WritePackage does it. */
    const bool ok = open_url(key, "/p/0000000000.js", NULL, &data, &len, &mime,
                             &mime_len, &status);
    const double load = Now() - start;
    free_apk_data(data);
    free_apk_data(mime);
    /* The file goes before the result is checked, so a failed request leaves no package behind. */
    DeleteFileA(path);
    if (!ok) {
      fprintf(stderr, "the first request for %u entries failed\n", entries);
      return 1;
    }
    printf("%10u %12.1f %14.2f %12.1f %14.2f\n", entries, load * 1e3,
           reference * 1e3, load / reference, load * 1e6 / entries);
  }
  FreeLibrary(library);
  return 0;
}
