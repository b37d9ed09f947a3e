#include "url/canon_url.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "url/canon.h"
#include "url/canon_output.h"
#include "url/canon_shortcut.h"
#include "url/component.h"
#include "url/parse.h"
#include "url/scheme.h"

namespace url {
namespace {

constexpr int kInlineSpecSize = 1024;
constexpr int32_t kMaxTextLength = 1 << 30;

}  // namespace

CanonUrl::CanonUrl(std::string_view text) {
  // No output can hold a longer text, and its length must fit the components' offsets.
  if (text.size() > static_cast<size_t>(kMaxTextLength)) return;
  // An endpoint is usually canonical already, and is then its own canonical text. Its scheme has a
  // default port, so it is no filesystem URL and has no inner one.
  if (ParseIfCanonical(text.data(), static_cast<int32_t>(text.size()), &components_)) {
    // Sized once, then copied, with no temporary string to move from.
    spec_.reserve(text.size());
    spec_.append(text);
    is_valid_ = true;
    return;
  }
  // Written on the stack first, so that the text is allocated once, at its final size.
  RawCanonOutput<kInlineSpecSize> output;
  is_valid_ = CanonicalizeByRules(text.data(), static_cast<int32_t>(text.size()), true, &output,
                                  &components_);
  spec_.assign(output.data(), output.length());
  MakeInnerUrl();
}

CanonUrl::CanonUrl(const char* spec, int32_t length, const UrlComponents& components, bool is_valid)
    : spec_(spec, length), is_valid_(is_valid), components_(components) {
  MakeInnerUrl();
}

CanonUrl::CanonUrl(const CanonUrl& other)
    : spec_(other.spec_),
      is_valid_(other.is_valid_),
      components_(other.components_),
      inner_(other.inner_ ? std::make_unique<CanonUrl>(*other.inner_) : nullptr) {}

CanonUrl::~CanonUrl() = default;

std::string CanonUrl::ComponentText(const Component& component) const {
  if (!component.is_nonempty()) return std::string();
  return spec_.substr(component.begin, component.len);
}

void CanonUrl::MakeInnerUrl() {
  inner_.reset();
  const Component& scheme = components_.scheme;
  if (!is_valid_ || !scheme.is_nonempty() || components_.inner == nullptr ||
      std::string_view(spec_).substr(scheme.begin, scheme.len) != "filesystem") {
    return;
  }
  inner_ = std::make_unique<CanonUrl>(spec_.data(), components_.CoveredLength(), *components_.inner,
                                      true);
}

int32_t CanonUrl::EffectivePort() const {
  if (components_.port.is_nonempty()) {
    const int32_t port = ParsePort(spec_.data(), components_.port);
    if (port != kPortUnspecified) return port;
  }
  if (!IsStandardScheme(spec_.data(), components_.scheme)) return kPortUnspecified;
  return SchemeDefaultPort(spec_.data() + components_.scheme.begin, components_.scheme.len);
}

CanonUrl CanonUrl::WithReplacedComponents(const Replacements& replacements) const {
  CanonUrl replaced;
  if (!is_valid_) return replaced;
  StdStringCanonOutput output(&replaced.spec_);
  replaced.is_valid_ = ReplaceComponents(spec_.data(), static_cast<int32_t>(spec_.size()),
                                         components_, replacements, &output, &replaced.components_);
  output.Complete();
  replaced.MakeInnerUrl();
  return replaced;
}

void CanonUrl::SetHost(const std::string& host) {
  Replacements replacements;
  replacements.SetHost(host.data(), Component(0, static_cast<int32_t>(host.size())));
  *this = WithReplacedComponents(replacements);
}

void CanonUrl::SetPort(int32_t port) {
  std::ostringstream stream;
  stream << port;
  const std::string text = stream.str();
  Replacements replacements;
  replacements.SetPort(text.data(), Component(0, static_cast<int32_t>(text.size())));
  *this = WithReplacedComponents(replacements);
}

std::unique_ptr<CanonUrl> MakeCanonUrl(const char* text, size_t length) {
  const std::string copy(text, length);
  return std::make_unique<CanonUrl>(copy);
}

}  // namespace url
