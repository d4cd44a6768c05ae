#include "platform/child_process.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "platform/path_bytes.h"

namespace qvapkg::compiler {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument quoted the way the C runtime's command-line parser reads it.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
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
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

}  // namespace

ChildOutcome RunChildProcess(const ChildRun& run) {
  ChildOutcome outcome;
  std::map<std::wstring, std::wstring, NameOrder> variables;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text = entry;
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
  for (const auto& [name, value] : variables) environment += name + L"=" + value + L'\0';
  environment += L'\0';

  std::wstring line;
  AppendQuoted(line, run.program.wstring());
  for (const std::string& argument : run.arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(run.output_file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              &inherit, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    outcome.error = tool::NativePathText(run.output_file) + ": cannot create the file";
    return outcome;
  }
  PROCESS_INFORMATION process{};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only the child's standard handles are handed down: the tool's other
  // handles, its sockets inheritable by default among them, would otherwise
  // stay open in the child (a port still held, a connection that does not
  // close while the bundler runs).
  HANDLE handed_down[2] = {output, input};
  const std::size_t handed_down_count = input != INVALID_HANDLE_VALUE ? 2 : 1;
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* const list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  const bool list_made = InitializeProcThreadAttributeList(list, 1, 0, &list_size) != 0;
  BOOL created = FALSE;
  if (list_made && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                             handed_down, handed_down_count * sizeof(HANDLE),
                                             nullptr, nullptr)) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = list;
    created = CreateProcessW(
        run.program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT |
            CREATE_SUSPENDED,
        environment.data(), run.working_folder.wstring().c_str(), &startup.StartupInfo,
        &process);
  }
  const DWORD start_error = GetLastError();
  if (list_made) DeleteProcThreadAttributeList(list);
  CloseHandle(output);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!created) {
    outcome.error = tool::NativePathText(run.program) + ": cannot start it (error " +
                    std::to_string(start_error) + ")";
    return outcome;
  }
  // The child runs only once it is in a job that holds its memory limit and
  // ends it, with whatever it started, when the job's handle closes.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (run.memory_limit != 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(run.memory_limit);
  }
  if (job == nullptr ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                               sizeof limits) ||
      !AssignProcessToJobObject(job, process.hProcess)) {
    const DWORD job_error = GetLastError();
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (job != nullptr) CloseHandle(job);
    outcome.error = tool::NativePathText(run.program) + ": cannot limit its memory (error " +
                    std::to_string(job_error) + ")";
    return outcome;
  }
  ResumeThread(process.hThread);
  outcome.started = true;
  CloseHandle(process.hThread);
  const DWORD waited =
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(run.time_limit.count()));
  // A failed wait leaves the child running, like a time-out; its exit code
  // would only read STILL_ACTIVE.
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    outcome.timed_out = true;
  } else {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) outcome.exit_code = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  CloseHandle(job);
  return outcome;
}

std::filesystem::path FindProgram(const std::string& name) {
  if (name.empty()) return {};
  std::error_code ec;
  if (name.find_first_of("/\\") != std::string::npos) {
    const std::filesystem::path program = tool::PathFromUtf8(name);
    return std::filesystem::is_regular_file(program, ec) ? program : std::filesystem::path();
  }
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(';', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    for (const char* suffix : {".exe", ".com"}) {
      if (folder.empty()) break;
      const std::filesystem::path candidate = tool::PathFromUtf8(folder + "\\" + name + suffix);
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace qvapkg::compiler
