// The processors this process may run on.
#include "process/processors.h"

#include <bit>
#if defined(KORVEN_THREADS)
#include <thread>
#endif

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

unsigned usable_processors()
{
    unsigned n = 1;
#if defined(KORVEN_THREADS)
    // May be 0 when the number is not known; the return turns that into 1.
    n = std::thread::hardware_concurrency();
#endif
#if defined(_WIN32)
    DWORD_PTR process = 0, machine = 0;
    // One bit for each processor allowed: a mask of binary 1011 gives 3. An empty mask or a failed
    // call leaves n as it was.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &machine) && process != 0)
        n = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
#elif defined(__linux__)
    cpu_set_t allowed;
    // Pid 0 asks for the calling thread.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        n = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return n > 0 ? n : 1;
}
