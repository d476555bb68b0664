// The scanner's state is one per thread, so that a worker thread can run the
// scanner over a stretch of the log on a state of its own while the main
// thread runs it on the true one. Built without threads, it is plain state.
#pragma once

#if defined(KORVEN_THREADS)
#define per_thread thread_local
#else
#define per_thread
#endif
