#pragma once

#include <QtGlobal>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
// The sanitizer keeps the heap itself: the C library's figures miss it.
#define HEAP_COUNTED_BY_SANITIZER 1
#endif
#endif

// The heap the process holds, as the allocator in use counts it.
inline qint64 HeapInUse()
{
#ifdef HEAP_COUNTED_BY_SANITIZER
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}
