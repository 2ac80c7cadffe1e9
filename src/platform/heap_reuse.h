// The C library's heap, told to keep what it frees for the next request. A command's reply and
// the rows behind it are megabytes that are allocated and freed on every call; handed back to the
// system each time, every page of them is faulted in and cleared again on the next call.
#pragma once

namespace brindlemar {

// Blocks below 32 MiB come from the heap and stay there when freed, up to 64 MiB of free space at
// its top. Call once, first thing in main. False when the C library refused a setting (the
// program works as before, only slower).
bool keep_freed_heap_memory();

}  // namespace brindlemar
