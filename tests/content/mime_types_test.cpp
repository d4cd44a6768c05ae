#include "content/mime_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

namespace qvapkg {
namespace {

// Every extension the table must know, in the order they are published.
constexpr auto kKnownExtensions = std::to_array<std::string_view>({
    ".qvml", ".webp", ".3dm", ".3dmf", ".a", ".aab", ".aam", ".aas", ".abc",
    ".acgi", ".afl", ".ai", ".aif", ".aifc", ".aiff", ".aim", ".aip", ".ani",
    ".aos", ".aps", ".arc", ".arj", ".art", ".asf", ".asm", ".asp", ".asx",
    ".au", ".avi", ".avs", ".bcpio", ".bin", ".bm", ".bmp", ".boo", ".book",
    ".boz", ".bsh", ".bz", ".bz2", ".c", ".c++", ".cat", ".cc", ".ccad", ".cco",
    ".cdf", ".cer", ".cha", ".chat", ".class", ".com", ".conf", ".cpio", ".cpp",
    ".cpt", ".crl", ".crt", ".csh", ".css", ".cxx", ".dcr", ".deepv", ".def",
    ".der", ".dif", ".dir", ".dl", ".doc", ".dot", ".dp", ".drw", ".dump",
    ".dv", ".dvi", ".dwf", ".dwg", ".dxf", ".dxr", ".el", ".elc", ".env",
    ".eps", ".es", ".etx", ".evy", ".exe", ".f", ".f77", ".f90", ".fdf", ".fif",
    ".fli", ".flo", ".flx", ".fmf", ".for", ".fpx", ".frl", ".funk", ".g",
    ".g3", ".gif", ".gl", ".gsd", ".gsm", ".gsp", ".gss", ".gtar", ".gz",
    ".gzip", ".h", ".hdf", ".help", ".hgl", ".hh", ".hlb", ".hlp", ".hpg",
    ".hpgl", ".hqx", ".hta", ".htc", ".htm", ".html", ".htmls", ".htt", ".htx",
    ".ice", ".ico", ".idc", ".ief", ".iefs", ".iges", ".igs", ".ima", ".imap",
    ".inf", ".ins", ".ip", ".isu", ".it", ".iv", ".ivr", ".ivy", ".jam", ".jav",
    ".java", ".jcm", ".jfif", ".jfif-tbnl", ".jpe", ".jpeg", ".jpg", ".jps",
    ".js", ".jut", ".kar", ".ksh", ".la", ".lam", ".latex", ".lha", ".lhx",
    ".list", ".lma", ".log", ".lsp", ".lst", ".lsx", ".ltx", ".lzh", ".lzx",
    ".m", ".m1v", ".m2a", ".m2v", ".m3u", ".man", ".map", ".mar", ".mbd",
    ".mc$", ".mcd", ".mcf", ".mcp", ".me", ".mht", ".mhtml", ".mid", ".midi",
    ".mif", ".mime", ".mjf", ".mjpg", ".mm", ".mme", ".mod", ".moov", ".mov",
    ".movie", ".mp2", ".mp3", ".mpa", ".mpc", ".mpe", ".mpeg", ".mpg", ".mpga",
    ".mpp", ".mpt", ".mpv", ".mpx", ".mrc", ".ms", ".mv", ".my", ".mzz", ".nap",
    ".naplps", ".nc", ".ncm", ".nif", ".niff", ".nix", ".nsc", ".nvd", ".o",
    ".oda", ".omc", ".omcd", ".omcr", ".p", ".p10", ".p12", ".p7a", ".p7c",
    ".p7m", ".p7r", ".p7s", ".part", ".pas", ".pbm", ".pcl", ".pct", ".pcx",
    ".pdb", ".pdf", ".pfunk", ".pgm", ".pic", ".pict", ".pkg", ".pko", ".pl",
    ".plx", ".pm", ".pm4", ".pm5", ".png", ".pnm", ".pot", ".pov", ".ppa",
    ".ppm", ".pps", ".ppt", ".ppz", ".pre", ".prt", ".ps", ".psd", ".pvu",
    ".pwz", ".py", ".pyc", ".qcp", ".qd3", ".qd3d", ".qif", ".qt", ".qtc",
    ".qti", ".qtif", ".ra", ".ram", ".ras", ".rast", ".rexx", ".rf", ".rgb",
    ".rm", ".rmi", ".rmm", ".rmp", ".rng", ".rnx", ".roff", ".rp", ".rpm",
    ".rt", ".rtf", ".rtx", ".rv", ".s", ".s3m", ".saveme", ".sbk", ".scm",
    ".sdml", ".sdp", ".sdr", ".sea", ".set", ".sgm", ".sgml", ".sh", ".shar",
    ".shtml", ".sid", ".sit", ".skd", ".skm", ".skp", ".skt", ".sl", ".smi",
    ".smil", ".snd", ".sol", ".spc", ".spl", ".spr", ".sprite", ".src", ".ssi",
    ".ssm", ".sst", ".step", ".stl", ".stp", ".sv4cpio", ".sv4crc", ".svf",
    ".svr", ".swf", ".t", ".talk", ".tar", ".tbk", ".tcl", ".tcsh", ".tex",
    ".texi", ".texinfo", ".text", ".tgz", ".tif", ".tiff", ".tr", ".tsi",
    ".tsp", ".tsv", ".turbot", ".txt", ".uil", ".uni", ".unis", ".unv", ".uri",
    ".uris", ".ustar", ".uu", ".uue", ".vcd", ".vcs", ".vda", ".vdo", ".vew",
    ".viv", ".vivo", ".vmd", ".vmf", ".voc", ".vos", ".vox", ".vqe", ".vqf",
    ".vql", ".vrml", ".vrt", ".vsd", ".vst", ".vsw", ".w60", ".w61", ".w6w",
    ".wav", ".wb1", ".wbmp", ".web", ".wiz", ".wk1", ".wmf", ".wml", ".wmlc",
    ".wmls", ".wmlsc", ".word", ".wp", ".wp5", ".wp6", ".wpd", ".wq1", ".wri",
    ".wrl", ".wrz", ".wsc", ".wsrc", ".wtk", ".xbm", ".xdr", ".xgz", ".xif",
    ".xl", ".xla", ".xlb", ".xlc", ".xld", ".xlk", ".xll", ".xlm", ".xls",
    ".xlt", ".xlv", ".xlw", ".xm", ".xml", ".xmz", ".xpix", ".xpm", ".x-png",
    ".xsr", ".xwd", ".xyz", ".z", ".zip", ".zoo", ".zsh",
});

// Extensions with several types in use, and those the pages and packages
// rely on: each must map to exactly this type.
constexpr auto kFixedTypes = std::to_array<MimeTypeEntry>({
    {".qvml", "text/html"},
    {".webp", "image/webp"},
    {".acgi", "text/html"},
    {".aif", "audio/aiff"},
    {".aifc", "audio/aiff"},
    {".aiff", "audio/aiff"},
    {".arj", "application/arj"},
    {".asx", "application/x-mplayer2"},
    {".au", "audio/basic"},
    {".avi", "application/x-troff-msvideo"},
    {".bin", "application/mac-binary"},
    {".bmp", "image/bmp"},
    {".c", "text/plain"},
    {".cc", "text/plain"},
    {".cdf", "application/cdf"},
    {".cer", "application/pkix-cert"},
    {".class", "application/java"},
    {".com", "application/octet-stream"},
    {".conf", "text/plain"},
    {".cpt", "application/mac-compactpro"},
    {".crl", "application/pkcs-crl"},
    {".crt", "application/pkix-cert"},
    {".csh", "application/x-csh"},
    {".css", "text/css"},
    {".dl", "video/dl"},
    {".dwf", "drawing/x-dwf"},
    {".dwg", "application/acad"},
    {".dxf", "application/dxf"},
    {".elc", "application/x-bytecode.elisp"},
    {".evy", "application/envoy"},
    {".f", "text/plain"},
    {".f90", "text/plain"},
    {".fif", "application/fractals"},
    {".fli", "video/fli"},
    {".for", "text/plain"},
    {".fpx", "image/vnd.fpx"},
    {".gif", "image/gif"},
    {".gl", "video/gl"},
    {".gz", "application/x-compressed"},
    {".gzip", "application/x-gzip"},
    {".h", "text/plain"},
    {".hh", "text/plain"},
    {".hlp", "application/hlp"},
    {".hqx", "application/binhex"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".htmls", "text/html"},
    {".htx", "text/html"},
    {".ico", "image/x-icon"},
    {".iges", "application/iges"},
    {".igs", "application/iges"},
    {".jav", "text/plain"},
    {".java", "text/plain"},
    {".jfif", "image/jpeg"},
    {".jpe", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "application/javascript"},
    {".kar", "audio/midi"},
    {".ksh", "application/x-ksh"},
    {".la", "audio/nspaudio"},
    {".lha", "application/lha"},
    {".lma", "audio/nspaudio"},
    {".log", "text/plain"},
    {".lsp", "application/x-lisp"},
    {".lzh", "application/octet-stream"},
    {".lzx", "application/lzx"},
    {".m", "text/plain"},
    {".m3u", "audio/x-mpequrl"},
    {".map", "application/x-navimap"},
    {".mcd", "application/mcad"},
    {".mcf", "image/vasa"},
    {".mid", "application/x-midi"},
    {".midi", "application/x-midi"},
    {".mif", "application/x-frame"},
    {".mime", "message/rfc822"},
    {".mm", "application/base64"},
    {".mod", "audio/mod"},
    {".mov", "video/quicktime"},
    {".mp2", "audio/mpeg"},
    {".mp3", "audio/mpeg3"},
    {".mpa", "audio/mpeg"},
    {".mpeg", "video/mpeg"},
    {".mpg", "audio/mpeg"},
    {".mpga", "audio/mpeg"},
    {".p10", "application/pkcs10"},
    {".p12", "application/pkcs-12"},
    {".p7c", "application/pkcs7-mime"},
    {".p7m", "application/pkcs7-mime"},
    {".pcl", "application/vnd.hp-pcl"},
    {".pdf", "application/pdf"},
    {".pfunk", "audio/make"},
    {".pgm", "image/x-portable-graymap"},
    {".pl", "text/plain"},
    {".pm", "image/x-xpixmap"},
    {".png", "image/png"},
    {".pnm", "application/x-portable-anymap"},
    {".pot", "application/mspowerpoint"},
    {".pps", "application/mspowerpoint"},
    {".ppt", "application/mspowerpoint"},
    {".qt", "video/quicktime"},
    {".ra", "audio/x-pn-realaudio"},
    {".ras", "application/x-cmu-raster"},
    {".rm", "application/vnd.rn-realmedia"},
    {".rmp", "audio/x-pn-realaudio"},
    {".rng", "application/ringing-tones"},
    {".rt", "text/richtext"},
    {".rtf", "application/rtf"},
    {".rtx", "application/rtf"},
    {".scm", "application/x-lotusscreencam"},
    {".sdp", "application/sdp"},
    {".sea", "application/sea"},
    {".sgm", "text/sgml"},
    {".sgml", "text/sgml"},
    {".sh", "application/x-bsh"},
    {".shar", "application/x-bsh"},
    {".shtml", "text/html"},
    {".sit", "application/x-sit"},
    {".snd", "audio/basic"},
    {".spc", "application/x-pkcs7-certificates"},
    {".stl", "application/sla"},
    {".svf", "image/vnd.dwg"},
    {".svr", "application/x-world"},
    {".swf", "application/x-shockwave-flash"},
    {".tbk", "application/toolbook"},
    {".tcl", "application/x-tcl"},
    {".text", "application/plain"},
    {".tgz", "application/gnutar"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".tsp", "application/dsptype"},
    {".txt", "text/plain"},
    {".ustar", "application/x-ustar"},
    {".uu", "application/octet-stream"},
    {".viv", "video/vivo"},
    {".vivo", "video/vivo"},
    {".voc", "audio/voc"},
    {".vrml", "application/x-vrml"},
    {".wav", "audio/wav"},
    {".wp5", "application/wordperfect"},
    {".wpd", "application/wordperfect"},
    {".wri", "application/mswrite"},
    {".wrl", "application/x-world"},
    {".wrz", "model/vrml"},
    {".xbm", "image/x-xbitmap"},
    {".xla", "application/excel"},
    {".xlb", "application/excel"},
    {".xlc", "application/excel"},
    {".xld", "application/excel"},
    {".xlk", "application/excel"},
    {".xll", "application/excel"},
    {".xlm", "application/excel"},
    {".xls", "application/excel"},
    {".xlt", "application/excel"},
    {".xlv", "application/excel"},
    {".xlw", "application/excel"},
    {".xml", "application/xml"},
    {".xpm", "image/x-xpixmap"},
    {".x-png", "image/png"},
    {".xwd", "image/x-xwd"},
    {".z", "application/x-compress"},
    {".zip", "application/x-compressed"},
});

// A type or subtype is a token: letters, digits and these marks.
bool IsTokenText(std::string_view text) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [&](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                  kMarks.find(c) != std::string_view::npos;
         });
}

