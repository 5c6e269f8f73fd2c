// The few POSIX calls the portable tests' fixtures use, for the Windows build.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
char* mkdtemp(char* templ);
#ifdef __cplusplus
}
#endif

// Windows has no disk quota error of its own, and no user ids: the tests that
// ask are told they run as no one in particular.
#ifndef EDQUOT
#define EDQUOT 122
#endif
#ifdef __cplusplus
inline int geteuid() { return 1000; }
#endif
