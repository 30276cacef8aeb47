// The layering the README's Layout table states holds for every #include of
// the tree, and the check finds what crosses it: shown on small fixture
// trees, each in a temporary folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/layers/include_check.h"
#include "tests/layers/layer_picture.h"
#include "tests/layers/layer_table.h"

namespace orv::layers {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing README surfaces as the
// parser's "no table" error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Joining the lines lets one string comparison check number, order and wording at once, and a
// failure prints the whole list.
std::string Lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

TEST(LayersOfTheTree, NoIncludeCrossesTheReadmeTable) {
  // ORV_SOURCE_DIR is a macro that must be defined for the compilation as the path of the source
  // tree.
  const fs::path root = ORV_SOURCE_DIR;
  const LayerTable table = ParseLayerTable(ReadFile(root / "README.md"));
  // Stops here on a bad table: it would have no rows, and each C++ file found would then be
  // reported as lying in no folder.
  ASSERT_EQ(table.error, "");
  const std::vector<std::string> findings = CheckIncludes(root, table);
  EXPECT_TRUE(findings.empty()) << Lines(findings);
}

// Shared by the two tests below: each folder here must be drawn in the picture and have a
// restricted row. The closing slash matters, because the names are compared for equality with node
// labels and row folders.
constexpr const char* kCheckedFolders[] = {"cipher/",      "object/",       "shell/services/",
                                           "shell/entry/", "standin_host/", "cli/",
                                           "demo/",        "bench/"};

TEST(LayersOfTheTree, ThePictureDrawsTheTable) {
  const fs::path root = ORV_SOURCE_DIR;
  const LayerTable table = ParseLayerTable(ReadFile(root / "README.md"));
  ASSERT_EQ(table.error, "");
  const LayerPicture picture = ParseLayerPicture(ReadFile(root / "docs" / "layers.dot"));
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(Lines(ComparePicture(picture, table)), "");
  // ComparePicture looks at drawn folders alone, so a folder left out of the picture would pass it
  // unnoticed. This loop catches that.
  for (const char* folder : kCheckedFolders) EXPECT_EQ(picture.uses.count(folder), 1u) << folder;
}

// A row marked "any" would silence the check for its folder: the product's
// layers and the programs around it must each have a row of their own with
// a real list.
TEST(LayersOfTheTree, EveryCheckedFolderHasARestrictedRow) {
  const LayerTable table = ParseLayerTable(ReadFile(fs::path(ORV_SOURCE_DIR) / "README.md"));
  ASSERT_EQ(table.error, "");
  for (const char* folder : kCheckedFolders) {
    const LayerRow* row = RowOf(table, folder);
    ASSERT_NE(row, nullptr) << folder;
    // A row for shell/ would also answer for shell/entry/ by prefix; the equality insists on a row
    // of its own.
    EXPECT_EQ(row->folder, folder);
    EXPECT_FALSE(row->unrestricted) << folder;
  }
}

// The real tree's shape in small: shell's two layers on either side of
// object/, and tests/ free to use everything.
constexpr const char* kFixtureReadme = R"(# Fixture

## Layout

| Folder | What lives there | May use |
|---|---|---|
| `cipher/` | the core | nothing |
| `object/` | objects | `cipher/`, `shell/services/` |
| `shell/services/` | host services | nothing |
| `shell/entry/` | entry point, registration | `object/`, `shell/services/` |
| `tests/` | tests | any folder above |

## Next section
)";

using Files = std::vector<std::pair<std::string, std::string>>;  // path, content

// The name also becomes the suffix of the generated test, so it must be unique in its table and
// made of letters, digits or underscores, as GoogleTest requires.
struct IncludeCase {
  const char* name;
  Files files;
  std::vector<std::string> findings;  // exactly these, in path order
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const IncludeCase& c, std::ostream* out) { *out << c.name; }

