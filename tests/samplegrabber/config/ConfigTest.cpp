// Paths, mounting, unmounting, typed reads and attribute writes of the settings tree.
#include <climits>
#include <cstring>

#include "BuiltinSettings.h"
#include "ConfigTestSupport.h"
#include "MountNode.h"

namespace {

// User settings for the path tests. Output has both a text and attributes, one of them empty. The
// Mpeg bitrate differs from the system document's, so each read shows which branch answered.
const char kUserDoc[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
    "<Settings rootAttr=\"r\"><!-- user -->"
    "<Application><Output maxFileSize=\"16384\" empty=\"\">user mask</Output><Camera /></Application>"
    "<Encoder><Mpeg bitrate=\"1024\" /></Encoder>"
    "</Settings>";
// Has a codec that the user document lacks, so a USR path that does not find it proves that no
// lookup falls back to SYS.
const char kSystemDoc[] =
    "<root><Encoder><Mpeg bitrate=\"512\" codec=\"MJPEG\" /></Encoder></root>";

using ConfigPathTest = ConfigFixture;

// Paths accept a leading slash, backslashes and doubled slashes, and match names case-sensitively.
// A path without a dot reads the element's text, which fails when the element has none or starts
// with a child element.
TEST_F(ConfigPathTest, PathsNameBranchElementsAndAttributesWithoutFallback) {
  ASSERT_TRUE(config->MountXml("USR", kUserDoc));
  ASSERT_TRUE(config->MountXml("SYS", kSystemDoc));
  struct Row {
    const char* path;
    bool found;
    const char* text;
  } rows[] = {
      {"USR/Encoder/Mpeg.bitrate", true, "1024"},
      {"/USR/Encoder/Mpeg.bitrate", true, "1024"},
      {"USR\\Encoder\\Mpeg.bitrate", true, "1024"},
      {"USR//Encoder/Mpeg.bitrate", true, "1024"},
      {"SYS/Encoder/Mpeg.bitrate", true, "512"},
      {"USR/Application/Output", true, "user mask"},
      {"USR/Application/Output.empty", true, ""},
      {"usr/Encoder/Mpeg.bitrate", false, ""},
      {"USR/encoder/Mpeg.bitrate", false, ""},
      {"USR/Encoder/Mpeg.Bitrate", false, ""},
      {"USR/Encoder/Mpeg.codec", false, ""},        // only SYS has it
      {"USR/Application/Output.missing", false, ""},
      {"USR/Application/Camera", false, ""},        // no text
      {"USR/Application", false, ""},               // first child is an element
      {"USR.rootAttr", false, ""},                  // the outer element is not mounted
      {"USR/Settings/Application/Output", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The output starts as "unchanged", so a failed lookup also proves that GetString leaves its
    // output argument untouched.
    std::string text = "unchanged";
    EXPECT_EQ(config->GetString(row.path, text), row.found);
    EXPECT_EQ(text, row.found ? row.text : "unchanged");
  }
  // FindNode resolves elements only: a path naming an attribute gives null, even on an element
  // that exists.
  EXPECT_NE(config->FindNode("USR/Application/Output"), nullptr);
  EXPECT_EQ(config->FindNode("USR/Application/Camera.type"), nullptr);
  EXPECT_EQ(config->GetNodePath(config->FindNode("USR/Encoder/Mpeg")), "USR/Encoder/Mpeg");
  // The setting path gains a leading slash, e.g. "USR/A.b" becomes "/USR/A.b". The casting and
  // not-found warnings print paths in this form.
  EXPECT_EQ(config->GetSettingPath("USR/A.b"), "/USR/A.b");
}

TEST_F(ConfigPathTest, BuiltinSettingsHoldTheWholeTable) {
  // The exact length and the absence of newlines pin the builtin table's text, so any edit to it
  // shows up here before the value rows are checked.
  EXPECT_EQ(std::strlen(BuiltinSettings), 2567u);
  EXPECT_EQ(std::strchr(BuiltinSettings, '\n'), nullptr);
  // Mounted under SYS, as the rows below read it.
  ASSERT_TRUE(config->MountXml("SYS", BuiltinSettings));
  const char* mask = "capture %04d.%02d.%02d %02d-%02d-%02d - %04d.%02d.%02d %02d-%02d-%02d";
  const std::pair<const char*, std::string> rows[] = {
      {"SYS/Application/Output.maxFileSize", "16384"},
      {"SYS/Application/Output.maxTotalSize", "200"},
      {"SYS/Application/Output", std::string(mask) + ".cpt"},
      {"SYS/Application/OutputAVI", std::string(mask) + ".avi"},
      {"SYS/Application/Preview.show", "true"},
      {"SYS/Application/Preview.period", "20"},
      {"SYS/Application/FastPlay.speed", "3"},
      {"SYS/Application/Backlight.lock", "true"},
      {"SYS/Application/Backlight.devices", "CAM1,BKL1"},
      {"SYS/Application/Camera.format", "320 x 240 @ 15"},
      {"SYS/Encoder/Mpeg.dct", "AUTO"},
      {"SYS/Encoder/Mpeg.idct", "ARM"},
      {"SYS/Encoder/Mpeg.codec", "MJPEG"},
      {"SYS/Encoder/Mpeg.useHelperThread", "true"},
      {"SYS/Encoder/Mpeg.bitrate", "1024"},
      {"SYS/Encoder/Mpeg.maxFps", "50"},
      {"SYS/Encoder/AllowedFormats/YV12", "True"},
      {"SYS/Encoder/AllowedFormats/UYVY", "False"},
      {"SYS/Encoder/AllowedFormats/YVYU", "False"},
      {"SYS/Encoder/AllowedFormats/YUY2", "False"},
      {"SYS/Encoder/AllowedFormats/RGB565", "True"},
      {"SYS/Encoder/AllowedFormats/RGB555", "True"},
  };
  for (const auto& [path, value] : rows) {
    SCOPED_TRACE(path);
    std::string text;
    EXPECT_TRUE(config->GetString(path, text));
    EXPECT_EQ(text, value);
  }
  // Typed reads of builtin values log nothing: "True" converts to true and "16384" to an unsigned
  // without a casting warning.
  const size_t mark = LogMark();
  EXPECT_EQ(config->GetValue("SYS/Encoder/AllowedFormats/YV12", false), true);
  EXPECT_EQ(config->GetValue("SYS/Application/Output.maxFileSize", 0u), 16384u);
  EXPECT_EQ(LogSince(mark), "");
  // The table holds no Config element, so nothing below SYS can be reached by that name.
  EXPECT_EQ(config->FindNode("SYS/Config"), nullptr);
}

// The int rows show what the conversion keeps. A leading number with a suffix keeps the number
// ("12kb" gives 12). A text that does not start with a digit gives 0 without a warning. Empty text
// and values past INT_MAX warn and return the default.
TEST_F(ConfigPathTest, NumberAndBooleanConversions) {
  const int kDefault = 7;
  struct IntRow {
    const char* text;
    int expected;
    bool warns;
  } ints[] = {
      {"16384", 16384, false}, {"0012", 12, false},          {"12kb", 12, false},
      {"-5", 0, false},        {"x", 0, false},              {" 5", 0, false},
      {"", kDefault, true},    {"2147483647", INT_MAX, false}, {"2147483648", kDefault, true},
      {"4294967296", kDefault, true},
  };
  for (const IntRow& row : ints) {
    SCOPED_TRACE(std::string("int '") + row.text + "'");
    ASSERT_TRUE(config->WriteAttribute("USR/T", "v", row.text));
    // The mark is taken after the write, so only warnings from the read itself are counted.
    const size_t mark = LogMark();
    EXPECT_EQ(config->GetValue("USR/T.v", kDefault), row.expected);
    EXPECT_EQ(Count(LogSince(mark), "Error casting setting"), row.warns ? 1u : 0u);
  }

  // The unsigned rows follow the same pattern. 4294967295 is the largest value accepted, and one
  // more warns and falls back to 7. A unit suffix is dropped ("200MB" gives 200).
  struct UnsignedRow {
    const char* text;
    unsigned int expected;
    bool warns;
  } unsigneds[] = {
      {"4294967295", 4294967295u, false}, {"4294967296", 7u, true}, {"99999999999", 7u, true},
      {"200MB", 200u, false},             {"", 7u, true},
  };
  for (const UnsignedRow& row : unsigneds) {
    SCOPED_TRACE(std::string("unsigned '") + row.text + "'");
    ASSERT_TRUE(config->WriteAttribute("USR/T", "v", row.text));
    const size_t mark = LogMark();
    EXPECT_EQ(config->GetValue("USR/T.v", 7u), row.expected);
    EXPECT_EQ(Count(LogSince(mark), "Error casting setting"), row.warns ? 1u : 0u);
  }

  // The only accepted bools are 1, 0, and true/false in lower, upper or capitalised form. Mixed
  // case, a leading blank, "yes" and empty text each warn and give the default.
  struct BoolRow {
    const char* text;
    bool expected;  // with the default false
    bool warns;
  } bools[] = {
      {"1", true, false},    {"true", true, false},   {"TRUE", true, false},
      {"True", true, false}, {"0", false, false},     {"false", false, false},
      {"FALSE", false, false}, {"False", false, false}, {"yes", false, true},
      {"tRUE", false, true}, {" true", false, true},  {"", false, true},
  };
  for (const BoolRow& row : bools) {
    SCOPED_TRACE(std::string("bool '") + row.text + "'");
    ASSERT_TRUE(config->WriteAttribute("USR/T", "v", row.text));
    const size_t mark = LogMark();
    EXPECT_EQ(config->GetValue("USR/T.v", false), row.expected);
    EXPECT_EQ(Count(LogSince(mark), "Error casting setting"), row.warns ? 1u : 0u);
  }

  // An empty attribute is a valid string, so the string read returns "" rather than its default.
  // The unsigned read below treats the same text as a failed cast.
  ASSERT_TRUE(config->WriteAttribute("USR/T", "v", ""));
  EXPECT_EQ(config->GetValue("USR/T.v", "default"), "");
  size_t mark = LogMark();
  EXPECT_EQ(config->GetValue("USR/T.v", 3u), 3u);
  EXPECT_NE(LogSince(mark).find("!!! Error casting setting '/USR/T.v' = '' to type 'unsigned int', "
                                "default used: '3'"),
            std::string::npos)
      << LogSince(mark);
  // With the default true, a failed cast returns true, showing that the default, not false, is the
  // fallback.
  ASSERT_TRUE(config->WriteAttribute("USR/T", "v", "yes"));
  mark = LogMark();
  EXPECT_TRUE(config->GetValue("USR/T.v", true));
  EXPECT_NE(LogSince(mark).find("Error casting setting '/USR/T.v' = 'yes' to type 'bool', default "
                                "used: 'true'"),
            std::string::npos);
}

// A setting read per frame and missing from the file warns once, not at every read.
TEST_F(ConfigPathTest, MissingOrUnreadableSettingWarnsOncePerRun) {
  // Each missing or uncastable setting warns only on its first read. Every pair below reads the
  // same path twice but logs one line.
  const size_t mark = LogMark();
  EXPECT_EQ(config->GetValue("USR/Application/Output.maxFileSize", 5), 5);
  EXPECT_EQ(config->GetValue("USR/Application/Output.maxFileSize", 5), 5);
  EXPECT_EQ(config->GetValue("USR/Application/Output", "mask"), "mask");
  EXPECT_EQ(config->GetValue("USR/Application/Output", "mask"), "mask");
  // The global shortcut shares the same once-per-setting record as the tree's own reads.
  EXPECT_FALSE(GetConfigValue("USR/GPS.enable", false));
  EXPECT_FALSE(GetConfigValue("USR/GPS.enable", false));
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Rotation", "videoFlip", ""));
  EXPECT_EQ(config->GetValue("USR/Application/Rotation.videoFlip", 0u), 0u);
  EXPECT_EQ(config->GetValue("USR/Application/Rotation.videoFlip", 0u), 0u);
  const std::string text = LogSince(mark);
  EXPECT_EQ(Count(text, "!!! Setting '/USR/Application/Output.maxFileSize' of type 'int' not found, "
                        "default used: '5'"),
            1u);
  EXPECT_EQ(Count(text, "Setting '/USR/Application/Output' of type 'string' not found, default "
                        "used: 'mask'"),
            1u);
  EXPECT_EQ(Count(text, "Setting '/USR/GPS.enable' of type 'bool' not found, default used: 'false'"),
            1u);
  EXPECT_EQ(Count(text, "Error casting setting '/USR/Application/Rotation.videoFlip' = '' to type "
                        "'unsigned int', default used: '0'"),
            1u);
  // Four warnings in all: one for each of the four settings, none for the repeated reads.
  EXPECT_EQ(Count(text, "!!! "), 4u) << text;
}

// Comments and texts that bear an element's name are passed over by every path step.
TEST_F(ConfigPathTest, PathStepsMatchElementsOnly) {
  // The old tree must go first, because only one Config can be registered at a time (see
  // OneRegisteredTreeAndShortcutsWithoutIt).
  config.reset();
  config = std::make_unique<Config>(DataFile("comment_named_like_element.xml"), "USR");
  EXPECT_EQ(config->GetValue("USR/Application/Output.maxFileSize", 0), 5);
  // A text and a comment holding "Encoder" come before the element of that name, and each path
  // step must skip both.
  ASSERT_TRUE(config->MountXml("USR", "<r>Encoder<!--Encoder--><Encoder><Mpeg bitrate=\"99\" /></Encoder></r>"));
  EXPECT_EQ(config->GetValue("USR/Encoder/Mpeg.bitrate", 0), 99);
  const TiXmlNode* found = config->FindNode("USR/Encoder");
  ASSERT_NE(found, nullptr);
  // The node found is the element itself, not the earlier text or comment.
  EXPECT_NE(found->ToElement(), nullptr);
  // Writing goes to the element too, not into the comment nor into a new element.
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Output", "maxTotalSize", "7"));
  EXPECT_EQ(config->GetValue("USR/Application/Output.maxTotalSize", 0), 7);
  EXPECT_EQ(config->GetValue("USR/Application/Output.maxFileSize", 0), 5);
  // A branch mounted below another is found past a comment of its name as well.
  ASSERT_TRUE(config->MountXml("USR", "<r><!--Extra--></r>"));
  // Mounting into USR/Extra after a comment "Extra" was appended to USR must still create and find
  // a mount point of that name.
  ASSERT_TRUE(config->MountXml("USR/Extra", "<r><X a=\"1\" /></r>"));
  EXPECT_EQ(config->GetValue("USR/Extra/X.a", 0), 1);
  EXPECT_TRUE(MountNode::IsMountPoint(config->FindNode("USR/Extra")));
}

TEST_F(ConfigPathTest, OneRegisteredTreeAndShortcutsWithoutIt) {
  {
    // The constructor asserts that no instance exists and leaves the registration pointing at the
    // first tree.
    Config second("", "USR");
    EXPECT_NE(LogText().find("ASSERT Assert failed. Condition: !instance"), std::string::npos);
    EXPECT_EQ(Config::GetInstance(), config.get());
  }
  // The refused second tree leaves the registration alone.
  EXPECT_EQ(Config::GetInstance(), config.get());
  // With no tree registered, each shortcut asserts once and returns its default: three calls give
  // three asserts.
  config.reset();
  const size_t mark = LogMark();
  EXPECT_EQ(GetConfigValue("USR/A.b", 4), 4);
  EXPECT_EQ(GetConfigValue("USR/A.b", "text"), "text");
  EXPECT_TRUE(GetConfigValue("USR/A.b", true));
  EXPECT_EQ(Count(LogSince(mark), "Assert failed. Condition: instance"), 3u);
}

// A second mount into an existing branch appends the new document's children after the old ones. A
// duplicate name is then read from its first match, so A.v is 1.
TEST_F(ConfigPathTest, MountingAppendsAndBadTextLeavesAnEmptyBranch) {
  ASSERT_TRUE(config->MountXml("USR", "<r><A v=\"1\" /></r>"));
  ASSERT_TRUE(config->MountXml("USR", "<other><A v=\"2\" /><B v=\"3\" /></other>"));
  EXPECT_EQ(config->GetValue("USR/A.v", 0), 1);
  EXPECT_EQ(config->GetValue("USR/B.v", 0), 3);
  // The compact form drops both documents' outer elements, r and other: only their children sit
  // under USR.
  std::string compact;
  static_cast<MountNode*>(config->FindNode("USR"))->StreamOut(&compact);
  EXPECT_EQ(compact, "<USR><A v=\"1\" /><A v=\"2\" /><B v=\"3\" /></USR>");

  // Into an empty name: the root itself.
  ASSERT_TRUE(config->MountXml("", "<r><Top v=\"t\" /></r>"));
  EXPECT_EQ(config->GetValue("Top.v", ""), "t");

  const size_t mark = LogMark();
  // An unparsable document returns false but still leaves an empty mount point, so later writes to
  // BAD have a branch to go into.
  EXPECT_FALSE(config->MountXml("BAD", "<r><A></r>"));
  EXPECT_NE(LogSince(mark).find(
                "Assert failed. Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"),
            std::string::npos);
  TiXmlNode* bad = config->FindNode("BAD");
  ASSERT_TRUE(MountNode::IsMountPoint(bad));
  EXPECT_TRUE(bad->NoChildren());

  // Parses, but holds no element: an empty branch, not a failure.
  EXPECT_TRUE(config->MountXml("EMPTY", "<?xml version=\"1.0\" ?><!-- nothing yet -->"));
  // A document with no element is still mounted, as an empty branch.
  ASSERT_TRUE(MountNode::IsMountPoint(config->FindNode("EMPTY")));
  EXPECT_TRUE(config->FindNode("EMPTY")->NoChildren());
}

// Only mount points can be unmounted. The root, plain elements and a branch already removed are
// all refused.
TEST_F(ConfigPathTest, UnmountRemovesOnlyMountPoints) {
  ASSERT_TRUE(config->MountXml("USR", kUserDoc));
  ASSERT_TRUE(config->MountXml("LNG", "<root><MainMenu Record=\"x\" /></root>"));
  ASSERT_TRUE(config->MountXml("A/B", "<root><X /></root>"));
  ASSERT_TRUE(config->MountXml("A/C", "<root><Y /></root>"));

  EXPECT_TRUE(config->Unmount("LNG"));
  EXPECT_EQ(config->FindNode("LNG"), nullptr);
  EXPECT_FALSE(config->Unmount("LNG"));
  // An empty path and "/" both name the root, which is never unmounted.
  EXPECT_FALSE(config->Unmount(""));                 // the root
  EXPECT_FALSE(config->Unmount("/"));
  EXPECT_FALSE(config->Unmount("USR/Application"));  // an element
  EXPECT_NE(config->FindNode("USR/Application/Output"), nullptr);

  // A holds two mounts: it stays until the last one goes.
  EXPECT_TRUE(config->Unmount("A/B"));
  // A exists only to hold the two mounts. It survives the first unmount and disappears with the
  // last one.
  EXPECT_NE(config->FindNode("A/C/Y"), nullptr);
  EXPECT_TRUE(config->Unmount("A\\C"));
  // The backslash form in the unmount above names the same branch as A/C.
  EXPECT_EQ(config->FindNode("A"), nullptr);
  EXPECT_NE(config->FindNode("USR"), nullptr);
}

// A write to a missing path creates the branch as a mount point and every missing element below
// it.
TEST_F(ConfigPathTest, WriteAttributeCreatesWhatIsMissing) {
  EXPECT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", "CAM1:"));
  ASSERT_TRUE(MountNode::IsMountPoint(config->FindNode("USR")));
  EXPECT_EQ(config->GetValue("USR/Application/Camera.type", ""), "CAM1:");

  EXPECT_TRUE(config->WriteAttribute("\\USR\\Application\\Camera", "zoom", "2"));
  EXPECT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", "CAM2:"));
  // Rewriting type keeps its first position, while zoom, written later, is appended.
  const TiXmlElement* camera = config->FindNode("USR/Application/Camera")->ToElement();
  ASSERT_NE(camera, nullptr);
  // Replaced in place, new ones after the others.
  EXPECT_STREQ(camera->FirstAttribute()->Name(), "type");
  EXPECT_STREQ(camera->FirstAttribute()->Value(), "CAM2:");
  EXPECT_STREQ(camera->LastAttribute()->Name(), "zoom");

  // A text-only element is written to, not duplicated.
  ASSERT_TRUE(config->MountXml("USR", "<r><Output>mask</Output></r>"));
  // The attribute goes onto the existing Output element, whose text stays readable beside it.
  EXPECT_TRUE(config->WriteAttribute("USR/Output", "maxFileSize", "0"));
  EXPECT_EQ(config->GetValue("USR/Output", ""), "mask");
  EXPECT_EQ(config->GetValue("USR/Output.maxFileSize", 9), 0);

  // The branch itself and the root take no attributes. The refused write to the root creates
  // nothing a ".x" path can find.
  EXPECT_FALSE(config->WriteAttribute("USR", "x", "1"));
  EXPECT_FALSE(config->WriteAttribute("", "x", "1"));
  EXPECT_EQ(config->FindNode(".x"), nullptr);
}

}  // namespace

namespace {

// Captures TiXmlNode::Print output as a string. open_memstream allocates the buffer and sets its
// size only when the stream is closed, so fclose must come before the copy and free after it.
std::string Printed(const TiXmlNode& node, int depth) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  node.Print(file, depth);
  fclose(file);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

// A mount node prints like a TinyXML element: self-closing when empty, escaped text inline, and
// mixed children on their own CRLF lines indented by depth.
TEST(MountNodeTest, PrintsLikeAnElementAndClonesItsTag) {
  MountNode empty("E", Any(Config::MountTag{}));
  // Depth 1 puts three blanks before the node's own tag.
  EXPECT_EQ(Printed(empty, 1), "   <E />");

  MountNode text("T", Any(Config::MountTag{}));
  text.LinkEndChild(new TiXmlText("a & b"));
  EXPECT_EQ(Printed(text, 0), "<T>a &amp; b</T>");
  std::string compact;
  text.StreamOut(&compact);
  EXPECT_EQ(compact, "<T>a &amp; b</T>");

  MountNode mixed("M", Any(Config::MountTag{}));
  mixed.LinkEndChild(new TiXmlComment("note"));
  mixed.LinkEndChild(new MountNode("Inner", Any(Config::MountTag{})));
  // Library children print themselves (four blanks per level); saving goes through the printer.
  EXPECT_EQ(Printed(mixed, 1), "   <M>\r\n        <!--note-->\r\n      <Inner />\r\n   </M>");

  // A clone keeps the mount tag and the TINYXML_MOUNT type, for the node and for its mount-node
  // child alike.
  std::unique_ptr<TiXmlNode> clone(mixed.Clone());
  EXPECT_TRUE(MountNode::IsMountPoint(clone.get()));
  EXPECT_EQ(clone->Type(), MountNode::TINYXML_MOUNT);
  ASSERT_NE(clone->LastChild(), nullptr);
  EXPECT_TRUE(MountNode::IsMountPoint(clone->LastChild()));

  // The tree's root carries no tag: never a mount point, not even as a copy.
  MountNode root("");
  // A MountNode built without a tag, as the root is, stays a non-mount point when cloned.
  std::unique_ptr<TiXmlNode> rootClone(root.Clone());
  EXPECT_FALSE(MountNode::IsMountPoint(&root));
  EXPECT_FALSE(MountNode::IsMountPoint(rootClone.get()));
  TiXmlElement element("M");
  // A plain TinyXML element is never taken for a mount point.
  EXPECT_FALSE(MountNode::IsMountPoint(&element));
}

}  // namespace
