/*
 * Runs other programs as child processes, either once to the end with the output in a new file, or
 * as a session that talks over two pipes. Both ways go through StartChild, which builds the
 * environment and command line, narrows the inherited handles and puts the suspended child in a
 * job before it may run. A session keeps its handles in impl_ and the bytes read so far in
 * pending_; Stop ends the child and resets both, and Start and the destructor call it first.
 * FindProgram separately turns a program name into a path.
 */
#include "platform/child_process.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/path_bytes.h"

namespace qvapkg::compiler {
namespace {

// The first conversion only measures, the second fills the string. Empty text returns early
// because MultiByteToWideChar treats a length of 0 as an error.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument quoted the way the C runtime's command-line parser reads it.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  // The quotes are put on even when nothing needs them, so an empty argument still arrives as one
  // and spaces do not split it.
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal to the parser unless a quote follows, so a run before a quote is
    // doubled and one more escapes the quote itself: a\"b is written as a\\\"b.
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Variable names compare without regard to case, as Windows looks them up;
// the environment block must also be sorted that way.
struct NameOrder {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    // TRUE asks for the comparison without case, so Path and PATH are one key in the map.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

// A started child: its process, in a job that holds its memory limit and
// ends it, with whatever it started, when the job's handle closes.
struct StartedChild {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
};

// Starts run.program with the standard handles given (inheritable), handing
// down those and no other handle; false with error set.
bool StartChild(const ChildRun& run, HANDLE input, HANDLE output, HANDLE errors,
                StartedChild& child, std::string& error) {
  std::map<std::wstring, std::wstring, NameOrder> variables;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a row of null-terminated strings ended by an empty one; each step skips the
    // text and its terminator.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text = entry;
      // The search starts at 1 because Windows keeps entries whose name itself begins with an
      // equals sign: =C:=C:\work splits into the name =C: and the value C:\work.
      const std::size_t equals = text.find(L'=', 1);
      if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : run.environment) {
    // Erased first, so that the child sees the name as the caller spelled it.
    const std::wstring wide = Wide(name);
    variables.erase(wide);
    variables.emplace(wide, Wide(value));
  }
  std::wstring environment;
  // Each entry carries its own null, and the one added after the loop ends the whole block.
  for (const auto& [name, value] : variables) environment += name + L"=" + value + L'\0';
  environment += L'\0';

  std::wstring line;
  // By convention the first word of the command line is the program itself, which the child sees
  // as argument 0.
  AppendQuoted(line, run.program.wstring());
  for (const std::string& argument : run.arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }

  PROCESS_INFORMATION process{};
  // Only the child's standard handles are handed down: the tool's other
  // handles, its sockets inheritable by default among them, would otherwise
  // stay open in the child (a port still held, a connection that does not
  // close while the bundler runs).
  HANDLE handed_down[3] = {output, input, errors};
  std::size_t handed_down_count = 0;
  // A handle is listed once and an invalid one not at all. RunChildProcess passes the same file
  // for output and errors, so its three handles become two entries. The loop walks copies, so
  // overwriting the array does not disturb it.
  for (HANDLE handle : {output, input, errors}) {
    bool known = handle == INVALID_HANDLE_VALUE;
    for (std::size_t i = 0; i < handed_down_count; ++i) known = known || handed_down[i] == handle;
    if (!known) handed_down[handed_down_count++] = handle;
  }
  SIZE_T list_size = 0;
  // This call is expected to fail; it only reports how much memory a list with one attribute
  // takes.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* const list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  const bool list_made = InitializeProcThreadAttributeList(list, 1, 0, &list_size) != 0;
  BOOL created = FALSE;
  // The list keeps a pointer to handed_down rather than a copy, so the array has to stay alive
  // until the list is deleted.
  if (list_made && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                             handed_down, handed_down_count * sizeof(HANDLE),
                                             nullptr, nullptr)) {
    STARTUPINFOEXW startup{};
    // The size is that of the extended structure, which EXTENDED_STARTUPINFO_PRESENT tells
    // CreateProcessW to expect.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    startup.lpAttributeList = list;
    // CreateProcessW may write into the command line, hence the mutable line.data(). Inheritance
    // must be TRUE for the handle list to work, and the list then narrows what is inherited.
    created = CreateProcessW(
        run.program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT |
            CREATE_SUSPENDED,
        environment.data(), run.working_folder.wstring().c_str(), &startup.StartupInfo,
        &process);
  }
  // Read before the list is deleted, since later calls may replace the thread's last error.
  const DWORD start_error = GetLastError();
  if (list_made) DeleteProcThreadAttributeList(list);
  if (!created) {
    error = tool::NativePathText(run.program) + ": cannot start it (error " +
            std::to_string(start_error) + ")";
    return false;
  }
  // The child runs only once it is in its job.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // A limit of 0 sets no memory limit; the job still ends its processes when its handle closes.
  if (run.memory_limit != 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(run.memory_limit);
  }
  if (job == nullptr ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                               sizeof limits) ||
      !AssignProcessToJobObject(job, process.hProcess)) {
    const DWORD job_error = GetLastError();
    // The child is still suspended here, so none of its own code has run. It is ended and waited
    // for before its handles are closed.
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (job != nullptr) CloseHandle(job);
    error = tool::NativePathText(run.program) + ": cannot limit its memory (error " +
            std::to_string(job_error) + ")";
    return false;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  // From here the caller owns both handles and has to close them; on the failure paths child is
  // left untouched.
  child.process = process.hProcess;
  child.job = job;
  return true;
}

// The file must not exist yet: CREATE_NEW fails rather than overwrite it. The handle is
// inheritable so that the child can write to it, others may read the file meanwhile, and the
// caller closes it.
HANDLE CreateOutputFile(const ChildRun& run, std::string& error) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(run.output_file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              &inherit, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) error = tool::NativePathText(run.output_file) + ": cannot create the file";
  return output;
}

}  // namespace

