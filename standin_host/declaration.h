// Reading a method declaration such as "Encrypt(data as String) as String"
// into the C signature its routine has.
#ifndef ORV_HOST_DECLARATION_H
#define ORV_HOST_DECLARATION_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::standin {

enum class ValueKind { Integer, String };  // int32_t, HostString*

struct Signature {
  std::string name;
  std::vector<ValueKind> parameters;
  std::optional<ValueKind> result;  // none: the routine returns void
};

// The most parameters a routine may take besides the object.
constexpr std::size_t kMaxParameters = 5;

// False, with the reason in `error`, for text the host cannot call: bad
// syntax, a type other than String or Integer, too many parameters.
bool ParseDeclaration(std::string_view text, Signature& signature, std::string& error);

}  // namespace orv::standin

#endif  // ORV_HOST_DECLARATION_H
