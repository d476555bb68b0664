// How many processors this process may run on: those its affinity allows
// (taskset, a container's cpuset, "start /affinity" on Windows), which can
// be fewer than the machine has.
#pragma once

// At least 1.
unsigned usable_processors();
