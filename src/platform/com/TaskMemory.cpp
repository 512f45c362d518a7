// Task memory: the allocator shared by callers and callees for out-parameters.
#include <ce/com.h>

#include <cstdlib>

LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes) {
  if (bytes == 0) {
    std::free(memory);
    return nullptr;
  }
  return std::realloc(memory, bytes);
}

void CoTaskMemFree(LPVOID memory) { std::free(memory); }