ChildOutcome RunChildProcess(const ChildRun& run) {
  ChildOutcome outcome;
  HANDLE output = CreateOutputFile(run, outcome.error);
  if (output == INVALID_HANDLE_VALUE) return outcome;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Reading from NUL gives end of file at once, so a child that reads its standard input does not
  // wait for a user.
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  StartedChild child;
  const bool started = StartChild(run, input, output, output, child, outcome.error);
  // The child holds its own inherited copies by now, so the tool's can go whether or not the start
  // succeeded.
  CloseHandle(output);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) return outcome;
  outcome.started = true;
  const DWORD waited =
      WaitForSingleObject(child.process, static_cast<DWORD>(run.time_limit.count()));
  // A failed wait leaves the child running, like a time-out; its exit code
  // would only read STILL_ACTIVE.
  if (waited != WAIT_OBJECT_0) {
    // TerminateProcess only begins the ending; the second wait makes sure the process is gone
    // before the outcome is returned.
    TerminateProcess(child.process, 1);
    WaitForSingleObject(child.process, INFINITE);
    outcome.timed_out = true;
  } else {
    DWORD code = 0;
    // Codes above the int range turn negative: 0xC0000005, an access violation, is stored as
    // -1073741819.
    if (GetExitCodeProcess(child.process, &code)) outcome.exit_code = static_cast<int>(code);
  }
  CloseHandle(child.process);
  // This is the job's last handle, so closing it also ends processes the child started and left
  // behind, even after a normal exit.
  CloseHandle(child.job);
  return outcome;
}

// The defaults describe a session without a child: a null process is what running() tests, and the
// invalid pipe handles tell Stop there is nothing to close.
struct ChildSession::Impl {
  StartedChild child;
  HANDLE to_child = INVALID_HANDLE_VALUE;
  HANDLE from_child = INVALID_HANDLE_VALUE;
};

ChildSession::ChildSession() : impl_(std::make_unique<Impl>()) {}

ChildSession::~ChildSession() { Stop(); }

