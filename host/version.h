// The version of the host interface that host/ declares: one number, raised whenever a change
// here breaks modules built against an earlier one (a declaration, a layout or a meaning
// changed). `kestrex-sim --version` prints it, and the installed package carries it.
#pragma once

#define KESTREX_HOST_INTERFACE_VERSION 1
