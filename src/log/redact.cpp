// The one place log lines lose their secrets (see log.h).
#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <vector>

#include "log/log.h"
#include "net/form.h"
#include "net/text.h"

namespace tarnwick::log {
namespace {

constexpr std::string_view kMask = "***";
// Form fields whose value is a password, whatever else the line holds: the
// login (mm), registration (mm1, cfmm1), recovery (mm2, czmm3), file access
// (srmm, szmm, fwmm) and the password change (cxwenti, and cxdan, its repeat).
constexpr std::array<std::string_view, 10> kSecretFields = {"mm",   "mm1",  "mm2",  "cfmm1",   "czmm3",
                                                            "srmm", "szmm", "fwmm", "cxwenti", "cxdan"};
constexpr std::size_t kMinSecretBytes = 3;
// A long session registers a handful of passwords; the list stays bounded.
constexpr std::size_t kMaxSecretForms = 512;

std::mutex g_secretsMutex;
std::vector<std::string> g_secretForms;  // longest first

std::string lowerHex(std::string encoded) {
  for (std::size_t i = 0; i + 2 < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      encoded[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(encoded[i + 1])));
      encoded[i + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(encoded[i + 2])));
    }
  }
  return encoded;
}

// The bytes as a request line carries them: controls, blanks and bytes from
// 0x7F escaped, everything else as it is.
std::string requestLineForm(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

void addForm(std::vector<std::string>& forms, std::string form) {
  if (form.size() < kMinSecretBytes) return;
  if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
}

void maskAll(std::string& text, std::string_view what) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + kMask.size()))
    text.replace(at, what.size(), kMask);
}

bool isFieldStart(const std::string& text, std::size_t at) {
  if (at == 0) return true;
  const char c = text[at - 1];
  return c == '?' || c == '&' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '\'';
}

bool endsValue(char c) {
  return c == '&' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'';
}

// key=value for the password fields.
void maskFields(std::string& text) {
  for (std::string_view field : kSecretFields) {
    const std::string key = std::string(field) + "=";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      if (!isFieldStart(text, at)) continue;
      const std::size_t from = at + key.size();
      std::size_t to = from;
      while (to < text.size() && !endsValue(text[to])) ++to;
      if (to > from) text.replace(from, to - from, kMask);
    }
  }
}

// scheme://user:password@host -> scheme://user:***@host
void maskUserInfo(std::string& text) {
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const std::size_t start = at + 3;
    std::size_t end = start;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
           !std::isspace(static_cast<unsigned char>(text[end])))
      ++end;
    const std::size_t atSign = text.rfind('@', end == 0 ? 0 : end - 1);
    if (atSign == std::string::npos || atSign < start) continue;
    const std::size_t colon = text.find(':', start);
    if (colon == std::string::npos || colon > atSign) continue;
    text.replace(colon + 1, atSign - colon - 1, kMask);
  }
}

// Everything from the marker to the end of its line.
void maskRestOfLine(std::string& text, std::string_view marker, bool anyCase, bool atWordStart) {
  std::string hay = text;
  if (anyCase) std::transform(hay.begin(), hay.end(), hay.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::size_t at = hay.find(marker); at != std::string::npos; at = hay.find(marker, at + 1)) {
    if (atWordStart && at > 0 && !std::isspace(static_cast<unsigned char>(hay[at - 1])) && hay[at - 1] != '"') continue;
    std::size_t from = at + marker.size();
    while (from < text.size() && text[from] == ' ') ++from;
    std::size_t to = from;
    while (to < text.size() && text[to] != '\r' && text[to] != '\n') ++to;
    if (to == from) continue;
    text.replace(from, to - from, kMask);
    hay.replace(from, to - from, kMask);
  }
}

}  // namespace

void addSecret(std::string_view secret) {
  if (secret.size() < kMinSecretBytes) return;
  std::vector<std::string> plain;
  addForm(plain, std::string(secret));
  addForm(plain, net::toUtf8(secret));    // the text was GBK
  addForm(plain, net::fromUtf8(secret));  // the text was UTF-8
  std::vector<std::string> forms = plain;
  for (const std::string& p : plain) {
    std::string encoded = net::percentEncode(p);
    addForm(forms, encoded);
    addForm(forms, lowerHex(encoded));
    addForm(forms, net::replaceText(encoded, "%20", "+"));
    addForm(forms, lowerHex(net::replaceText(encoded, "%20", "+")));
    addForm(forms, requestLineForm(p));
  }
  std::lock_guard lock(g_secretsMutex);
  for (std::string& f : forms) {
    if (g_secretForms.size() >= kMaxSecretForms) g_secretForms.erase(g_secretForms.begin());
    if (std::find(g_secretForms.begin(), g_secretForms.end(), f) == g_secretForms.end())
      g_secretForms.push_back(std::move(f));
  }
  std::stable_sort(g_secretForms.begin(), g_secretForms.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

bool isSecretField(std::string_view key) {
  return std::find(kSecretFields.begin(), kSecretFields.end(), key) != kSecretFields.end();
}

std::string redact(std::string_view message) {
  std::string text(message);
  {
    std::lock_guard lock(g_secretsMutex);
    for (const std::string& form : g_secretForms) maskAll(text, form);
  }
  maskFields(text);
  maskUserInfo(text);
  maskRestOfLine(text, "PASS ", false, true);
  maskRestOfLine(text, "cookie:", true, false);
  return text;
}

}  // namespace tarnwick::log
