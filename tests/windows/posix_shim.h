// The few POSIX calls the portable tests' fixtures use, for the Windows build.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
char* mkdtemp(char* templ);
#ifdef __cplusplus
}
#endif
