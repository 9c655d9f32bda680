// Running out of memory on purpose, in a death test's child process: after
// ExhaustAddressSpace() the next allocations that need fresh address space fail.
#pragma once

namespace lumivo::test_memory {

// False where the test cannot be made (a sanitizer's allocator maps memory of its own
// and ends the process itself when it cannot).
bool CanExhaustAddressSpace();

// Leaves (almost) no address space for the C runtime's heap to grow into: a limit on the
// process's address space natively, every free range reserved on Windows.
void ExhaustAddressSpace();

// Whether a fatal report goes to standard error (natively) or to a message box (Windows).
bool ReportsOnStandardError();

}  // namespace lumivo::test_memory
