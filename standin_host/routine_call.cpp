/*
 * Turns a parsed signature into a call through a function pointer of the matching C type.
 * CallRoutine reduces the signature to an arity, a bit mask of String parameters and a result
 * code; the arity picks a Dispatch instantiation, the mask indexes a table of functions built at
 * compile time, and the result code picks the return type. No state is kept between calls.
 */
#include "standin_host/routine_call.h"

#include <utility>

namespace orv::standin {

namespace {

// A signature's parameter kinds as a bit mask: bit i set = parameter i is a
// String. Every (arity, mask, result) shape is instantiated once below.
template <bool IsString>
struct Parameter {
  using Type = int32_t;
  static Type From(const RawValue& value) { return value.integer; }
};
template <>
struct Parameter<true> {
  using Type = HostString*;
  static Type From(const RawValue& value) { return value.string; }
};

// For (String, Integer, Integer, String) the mask is 1 + 8 = 9, so I = 0 and I = 3 give
// HostString* and the others int32_t.
template <unsigned Mask, std::size_t I>
using ParameterAt = Parameter<((Mask >> I) & 1u) != 0>;

template <typename Result, unsigned Mask, std::size_t... I>
Result CallShape(RoutineAddress routine, void* object, const RawValue* arguments,
                 std::index_sequence<I...>) {
  (void)arguments;  // unused by the zero-parameter shapes
  using Function = Result (*)(void*, typename ParameterAt<Mask, I>::Type...);
  // The object goes first, then the arguments in declaration order; each From reads only the
  // RawValue field of its own kind.
  return reinterpret_cast<Function>(routine)(object, ParameterAt<Mask, I>::From(arguments[I])...);
}

using ShapeCaller = RawValue (*)(RoutineAddress, void*, const RawValue*, int);

enum ResultCode { kNoResult, kIntegerResult, kStringResult };

template <std::size_t Arity, unsigned Mask>
RawValue CallWithMask(RoutineAddress routine, void* object, const RawValue* arguments, int result) {
  constexpr auto kIndices = std::make_index_sequence<Arity>{};
  RawValue value;
  switch (result) {
    case kIntegerResult:
      value.integer = CallShape<int32_t, Mask>(routine, object, arguments, kIndices);
      break;
    case kStringResult:
      value.string = CallShape<HostString*, Mask>(routine, object, arguments, kIndices);
      break;
    // A routine without a result leaves value at its defaults, null and 0.
    default:
      CallShape<void, Mask>(routine, object, arguments, kIndices);
  }
  return value;
}

template <std::size_t Arity, unsigned... Masks>
RawValue CallWithArity(unsigned mask, RoutineAddress routine, void* object,
                       const RawValue* arguments, int result,
                       std::integer_sequence<unsigned, Masks...>) {
  // The sequence runs from 0 to 2^Arity - 1, so the entry at index m handles mask m; arity 4 gives
  // 16 entries, and mask 9 finds the tenth.
  static constexpr ShapeCaller kCallers[] = {&CallWithMask<Arity, Masks>...};
  return kCallers[mask](routine, object, arguments, result);
}

template <std::size_t Arity>
RawValue Dispatch(unsigned mask, RoutineAddress routine, void* object, const RawValue* arguments,
                  int result) {
  return CallWithArity<Arity>(mask, routine, object, arguments, result,
                              std::make_integer_sequence<unsigned, 1u << Arity>{});
}

}  // namespace

RawValue CallRoutine(RoutineAddress routine, void* object, const Signature& signature,
                     const RawValue* arguments) {
  unsigned mask = 0;
  for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
    if (signature.parameters[i] == ValueKind::String) mask |= 1u << i;
  }
  const int result = !signature.result                        ? kNoResult
                     : *signature.result == ValueKind::String ? kStringResult
                                                              : kIntegerResult;
  // Raising the limit needs a new case: the default branch handles exactly five, and a String as
  // sixth parameter would push the mask past its 32-entry table.
  static_assert(kMaxParameters == 5, "extend the dispatch below");
  switch (signature.parameters.size()) {
    case 0:
      return Dispatch<0>(mask, routine, object, arguments, result);
    case 1:
      return Dispatch<1>(mask, routine, object, arguments, result);
    case 2:
      return Dispatch<2>(mask, routine, object, arguments, result);
    case 3:
      return Dispatch<3>(mask, routine, object, arguments, result);
    case 4:
      return Dispatch<4>(mask, routine, object, arguments, result);
    default:
      return Dispatch<5>(mask, routine, object, arguments, result);
  }
}

}  // namespace orv::standin
