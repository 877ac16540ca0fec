#pragma once
// The platform's diagnostic log. On the host it writes to standard error; a line shows when
// its level is at or below the level the host set at start-up (0: only level-0 lines).

namespace nn::diag {

void SetLogLevel(int level);
int GetLogLevel();

// One line (the newline is added) when the log level is at least `level`.
void LogVerbose(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace nn::diag
