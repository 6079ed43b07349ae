// How many cores this process may run on.
#pragma once

// The CPUs of the process's affinity mask (what taskset or a container
// grants), not every core of the machine; at least 1.
int usable_cores();