// The child reads its input from one pipe and writes its output to the other, while its errors go
// to run.output_file. A child from an earlier Start is stopped first, even if this start then
// fails.
bool ChildSession::Start(const ChildRun& run, std::string& error) {
  Stop();
  HANDLE errors = CreateOutputFile(run, error);
  if (errors == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // All four begin invalid so that the cleanup below can tell which ends exist when the chain of
  // calls stops halfway.
  HANDLE child_input = INVALID_HANDLE_VALUE;
  HANDLE child_output = INVALID_HANDLE_VALUE;
  HANDLE to_child = INVALID_HANDLE_VALUE;
  HANDLE from_child = INVALID_HANDLE_VALUE;
  // The child's ends are inherited, the tool's own ends are not.
  const bool piped = CreatePipe(&child_input, &to_child, &inherit, 0) &&
                     SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0) &&
                     CreatePipe(&from_child, &child_output, &inherit, 0) &&
                     SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
  bool started = false;
  if (piped) started = StartChild(run, child_input, child_output, errors, impl_->child, error);
  else error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
  // The child's ends must be closed here even on success: while the tool itself held the write end
  // of the output pipe, ReadMore could not see it break when the child exits.
  for (HANDLE handle : {errors, child_input, child_output}) {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
  }
  if (!started) {
    for (HANDLE handle : {to_child, from_child}) {
      if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
    impl_->child = {};
    return false;
  }
  impl_->to_child = to_child;
  impl_->from_child = from_child;
  return true;
}

// A child that has exited by itself still counts as running until Stop clears the handle.
bool ChildSession::running() const { return impl_->child.process != nullptr; }

// Offers at most 1 MiB per call and may wait while the pipe is full. The result can be less than
// size, so the caller goes on from there; 0 also stands for a failed write.
std::size_t ChildSession::WriteSome(const char* data, std::size_t size) {
  DWORD wrote = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
  if (!WriteFile(impl_->to_child, data, chunk, &wrote, nullptr)) return 0;
  return wrote;
}

// Returns kLine as soon as any bytes have been added to pending_, without looking for a line end,
// so the caller has to search pending_ and perhaps call again. A deadline already past gives
// kTimedOut without a look at the pipe.
ChildSession::Answer ChildSession::ReadMore(std::chrono::steady_clock::time_point deadline) {
  // An anonymous pipe has no waiting read with a time limit: what it holds
  // is looked at, and the wait is a short sleep.
  while (std::chrono::steady_clock::now() < deadline) {
    DWORD available = 0;
    // The peek fails once the other end is closed and the pipe is empty, which is how the child's
    // end shows.
    if (!PeekNamedPipe(impl_->from_child, nullptr, 0, nullptr, &available, nullptr)) {
      return Answer::kEnded;
    }
    if (available == 0) {
      Sleep(1);
      continue;
    }
    char buffer[64 * 1024];
    DWORD got = 0;
    // Asking for no more than is already there keeps ReadFile from blocking past the deadline.
    // With 100000 bytes waiting, 65536 are read now and 34464 stay for the next call.
    const DWORD wanted = std::min<DWORD>(available, sizeof buffer);
    if (!ReadFile(impl_->from_child, buffer, wanted, &got, nullptr) || got == 0) return Answer::kEnded;
    pending_.append(buffer, got);
    return Answer::kLine;
  }
  return Answer::kTimedOut;
}

// Can be called repeatedly: the reset of impl_ leaves nothing for a second call to end or close.
void ChildSession::Stop() {
  if (impl_->child.process != nullptr) {
    TerminateProcess(impl_->child.process, 1);
    WaitForSingleObject(impl_->child.process, INFINITE);
    CloseHandle(impl_->child.process);
    CloseHandle(impl_->child.job);
  }
  for (HANDLE handle : {impl_->to_child, impl_->from_child}) {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
  }
  *impl_ = Impl{};
  // Bytes left from the old child must not be taken for an answer of the next one.
  pending_.clear();
}

std::filesystem::path FindProgram(const std::string& name) {
  if (name.empty()) return {};
  std::error_code ec;
  // A name with a separator is used as a path as it stands, with no search of PATH and no suffix
  // added.
  if (name.find_first_of("/\\") != std::string::npos) {
    const std::filesystem::path program = tool::PathFromUtf8(name);
    return std::filesystem::is_regular_file(program, ec) ? program : std::filesystem::path();
  }
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  // With C:\a;D:\b the ends are 4 and 9, and start becomes 5 and then 10, past the size of 9,
  // which stops the loop.
  while (start <= folders.size()) {
    std::size_t end = folders.find(';', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    for (const char* suffix : {".exe", ".com"}) {
      // An empty entry would otherwise make a path at the root of the current drive.
      if (folder.empty()) break;
      const std::filesystem::path candidate = tool::PathFromUtf8(folder + "\\" + name + suffix);
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace qvapkg::compiler
