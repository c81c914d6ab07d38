#pragma once

// Symbols of the host layer's shared library. The plug-in module and the standalone host both link it,
// so there is exactly one registry, one console and one set of live objects per process.
#if defined(_WIN32)
#if defined(NIGHTDUST_HOST_BUILDING)
#define HOST_API __declspec(dllexport)
#else
#define HOST_API __declspec(dllimport)
#endif
#else
#define HOST_API __attribute__((visibility("default")))
#endif
