// Objects: memory layout the routines see, argument passing for each
// signature, results, and errors for calls the host cannot make.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/host/fixture_host.h"

namespace orv::standin {
namespace {

constexpr int32_t kInitMarker = 0x54494E49;  // the fixture initializer's mark

// Trying several offsets shows that the routines use the value the host wrote into the class
// record and not a fixed distance. With 8, for example, the data must start 8 bytes after the
// object's address.
TEST(HostObject, InstanceDataSitsAtTheOffsetOverPatternedMemory) {
  for (int32_t offset : {40, 8, 64}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    HostOptions options;
    options.instanceDataOffset = offset;
    auto host = LoadFixture(options);
    ASSERT_TRUE(host);
    HostObject object = host->newObject();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object.address()) % 16, 0u);
    EXPECT_EQ(object.instanceData() - static_cast<unsigned char*>(object.address()), offset);
    ASSERT_EQ(object.instanceDataSize(), host->classInfo().instanceDataSize);

    int32_t marker = 0;
    // Copying the bytes reads the integer without assuming that the instance data is aligned or
    // typed for it.
    std::memcpy(&marker, object.instanceData(), sizeof marker);
    EXPECT_EQ(marker, kInitMarker) << "initializer did not find its data at the offset";
    // Starts at 4 because the marker fills bytes 0 to 3. The rest must still hold the host's 0xA5
    // pattern, so a constructor cannot count on zeroed memory. ASSERT stops at the first wrong
    // byte instead of reporting each one.
    for (int32_t i = 4; i < object.instanceDataSize(); ++i) {
      ASSERT_EQ(object.instanceData()[i], 0xA5) << "byte " << i;
    }
  }
}

TEST(HostObject, DestroyRunsTheDestructorAndHandsBackWhatItLeft) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  // Gives the object a key and settings first, so that the zeros expected after destruction come
  // from a wipe of data that was really there.
  object.construct("key", 1, 2);
  const std::vector<unsigned char> left = object.destroy();
  ASSERT_EQ(left.size(), static_cast<size_t>(host->classInfo().instanceDataSize));
  EXPECT_EQ(left, std::vector<unsigned char>(left.size(), 0)) << "fixture wipes on destroy";
  EXPECT_FALSE(object.alive());
  // Destroying twice is harmless and returns nothing the second time. After that the two call
  // styles differ: typed methods throw HostError, while the generic call returns a failed result.
  EXPECT_TRUE(object.destroy().empty());
  EXPECT_THROW(object.encrypt("x"), HostError);
  EXPECT_FALSE(object.call("Describe() as String").ok());
}

// withIv picks the constructor, so it is separate from iv: a nil IV passed to the four-argument
// form is not the same case as the three-argument form, which takes none.
struct ConstructCase {
  bool withIv;
  std::optional<std::string_view> key;
  int32_t keyType;
  int32_t mode;
  std::optional<std::string_view> iv;
  const char* described;
};

// Key type and mode differ in every row, so swapping them would change the text. The rows also
// tell nil from "" for both strings, and -1 checks that the sign survives.
TEST(HostObject, ConstructorsReceiveEachArgumentInItsPlace) {
  const ConstructCase cases[] = {
      {false, "K1", 2, 7, std::nullopt, "ctor3 keyType=2 mode=7 key='K1' iv=nil"},
      {false, std::nullopt, 0, 1, std::nullopt, "ctor3 keyType=0 mode=1 key=nil iv=nil"},
      {false, "", -1, 0, std::nullopt, "ctor3 keyType=-1 mode=0 key='' iv=nil"},
      {true, "K2", 3, 4, "IV", "ctor4 keyType=3 mode=4 key='K2' iv='IV'"},
      {true, "K2", 3, 4, std::nullopt, "ctor4 keyType=3 mode=4 key='K2' iv=nil"},
      {true, std::nullopt, 5, 6, "", "ctor4 keyType=5 mode=6 key=nil iv=''"},
  };
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  for (const ConstructCase& c : cases) {
    SCOPED_TRACE(c.described);
    HostObject object = host->newObject();
    if (c.withIv) {
      object.construct(c.key, c.keyType, c.mode, c.iv);
    } else {
      object.construct(c.key, c.keyType, c.mode);
    }
    EXPECT_EQ(object.call(kDescribe).text, c.described);
    // In the fixture these three methods simply hand back the stored key, IV and mode. That checks
    // the arguments a second way, through typed results instead of the description.
    EXPECT_EQ(object.finishEncrypt(), c.key);
    EXPECT_EQ(object.finishDecrypt(), c.iv);
    EXPECT_EQ(object.paddingBlockSize(), c.mode);
  }
  // Each object is destroyed at the end of its pass, so strings it held on to, such as the key and
  // IV, must have been released by now.
  EXPECT_EQ(host->stringCounts().live, 0);
}

// Integers and strings alternate, so an argument placed one slot off would show in the text. A
// negative number and a nil string sit in the middle to check that neither disturbs what follows.
TEST(HostObject, GenericCallPassesMixedArgumentsInOrder) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  const CallResult result =
      object.call("Mix(a as Integer,b as String,c as Integer,d as String,e as Integer) as String",
                  {1, "bb", -3, std::nullopt, 5});
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.text, "1,'bb',-3,nil,5");
}

// Covers an unknown name, wrong spacing, a wrong count, wrong types in both directions, and a
// parameter type the host cannot pass. The last method is registered, so it is refused for its
// signature and not for being unknown.
TEST(HostObject, CallsTheHostCannotMakeAreErrorsNotCrashes) {
  struct Case {
    const char* declaration;
    std::vector<Argument> arguments;
    const char* fragment;
  };
  const Case cases[] = {
      {"Nope()", {}, "has no method \"Nope()\""},
      {"Encrypt(data as String)as String", {"x"}, "has no method"},  // bytes must match
      {"Encrypt(data as String) as String", {}, "takes 1 arguments, got 0"},
      {"Encrypt(data as String) as String",
       {7},
       "argument 1 of Encrypt(data as String) as String must be a String"},
      {"Misbehave(fault as Integer) as String", {"1"}, "must be an Integer"},
      {"Unsupported(flag as Boolean)", {0}, "cannot call \"Unsupported(flag as Boolean)\""},
  };
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    const CallResult result = object.call(c.declaration, c.arguments);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find(c.fragment), std::string::npos) << result.error;
  }
  // Several rows carry string arguments, so 0 proves that a call is checked in full before its
  // first string is made. Otherwise a refused call could leave strings to clean up.
  EXPECT_EQ(host->stringCounts().madeByHost, 0) << "no argument made for a refused call";
}

// encrypt returns a plain optional with no room for an error, and nullopt already means nil, so a
// missing method has to surface as an exception. Its text must contain the declaration that was
// looked for.
TEST(HostObject, TypedCallOnAClassWithoutTheMethodThrows) {
  HostOptions options;
  options.className = "Decoy";
  auto host = LoadFixture(options);
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  try {
    object.encrypt("x");
    // Reached only if encrypt returned normally, which would otherwise let the test pass without
    // checking anything.
    FAIL() << "no error";
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("Encrypt(data as String) as String"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(host->stringCounts().madeByHost, 0);
}

}  // namespace
}  // namespace orv::standin
