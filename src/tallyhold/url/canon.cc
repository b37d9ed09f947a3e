#include "url/canon.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "url/canon_components.h"
#include "url/canon_host.h"
#include "url/canon_output.h"
#include "url/canon_path.h"
#include "url/canon_shortcut.h"
#include "url/char_classes.h"
#include "url/component.h"
#include "url/parse.h"
#include "url/scheme.h"

namespace url {
namespace {

constexpr int kWhitespaceFreeSize = 1024;
constexpr int kSchemeReplacementSize = 128;
constexpr int32_t kSpareCapacity = 8;
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kFileSystemScheme = "filesystem:";
constexpr std::string_view kMailtoScheme = "mailto:";

bool IsRemovedWhitespace(char c) { return c == '\t' || c == '\n' || c == '\r'; }

void EnsureCapacity(int32_t length, CanonOutput* output) {
  if (output->capacity() < length) output->Resize(length + kSpareCapacity);
}

// Writes a scheme that this code fixes, such as "file://"; its component excludes the separator.
void WriteFixedScheme(std::string_view scheme_and_separator, int32_t scheme_length,
                      CanonOutput* output, Component* out_scheme) {
  *out_scheme = Component(output->length(), scheme_length);
  output->Append(scheme_and_separator.data(), static_cast<int32_t>(scheme_and_separator.size()));
}

void ClearAuthority(UrlComponents* parsed) {
  parsed->username.reset();
  parsed->password.reset();
  parsed->host.reset();
  parsed->port.reset();
}

bool CanonicalizeWithoutWhitespace(const char* spec, int32_t spec_length, bool trim_path_end,
                                   CanonOutput* output, UrlComponents* out_parsed);

enum class UrlKind { kFile, kFileSystem, kStandard, kMailto, kPath };

UrlKind KindOfScheme(const char* text, const Component& scheme) {
  if (CompareSchemeComponent(text, scheme, "file")) return UrlKind::kFile;
  if (CompareSchemeComponent(text, scheme, "filesystem")) return UrlKind::kFileSystem;
  if (IsStandardScheme(text, scheme)) return UrlKind::kStandard;
  if (CompareSchemeComponent(text, scheme, "mailto")) return UrlKind::kMailto;
  return UrlKind::kPath;
}

bool CanonicalizeOfKind(UrlKind kind, const char* text, const ComponentSources& sources,
                        const UrlComponents& parsed, CanonOutput* output,
                        UrlComponents* out_parsed) {
  switch (kind) {
    case UrlKind::kFile:
      return CanonicalizeFileUrl(sources, parsed, output, out_parsed);
    case UrlKind::kFileSystem:
      return CanonicalizeFileSystemUrl(text, sources, parsed, output, out_parsed);
    case UrlKind::kStandard:
      return CanonicalizeStandardUrl(sources, parsed, output, out_parsed);
    case UrlKind::kMailto:
      return CanonicalizeMailtoUrl(sources, parsed, output, out_parsed);
    case UrlKind::kPath:
      return CanonicalizePathUrl(sources, parsed, output, out_parsed);
  }
  return false;
}

void Override(const Replacements::Source& replacement, const char** source, Component* component) {
  if (replacement.text == nullptr) return;
  *source = replacement.text;
  *component = replacement.component;
}

// A new scheme can change how the rest of the URL parses, so the URL is parsed again with it.
bool ReplaceScheme(const char* spec, int32_t length, const UrlComponents& parsed,
                   const Replacements& replacements, CanonOutput* output,
                   UrlComponents* out_parsed) {
  RawCanonOutput<kSchemeReplacementSize> with_new_scheme;
  Component unused_scheme;
  CanonicalizeScheme(replacements.scheme.text, replacements.scheme.component, &with_new_scheme,
                     &unused_scheme);
  const int32_t rest = parsed.scheme.is_present() ? parsed.scheme.end() + 1 : 1;
  if (rest < length) with_new_scheme.Append(spec + rest, length - rest);

  RawCanonOutput<kSchemeReplacementSize> recanonicalized;
  UrlComponents recanonicalized_parsed;
  Canonicalize(with_new_scheme.data(), with_new_scheme.length(), true, &recanonicalized,
               &recanonicalized_parsed);

  if (with_new_scheme.dropped() || recanonicalized.dropped()) return false;

  Replacements without_scheme = replacements;
  without_scheme.scheme = {};
  return ReplaceComponents(recanonicalized.data(), recanonicalized.length(), recanonicalized_parsed,
                           without_scheme, output, out_parsed);
}

}  // namespace

const char* RemoveUrlWhitespace(const char* text, int32_t length, CanonOutput* buffer,
                                int32_t* out_length) {
  *out_length = length;
  bool found = false;
  for (int32_t i = 0; i < length && !found; ++i) found = IsRemovedWhitespace(text[i]);
  if (!found) return text;
  if (length > 5 && std::string_view(text, 5) == "data:") return text;
  for (int32_t i = 0; i < length; ++i) {
    if (!IsRemovedWhitespace(text[i])) buffer->push_back(text[i]);
  }
  *out_length = buffer->length();
  return buffer->data();
}

bool Canonicalize(const char* text, int32_t length, bool trim_path_end, CanonOutput* output,
                  UrlComponents* out_parsed) {
  out_parsed->Clear();
  EnsureCapacity(length, output);
  if (CopyIfCanonical(text, length, output, out_parsed)) return !output->dropped();
  return CanonicalizeByRules(text, length, trim_path_end, output, out_parsed);
}

bool CanonicalizeByRules(const char* text, int32_t length, bool trim_path_end, CanonOutput* output,
                         UrlComponents* out_parsed) {
  out_parsed->Clear();
  EnsureCapacity(length, output);
  RawCanonOutput<kWhitespaceFreeSize> whitespace_free;
  int32_t spec_length;
  const char* spec = RemoveUrlWhitespace(text, length, &whitespace_free, &spec_length);
  if (whitespace_free.dropped()) return false;
  // A text that did not fit the output is no URL, whatever its parts say.
  return CanonicalizeWithoutWhitespace(spec, spec_length, trim_path_end, output, out_parsed) &&
         !output->dropped();
}

namespace {

bool CanonicalizeWithoutWhitespace(const char* spec, int32_t spec_length, bool trim_path_end,
                                   CanonOutput* output, UrlComponents* out_parsed) {
  const ComponentSources sources(spec);
  UrlComponents parsed;

  if (spec_length >= 2 && ((IsSlash(spec[0]) && IsSlash(spec[1])) ||
                           (IsAsciiAlpha(spec[0]) && (spec[1] == ':' || spec[1] == '|')))) {
    ParseFileUrl(spec, spec_length, &parsed);
    return CanonicalizeFileUrl(sources, parsed, output, out_parsed);
  }

  Component scheme;
  if (!ExtractScheme(spec, spec_length, &scheme)) return false;
  const UrlKind kind = KindOfScheme(spec, scheme);
  switch (kind) {
    case UrlKind::kFile:
      ParseFileUrl(spec, spec_length, &parsed);
      break;
    case UrlKind::kFileSystem:
      ParseFileSystemUrl(spec, spec_length, &parsed);
      break;
    case UrlKind::kStandard:
      ParseStandardUrl(spec, spec_length, &parsed);
      break;
    case UrlKind::kMailto:
      ParseMailtoUrl(spec, spec_length, &parsed);
      break;
    case UrlKind::kPath:
      ParsePathUrl(spec, spec_length, trim_path_end, &parsed);
      break;
  }
  return CanonicalizeOfKind(kind, spec, sources, parsed, output, out_parsed);
}

}  // namespace

bool ReplaceComponents(const char* spec, int32_t length, const UrlComponents& parsed,
                       const Replacements& replacements, CanonOutput* output,
                       UrlComponents* out_parsed) {
  if (replacements.scheme.text != nullptr) {
    return ReplaceScheme(spec, length, parsed, replacements, output, out_parsed);
  }
  EnsureCapacity(length, output);

  UrlComponents merged = parsed;
  ComponentSources sources(spec);
  Override(replacements.username, &sources.username, &merged.username);
  Override(replacements.password, &sources.password, &merged.password);
  Override(replacements.host, &sources.host, &merged.host);
  Override(replacements.port, &sources.port, &merged.port);
  Override(replacements.path, &sources.path, &merged.path);
  Override(replacements.query, &sources.query, &merged.query);
  Override(replacements.ref, &sources.ref, &merged.ref);
  if (!merged.host.is_present()) merged.host = Component(0, 0);
  out_parsed->Clear();

  return CanonicalizeOfKind(KindOfScheme(spec, parsed.scheme), spec, sources, merged, output,
                            out_parsed) &&
         !output->dropped();
}

bool CanonicalizeStandardUrl(const ComponentSources& sources, const UrlComponents& parsed,
                             CanonOutput* output, UrlComponents* out_parsed) {
  bool success = CanonicalizeScheme(sources.scheme, parsed.scheme, output, &out_parsed->scheme);

  const bool has_authority = parsed.username.is_present() || parsed.password.is_present() ||
                             parsed.host.is_nonempty() || parsed.port.is_present();
  if (has_authority) {
    if (parsed.scheme.is_present()) {
      output->push_back('/');
      output->push_back('/');
    }
    success &=
        CanonicalizeUserInfo(sources.username, parsed.username, sources.password, parsed.password,
                             output, &out_parsed->username, &out_parsed->password);
    success &= CanonicalizeHost(sources.host, parsed.host, output, &out_parsed->host);
    success &= out_parsed->host.is_nonempty();
    const int32_t default_port =
        out_parsed->scheme.len > 0
            ? SchemeDefaultPort(output->data() + out_parsed->scheme.begin, out_parsed->scheme.len)
            : -1;
    success &= CanonicalizePort(sources.port, parsed.port, default_port, output, &out_parsed->port);
  } else {
    ClearAuthority(out_parsed);
    success = false;
  }

  if (parsed.path.is_present()) {
    success &= CanonicalizePath(sources.path, parsed.path, output, &out_parsed->path);
  } else if (has_authority || parsed.query.is_present() || parsed.ref.is_present()) {
    out_parsed->path = Component(output->length(), 1);
    output->push_back('/');
  } else {
    out_parsed->path.reset();
  }
  CanonicalizeQuery(sources.query, parsed.query, output, &out_parsed->query);
  CanonicalizeRef(sources.ref, parsed.ref, output, &out_parsed->ref);
  return success;
}

bool CanonicalizeFileUrl(const ComponentSources& sources, const UrlComponents& parsed,
                         CanonOutput* output, UrlComponents* out_parsed) {
  WriteFixedScheme(kFileScheme, 4, output, &out_parsed->scheme);
  out_parsed->username.reset();
  out_parsed->password.reset();
  out_parsed->port.reset();
  bool success = CanonicalizeHost(sources.host, parsed.host, output, &out_parsed->host);
  success &= CanonicalizeFilePath(sources.path, parsed.path, output, &out_parsed->path);
  CanonicalizeQuery(sources.query, parsed.query, output, &out_parsed->query);
  CanonicalizeRef(sources.ref, parsed.ref, output, &out_parsed->ref);
  return success;
}

bool CanonicalizeFileSystemUrl(const char* inner_text, const ComponentSources& sources,
                               const UrlComponents& parsed, CanonOutput* output,
                               UrlComponents* out_parsed) {
  WriteFixedScheme(kFileSystemScheme, 10, output, &out_parsed->scheme);
  ClearAuthority(out_parsed);

  const UrlComponents* inner = parsed.inner.get();
  if (inner == nullptr || !inner->scheme.is_present()) return false;
  UrlComponents out_inner;
  bool success;
  if (CompareSchemeComponent(inner_text, inner->scheme, "file")) {
    WriteFixedScheme(kFileScheme, 4, output, &out_inner.scheme);
    success = CanonicalizePath(inner_text, inner->path, output, &out_inner.path);
  } else if (IsStandardScheme(inner_text, inner->scheme)) {
    success = CanonicalizeStandardUrl(ComponentSources(inner_text), *inner, output, &out_inner);
  } else {
    return false;
  }

  success &= CanonicalizePath(sources.path, parsed.path, output, &out_parsed->path);
  CanonicalizeQuery(sources.query, parsed.query, output, &out_parsed->query);
  CanonicalizeRef(sources.ref, parsed.ref, output, &out_parsed->ref);

  // A filesystem URL names its storage type in the first segment of the inner path.
  success &= inner->path.len >= 2;
  if (success) out_parsed->inner = std::make_unique<UrlComponents>(std::move(out_inner));
  return success;
}

bool CanonicalizeMailtoUrl(const ComponentSources& sources, const UrlComponents& parsed,
                           CanonOutput* output, UrlComponents* out_parsed) {
  WriteFixedScheme(kMailtoScheme, 6, output, &out_parsed->scheme);
  ClearAuthority(out_parsed);
  out_parsed->ref.reset();
  const bool success = CanonicalizeMailtoPath(sources.path, parsed.path, output, &out_parsed->path);
  CanonicalizeQuery(sources.query, parsed.query, output, &out_parsed->query);
  return success;
}

bool CanonicalizePathUrl(const ComponentSources& sources, const UrlComponents& parsed,
                         CanonOutput* output, UrlComponents* out_parsed) {
  bool success = CanonicalizeScheme(sources.scheme, parsed.scheme, output, &out_parsed->scheme);
  ClearAuthority(out_parsed);
  success &= CanonicalizePathUrlComponent(sources.path, parsed.path, 0, output, &out_parsed->path);
  success &=
      CanonicalizePathUrlComponent(sources.query, parsed.query, '?', output, &out_parsed->query);
  success &= CanonicalizePathUrlComponent(sources.ref, parsed.ref, '#', output, &out_parsed->ref);
  return success;
}

}  // namespace url
