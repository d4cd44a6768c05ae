// qvapkg export: every exported file is byte for byte what the library
// answers for its request path, the siblings unpack to it, the manifest
// lists the folder exactly, names no browser can request stay out, and the
// folder rules keep what export did not write.
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "export/export_server_config.h"
#include "serve/favicon.h"
#include "tools/support/library_answer.h"
#include "signature/sha256_digest.h"
#include "export/static_export.h"
#include "support/package_builder.h"
#include "support/package_directory.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// Unpacks a gzip file in one call. Adding 16 to the window bits makes zlib accept only the gzip
// wrapper, so a bare zlib stream fails the check.
std::string Gunzip(const std::string& packed) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  // The output has a fixed room of 1 MiB. Larger content would not reach Z_STREAM_END in the
  // single call and would fail the expectation below.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

std::string Unbrotli(const std::string& packed) {
  std::string out(1 << 20, '\0');
  // Goes in as the room available and comes back as the number of bytes written, which the final
  // resize uses.
  std::size_t size = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(packed.size(),
                                    reinterpret_cast<const std::uint8_t*>(packed.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
}

// A parse error is reported with the parser's message but does not stop the test; the caller goes
// on with whatever value was read.
Json::Value ReadJson(const fs::path& file) {
  Json::Value value;
  std::string errors;
  const std::string text = ReadFileText(file);
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

class ExportTest : public WorkFolderTest {
 protected:

  // Packs the example app with the tool itself, so tests that use it cover pack followed by
  // export.
  fs::path PackedExample() {
    const fs::path file = work_ / "hello.qvapkg";
    const ToolResult packed = RunTool({"pack", QVAPKG_EXAMPLE_DIR, "-o", file.string()});
    EXPECT_EQ(packed.exit_status, 0) << packed.err;
    return file;
  }

  // Builds the package straight from the entries, without the pack command, so a test can use
  // names of any shape. Each call overwrites the same fixture.qvapkg.
  fs::path WritePackage(const std::vector<PackageEntry>& entries) {
    const fs::path file = work_ / "fixture.qvapkg";
    WriteFileBytes(file, BuildPackage(entries));
    return file;
  }

  static ToolResult Export(const fs::path& package, const fs::path& dir) {
    return RunTool({"export", package.string(), dir.string()});
  }

};

TEST_F(ExportTest, EveryFileIsWhatTheLibraryAnswers) {
  const fs::path package = PackedExample();
  const fs::path dir = work_ / "out";
  const ToolResult result = Export(package, dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // The same package bytes are installed in the library under a key of their own, so its answers
  // can be compared with the exported files.
  const std::string key = UniqueKey("export");
  InstallPackage(key, ReadFileBytes(package));

  const Json::Value manifest = ReadJson(dir / "qvapkg-export.json");
  EXPECT_EQ(manifest["package"]["sha256"].asString(),
            tool::HexOf(tool::Sha256Of(ToString(ReadFileBytes(package)))));
  Tree listed;
  // Filled only for files that have a request path; the compressed siblings are checked against it
  // in the second pass.
  std::map<std::string, std::string> originals;  // path -> content
  std::set<std::string> requests;
  for (const Json::Value& file : manifest["files"]) {
    const std::string path = file["path"].asString();
    SCOPED_TRACE(path);
    const std::string content = ReadFileText(dir / path);
    listed[path] = content;
    EXPECT_EQ(file["size"].asUInt64(), content.size());
    EXPECT_EQ(file["sha256"].asString(), tool::HexOf(tool::Sha256Of(content)));
    if (file["request"].asString() == tool::kFaviconPath) {
      // The one file the tool answers itself, as serve does.
      EXPECT_EQ(content, tool::FaviconImage());
      EXPECT_EQ(file["type"].asString(), tool::kFaviconMimeType);
      originals[path] = content;
    } else if (file.isMember("request")) {
      // Files without a request, such as siblings and server configurations, skip this branch and
      // have only their size and digest checked.
      const LibraryAnswer answer = AskLibrary(key, file["request"].asString());
      EXPECT_TRUE(answer.found);
      EXPECT_EQ(answer.status, 200);
      EXPECT_EQ(content, answer.body);
      EXPECT_EQ(file["type"].asString(), answer.mime);
      originals[path] = content;
      requests.insert(file["request"].asString());
    }
  }
  // A second pass, because a sibling may be listed before its original, and originals has to be
  // complete first.
  for (const Json::Value& file : manifest["files"]) {
    const std::string encoding = file["encoding"].asString();
    // A missing member reads as an empty string, which marks a file that is not a compressed
    // sibling.
    if (encoding.empty()) continue;
    const std::string path = file["path"].asString();
    SCOPED_TRACE(path);
    // Both ".gz" and ".br" are three characters, so "site/index.html.gz" gives "site/index.html".
    // A sibling without an original makes at() throw and fails the test.
    const std::string original = originals.at(path.substr(0, path.size() - 3));
    EXPECT_EQ(encoding == "gzip" ? Gunzip(listed[path]) : Unbrotli(listed[path]), original);
    // A sibling is worth writing only when it is strictly smaller than its original.
    EXPECT_LT(listed[path].size(), original.size());
  }
  // The manifest lists the folder exactly, and the app's pages are there.
  Tree on_disk = ReadTree(dir);
  // The manifest does not list itself, so it is taken out before the two trees are compared in
  // both directions.
  on_disk.erase("qvapkg-export.json");
  EXPECT_EQ(on_disk, listed);
  for (const std::string request :
       {"/", "/appservice", "/app-service.js", "/app/pages/index/index.qvml",
        "/app/pages/about/about.qvml", "/script/view.js", "/images/loading.gif"}) {
    EXPECT_TRUE(requests.contains(request)) << request;
  }
  EXPECT_TRUE(listed.contains("site/index.html.gz"));
  EXPECT_TRUE(listed.contains("site/script/build.js.br"));
  EXPECT_FALSE(listed.contains("site/images/logo.png.gz"));  // not text
  // The nginx root must be the full path of the site folder, in quotes.
  EXPECT_NE(ReadFileText(dir / "nginx.conf").find("root \"" + (dir / "site").string()),
            std::string::npos);
  EXPECT_NE(result.out.find(".br "), std::string::npos) << result.out;
}

TEST_F(ExportTest, NamesNoBrowserCanRequestStayOut) {
  const fs::path package = WritePackage({
      {"/app-config.json", R"({"pages":["pages/a/a","../../escape"]})"},
      {"/kept.txt", "kept"},
      {"relative.txt", "no leading slash"},
      {"/../outside.txt", "dot dot"},
      {"/a//b.txt", "empty segment"},
      {"/back\\slash.txt", "backslash"},
      {std::string("/latin1-\xe9.txt"), "not UTF-8"},
      {"/line\nbreak.txt", "control byte"},
  });
  // Nobody creates "nested" beforehand, so export must make missing parents, and the listing below
  // can expect "out" alone.
  const fs::path dir = work_ / "nested" / "out";
  const ToolResult result = Export(package, dir);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadFileText(dir / "site/kept.txt"), "kept");
  // Names that are left out appear in quotes with odd bytes escaped: a backslash shows as \x5c and
  // a line break as \x0a. The name that is not UTF-8 is checked by its reason only.
  for (const std::string shown :
       {"\"relative.txt\"", "\"/../outside.txt\"", "\"/a//b.txt\"", "\"/back\\x5cslash.txt\"",
        "\"/line\\x0abreak.txt\"", "\"/app/../../escape.qvml\"", "not UTF-8"}) {
    EXPECT_NE(result.err.find(shown), std::string::npos) << shown << "\n" << result.err;
  }
  // Nothing was written outside the export, nor left beside it.
  EXPECT_FALSE(fs::exists(work_ / "nested" / "outside.txt"));
  EXPECT_FALSE(fs::exists(work_ / "escape.qvml"));
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(work_ / "nested")) {
    beside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"out"});
}

TEST_F(ExportTest, PackagesThatCannotBeFilesAreRefused) {
  // In the first case the entry claims the place of the shell's own index.html; in the second "/a"
  // would have to be a file and a folder at once.
  const std::vector<std::pair<std::vector<PackageEntry>, std::string>> cases = {
      {{{"/index.html", "mine"}}, "app shell"},
      {{{"/a", "file"}, {"/a/b.js", "below it"}}, "\"/a\" and \"/a/b.js\""},
  };
  for (const auto& [entries, said] : cases) {
    SCOPED_TRACE(said);
    const fs::path dir = work_ / "out";
    const ToolResult result = Export(WritePackage(entries), dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
    // A refusal leaves no folder behind, which also lets the next case use the same path.
    EXPECT_FALSE(fs::exists(dir));
  }
}

TEST_F(ExportTest, FilesThatAreNoPackageAreNamedOnce) {
  // The first file is exactly as long as the 18-byte header, so it passes the length check and
  // fails on its markers; 'x' is 0x78. The second, with 2 bytes, fails on length.
  const struct {
    const char* what;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"wrong markers", std::string(18, 'x'), "notes.qvapkg: not a package: the markers are 0x78"},
      {"shorter than a header", "hi", "notes.qvapkg: the file holds 2 bytes, fewer than the 18"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    WriteTree(work_, {{"notes.qvapkg", test.bytes}});
    const fs::path dir = work_ / "out";
    const ToolResult result = Export(work_ / "notes.qvapkg", dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find(test.said), std::string::npos) << result.err;
    // The reason must not be prefixed twice as it passes through the layers that report it.
    EXPECT_EQ(result.err.find("not a package: not a package"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir));
  }
}

TEST_F(ExportTest, WritesOnlyIntoFoldersItMayReplace) {
  const fs::path package = PackedExample();
  // Made once and copied into the cases that need an earlier export. Its only-in-the-old.txt is
  // not in the example package, so its presence afterwards tells whether the folder was replaced.
  const fs::path earlier = work_ / "earlier";
  ASSERT_EQ(Export(WritePackage({{"/only-in-the-old.txt", "old"}}), earlier).exit_status, 0);
  struct Case {
    std::string name;
    // Receives a path that does not exist yet and sets up what export will find there.
    std::function<void(const fs::path& dir)> prepare;
    bool exported;
    // Runs after the export. For refused cases it proves that what prepare put there is still in
    // place.
    std::function<void(const fs::path& dir)> check;
    std::string suffix = "";  // added to DIR on the command line
  };
  const std::vector<Case> cases = {
      {"a new folder", [](const fs::path&) {}, true, [](const fs::path&) {}},
      {"an empty folder", [](const fs::path& dir) { fs::create_directory(dir); }, true,
       [](const fs::path&) {}},
      {"an earlier export",
       [&](const fs::path& dir) { fs::copy(earlier, dir, fs::copy_options::recursive); }, true,
       [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "site/only-in-the-old.txt")); }},
      {"a folder of other files",
       [](const fs::path& dir) { WriteTree(dir, {{"notes.txt", "mine"}}); }, false,
       [](const fs::path& dir) { EXPECT_EQ(ReadTree(dir), Tree({{"notes.txt", "mine"}})); }},
      {"an earlier export with a file added",
       [&](const fs::path& dir) {
         fs::copy(earlier, dir, fs::copy_options::recursive);
         // The added file is not in the manifest, so replacing the folder would lose something
         // export did not write.
         WriteTree(dir, {{"site/added.txt", "mine"}});
       },
       false,
       [](const fs::path& dir) {
         EXPECT_EQ(ReadFileText(dir / "site/added.txt"), "mine");
         EXPECT_TRUE(fs::exists(dir / "site/only-in-the-old.txt"));
       }},
      {"an earlier export with a link added",
       [&](const fs::path& dir) {
         fs::copy(earlier, dir, fs::copy_options::recursive);
         // The link leads to the root of the file system, so removing the folder by following
         // links would reach far beyond it. The link itself must survive.
         fs::create_symlink("/", dir / "site/root");
       },
       false, [](const fs::path& dir) { EXPECT_TRUE(fs::is_symlink(dir / "site/root")); }},
      {"a link to an empty folder",
       [&](const fs::path& dir) {
         fs::create_directory(dir.string() + "-target");
         // The target is empty and would be accepted under its own name, so the refusal is due to
         // the link. The check then looks for files written through it.
         fs::create_directory_symlink(dir.string() + "-target", dir);
       },
       false,
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir.string() + "-target")); }},
      {"a file", [](const fs::path& dir) { WriteFileBytes(dir, {'x'}); }, false,
       [](const fs::path& dir) { EXPECT_EQ(ReadFileText(dir), "x"); }},
      {"an earlier export named with a final slash",
       [&](const fs::path& dir) { fs::copy(earlier, dir, fs::copy_options::recursive); }, true,
       [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "site/only-in-the-old.txt")); },
       "/"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& test = cases[i];
    SCOPED_TRACE(test.name);
    // Each case has its own folder, case0 to case8, so nothing one case leaves can change the
    // next.
    const fs::path dir = work_ / ("case" + std::to_string(i));
    test.prepare(dir);
    // The suffix is added to the string and not to the path, so the final slash reaches the tool
    // as typed.
    const ToolResult result = Export(package, dir.string() + test.suffix);
    EXPECT_EQ(result.exit_status, test.exported ? 0 : 1) << result.err;
    if (test.exported) {
      EXPECT_TRUE(fs::is_regular_file(dir / "site/index.html"));
    } else {
      // The message must name the folder that was refused.
      EXPECT_NE(result.err.find(dir.string()), std::string::npos) << result.err;
    }
    test.check(dir);
  }
  // No staging folder or set-aside old export stays behind.
  for (const auto& entry : fs::directory_iterator(work_)) {
    EXPECT_EQ(entry.path().filename().string().find(".staging-"), std::string::npos);
    EXPECT_EQ(entry.path().filename().string().find(".old-"), std::string::npos);
  }
}

