// A tiny plug-in for testing the stand-in host itself. It declares the ABI
// records on its own, from the ABI alone, so a layout slip in the host's
// declarations shows up here. Its "Serpent" class does no cryptography: each
// method echoes its inputs in a checkable way, and Misbehave(fault) commits
// one of the string or memory faults the host must catch.
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#define FIXTURE_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the symbol exported even when the library is built with hidden visibility.
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// storage points at a length byte followed by the characters, so text starts at storage + 1. The
// byte holds only the low 8 bits of length: a 300-byte string has length 300 and a length byte of
// 44.
struct HostString {
  int32_t open1;
  unsigned char* storage;
  int32_t open3;
  int32_t length;
};

using Routine = void (*)();
using ObjectRoutine = void (*)(void*);

struct MethodRow {
  Routine routine;
  void* second;
  const char* declaration;
};

// The host reads this by position, so field order and types are the contract; adding or moving a
// field shifts everything after it.
struct ClassRecord {
  int32_t version;
  const char* name;
  const char* superclass;
  int32_t dataSize;
  int32_t dataOffset;
  ObjectRoutine initializer;
  ObjectRoutine destructor;
  void* properties;
  int32_t propertyCount;
  const MethodRow* methods;
  int32_t methodCount;
  void* events;
  int32_t eventCount;
  void* eventInstances;
  int32_t eventInstanceCount;
  const char* interfaces;
  void* further;
  int32_t furtherCount;
};

// Any of these stays null when the host does not offer the entry, so calls go through a null
// check.
void (*gRegisterVersion)(int32_t) = nullptr;
HostString* (*gBuildString)(const char*, int32_t) = nullptr;
void (*gLockString)(HostString*) = nullptr;
void (*gUnlockString)(HostString*) = nullptr;
void (*gRegisterClass)(ClassRecord*) = nullptr;
void* gUnknownEntry = nullptr;

constexpr int32_t kInitMarker = 0x54494E49;
// Separates a nil string from an empty one, whose length is 0.
constexpr int32_t kNil = -1;

struct Data {
  int32_t initMarker;
  int32_t constructor;
  int32_t keyType;
  int32_t mode;
  int32_t keyLength;  // kNil for a nil key
  int32_t ivLength;
  char key[32];
  char iv[32];
};

// Needs static storage and must stay writable: the host sets dataOffset in it after registration,
// and DataOf reads it on later calls.
ClassRecord gSerpent;  // filled in REALPluginMain

// Reads the offset afresh on each call. With an offset of 40 the data starts 40 bytes into the
// object; before the host sets it, the offset is 0.
Data* DataOf(void* object) {
  return reinterpret_cast<Data*>(static_cast<char*>(object) + gSerpent.dataOffset);
}

// The count is explicit, so bytes may contain zeros. A null source asks for an area of count bytes
// that the caller fills; callers that do so check for null first.
HostString* Build(const char* bytes, int32_t count) {
  return gBuildString != nullptr ? gBuildString(bytes, count) : nullptr;
}

void Release(HostString* string) {
  if (gUnlockString != nullptr) gUnlockString(string);
}

const char* BytesOf(const HostString* string) {
  return reinterpret_cast<const char*>(string->storage + 1);
}

// A null-source string filled by the caller, its length set as the ABI says.
HostString* BuildFilled(int32_t count, const char* bytes) {
  HostString* string = Build(nullptr, count);
  if (string == nullptr) return nullptr;
  std::memcpy(string->storage + 1, bytes, static_cast<size_t>(count));
  string->length = count;
  // Must agree with the length word; fault 5 in Misbehave shows the two disagreeing.
  string->storage[0] = static_cast<unsigned char>(count & 0xFF);
  return string;
}

