// Placeholder for the terminal-emulator harness.
#pragma once
