#pragma once

// How the start-up benchmark's programs report the end of their first paint: the
// milliseconds since the process was created, appended as a line to the file that
// KORU_REPORT_FIRST_PAINT names. Only the benchmark's own builds carry this.

#include <windows.h>

#include <cstdio>

namespace koru::bench {

inline void ReportFirstPaint() {
  wchar_t path[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"KORU_REPORT_FIRST_PAINT", path, MAX_PATH) == 0) return;
  FILETIME created, exited, kernel, user, now;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return;
  ::GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[32];
  const int length =
      std::snprintf(line, sizeof(line), "%llu\n", (ticks(now) - ticks(created)) / 10000);
  DWORD written = 0;
  ::WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace koru::bench