// Stores at most 32 bytes and no terminator, so a 40-byte key is kept, and later returned, as its
// first 32. Nil leaves the buffer as it was and is marked only in length.
void Keep(const HostString* string, char* into, int32_t& length) {
  if (string == nullptr) {
    length = kNil;
    return;
  }
  length = string->length < 32 ? string->length : 32;
  std::memcpy(into, BytesOf(string), static_cast<size_t>(length));
}

void Initialize(void* object) { DataOf(object)->initMarker = kInitMarker; }

void Finalize(void* object) { std::memset(DataOf(object), 0, sizeof(Data)); }

void Construct3(void* object, HostString* key, int32_t keyType, int32_t mode) {
  Data* data = DataOf(object);
  data->constructor = 3;
  data->keyType = keyType;
  data->mode = mode;
  Keep(key, data->key, data->keyLength);
  // Without this, an object built without an IV would report whatever length was there before, and
  // FinishDecrypt would not return nil.
  data->ivLength = kNil;
}

void Construct4(void* object, HostString* key, int32_t keyType, int32_t mode, HostString* iv) {
  // Has to run first, since it sets the constructor number to 3 and the IV to nil, both of which
  // are replaced below.
  Construct3(object, key, keyType, mode);
  DataOf(object)->constructor = 4;
  Keep(iv, DataOf(object)->iv, DataOf(object)->ivLength);
}

// Reversed, through a null-source string.
HostString* Encrypt(void*, HostString* data) {
  if (data == nullptr) return nullptr;
  HostString* out = Build(nullptr, data->length);
  if (out == nullptr) return nullptr;
  for (int32_t i = 0; i < data->length; ++i) {
    // Characters occupy storage[1] to storage[length], so "abc" reads index 3, 2, 1 and fills 1,
    // 2, 3 with "cba".
    out->storage[1 + i] = data->storage[data->length - i];
  }
  out->length = data->length;
  out->storage[0] = static_cast<unsigned char>(data->length & 0xFF);
  return out;
}

// Copied, through a string built from bytes.
HostString* Decrypt(void*, HostString* data) {
  return data == nullptr ? nullptr : Build(BytesOf(data), data->length);
}

// A length of 0 still builds a string, so empty arguments come back empty and nil ones come back
// nil.
HostString* Kept(const char* bytes, int32_t length) {
  return length == kNil ? nullptr : Build(bytes, length);
}

HostString* FinishEncrypt(void* object) {
  return Kept(DataOf(object)->key, DataOf(object)->keyLength);
}

HostString* FinishDecrypt(void* object) {
  return Kept(DataOf(object)->iv, DataOf(object)->ivLength);
}

int32_t PaddingBlockSize(void* object) { return DataOf(object)->mode; }

// Quoted, at most 32 bytes; "nil" for a nil string.
void AppendText(char*& at, const char* bytes, int32_t length) {
  // Adds at most 34 bytes and no terminator, moving the caller's pointer past them. The nil case
  // returns before bytes is read, so bytes may be null there.
  if (length > 32) length = 32;
  if (length == kNil) {
    std::memcpy(at, "nil", 3);
    at += 3;
    return;
  }
  *at++ = '\'';
  std::memcpy(at, bytes, static_cast<size_t>(length));
  at += length;
  *at++ = '\'';
}

HostString* Describe(void* object) {
  const Data* data = DataOf(object);
  // The numbered prefix needs at most 57 characters even with three 11-character integers; two
  // texts of 34 and the 4 between them bring the total to 129.
  char text[160];
  char* at = text + std::snprintf(text, 64, "ctor%d keyType=%d mode=%d key=", data->constructor,
                                  data->keyType, data->mode);
  AppendText(at, data->key, data->keyLength);
  std::memcpy(at, " iv=", 4);
  at += 4;
  AppendText(at, data->iv, data->ivLength);
  return Build(text, static_cast<int32_t>(at - text));
}

