// Collects the texts the library writes to the debugger output channel
// while an instance is alive.
#ifndef QVAPKG_TESTS_SUPPORT_DEBUG_CAPTURE_H_
#define QVAPKG_TESTS_SUPPORT_DEBUG_CAPTURE_H_

#include <string>
#include <vector>

namespace qvapkg::testing {

class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  const std::vector<std::string>& texts() const { return texts_; }

 private:
  static void Collect(const char* text, void* self);
  std::vector<std::string> texts_;
};

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_SUPPORT_DEBUG_CAPTURE_H_
