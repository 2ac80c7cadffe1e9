// Clearing what a thread's finished calls left on its stack. A function's locals stay in the
// stack's pages after it returns, below the frames still running, until a deeper call happens to
// write over them: the laid-out lines of a document, a value being formatted, a block of cipher
// output. The heap clears what it takes back (cleared_heap.cpp); the stack is cleared here at the
// moments nothing read may outlast: the lock, and the end of a thread that opened values (a
// finished thread's stack stays mapped in the C library's cache for the next thread).
#pragma once

namespace brindlemar {

// Clears the calling thread's stack below the caller's frame, down to the deepest page the
// thread has used; pages never touched are left unmapped. Safe from any thread; allocates nothing.
void wipe_unused_stack();

}  // namespace brindlemar