// Arguments of mixed kinds, to see each land in its place.
HostString* Mix(void*, int32_t a, HostString* b, int32_t c, HostString* d, int32_t e) {
  // Mix(1, "a", 2, nil, 3) gives "1,'a',2,nil,3", so a swapped or shifted argument shows in the
  // text. Each 16-byte limit holds any 32-bit value with its commas.
  char text[160];
  char* at = text + std::snprintf(text, 16, "%d,", a);
  AppendText(at, b != nullptr ? BytesOf(b) : nullptr, b != nullptr ? b->length : kNil);
  at += std::snprintf(at, 16, ",%d,", c);
  AppendText(at, d != nullptr ? BytesOf(d) : nullptr, d != nullptr ? d->length : kNil);
  at += std::snprintf(at, 16, ",%d", e);
  return Build(text, static_cast<int32_t>(at - text));
}

// Which entries the resolver answered, bit i for the i-th lookup.
int32_t ResolvedMask(void*) {
  // Must stay in the order of the lookups in REALPluginMain. A host that answers all but the
  // unknown entry gives 1 + 2 + 4 + 8 + 32 = 47.
  const void* entries[] = {reinterpret_cast<void*>(gRegisterVersion),
                           reinterpret_cast<void*>(gBuildString),
                           reinterpret_cast<void*>(gLockString),
                           reinterpret_cast<void*>(gUnlockString),
                           gUnknownEntry,
                           reinterpret_cast<void*>(gRegisterClass)};
  int32_t mask = 0;
  for (int i = 0; i < 6; ++i) {
    if (entries[i] != nullptr) mask |= 1 << i;
  }
  return mask;
}

// Releases the caller's string: the host's own release then finds it dead.
void ReleaseArgument(void*, HostString* data) { Release(data); }

// A valid address that no Build call returned, used by faults 4 and 10.
HostString gNotAHostString = {1, nullptr, 0, 0};

// Each number commits one fault and otherwise keeps to the rules, so a test can tell which check
// caught it. Unlisted numbers do nothing and return nil.
HostString* Misbehave(void* object, int32_t fault) {
  switch (fault) {
    case 1: {  // release twice
      HostString* string = Build("x", 1);
      Release(string);
      Release(string);
      return nullptr;
    }
    case 2: {  // write one byte past a null-source area
      HostString* string = Build(nullptr, 4);
      if (string == nullptr) return nullptr;
      // Four characters fill storage[1] to storage[4]; the fifth lands on storage[5]. Both lengths
      // still say 4, so only the overrun is wrong.
      std::memcpy(string->storage + 1, "abcde", 5);
      string->length = 4;
      string->storage[0] = 4;
      return string;
    }
    case 3:  // leak
      Build("leak", 4);
      return nullptr;
    case 4:  // release something the host never made
      Release(&gNotAHostString);
      return nullptr;
    case 5: {  // shorten the length word but not the length byte
      HostString* string = BuildFilled(4, "abcd");
      if (string != nullptr) string->length = 2;
      return string;
    }
    case 6: {  // claim more bytes than the area holds
      HostString* string = BuildFilled(4, "abcd");
      if (string == nullptr) return nullptr;
      // The word and the byte agree on 10, so comparing them finds nothing; only the 4-byte area
      // gives it away.
      string->length = 10;
      string->storage[0] = 10;
      return string;
    }
    case 7: {  // return a string already released
      HostString* string = Build("x", 1);
      Release(string);
      return string;
    }
    case 8:  // ignore the instance data offset
      // Reaches the host's part of the object only when the offset is not 0; at offset 0 it clears
      // the class's own first field.
      std::memset(object, 0, 4);
      return nullptr;
    case 9:  // write past the instance data
      // Index sizeof(Data) is the first byte after the data. Writing 0 changes something only if
      // that byte held another value.
      reinterpret_cast<char*>(DataOf(object))[sizeof(Data)] = 0;
      return nullptr;
    case 10:
      return &gNotAHostString;
    default:
      return nullptr;
  }
}

template <typename Function>
Routine AsRoutine(Function function) {
  // Calling through the common type is undefined, so the caller must cast back to the real
  // signature, which the declaration text describes.
  return reinterpret_cast<Routine>(function);
}

