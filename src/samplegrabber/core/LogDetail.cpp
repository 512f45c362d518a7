// The shared parts of the check macros: call-site names, condition texts and the failure lines.
#include "Log.h"

#include <cstring>

namespace {

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of the operator name starting at s[i] when "operator" stands there as a keyword
// ("operator()", "operator<<", "operator bool"), else 0. Operator names keep their '<' and '('
// characters, which would otherwise read as template brackets or the parameter list.
size_t OperatorNameLength(const std::string& s, size_t i) {
  static const char kKeyword[] = "operator";
  const size_t kw = sizeof(kKeyword) - 1;
  if (s.compare(i, kw, kKeyword) != 0) return 0;
  if (i > 0 && IsIdentChar(s[i - 1])) return 0;
  size_t j = i + kw;
  if (j < s.size() && IsIdentChar(s[j])) return 0;
  if (s.compare(j, 2, "()") == 0 || s.compare(j, 2, "[]") == 0) return j + 2 - i;
  static const char kSymbols[] = "+-*/%^&|~!=<>,";
  if (j < s.size() && std::strchr(kSymbols, s[j]) != nullptr) {
    while (j < s.size() && s[j] != '\0' && std::strchr(kSymbols, s[j]) != nullptr) ++j;
    return j - i;
  }
  // new, delete, conversions ("operator bool", "operator const char*"): up to the parameters.
  while (j < s.size() && s[j] != '(') ++j;
  while (j > i + kw && s[j - 1] == ' ') --j;
  return j - i;
}

void EraseAll(std::string& s, const char* what) {
  const size_t len = std::strlen(what);
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, len);
}

}  // namespace

namespace LogDetail {

std::string FunctionName(const char* prettyFunction) {
  std::string s = prettyFunction != nullptr ? prettyFunction : "";
  const size_t with = s.find(" [with ");
  if (with != std::string::npos) s.erase(with);

  // Copy without template argument lists; note where the name's parameter list begins.
  std::string t;
  t.reserve(s.size());
  size_t paramsAt = std::string::npos;
  size_t operatorAt = std::string::npos;
  int angle = 0;
  for (size_t i = 0; i < s.size() && paramsAt == std::string::npos;) {
    if (const size_t op = OperatorNameLength(s, i); op != 0) {
      if (angle == 0) {
        operatorAt = t.size();
        t.append(s, i, op);
      }
      i += op;
      continue;
    }
    const char c = s[i];
    if (c == '<') {
      ++angle;
    } else if (c == '>' && angle > 0) {
      --angle;
    } else if (angle == 0) {
      // "void (* get())(int)": a pointer-to-function return type, not the parameter list.
      if (c == '(' && !(i + 1 < s.size() && (s[i + 1] == '*' || s[i + 1] == '&'))) paramsAt = t.size();
      else t += c;
    }
    ++i;
  }

  std::string prefix = t.substr(0, paramsAt);
  size_t start;
  if (operatorAt != std::string::npos && operatorAt < prefix.size()) {
    const size_t blank = operatorAt == 0 ? std::string::npos : prefix.rfind(' ', operatorAt - 1);
    start = blank == std::string::npos ? 0 : blank + 1;
  } else {
    const size_t blank = prefix.find_last_of(" *&");
    start = blank == std::string::npos ? 0 : blank + 1;
  }
  std::string name = prefix.substr(start);
  EraseAll(name, "{anonymous}::");
  EraseAll(name, "(anonymous namespace)::");
  return name;
}

std::string ConditionText(const char* expanded) {
  std::string out;
  if (expanded == nullptr) return out;
  const std::string s = expanded;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      // A literal is copied as it stands, escapes included.
      size_t j = i + 1;
      while (j < s.size() && s[j] != c) j += s[j] == '\\' ? 2 : 1;
      j = j < s.size() ? j + 1 : s.size();
      out.append(s, i, j - i);
      i = j;
    } else if (IsIdentChar(c)) {
      size_t j = i;
      while (j < s.size() && IsIdentChar(s[j])) ++j;
      if (s.compare(i, j - i, "__null") == 0 && j - i == 6) out += '0';
      else out.append(s, i, j - i);
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

void Failed(const char* prettyFunction, const char* file, int line, const std::string& message,
            const char* expandedCondition) {
  if (!LogWillWrite(LL_Assert)) return;
  LogWrite(LL_Assert, message + ".\nCondition: " + ConditionText(expandedCondition),
           Util::FormatLocation(FunctionName(prettyFunction), file, line));
}

void FailedCom(const char* prettyFunction, const char* file, int line, const std::string& message,
               const char* expandedCall) {
  if (!LogWillWrite(LL_Assert)) return;
  LogWrite(LL_Assert,
           message + ".\nCondition: SUCCEEDED( __hares = ( " + ConditionText(expandedCall) + " ) )",
           Util::FormatLocation(FunctionName(prettyFunction), file, line));
}

std::string WithLastError(const std::string& message) {
  const std::string error = GetLastErrorText();
  return message + " (" + error + ")";
}

}  // namespace LogDetail