bool IsExtensionText(std::string_view extension) {
  if (extension == ".c++" || extension == ".jfif-tbnl" ||
      extension == ".mc$" || extension == ".x-png") {
    return true;
  }
  return extension.size() >= 2 && extension.front() == '.' &&
         std::all_of(extension.begin() + 1, extension.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

TEST(MimeTypeTableTest, HoldsEachKnownExtensionOnceInByteOrder) {
  const auto table = MimeTypeTable();
  ASSERT_EQ(table.size(), 449u);
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(table[i - 1].extension, table[i].extension)
        << "out of order or repeated at index " << i;
  }

  std::set<std::string_view> in_table;
  for (const MimeTypeEntry& entry : table) in_table.insert(entry.extension);
  ASSERT_EQ(kKnownExtensions.size(), 449u);
  for (std::string_view extension : kKnownExtensions) {
    EXPECT_TRUE(in_table.count(extension)) << extension << " is missing";
  }
}

TEST(MimeTypeTableTest, EntriesAreWellFormed) {
  for (const MimeTypeEntry& entry : MimeTypeTable()) {
    EXPECT_TRUE(IsExtensionText(entry.extension)) << entry.extension;
    const std::size_t slash = entry.mime_type.find('/');
    ASSERT_NE(slash, std::string_view::npos) << entry.extension;
    EXPECT_TRUE(IsTokenText(entry.mime_type.substr(0, slash)))
        << entry.extension << ": " << entry.mime_type;
    EXPECT_TRUE(IsTokenText(entry.mime_type.substr(slash + 1)))
        << entry.extension << ": " << entry.mime_type;
  }
}

TEST(MimeTypeForTest, FindsEveryEntryOfTheTable) {
  // Catches a table whose order breaks the binary search.
  for (const MimeTypeEntry& entry : MimeTypeTable()) {
    const std::string path = "/dir/file" + std::string(entry.extension);
    EXPECT_EQ(MimeTypeFor(path, "current/type"), entry.mime_type) << path;
  }
}

TEST(MimeTypeForTest, GivesTheFixedTypes) {
  for (const MimeTypeEntry& fixed : kFixedTypes) {
    const std::string path = "/file" + std::string(fixed.extension);
    EXPECT_EQ(MimeTypeFor(path, "text/html"), fixed.mime_type) << path;
  }
}

TEST(MimeTypeForTest, PathCases) {
  struct Case {
    const char* path;
    const char* current;
    const char* expected;
  };
  const Case cases[] = {
      {"/pages/index/index.qvml", "", "text/html"},
      {"/images/kd.png", "text/html", "image/png"},
      // The built-in loading image is a bitmap but keeps its name's type.
      {"/images/loading.gif", "text/html", "image/gif"},
      {"/app-config.json", "text/html", "text/html"},
      {"/app-config.json", "application/json", "application/json"},
      {"/x.json", "", ".json"},
      {"/font.woff2", "", ".woff2"},
      {"/style.qvss", "text/html", "text/html"},
      // The last "." may lie in a directory name.
      {"/a.b/c", "text/html", "text/html"},
      {"/a.b/c", "", ".b/c"},
      {"/lib.js/page.qvml", "", "text/html"},
      {"/", "text/html", "text/html"},
      {"/appservice", "text/html", "text/html"},
      {"/appservice", "", ""},
      {"", "", ""},
      {"/trailing.", "", "."},
      {"/archive.tar.gz", "", "application/x-compressed"},
      {"/photo.PNG", "text/html", "text/html"},
      {"/photo.PNG", "", ".PNG"},
      {"/app.Js", "text/html", "text/html"},
      {"/song.mp3", "", "audio/mpeg3"},
      {"/clip.avi", "", "application/x-troff-msvideo"},
      {"/bundle.zip", "", "application/x-compressed"},
      {"/clip.mpg", "", "audio/mpeg"},
      {"/src.c++", "", "text/plain"},
      {"/thumb.jfif-tbnl", "", "image/jpeg"},
      {"/pkg.mc$", "", "application/x-magic-cap-package-1.0"},
      {"/old.x-png", "", "image/png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MimeTypeFor(c.path, c.current), c.expected)
        << "path \"" << c.path << "\", current \"" << c.current << "\"";
  }
}

TEST(ExtensionOfTest, TakesTheTextFromTheLastDot) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/images/kd.png", ".png"},
      {"/archive.tar.gz", ".gz"},
      {"/a.b/c", ".b/c"},
      {"/a.b/c.d", ".d"},
      {"/appservice", ""},
      {"", ""},
      {".", "."},
      {"/trailing.", "."},
      {"/.hidden", ".hidden"},
      {"/photo.PNG", ".PNG"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionOf(c.path), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace qvapkg
