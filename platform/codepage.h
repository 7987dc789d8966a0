#pragma once
// Code-page conversion between the system code page (GBK, code page 936),
// UTF-8 and UTF-16LE, in place of MultiByteToWideChar and
// WideCharToMultiByte. Conversion goes through glibc iconv. A character
// that cannot be converted becomes "?", as the desktop conversion does.

#include <string>
#include <string_view>

namespace platform {

// System code page (GBK) to UTF-16. An invalid byte sequence gives "?" per byte.
std::u16string AnsiToUtf16(std::string_view text);
// UTF-16 to the system code page; an unmappable character gives "?".
std::string Utf16ToAnsi(std::u16string_view text);
// UTF-8 to UTF-16 and back; invalid input gives "?".
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to the system code page: console and log texts are kept readable in
// the source and converted to GBK before they are formatted.
std::string Utf8ToAnsi(std::string_view text);
// Whether text is well-formed UTF-8 (shortest forms, no surrogates, nothing
// above U+10FFFF); ASCII is.
bool IsUtf8(std::string_view text);

} // namespace platform
