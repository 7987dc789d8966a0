#pragma once
// Console output of the build tool. Messages are written in the source as
// UTF-8 and printed in the system code page (GBK): the format text is
// converted before formatting, so arguments that are already in the system
// code page (paths, command text) go out as the bytes they are.
// Tests point the console at a memory stream to read what a step printed.

#include <cstdarg>
#include <cstdio>
#include <string>

// Formats like printf after converting the UTF-8 format text to GBK.
void ConPrintf(const char* szFormatUtf8, ...) __attribute__((format(printf, 1, 2)));

// The same formatting into a string (for files that hold console-style text).
std::string AnsiFormat(const char* szFormatUtf8, ...) __attribute__((format(printf, 1, 2)));
// AnsiFormat over a va_list, for other printf-like writers.
std::string AnsiVFormat(const char* szFormatUtf8, va_list ap);

// The system's reason for an error number ("No such file or directory"),
// for the line that follows a message about a file that failed.
std::string ReasonText(int nErrno);

// The stream the console writes to (standard output unless redirected).
FILE* ConStream();
// Redirects the console; nullptr restores standard output.
void ConSetStream(FILE* pStream);