// Each declaration must match its routine's parameters in order and kind, after the object pointer
// that comes first and is not declared. The last row has no routine and counts among the 13.
const MethodRow kMethods[] = {
    {AsRoutine(&Construct3), nullptr, "Serpent(key as String,keyType as Integer,mode as Integer)"},
    {AsRoutine(&Construct4), nullptr,
     "Serpent(key as String,keyType as Integer,mode as Integer,iv as String)"},
    {AsRoutine(&Encrypt), nullptr, "Encrypt(data as String) as String"},
    {AsRoutine(&Decrypt), nullptr, "Decrypt(data as String) as String"},
    {AsRoutine(&FinishEncrypt), nullptr, "FinishEncrypt() as String"},
    {AsRoutine(&FinishDecrypt), nullptr, "FinishDecrypt() as String"},
    {AsRoutine(&PaddingBlockSize), nullptr, "PaddingBlockSize() as Integer"},
    {AsRoutine(&Describe), nullptr, "Describe() as String"},
    {AsRoutine(&Mix), nullptr,
     "Mix(a as Integer,b as String,c as Integer,d as String,e as Integer) as String"},
    {AsRoutine(&ResolvedMask), nullptr, "ResolvedMask() as Integer"},
    {AsRoutine(&ReleaseArgument), nullptr, "ReleaseArgument(data as String)"},
    {AsRoutine(&Misbehave), nullptr, "Misbehave(fault as Integer) as String"},
    {nullptr, nullptr, "Unsupported(flag as Boolean)"},
};

// Registered around the real one, so the host must pick by name and order.
ClassRecord gDecoy = {5,       "Decoy", nullptr, 0, 0,       nullptr, nullptr, nullptr, 0,
                      nullptr, 0,       nullptr, 0, nullptr, 0,       nullptr, nullptr, 0};
// Shares the real class's name but has no methods, so a host that took the last match would find
// nothing to call.
ClassRecord gLateSerpent = {5,       "Serpent", nullptr, 8, 0,       nullptr, nullptr, nullptr, 0,
                            nullptr, 0,         nullptr, 0, nullptr, 0,       nullptr, nullptr, 0};

}  // namespace

FIXTURE_EXPORT void REALPluginMain(void* (*resolver)(const char*)) {
  gRegisterVersion = reinterpret_cast<void (*)(int32_t)>(resolver("RegisterPluginVersion"));
  // Announced before the other lookups, so the host sees the version call between the first and
  // second lookup.
  if (gRegisterVersion != nullptr) gRegisterVersion(5);
  gBuildString =
      reinterpret_cast<HostString* (*)(const char*, int32_t)>(resolver("REALBuildString"));
  gLockString = reinterpret_cast<void (*)(HostString*)>(resolver("REALLockString"));
  gUnlockString = reinterpret_cast<void (*)(HostString*)>(resolver("REALUnlockString"));
  gUnknownEntry = resolver("REALNoSuchEntry");
  gRegisterClass = reinterpret_cast<void (*)(ClassRecord*)>(resolver("PluginRegisterClass"));
  if (gRegisterClass == nullptr) return;

  // Filled before registration because the 0 for dataOffset would otherwise overwrite the value
  // the host puts there.
  gSerpent = ClassRecord{5,
                         "Serpent",
                         nullptr,
                         static_cast<int32_t>(sizeof(Data)),
                         0,
                         &Initialize,
                         &Finalize,
                         nullptr,
                         0,
                         kMethods,
                         static_cast<int32_t>(sizeof kMethods / sizeof kMethods[0]),
                         nullptr,
                         0,
                         nullptr,
                         0,
                         "IEncryptionAlgorithm",
                         nullptr,
                         0};
  gRegisterClass(&gDecoy);
  gRegisterClass(&gSerpent);
  gRegisterClass(&gLateSerpent);
}
