#pragma once
// The host side of the engine's phone trace (built with ENGINE_TTS_TRACE):
// for each word the engine turns into phones it hands the host the word's
// text and the phone lines (vqMsg_PhoneTrace); the host appends them to
// the trace file "TTSPhone.txt" as
//   <text in the system code page, at most 100 bytes>\r\n<phone lines>
// where the phone lines are the engine's "<count>\r\n" and one
// " <phone name>\r\n" per phone.

#include <string>

namespace platform {

inline constexpr size_t kPhoneTraceTextBytes = 100;

// Appends one word's trace to szPath (created when missing). The text
// (zero-ended UTF-16) is converted to GBK and cut to at most 100 bytes
// without splitting a character. Returns false when the file cannot be
// opened or written.
bool AppendPhoneTrace(const std::string& szPath, const char16_t* szText, const char* szPhones);

} // namespace platform
