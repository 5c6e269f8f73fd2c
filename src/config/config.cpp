// Placeholder.
#include "config.h"
ConfigRecord Config;
ConfigRecord DefaultConfig() { return {}; }
void LoadOrCreateConfig() {}
void SaveConfig() {}
void ReloadConfig() {}
void NormaliseConfig() {}
