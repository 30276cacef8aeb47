/*
 * Turns a declaration text into a routine's name, parameter kinds and optional result kind.
 * ParseDeclaration cuts the text at the first parentheses and then at the commas, while
 * TypeAfterAs and KindOf map each piece to a kind. The signature is filled as parsing goes on, so
 * after a false return it may be partly written.
 */
#include "standin_host/declaration.h"

namespace orv::standin {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::optional<ValueKind> KindOf(std::string_view type) {
  if (type == "Integer") return ValueKind::Integer;
  if (type == "String") return ValueKind::String;
  return std::nullopt;
}

// "<name> as <Type>" or, for the result, " as <Type>": the type after the
// last " as ".
std::optional<ValueKind> TypeAfterAs(std::string_view text) {
  const std::size_t as = text.rfind(" as ");
  if (as == std::string_view::npos) return std::nullopt;
  // For "data as String" the match is at 4, so the type starts at 4 + 4 = 8.
  return KindOf(Trim(text.substr(as + 4)));
}

}  // namespace

bool ParseDeclaration(std::string_view text, Signature& signature, std::string& error) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
      Trim(text.substr(0, open)).empty()) {
    error = "not of the form Name(...)";
    return false;
  }
  signature = Signature{std::string(Trim(text.substr(0, open))), {}, {}};

  std::string_view list = Trim(text.substr(open + 1, close - open - 1));
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    // Without a comma, substr(0, npos) takes the whole rest, and the loop then ends on an empty
    // list.
    const std::string_view parameter = list.substr(0, comma);
    const std::optional<ValueKind> kind = TypeAfterAs(parameter);
    if (!kind) {
      error = "parameter \"" + std::string(Trim(parameter)) +
              "\" is not \"name as String\" or \"name as Integer\"";
      return false;
    }
    signature.parameters.push_back(*kind);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  if (signature.parameters.size() > kMaxParameters) {
    error = "more than " + std::to_string(kMaxParameters) + " parameters";
    return false;
  }

  const std::string_view tail = Trim(text.substr(close + 1));
  if (!tail.empty()) {
    // Trim removed the space that the search for " as " needs, so it is put back: "as String"
    // becomes " as String".
    signature.result = TypeAfterAs(" " + std::string(tail));
    if (!signature.result) {
      error = "result \"" + std::string(tail) + "\" is not \"as String\" or \"as Integer\"";
      return false;
    }
  }
  return true;
}

}  // namespace orv::standin