// JSON nested far deeper than anything the tool reads: the package's
// configuration, which the library reads as none, exports as such; a folder
// whose manifest nests so is refused at the place of the nesting.
TEST_F(ExportTest, JsonNestedDeepIsMeasuredBeforeItIsRead) {
  // 5000 brackets opened and closed again: well-formed JSON whose depth is the only thing wrong
  // with it.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const fs::path package = WritePackage({{"/app-config.json", R"({"pages": )" + deep + "}"}});
  const ToolResult exported = Export(package, work_ / "out");
  EXPECT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_TRUE(fs::is_regular_file(work_ / "out/site/index.html"));

  const fs::path folder = work_ / "not-an-export";
  fs::create_directories(folder);
  std::ofstream(folder / "qvapkg-export.json") << "{\"files\":\n " << deep << "}";
  const ToolResult refused = Export(package, folder);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("nests deeper than 64 levels, at line 2, column 65"),
            std::string::npos)
      << refused.err;
}

// nginx and Caddy read the extension without regard to case, the library
// with it: such files get a type of their own in the configuration.
TEST(ExportServerConfigTest, TypesTheExtensionRuleGetsWrongAreNamedOneByOne) {
  // Without regard to case, three files end in "png" and two of them are image/png, so the
  // extension gets that type and Logo.PNG becomes the exception. Of the three files without an
  // extension, only "/odd" is not text/html.
  const std::vector<tool::ExportManifestFile> files = {
      {"site/a.png", "/a.png", "image/png", "", 1, ""},
      {"site/b.png", "/b.png", "image/png", "", 1, ""},
      {"site/Logo.PNG", "/Logo.PNG", "text/html", "", 1, ""},
      {"site/appservice", "/appservice", "text/html", "", 1, ""},
      {"site/data", "/data", "text/html", "", 1, ""},
      {"site/odd", "/odd", "application/x-odd", "", 1, ""},
  };
  std::vector<std::string> notes;
  const std::string nginx = tool::NginxSiteConfig(files, "/srv/site", notes);
  EXPECT_NE(nginx.find("image/png \"png\";"), std::string::npos) << nginx;
  // The empty types block switches off the extension rule for this one path, so default_type
  // decides.
  EXPECT_NE(nginx.find("location = \"/Logo.PNG\" {\n    types { }\n    default_type text/html;"),
            std::string::npos)
      << nginx;
  // Each exception is needed a second time under "/app", where the same entry is also answered.
  EXPECT_NE(nginx.find("location = \"/app/Logo.PNG\""), std::string::npos) << nginx;
  EXPECT_NE(nginx.find("location = \"/odd\""), std::string::npos) << nginx;
  // Files that the general rules already type correctly must get no location of their own.
  EXPECT_EQ(nginx.find("location = \"/appservice\""), std::string::npos) << nginx;
  EXPECT_EQ(nginx.find("location = \"/a.png\""), std::string::npos) << nginx;

  const std::string caddy = tool::CaddySiteConfig(files, "/srv/site", notes);
  // Both calls add to the same list, so an empty one means that neither configuration left a name
  // out.
  EXPECT_TRUE(notes.empty());
  // Unlike nginx, the Caddy configuration does name "/appservice", under both of its paths.
  EXPECT_NE(caddy.find("\"/appservice\" \"/app/appservice\""), std::string::npos) << caddy;
  // The rule for the extension has to exclude the exception by name, or Logo.PNG would match it as
  // well.
  EXPECT_NE(caddy.find("not path \"/Logo.PNG\" \"/app/Logo.PNG\""), std::string::npos) << caddy;
}

}  // namespace
}  // namespace qvapkg::testing
