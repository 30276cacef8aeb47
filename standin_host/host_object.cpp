/*
 * Creates the plug-in's objects and carries calls between C++ values and the routines' raw
 * arguments. newObject puts the instance data between two guard patterns and runs the initializer.
 * A method call finds its slot, makes or borrows host strings, runs the routine through
 * CallRoutine, checks the guards and then copies or keeps the result. destroy runs the destructor,
 * returns the bytes left in the instance data and frees the memory. Objects point to their
 * HostState without owning it, so it must outlive them.
 */
#include <cstring>
#include <new>

#include "standin_host/host_state.h"
#include "standin_host/routine_call.h"
#include "standin_host/wipe_memory.h"

namespace orv::standin {

namespace {

// Object memory: [header: offset bytes][instance data][tail guard]. Header
// and tail carry patterns that only a routine ignoring the offset or the
// size would change; the instance data starts non-zero so routines relying
// on zeroed memory fail.
constexpr unsigned char kHeaderByte = 0x3C;
constexpr unsigned char kFreshByte = 0xA5;
constexpr unsigned char kTailByte = 0xFD;
constexpr std::size_t kTailBytes = 16;
constexpr std::align_val_t kObjectAlignment{16};

std::size_t Offset(const HostState& state) {
  return static_cast<std::size_t>(state.options.instanceDataOffset);
}
std::size_t DataSize(const HostState& state) {
  return static_cast<std::size_t>(state.definition->instanceDataSize);
}
// An offset of 8 and 100 data bytes give 8 + 100 + 16 = 124 bytes. The allocation, the guard
// checks and the final wipe all work from the same two numbers, so neither may change while an
// object lives.
std::size_t AllocationSize(const HostState& state) {
  return Offset(state) + DataSize(state) + kTailBytes;
}

// An empty range counts as intact, so with offset 0 the missing header raises no report.
bool AllBytes(const unsigned char* bytes, std::size_t count, unsigned char value) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

// No text becomes a null string pointer, while an empty text still goes through Make. The size
// check keeps the cast to int32_t from changing the length.
HostString* MakeArgument(HostState& state, std::optional<std::string_view> text) {
  if (!text) return nullptr;
  if (text->size() > static_cast<std::size_t>(INT32_MAX)) throw HostError("string too long");
  HostString* string =
      state.strings.Make(text->data(), static_cast<int32_t>(text->size()), StringOrigin::Host);
  if (string == nullptr) throw std::bad_alloc();
  return string;
}

// A result may only be a live host string; anything else is reported and
// treated as nil.
bool AcceptResult(HostState& state, const HostString* result, const std::string& declaration) {
  // Null is a legitimate nil result, so it is turned down without a misuse report.
  if (result == nullptr) return false;
  if (!state.strings.IsKnown(result)) {
    state.accounting.ReportMisuse(declaration + " returned a pointer that is not a host string");
    return false;
  }
  if (!state.strings.IsLive(result)) {
    state.accounting.ReportMisuse(declaration + " returned a string whose count was already 0");
    return false;
  }
  return true;
}

// A result kept as a string in place: accepted, then its length and guard
// checked once. Null when refused.
HostString* KeepResult(HostState& state, HostString* result, const std::string& declaration) {
  // Unlike TakeResult, this releases nothing: the reference the routine returned goes on to the
  // caller.
  if (!AcceptResult(state, result, declaration)) return nullptr;
  state.strings.Read(result, declaration);
  return result;
}

std::optional<std::string> TakeResult(HostState& state, HostString* result,
                                      const std::string& declaration) {
  if (!AcceptResult(state, result, declaration)) return std::nullopt;
  // The bytes are copied out first because the release may drop the last reference to the string.
  std::string bytes(state.strings.Read(result, declaration));
  state.strings.Release(result, "host");
  return bytes;
}

}  // namespace

HostObject PluginHost::newObject() {
  HostState& state = *state_;
  void* memory = ::operator new(AllocationSize(state), kObjectAlignment);
  auto* bytes = static_cast<unsigned char*>(memory);
  std::memset(bytes, kHeaderByte, Offset(state));
  std::memset(bytes + Offset(state), kFreshByte, DataSize(state));
  std::memset(bytes + Offset(state) + DataSize(state), kTailByte, kTailBytes);
  // The handle owns the memory before the initializer runs. If the guard check throws while
  // reporting, the handle's destructor still cleans up the object.
  HostObject object(state_.get(), memory);
  if (state.definition->initializer != nullptr) {
    state.definition->initializer(memory);
    object.checkGuards();
  }
  return object;
}

// Adds the open handle that destroy later takes away. Moves leave the count alone, because one
// object stays one handle however often it changes hands.
HostObject::HostObject(HostState* state, void* memory) : state_(state), memory_(memory) {
  ++state_->openHandles;
}

HostObject::HostObject(HostObject&& other) noexcept
    : state_(other.state_), memory_(other.memory_), guardReported_(other.guardReported_) {
  other.memory_ = nullptr;
}

// The object held so far is destroyed first, while state_ still names its own host; otherwise its
// memory would leak and its handle stay counted. The self-test keeps an object from destroying
// itself before the move.
HostObject& HostObject::operator=(HostObject&& other) noexcept {
  if (this != &other) {
    destroy();
    state_ = other.state_;
    memory_ = other.memory_;
    guardReported_ = other.guardReported_;
    other.memory_ = nullptr;
  }
  return *this;
}

HostObject::~HostObject() { destroy(); }

unsigned char* HostObject::instanceData() const {
  return alive() ? static_cast<unsigned char*>(memory_) + Offset(*state_) : nullptr;
}

// Still answers after destroy or a move, since both leave state_ set. The host state itself must
// still exist.
int32_t HostObject::instanceDataSize() const {
  return state_ != nullptr ? state_->definition->instanceDataSize : 0;
}

// Needs a live object, because it reads memory_ without a test; the callers make sure of that
// beforehand. Damage is reported once per object, and when both guards are hit the message names
// the header.
void HostObject::checkGuards() {
  if (guardReported_) return;
  const auto* bytes = static_cast<const unsigned char*>(memory_);
  const bool headerIntact = AllBytes(bytes, Offset(*state_), kHeaderByte);
  const bool tailIntact =
      AllBytes(bytes + Offset(*state_) + DataSize(*state_), kTailBytes, kTailByte);
  if (headerIntact && tailIntact) return;
  // Set before the report, so that later checks, including the one in destroy, stay silent about
  // the same damage.
  guardReported_ = true;
  state_->accounting.ReportMisuse(
      !headerIntact ? "a routine wrote into the object before its instance data offset"
                    : "a routine wrote past the end of the object's instance data");
}

// Throws for a destroyed object, a method the class lacks or a slot marked unusable. Callers can
// therefore use memory_ and the returned slot without further tests.
const MethodSlot& HostObject::slotFor(int known) const {
  if (!alive()) throw HostError("method called on a destroyed object");
  const MethodSlot* slot = state_->known[known];
  if (slot == nullptr) {
    throw HostError("class " + state_->options.className + " has no method \"" +
                    kKnownDeclarations[known] + "\"");
  }
  if (!slot->unusable.empty()) throw HostError(slot->unusable);
  return *slot;
}

void HostObject::constructWith(int known, std::optional<std::string_view> key, int32_t keyType,
                               int32_t mode, std::optional<std::string_view> iv) {
  // Looked up before any string is made, so a missing constructor costs no copies.
  const MethodSlot& slot = slotFor(known);
  // Both handles live until the function returns or throws, so the strings stay held throughout
  // the call.
  OwnedString keyString(state_, MakeArgument(*state_, key));
  OwnedString ivString(state_, known == kConstruct4 ? MakeArgument(*state_, iv) : nullptr);
  constructWithStrings(slot, keyString.raw(), keyType, mode, ivString.raw());
}

void HostObject::constructWithStrings(const MethodSlot& slot, HostString* key, int32_t keyType,
                                      int32_t mode, HostString* iv) {
  // Filled for the four-argument form in either case. The three-argument declaration has no fourth
  // parameter, and the signature passed along tells CallRoutine which form applies.
  RawValue arguments[4];
  arguments[0].string = key;
  arguments[1].integer = keyType;
  arguments[2].integer = mode;
  arguments[3].string = iv;
  CallRoutine(slot.routine, memory_, slot.signature, arguments);
  checkGuards();
}

void HostObject::construct(const OwnedString& key, int32_t keyType, int32_t mode,
                           const OwnedString& iv) {
  // A handle without a state belongs to no host and passes as it is. A string from another host is
  // refused because this host's pool did not make it.
  for (const OwnedString* string : {&key, &iv}) {
    if (string->state_ != nullptr && string->state_ != state_) {
      throw HostError("string of another host");
    }
  }
  constructWithStrings(slotFor(kConstruct4), key.raw(), keyType, mode, iv.raw());
}

void HostObject::construct(std::optional<std::string_view> key, int32_t keyType, int32_t mode) {
  constructWith(kConstruct3, key, keyType, mode, std::nullopt);
}

void HostObject::construct(std::optional<std::string_view> key, int32_t keyType, int32_t mode,
                           std::optional<std::string_view> iv) {
  constructWith(kConstruct4, key, keyType, mode, iv);
}

std::optional<std::string> HostObject::callStringMethod(int known, const HostString* data) {
  const MethodSlot& slot = slotFor(known);
  RawValue argument;
  argument.string = const_cast<HostString*>(data);
  const RawValue result = CallRoutine(slot.routine, memory_, slot.signature, &argument);
  checkGuards();
  return TakeResult(*state_, result.string, slot.declaration);
}

// Hands the routine the caller's own string and keeps the result as a host string, so neither
// direction copies bytes.
OwnedString HostObject::callStringMethodOwned(int known, HostString* data) {
  const MethodSlot& slot = slotFor(known);
  RawValue argument;
  argument.string = data;
  const RawValue result = CallRoutine(slot.routine, memory_, slot.signature, &argument);
  checkGuards();
  HostString* kept = KeepResult(*state_, result.string, slot.declaration);
  // A nil result and a refused one both come back as an empty handle; only the refused one leaves
  // a misuse report.
  return kept == nullptr ? OwnedString() : OwnedString(state_, kept);
}

// Beside the method calls, so that it takes the very steps a returned string
// takes.
OwnedString PluginHost::makeReturnedString(int32_t count) {
  if (count < 0) throw HostError("negative string size");
  // Goes straight to the pool and not through the BuildString entry, so an injected fault cannot
  // refuse it.
  HostString* string = state_->strings.Make(nullptr, count, StringOrigin::BuildString);
  if (string == nullptr) throw std::bad_alloc();
  static const std::string kDeclaration = "a string made as a result";
  return OwnedString(state_.get(), KeepResult(*state_, string, kDeclaration));
}

std::optional<std::string> HostObject::encrypt(std::optional<std::string_view> data) {
  slotFor(kEncrypt);  // a missing method must not cost a 300 MiB copy first
  OwnedString input(state_, MakeArgument(*state_, data));
  return callStringMethod(kEncrypt, input.raw());
}

std::optional<std::string> HostObject::decrypt(std::optional<std::string_view> data) {
  slotFor(kDecrypt);
  OwnedString input(state_, MakeArgument(*state_, data));
  return callStringMethod(kDecrypt, input.raw());
}

// Needs no early slotFor as in the copying overload: nothing is made before callStringMethodOwned
// looks up the slot.
OwnedString HostObject::encrypt(const OwnedString& data) {
  if (data.state_ != nullptr && data.state_ != state_) throw HostError("string of another host");
  return callStringMethodOwned(kEncrypt, data.raw());
}

OwnedString HostObject::decrypt(const OwnedString& data) {
  if (data.state_ != nullptr && data.state_ != state_) throw HostError("string of another host");
  return callStringMethodOwned(kDecrypt, data.raw());
}

std::optional<std::string> HostObject::finishEncrypt() {
  return callStringMethod(kFinishEncrypt, nullptr);
}

std::optional<std::string> HostObject::finishDecrypt() {
  return callStringMethod(kFinishDecrypt, nullptr);
}

int32_t HostObject::paddingBlockSize() {
  const MethodSlot& slot = slotFor(kPaddingBlockSize);
  const int32_t size = CallRoutine(slot.routine, memory_, slot.signature, nullptr).integer;
  checkGuards();
  return size;
}

// An unknown method, a wrong argument count or a wrong type comes back in result.error instead of
// being thrown, and is found before any host string is made. Failures while making the strings
// still throw.
CallResult HostObject::call(std::string_view declaration, const std::vector<Argument>& arguments) {
  CallResult result;
  if (!alive()) {
    result.error = "method called on a destroyed object";
    return result;
  }
  // The text is looked up just as given, without trimming or parsing, so different spacing makes a
  // different key.
  auto found = state_->methodIndex.find(std::string(declaration));
  if (found == state_->methodIndex.end()) {
    result.error = "class " + state_->options.className + " has no method \"" +
                   std::string(declaration) + "\"";
    return result;
  }
  const MethodSlot& slot = state_->methods[found->second];
  const std::vector<ValueKind>& parameters = slot.signature.parameters;
  if (!slot.unusable.empty()) {
    result.error = slot.unusable;
  } else if (arguments.size() != parameters.size()) {
    result.error = slot.declaration + " takes " + std::to_string(parameters.size()) +
                   " arguments, got " + std::to_string(arguments.size());
  }
  // Testing result.ok() first also skips the loop after a count mismatch, where arguments[i] could
  // run past the end.
  for (std::size_t i = 0; result.ok() && i < parameters.size(); ++i) {
    const bool wantsString = parameters[i] == ValueKind::String;
    // Equal flags mean a mismatch: an integer where a String is wanted gives true == true, and a
    // string where an Integer is wanted gives false == false.
    if (std::holds_alternative<int32_t>(arguments[i]) == wantsString) {
      result.error = "argument " + std::to_string(i + 1) + " of " + slot.declaration + " must be " +
                     (wantsString ? "a String" : "an Integer");
    }
  }
  if (!result.ok()) return result;

  std::vector<OwnedString> held;  // released after the call, by the host
  // Large enough for any signature ParseDeclaration accepts, since it refuses more than
  // kMaxParameters parameters.
  RawValue raw[kMaxParameters];
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i] == ValueKind::Integer) {
      raw[i].integer = std::get<int32_t>(arguments[i]);
    } else {
      held.push_back(OwnedString(
          state_, MakeArgument(*state_, std::get<std::optional<std::string_view>>(arguments[i]))));
      // Stores the string's pointer and not the handle's address, so it stays right when held
      // grows and moves its handles.
      raw[i].string = held.back().raw();
    }
  }
  const RawValue value = CallRoutine(slot.routine, memory_, slot.signature, raw);
  checkGuards();
  // A routine declared without a result matches neither branch, so text and integer keep their
  // initial state.
  if (slot.signature.result == ValueKind::String) {
    result.text = TakeResult(*state_, value.string, slot.declaration);
  } else if (slot.signature.result == ValueKind::Integer) {
    result.integer = value.integer;
  }
  return result;
}

// Returns the instance data as the destructor left it, so a caller can inspect what remained. On
// an object already destroyed or moved from it does nothing and returns no bytes.
std::vector<unsigned char> HostObject::destroy() {
  if (!alive()) return {};
  if (state_->definition->destructor != nullptr) {
    state_->definition->destructor(memory_);
    checkGuards();
  }
  const unsigned char* data = instanceData();
  // Copied before the wipe and the delete, which would otherwise destroy the bytes to be returned.
  std::vector<unsigned char> left(data, data + DataSize(*state_));
  // Covers the whole block, guards included, and must come before the memory is given back.
  if (state_->options.wipeOnRelease) WipeMemory(memory_, AllocationSize(*state_));
  ::operator delete(memory_, kObjectAlignment);
  // Marks the object as gone, so the destroy call in the destructor neither frees the memory again
  // nor lowers openHandles twice.
  memory_ = nullptr;
  --state_->openHandles;
  return left;
}

}  // namespace orv::standin