// Builds a throwaway source tree for each case. SetUp writes the fixture README, the test body
// adds the files of its case, and TearDown removes the whole folder.
class FixtureTree : public ::testing::TestWithParam<IncludeCase> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer; afterwards
    // the string holds the path of the new folder.
    std::string pattern = (fs::temp_directory_path() / "orv_layers_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    Write("README.md", kFixtureReadme);
  }
  void TearDown() override {
    // root_ stays empty when SetUp fails before assigning it, and then there is nothing to remove.
    if (!root_.empty()) fs::remove_all(root_);
  }
  void Write(const std::string& path, const std::string& content) {
    fs::create_directories((root_ / path).parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(root_ / path) << content;
  }
  fs::path root_;
};

TEST_P(FixtureTree, ReportsExactlyTheCrossings) {
  for (const auto& [path, content] : GetParam().files) Write(path, content);
  const LayerTable table = ParseLayerTable(ReadFile(root_ / "README.md"));
  ASSERT_EQ(table.error, "");
  // Expected findings must be listed by path and then by line, the order in which CheckIncludes
  // produces them.
  EXPECT_EQ(Lines(CheckIncludes(root_, table)), Lines(GetParam().findings));
}

const IncludeCase kIncludeCases[] = {
    {"AllowedIncludesPass",
     {{"object/a.cpp",
       "#include <string>\n#include \"cipher/serpent.h\"\n#include \"object/a.h\"\n"
       "#include \"shell/services/host_string.h\"\n"},
      {"shell/entry/main.cpp", "#include \"object/a.h\"\n#include \"shell/services/export.h\"\n"},
      {"tests/t.cpp", "#include \"shell/entry/main.h\"\n#include \"tests/helper.h\"\n"}},
     {}},
    {"LowerLayerIncludingAHigherOne",
     {{"cipher/k.cpp", "#include <cstdint>\n#include \"object/serpent_object.h\"\n"}},
     {"cipher/k.cpp:2: includes \"object/serpent_object.h\" of object/, but cipher/ may use "
      "nothing else"}},
    // The longest folder decides: shell/services/ is not shell/entry/.
    {"ServicesIncludingTheEntryAboveObject",
     {{"shell/services/s.cpp", "#include \"shell/entry/class_definition.h\"\n"}},
     {"shell/services/s.cpp:1: includes \"shell/entry/class_definition.h\" of shell/entry/, but "
      "shell/services/ may use nothing else"}},
    {"ObjectIncludingTheEntry",
     {{"object/o.h", "#ifndef O\n#define O\n  #  include \"shell/entry/plugin_main.h\"\n#endif\n"}},
     {"object/o.h:3: includes \"shell/entry/plugin_main.h\" of shell/entry/, but object/ may use "
      "cipher/, shell/services/"}},
    {"AngleBracketsHideNothing",
     {{"cipher/k.cpp", "#include <object/serpent_object.h>\n"}},
     {"cipher/k.cpp:1: includes \"object/serpent_object.h\" of object/, but cipher/ may use "
      "nothing else"}},
    {"IncludeRelativeToTheFile",
     {{"object/a.cpp", "#include \"cipher_modes.h\"\n"}},
     {"object/a.cpp:1: includes \"cipher_modes.h\", which names no folder of the Layout table"}},
    {"FileOutsideEveryRow",
     {{"util/u.cpp", "#include \"cipher/serpent.h\"\n"}},
     {"util/u.cpp: lies in no folder of the Layout table"}},
    {"BuildTreesAreNotRead",
     {{"out/CMakeCache.txt", ""},
      {"out/generated.cpp", "#include \"object/a.h\"\n"},
      {"build/dev/x.cpp", "#include \"object/a.h\"\n"}},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Includes, FixtureTree, ::testing::ValuesIn(kIncludeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayerTableText, ReadsFoldersAndWhatEachMayUse) {
  const LayerTable table = ParseLayerTable(kFixtureReadme);
  ASSERT_EQ(table.error, "");
  // Rows keep the order of the README, so index 0 is cipher/, 1 is object/ and 4 is tests/.
  ASSERT_EQ(table.rows.size(), 5u);
  EXPECT_EQ(table.rows[1].folder, "object/");
  EXPECT_EQ(table.rows[1].mayUse, (std::set<std::string>{"cipher/", "shell/services/"}));
  // The word "nothing" holds no folder in backticks and does not start with "any", which gives an
  // empty list that still restricts.
  EXPECT_TRUE(table.rows[0].mayUse.empty());
  EXPECT_FALSE(table.rows[0].unrestricted);
  EXPECT_TRUE(table.rows[4].unrestricted);
}

struct BadTable {
  const char* name;
  std::string readme;
  std::string error;
};

void PrintTo(const BadTable& c, std::ostream* out) { *out << c.name; }

class LayerTableErrors : public ::testing::TestWithParam<BadTable> {};

TEST_P(LayerTableErrors, AreReported) {
  EXPECT_EQ(ParseLayerTable(GetParam().readme).error, GetParam().error);
}

// Each text fails at a later stage than the one before. The first has a complete table but no
// Layout heading, the second has enough lines but lacks a column, and the third gets through the
// row pass and fails when gone/ is looked up among the rows.
const BadTable kBadTables[] = {
    {"NoLayoutSection", "# Title\n\n| Folder | May use |\n|---|---|\n| `a/` | nothing |\n",
     "no table under \"## Layout\""},
    {"NoMayUseColumn", "## Layout\n\n| Folder | What |\n|---|---|\n| `a/` | code |\n",
     "the Layout table lacks a \"Folder\" or a \"May use\" column"},
    {"MayUseNamesAFolderWithoutARow",
     "## Layout\n\n| Folder | May use |\n|---|---|\n| `a/` | `gone/` |\n",
     "a/ may use gone/, which is no row of the table"},
};

INSTANTIATE_TEST_SUITE_P(Text, LayerTableErrors, ::testing::ValuesIn(kBadTables),
                         [](const auto& info) { return std::string(info.param.name); });

struct PictureCase {
  const char* name;
  std::string body;  // node and edge statements of a picture of the fixture table
  std::vector<std::string> differences;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PictureAgainstTable : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureAgainstTable, ReportsExactlyTheDifferences) {
  const LayerTable table = ParseLayerTable(kFixtureReadme);
  ASSERT_EQ(table.error, "");
  // The wrapper lines hold neither an arrow nor a bracket, so the parser passes over them.
  const LayerPicture picture = ParseLayerPicture("digraph g {\n" + GetParam().body + "}\n");
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(Lines(ComparePicture(picture, table)), Lines(GetParam().differences));
}

// Draws three of the five fixture rows. shell/entry/ and tests/ are left out, so no case has to
// draw their arrows. The doubled backslash puts a backslash and an n into the label, as a DOT file
// has them.
constexpr const char* kNodes =
    "  c [label=\"cipher/\\ncore\"];\n  s [label=\"shell/services/\"];\n"
    "  o [label=\"object/\\nobjects\"];\n";

// In MissingArrow the table lets object/ use cipher/ and shell/services/, both are drawn, and only
// the first has an arrow, so the second is reported. In DashedArrowsAreNoIncludes the arrow c -> o
// would be a difference if it were solid.
const PictureCase kPictureCases[] = {
    {"SameAsTheTable", std::string(kNodes) + "  o -> c;\n  o -> s;\n", {}},
    {"DashedArrowsAreNoIncludes",
     std::string(kNodes) + "  o -> c;\n  o -> s;\n  c -> o [style=dashed];\n",
     {}},
    {"MissingArrow",
     std::string(kNodes) + "  o -> c;\n",
     {"the table has object/ -> shell/services/, the picture does not"}},
    {"ArrowTheTableLacks",
     std::string(kNodes) + "  o -> c;\n  o -> s;\n  s -> o;\n",
     {"the picture has shell/services/ -> object/, the table does not"}},
    {"FolderWithoutARow",
     std::string(kNodes) + "  o -> c;\n  o -> s;\n  u [label=\"util/\"];\n",
     {"the picture draws util/, which is no row of the table"}},
};

INSTANTIATE_TEST_SUITE_P(Picture, PictureAgainstTable, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Node a is declared and b is not; one unknown end is enough to reject the picture.
TEST(LayerPictureText, AnArrowToAnUndeclaredNodeIsAnError) {
  EXPECT_EQ(ParseLayerPicture("digraph g {\n  a [label=\"cipher/\"];\n  a -> b;\n}\n").error,
            "an arrow a -> b joins an undeclared node");
}

}  // namespace
}  // namespace orv::layers
