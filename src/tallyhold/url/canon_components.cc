#include "url/canon_components.h"

#include <array>
#include <cstdint>

#include "url/canon_output.h"
#include "url/char_classes.h"
#include "url/component.h"
#include "url/parse.h"
#include "url/utf.h"

namespace url {
namespace {

constexpr std::array<char, 128> MakeSchemeChars() {
  std::array<char, 128> chars{};
  for (char c = 'a'; c <= 'z'; ++c) chars[c] = c;
  for (char c = 'A'; c <= 'Z'; ++c) chars[c] = static_cast<char>(c - 'A' + 'a');
  for (char c = '0'; c <= '9'; ++c) chars[c] = c;
  for (char c : {'+', '-', '.'}) chars[c] = c;
  return chars;
}

// What a scheme character becomes in canonical form; 0 when it is not allowed.
constexpr std::array<char, 128> kSchemeChars = MakeSchemeChars();

// Starts `out` at the output's end; FinishComponent() then makes it cover what was written since.
void StartComponent(const CanonOutput& output, Component* out) {
  *out = Component(output.length(), 0);
}

void FinishComponent(const CanonOutput& output, Component* out) {
  out->len = output.length() - out->begin;
}

bool IsMailtoEscaped(uint8_t c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

// Copies each byte for which `escaped` is false; from any other, reads a UTF-8 character and writes
// it escaped. Fails for invalid UTF-8 or a noncharacter.
template <typename Predicate>
bool CopyOrEscapeAsUtf8(const char* text, const Component& component, Predicate escaped,
                        CanonOutput* output, Component* out_component) {
  StartComponent(*output, out_component);
  bool success = true;
  const int32_t end = component.end();
  for (int32_t i = component.begin; i < end; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (!escaped(c)) {
      output->push_back(static_cast<char>(c));
      continue;
    }
    uint32_t code_point;
    if (!ReadValidChar(text, end, &i, &code_point)) success = false;
    AppendUtf8EscapedChar(code_point, output);
  }
  FinishComponent(*output, out_component);
  return success;
}

}  // namespace

bool CanonicalizeScheme(const char* text, const Component& scheme, CanonOutput* output,
                        Component* out_scheme) {
  StartComponent(*output, out_scheme);
  if (!scheme.is_nonempty()) {
    output->push_back(':');
    return false;
  }
  bool success = true;
  const int32_t end = scheme.end();
  for (int32_t i = scheme.begin; i < end; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80) {
      uint32_t code_point;
      ReadValidChar(text, end, &i, &code_point);
      AppendUtf8EscapedChar(code_point, output);
      success = false;
    } else if (kSchemeChars[c] != 0 && (i != scheme.begin || IsAsciiAlpha(c))) {
      output->push_back(kSchemeChars[c]);
    } else if (c == '%') {
      output->push_back('%');
      success = false;
    } else {
      AppendEscapedChar(c, output);
      success = false;
    }
  }
  FinishComponent(*output, out_scheme);
  output->push_back(':');
  return success;
}

bool CanonicalizeUserInfo(const char* username_text, const Component& username,
                          const char* password_text, const Component& password, CanonOutput* output,
                          Component* out_username, Component* out_password) {
  if (!username.is_nonempty() && !password.is_nonempty()) {
    out_username->reset();
    out_password->reset();
    return true;
  }
  StartComponent(*output, out_username);
  if (username.is_nonempty()) {
    AppendEscapedStringOfType(username_text + username.begin, username.len, kUserInfoChar, output);
  }
  FinishComponent(*output, out_username);
  if (password.is_nonempty()) {
    output->push_back(':');
    StartComponent(*output, out_password);
    AppendEscapedStringOfType(password_text + password.begin, password.len, kUserInfoChar, output);
    FinishComponent(*output, out_password);
  } else {
    out_password->reset();
  }
  output->push_back('@');
  return true;
}

bool CanonicalizePort(const char* text, const Component& port, int32_t default_port,
                      CanonOutput* output, Component* out_port) {
  const int32_t number = ParsePort(text, port);
  if (number == kPortUnspecified || number == default_port) {
    out_port->reset();
    return true;
  }
  output->push_back(':');
  StartComponent(*output, out_port);
  if (number == kPortInvalid) {
    AppendInvalidText(text + port.begin, port.len, output);
    FinishComponent(*output, out_port);
    return false;
  }
  char digits[kMaxPortDigits];
  int32_t count = 0;
  for (int32_t rest = number; count == 0 || rest > 0; rest /= 10)
    digits[count++] = static_cast<char>('0' + rest % 10);
  while (count > 0) output->push_back(digits[--count]);
  FinishComponent(*output, out_port);
  return true;
}

void CanonicalizeQuery(const char* text, const Component& query, CanonOutput* output,
                       Component* out_query) {
  if (!query.is_present()) {
    out_query->reset();
    return;
  }
  output->push_back('?');
  StartComponent(*output, out_query);
  AppendEscapedStringOfType(text + query.begin, query.len, kQueryChar, output);
  FinishComponent(*output, out_query);
}

void CanonicalizeRef(const char* text, const Component& ref, CanonOutput* output,
                     Component* out_ref) {
  if (!ref.is_present()) {
    out_ref->reset();
    return;
  }
  output->push_back('#');
  StartComponent(*output, out_ref);
  const int32_t end = ref.end();
  for (int32_t i = ref.begin; i < end; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == 0) continue;
    if (c < 0x20) {
      AppendEscapedChar(c, output);
    } else if (c >= 0x80) {
      uint32_t code_point;
      ReadValidChar(text, end, &i, &code_point);
      AppendUtf8Char(code_point, output);
    } else {
      output->push_back(static_cast<char>(c));
    }
  }
  FinishComponent(*output, out_ref);
}

bool CanonicalizePathUrlComponent(const char* text, const Component& component, char separator,
                                  CanonOutput* output, Component* out_component) {
  if (!component.is_present()) {
    out_component->reset();
    return true;
  }
  if (separator != 0) output->push_back(separator);
  return CopyOrEscapeAsUtf8(
      text, component, [](uint8_t c) { return c < 0x20 || c > 0x7F; }, output, out_component);
}

bool CanonicalizeMailtoPath(const char* text, const Component& path, CanonOutput* output,
                            Component* out_path) {
  if (!path.is_present()) {
    out_path->reset();
    return true;
  }
  return CopyOrEscapeAsUtf8(text, path, IsMailtoEscaped, output, out_path);
}

}  // namespace url
