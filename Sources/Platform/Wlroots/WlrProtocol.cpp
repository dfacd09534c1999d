// The interface tables wayland-scanner writes for the output-management protocol, given C
// linkage by the header's declarations so that the tables keep the names libwayland expects.
#include "Platform/Wlroots/wlr-output-management-client.h"

// The scanner's code marks its tables' visibility after their declaration above, which C++
// ignores; they stay inside the static library either way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "Platform/Wlroots/wlr-output-management.c"
#pragma GCC diagnostic pop
