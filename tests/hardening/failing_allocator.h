// Counting replacements of the allocation functions that can make chosen
// allocations fail, for testing how the library copes with memory running
// out.  Linked into one test executable only.
//
// operator new and delete in all their forms are always replaced.  malloc,
// calloc, realloc and free are replaced too where nothing else owns them
// (glibc without a sanitizer): a sanitizer brings its own malloc, which a
// program cannot replace, so under one the C allocation functions are left
// to it and only operator new fails.
#ifndef QVAPKG_TESTS_HARDENING_FAILING_ALLOCATOR_H_
#define QVAPKG_TESTS_HARDENING_FAILING_ALLOCATOR_H_

#include <cstddef>

namespace qvapkg::testing {

// True when malloc and its kin are counted and made to fail as well.
bool CAllocationFunctionsReplaced();

enum class AllocationFailure {
  kNone,
  kOnlyTheNth,  // the Nth allocation fails, the others succeed
  kFromTheNthOn,  // the Nth and every later allocation fail
};

struct AllocationCounts {
  std::size_t attempts = 0;  // allocations asked for, failed ones included
  std::size_t attempts_while_failing = 0;  // those before StopFailing
  std::size_t failures = 0;
  std::size_t live = 0;  // allocations made but not released since Start
  bool released_older = false;  // something made before Start was released
};

// Starts counting from zero; allocation number n (1-based) and, depending on
// the mode, the later ones fail.
void StartCountingAllocations(AllocationFailure mode, std::size_t n);

// Lets every further allocation succeed but goes on counting.
void StopFailingAllocations();

// Stops counting and returns the counts since Start.
AllocationCounts StopCountingAllocations();

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_HARDENING_FAILING_ALLOCATOR_H_
