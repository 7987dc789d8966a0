#pragma once
// Message boxes, in place of the class library's modal message box with one
// OK button. There is no window: the text goes to standard error as one
// line, and the call returns at once, as if the user had pressed OK. The
// text is written as the bytes it is (system code page, GBK, for Chinese).

#include <cstdio>
#include <string_view>

namespace platform {

// Shows szText: writes it and a newline to the message stream and flushes.
// Line breaks at the end of the text are dropped and one inside it becomes a
// blank, so one box is one line.
void MessageBox(std::string_view szText);

// The stream messages go to (standard error unless redirected).
FILE* MessageBoxStream();
// Redirects the messages (tests read them back); nullptr restores standard error.
void MessageBoxSetStream(FILE* pStream);

} // namespace platform
