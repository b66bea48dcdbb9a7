// Text for the Win32 wide-character API: host paths are kept as UTF-8 (so
// that reports can show them), DOS names are code page 437 bytes.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace pelko {

inline std::wstring wide_from(std::string_view text, UINT code_page) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// A host path, as the API takes it.
inline std::wstring wide_path(std::string_view utf8) { return wide_from(utf8, CP_UTF8); }

// A host path as the file API takes it at any length: a full path near
// MAX_PATH or longer in the "\\?\" form ("\\?\UNC\SERVER\SHARE\..." for a
// share), which the API takes up to some 32,000 characters, but only with
// "\" between the parts; a shorter one, or one relative to the current
// directory, as it is.
inline std::wstring file_api_path(std::string_view utf8) {
  std::wstring path = wide_path(utf8);
  constexpr std::size_t kRoomForAName = 12;  // what a directory must leave under MAX_PATH
  if (path.size() + kRoomForAName < MAX_PATH) return path;
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool on_drive = path.size() >= 3 && path[1] == L':' && separator(path[2]);
  const bool on_share = path.size() >= 2 && separator(path[0]) && separator(path[1]);
  if ((!on_drive && !on_share) || path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return on_share ? L"\\\\?\\UNC\\" + path.substr(2) : L"\\\\?\\" + path;
}

inline std::string utf8_from(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// Text of the system's as code page 437 bytes; a character that code page
// cannot hold becomes "?".
inline std::string dos_text_from(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(437, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(437, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, "?", nullptr);
  return text;
}

// A part of a DOS name (code page 437 bytes) as a part of a host path.
inline std::string host_name_part(std::string_view dos_part) { return utf8_from(wide_from(dos_part, 437)); }

// The system's words for a Win32 error code.
inline std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", size);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "Win32 error " + std::to_string(code);
  return utf8_from(message);
}

}  // namespace pelko
