// The few operating-system services the library uses.  Exactly one
// implementation is compiled: win32/ in the Windows build, posix/ elsewhere.
// Paths keep the Windows convention everywhere: "\" separates components.
#ifndef QVAPKG_PLATFORM_PLATFORM_H_
#define QVAPKG_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvapkg::platform {

// True when the path names an existing file or directory.  An empty path
// does not exist.
bool FileExists(const std::string& path);

// The absolute form of the path with "." and ".." resolved, or "" when the
// path cannot be canonicalised, is kMaxPath bytes or longer, or its canonical
// form needs more than kMaxPath bytes including the terminating NUL.
inline constexpr std::size_t kMaxPath = 260;
std::string CanonicalPath(const std::string& path);

// The path in the form this system's file functions take: "\" becomes "/"
// on POSIX, Windows takes it as it is.
std::string NativePath(const std::string& path);

// The user's local application-data folder, or "" when the system cannot
// tell it.  Not cached here: every call asks the system.
std::string LocalAppDataFolder();

// Reads the whole file into out, replacing its content.  False when the path
// names no regular file on disk (a directory, a FIFO, a device), when the file
// cannot be opened for reading (missing, locked by a writer),
// when its size cannot be told or is 4 GiB or more, when memory for it runs
// out, or when fewer bytes than its size could be read; out is then empty.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out);

// A file opened for reading piece by piece, with the same rules as
// ReadWholeFile (other readers may share it, writers may not; 4 GiB and more
// is refused).  Null when the file cannot be opened, is a directory or its
// size cannot be told; otherwise size holds its size.  Release it with
// CloseFile.
struct OpenFile;
OpenFile* OpenFileForReading(const std::string& path, std::uint32_t& size);

// Reads exactly count bytes from offset into out; false when fewer bytes
// could be read (the file shrank or the read failed).
bool ReadFileAt(OpenFile* file, std::uint64_t offset, std::uint8_t* out,
                std::size_t count);

// Null is accepted and ignored.
void CloseFile(OpenFile* file);

// Hands one text to the debugger output channel.  Without a listener the
// text goes nowhere.
void DebugOutput(const char* text);

// The bytes of the built-in resource of type "BIN" with this id, carried in
// the library's own image.  A resource that is missing or empty gives
// {nullptr, 0}.  The bytes stay valid while the library is loaded.
struct ResourceBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
ResourceBytes BuiltinResource(std::uint16_t id);

// The library's own module, as the system handed it over when it attached
// the library to the process; null until then (and in programs that link
// the core statically, where null names the program itself).
void RecordModuleHandle(void* module);
void* ModuleHandle();

}  // namespace qvapkg::platform

#endif  // QVAPKG_PLATFORM_PLATFORM_H_
