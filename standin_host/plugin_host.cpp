/*
 * Loads a plug-in library, picks the class to drive and exposes what the host recorded about it.
 * LoadPlugin makes its state the active host before opening the library, lets the plug-in's main
 * register classes, then validates the chosen record and indexes its methods before a PluginHost
 * takes over the state. A failure after the state exists simply returns: destroying the state
 * closes the library and frees the active slot. Strings, counters and fault settings live in that
 * one state, which the string handles given out point to.
 */
#include <cstdio>
#include <cstdlib>
#include <new>

#include "standin_host/host_state.h"

namespace orv::standin {

// The order matters: an entry's position here is its position in HostState::known, and each text
// must match a declaration character for character to be found.
const char* const kKnownDeclarations[kKnownMethodCount] = {
    "Serpent(key as String,keyType as Integer,mode as Integer)",
    "Serpent(key as String,keyType as Integer,mode as Integer,iv as String)",
    "Encrypt(data as String) as String",
    "Decrypt(data as String) as String",
    "FinishEncrypt() as String",
    "FinishDecrypt() as String",
    "PaddingBlockSize() as Integer",
};

namespace {

// Far more than any real class has; a larger count means a garbled record.
constexpr int32_t kMaxMethods = 4096;

std::optional<std::string> TextOrNull(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

ClassInfo InfoOf(const ClassDefinition& definition) {
  ClassInfo info;
  info.version = definition.version;
  info.name = TextOrNull(definition.name);
  info.superclass = TextOrNull(definition.superclassName);
  info.instanceDataSize = definition.instanceDataSize;
  info.instanceDataOffset = definition.instanceDataOffset;
  info.interfaces = TextOrNull(definition.interfaces);
  // Runs for any registration, including ones RecordProblem would reject, so a bad count or null
  // table leaves the list empty instead of being read.
  if (definition.methods != nullptr && definition.methodCount > 0 &&
      definition.methodCount <= kMaxMethods) {
    for (int32_t i = 0; i < definition.methodCount; ++i) {
      const char* text = definition.methods[i].declaration;
      info.declarations.push_back(text != nullptr ? text : "");
    }
  }
  return info;
}

ClassDefinition* FirstNamed(const std::vector<ClassDefinition*>& registrations,
                            const std::string& name) {
  for (ClassDefinition* definition : registrations) {
    // Null records and null names are skipped before the comparison; with duplicates, the earliest
    // registration wins.
    if (definition != nullptr && definition->name != nullptr && name == definition->name) {
      return definition;
    }
  }
  return nullptr;
}

std::string NoClassError(const HostState& state) {
  std::string error = "the plug-in registered no class named \"" + state.options.className + "\"";
  if (state.registrations.empty()) return error + " (no class at all)";
  error += "; registered:";
  for (const ClassDefinition* definition : state.registrations) {
    // For a null record, an unnamed one and one called Foo, the message ends "registered: (null
    // record) (unnamed) Foo".
    error += definition == nullptr         ? " (null record)"
             : definition->name == nullptr ? " (unnamed)"
                                           : std::string(" ") + definition->name;
  }
  return error;
}

// Empty if the host can drive objects of this class.
std::string RecordProblem(const ClassDefinition& definition) {
  if (definition.instanceDataSize < 0) return "negative instance data size";
  if (definition.methodCount < 0 || definition.methodCount > kMaxMethods)
    return "method count " + std::to_string(definition.methodCount);
  if (definition.methodCount > 0 && definition.methods == nullptr)
    return "method count > 0 with a null method table";
  for (int32_t i = 0; i < definition.methodCount; ++i) {
    // Rows are numbered from 1 in the message: i = 2 is reported as row 3.
    if (definition.methods[i].declaration == nullptr)
      return "method row " + std::to_string(i + 1) + " has no declaration";
  }
  return "";
}

void IndexMethods(HostState& state) {
  const ClassDefinition& definition = *state.definition;
  for (int32_t i = 0; i < definition.methodCount; ++i) {
    MethodSlot slot;
    slot.declaration = definition.methods[i].declaration;
    slot.routine = definition.methods[i].routine;
    // A row that cannot be called does not fail the load: its slot keeps the reason in unusable,
    // and stays in the list so slot i still matches table row i.
    if (!ParseDeclaration(slot.declaration, slot.signature, slot.unusable)) {
      slot.unusable = "cannot call \"" + slot.declaration + "\": " + slot.unusable;
    } else if (slot.routine == nullptr) {
      slot.unusable = "\"" + slot.declaration + "\" has a null routine";
    }
    state.methods.push_back(std::move(slot));
  }
  for (std::size_t i = 0; i < state.methods.size(); ++i) {
    state.methodIndex.emplace(state.methods[i].declaration, i);
  }
  // state.known holds pointers into state.methods, so this runs only once the vector is full; a
  // later push_back could move the slots and leave the pointers dangling. A declaration the class
  // lacks leaves its entry as it was.
  for (int known = 0; known < kKnownMethodCount; ++known) {
    auto found = state.methodIndex.find(kKnownDeclarations[known]);
    if (found != state.methodIndex.end()) state.known[known] = &state.methods[found->second];
  }
}

LoadResult Failure(std::string error) { return LoadResult{nullptr, std::move(error)}; }

}  // namespace

HostState::~HostState() {
  // The library goes first: its static destructors may still release
  // strings through the entries, which need this host active and its pool.
  CloseLibrary(library);
  if (ActiveHost() == this) SetActiveHost(nullptr);
}

LoadResult LoadPlugin(const std::string& path, const HostOptions& options) {
  if (ActiveHost() != nullptr) {
    return Failure("another plug-in host is still loaded; destroy it first");
  }
  if (options.instanceDataOffset < 0) return Failure("negative instance data offset");
  auto state = std::make_unique<HostState>(options);
  // Must be set before main runs, since the entries the plug-in calls take no context and have
  // only the active host to record into.
  SetActiveHost(state.get());

  std::string error;
  state->library = OpenLibrary(path, error);
  if (state->library == nullptr) {
    return Failure("cannot load plug-in library \"" + path + "\": " + error);
  }
  auto main = reinterpret_cast<PluginMainFunction>(FindFunction(state->library, "REALPluginMain"));
  if (main == nullptr) return Failure("\"" + path + "\" exports no REALPluginMain");
  main(&ResolveEntry);

  state->definition = FirstNamed(state->registrations, options.className);
  if (state->definition == nullptr) return Failure(NoClassError(*state));
  const std::string problem = RecordProblem(*state->definition);
  if (!problem.empty()) return Failure("unusable class record: " + problem);

  // Written in place through the registered pointer, and only once the record has passed the
  // checks, so a rejected one is left unchanged.
  state->definition->instanceDataOffset = options.instanceDataOffset;
  IndexMethods(*state);
  return LoadResult{std::unique_ptr<PluginHost>(new PluginHost(std::move(state))), ""};
}

PluginHost::PluginHost(std::unique_ptr<HostState> state) : state_(std::move(state)) {}

PluginHost::~PluginHost() {
  if (state_->openHandles != 0) {
    // They would point into freed records; failing loudly beats corrupting.
    std::fprintf(stderr,
                 "stand-in host: destroyed with %lld HostObject/OwnedString "
                 "handles still open\n",
                 static_cast<long long>(state_->openHandles));
    std::abort();
  }
}

const std::vector<std::string>& PluginHost::events() const { return state_->events; }
const std::vector<std::string>& PluginHost::lookups() const { return state_->lookups; }
const std::vector<int32_t>& PluginHost::versionCalls() const { return state_->versionCalls; }

std::vector<ClassInfo> PluginHost::registeredClasses() const {
  std::vector<ClassInfo> classes;
  for (const ClassDefinition* definition : state_->registrations) {
    classes.push_back(definition != nullptr ? InfoOf(*definition) : ClassInfo{});
  }
  return classes;
}

ClassInfo PluginHost::classInfo() const { return InfoOf(*state_->definition); }

const ClassDefinition& PluginHost::rawDefinition() const { return *state_->definition; }

OwnedString PluginHost::makeString(std::string_view bytes) {
  // Checked before the cast below: 2147483648 bytes would wrap to a negative count, which Make
  // records as misuse although the plug-in did nothing wrong.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw HostError("string too long");
  HostString* string =
      state_->strings.Make(bytes.data(), static_cast<int32_t>(bytes.size()), StringOrigin::Host);
  // With the size already checked, a null from Make can only mean that the storage could not be
  // allocated.
  if (string == nullptr) throw std::bad_alloc();
  return OwnedString(state_.get(), string);
}

OwnedString PluginHost::makeStorageless(int32_t length) {
  // Checked here because the pool stores this length as given, without looking at its sign.
  if (length < 0) throw HostError("negative string size");
  HostString* string = state_->strings.MakeStorageless(length);
  if (string == nullptr) throw std::bad_alloc();
  return OwnedString(state_.get(), string);
}

OwnedString PluginHost::makeString(int32_t count) {
  if (count < 0) throw HostError("negative string size");
  HostString* string = state_->strings.Make(nullptr, count, StringOrigin::Host);
  if (string == nullptr) throw std::bad_alloc();
  return OwnedString(state_.get(), string);
}

const StringCounts& PluginHost::stringCounts() const { return state_->accounting.strings; }
const std::vector<std::string>& PluginHost::misuse() const { return state_->accounting.misuse; }
std::vector<std::string> PluginHost::liveStrings() const { return state_->strings.DescribeLive(); }
void PluginHost::discardDeadStrings() { state_->strings.DiscardDead(); }

void PluginHost::failBuildStringCall(int32_t k) {
  if (k < 1) throw HostError("failBuildStringCall needs k >= 1");
  // The fields are the call to fail, the fail-all flag and the size to fail; 0, false and -1
  // switch each off. Assigning a whole struct means a new request replaces the previous one rather
  // than adding to it.
  state_->faults = BuildStringFaults{k, false, -1};
}
void PluginHost::failBuildStringsOfSize(int32_t count) {
  if (count < 0) throw HostError("failBuildStringsOfSize needs count >= 0");
  state_->faults = BuildStringFaults{0, false, count};
}
void PluginHost::failEveryBuildStringCall() { state_->faults = BuildStringFaults{0, true, -1}; }
void PluginHost::stopFailingBuildString() { state_->faults = BuildStringFaults{}; }

}  // namespace orv::standin
