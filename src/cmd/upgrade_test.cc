/*
 * Runs whole upgrades against an HTTP server in the same process, and tests the executable check
 * and the byte formatter on their own. A typical upgrade test builds a manifest as text, hands it
 * to ReleaseServer, calls the fixture's Upgrade and then compares the error message, the printed
 * output, the bytes of the executable and the names left beside it. The fixture's directory and
 * output writer are shared by the upgrades within one test, so a loop over rows must restore the
 * executable first. The server object must outlive the upgrade that talks to it.
 */
#include "cmd/upgrade.h"

#include <dirent.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/utf8.h"
#include "cmd/root.h"
#include "cmd/upgrade_progress.h"
#include "cmd/upgrade_release_check.h"
#include "testing/elf_image.h"
#include "testing/file_io.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"

namespace {

const std::string kOld = "old-binary v1";
const std::string kNew = "new-binary v2";
// The hex digest the upgrade computes for kNew; the two must change together, or the rows that
// install will report a checksum mismatch.
const std::string kNewSHA = "086c603dbbfd152047c274fcdc02b9f1cdffc35294e00653eca6b4669893c179";
const std::string kName = "oxlen-console-linux-amd64";

// The default size of 13 is the length of kNew. The filename is kName whatever os and arch say,
// and the arguments go into the JSON unescaped, so a quote or backslash in one would break the
// manifest.
std::string Asset(const std::string& os, const std::string& arch, const std::string& sha,
                  const std::string& url, int64_t size = 13) {
  return R"({"os":")" + os + R"(","arch":")" + arch + R"(","filename":")" + kName +
         R"(","sha256":")" + sha + R"(","size":)" + std::to_string(size) + R"(,"url":")" + url +
         R"("})";
}
std::string Manifest(const std::string& version, const std::string& assets) {
  return R"({"version":")" + version + R"(","publishedAt":"2026-01-02T03:04:05Z","assets":[)" +
         assets + "]}";
}
std::string Upper(std::string s) {
  // std::toupper is undefined for negative values other than EOF, hence the cast through unsigned
  // char.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
std::string Good(const std::string& sha = kNewSHA) {
  return Asset("linux", "amd64", sha, "/dl/good");
}

// Serves a manifest and the assets: /dl/good (the new binary), /dl/body (|body|), /dl/unsized
// (|body| without a Content-Length, ended by closing the connection), /dl/missing
// (404), /dl/endless (bytes until the client stops), /dl/stall (a few bytes, then silence),
// /dl/interrupt and /dl/hangup (a few bytes, then SIGINT or SIGHUP to this process).
class ReleaseServer {
 public:
  // The status applies to the manifest alone; the download handlers set their own. Handlers run
  // after the constructor has returned, so they hold copies of body and manifest, and they point
  // back at this object through this.
  ReleaseServer(int manifest_status, std::string manifest, std::string body = "") {
    srv.server.Get("/dl/body", [this, body](const auto& req, auto& res) {
      srv.Record(req);
      res.set_content(body, "application/octet-stream");
    });
    // No Content-Length: the body ends where the connection closes.
    srv.server.Get("/dl/unsized", [this, body](const auto& req, auto& res) {
      srv.Record(req);
      // Once the body is out, the provider's "false" makes the server close the connection at
      // once, which ends a body of no announced length (sink.done() would keep it open).
      res.set_content_provider(
          "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
            // The offset counts the bytes already sent. For a body of 40 bytes the first call
            // writes all 40 at offset 0, and the next, at offset 40, returns false; an empty body
            // gets false on the first call.
            return offset < body.size() && sink.write(body.data() + offset, body.size() - offset);
          });
    });
    srv.server.Get("/dl/endless", [this](const auto& req, auto& res) {
      srv.Record(req);
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t, httplib::DataSink& sink) {
                                         // One static 64 KiB block serves every call, so the
                                         // stream needs no memory that grows with its length. 48
                                         // blocks make 3 MiB, the cap the test sets, and one more
                                         // passes it.
                                         static const std::string chunk(64 * 1024, 'x');
                                         // The write fails once the client has closed the
                                         // connection, and that result ends the otherwise endless
                                         // response.
                                         return sink.write(chunk.data(), chunk.size());
                                       });
    });
    srv.server.Get("/api/v1/cli/latest", [=, this](const auto& req, auto& res) {
      srv.Record(req);
      res.status = manifest_status;
      res.set_content(manifest, "application/json");
    });
    srv.server.Get("/dl/good", [this](const auto& req, auto& res) {
      srv.Record(req);
      res.set_content(kNew, "application/octet-stream");
    });
    srv.server.Get("/dl/missing", [this](const auto& req, auto& res) {
      srv.Record(req);
      res.status = 404;
      res.set_content(R"({"error":"no such asset"})", "application/json");
    });
    // The loop deduces its pair type from the first element alone, which is why only that one
    // spells out std::pair. A signal of 0 means that none is sent.
    for (auto [path, sig] :
         {std::pair{"/dl/stall", 0}, {"/dl/interrupt", SIGINT}, {"/dl/hangup", SIGHUP}}) {
      srv.server.Get(path, [this, sig](const auto& req, auto& res) {
        srv.Record(req);
        res.set_chunked_content_provider("application/octet-stream",
                                         [this, sig](size_t, httplib::DataSink& sink) {
                                           // Six of the 13 bytes of kNew go out first, so the
                                           // signal or the silence comes in the middle of a
                                           // transfer.
                                           sink.write("new-bi", 6);
                                           // The signal goes to the test process itself, which
                                           // also runs the upgrade. The default action of SIGINT
                                           // and SIGHUP is to end the process, so an upgrade that
                                           // did not catch them would end the whole test program.
                                           if (sig != 0) ::kill(::getpid(), sig);
                                           // Holding the handler here keeps the response open
                                           // without data. Returning at once would end the
                                           // transfer and test a broken connection instead of an
                                           // interrupted or silent one.
                                           srv.Wait(std::chrono::hours(1));  // until closed
                                           return false;
                                         });
      });
    }
  }
  testing_support::HttpServer srv;
};

// Upgrades a copy of a small "executable" in a temp dir, signed out unless a token is saved.
class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(BinDir().c_str(), 0755), 0);
    ResetExecutable();
  }

  std::string BinDir() const { return dir_.file("bin"); }
  std::string Exe() const { return BinDir() + "/oxlen-console"; }
  // Puts the old bytes and the mode back, so that a row cannot pass on what the row before it
  // installed. The explicit chmod makes the mode exactly 0755, whatever the umask is.
  void ResetExecutable() {
    testing_support::WriteFile(Exe(), kOld);
    ASSERT_EQ(::chmod(Exe().c_str(), 0755), 0);
  }
  // The names in the executable's directory other than the executable itself.
  std::vector<std::string> Leftovers() const {
    // Names come in the order readdir gives them, which is unspecified, so callers compare with at
    // most one expected name or would have to sort.
    std::vector<std::string> names;
    DIR* d = ::opendir(BinDir().c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "oxlen-console") names.push_back(n);
    }
    if (d) ::closedir(d);
    return names;
  }

  // The running version is fixed at v1.0.0, overriding any version in opts, while an executable
  // path set by the caller is kept. The configuration file lies in the temporary directory and is
  // absent unless a test writes it, which makes the upgrade signed out. Clearing out_ lets a
  // caller compare the output of this one call as a whole.
  base::Error Upgrade(const std::string& server, cmd::UpgradeOptions opts) {
    cmd::Session session;
    session.config_path = dir_.file("config.yaml");
    session.server_flag = server;
    opts.version = "v1.0.0";
    if (opts.executable.empty()) opts.executable = Exe();
    out_.clear();
    return cmd::runUpgrade(base::Context(), out_, session, opts);
  }

  testing_support::TempDir dir_;
  base::StringWriter out_;
};

std::string Head(const std::string& latest) { return "Current: v1.0.0\nLatest:  " + latest + "\n"; }
// Built from kName during start-up, which works because kName is defined earlier in this same
// source file. A full successful transcript is Head, then this line, then Done.
const std::string kDownloading = "Downloading " + kName + " (linux/amd64)…\n";
std::string Done(const std::string& latest) {
  return "\n✓ Upgraded v1.0.0 → " + latest + "\nRun `oxlen-console version` to confirm.\n";
}

TEST_F(UpgradeTest, Rows) {
  struct Row {
    std::string name;
    int status;
    std::string manifest;
    bool check, force;
    std::string want_out;
    std::string want_error;
    // True when the executable must hold kNew afterwards; otherwise it must still hold kOld byte
    // for byte.
    bool want_new;
  };
  const std::string no_releases = "No releases are configured on this server yet.\n";
  // A manifest status of 404 or 503 counts as having no release and is no error, while 500 is
  // reported. Versions are not ordered: any text other than v1.0.0 is installed, even v0.9.0 or
  // V1.0.0. The system name must match in case, so "Linux" is no asset for linux. The digest may
  // be in upper case but is not trimmed, so a trailing space makes a mismatch whose message shows
  // two digests that look alike.
  const std::vector<Row> rows = {
      {"no release", 404, "", false, false, no_releases, "", false},
      {"no release, check", 503, "", true, false, no_releases, "", false},
      {"manifest error", 500, R"({"error":"db down"})", false, false, "",
       "500 Internal Server Error: db down", false},
      {"same version", 200, Manifest("v1.0.0", Good()), false, false,
       Head("v1.0.0") + "Already on the latest version.\n", "", false},
      {"same version, force", 200, Manifest("v1.0.0", Good()), false, true,
       Head("v1.0.0") + kDownloading + Done("v1.0.0"), "", true},
      {"check", 200, Manifest("v1.1.0", Good()), true, false, Head("v1.1.0"), "", false},
      {"check wins over force", 200, Manifest("v1.1.0", Good()), true, true, Head("v1.1.0"), "",
       false},
      {"newer", 200, Manifest("v1.1.0", Good()), false, false,
       Head("v1.1.0") + kDownloading + Done("v1.1.0"), "", true},
      {"older counts as new", 200, Manifest("v0.9.0", Good()), false, false,
       Head("v0.9.0") + kDownloading + Done("v0.9.0"), "", true},
      {"letter case differs", 200, Manifest("V1.0.0", Good()), false, false,
       Head("V1.0.0") + kDownloading + Done("V1.0.0"), "", true},
      {"no asset for us", 200,
       Manifest("v1.1.0", Asset("darwin", "amd64", kNewSHA, "/dl/good") + "," +
                              Asset("Linux", "amd64", kNewSHA, "/dl/good")),
       false, false, Head("v1.1.0"),
       "no release asset for linux/amd64 -- please rebuild from source", false},
      {"first matching asset wins", 200,
       Manifest("v1.1.0", Good() + "," + Asset("linux", "amd64", kNewSHA, "/dl/missing")), false,
       false, Head("v1.1.0") + kDownloading + Done("v1.1.0"), "", true},
      {"upper-case digest", 200, Manifest("v1.1.0", Good(Upper(kNewSHA))), false, false,
       Head("v1.1.0") + kDownloading + Done("v1.1.0"), "", true},
      {"digest with trailing space", 200, Manifest("v1.1.0", Good(kNewSHA + " ")), false, false,
       Head("v1.1.0") + kDownloading,
       "checksum mismatch: server says " + kNewSHA + " , got " + kNewSHA + " (refusing to install)",
       false},
      {"wrong digest", 200, Manifest("v1.1.0", Good(std::string(64, '0'))), false, false,
       Head("v1.1.0") + kDownloading,
       "checksum mismatch: server says " + std::string(64, '0') + ", got " + kNewSHA +
           " (refusing to install)",
       false},
      {"no digest, not an executable", 200, Manifest("v1.1.0", Good("")), false, false,
       Head("v1.1.0") + kDownloading +
           "warning: server did not publish a checksum; skipping verification\n",
       "the download is not a linux/amd64 executable (refusing to install)", false},
      {"asset 404", 200, Manifest("v1.1.0", Asset("linux", "amd64", kNewSHA, "/dl/missing")), false,
       false, Head("v1.1.0") + kDownloading, "404 Not Found: no such asset", false},
  };
  for (const Row& row : rows) {
    ResetExecutable();
    // A new server for each row, gone at the end of the iteration, so seen() holds the requests of
    // this row only.
    ReleaseServer console(row.status, row.manifest);
    cmd::UpgradeOptions opts;
    opts.check = row.check;
    opts.force = row.force;
    base::Error err = Upgrade(console.srv.url(), opts);
    // A successful Error has an empty message, so this one comparison covers the rows that succeed
    // and those that fail.
    EXPECT_EQ(err.message(), row.want_error) << row.name;
    EXPECT_EQ(out_.str(), row.want_out) << row.name;
    EXPECT_EQ(testing_support::ReadFile(Exe()), row.want_new ? kNew : kOld) << row.name;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << row.name;
    struct stat st;
    ASSERT_EQ(::stat(Exe().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits. An installed file is
    // checked too: the replacement must carry the mode of the file it replaced.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << row.name;
    for (const auto& seen : console.srv.seen()) {
      EXPECT_FALSE(seen.has("Authorization")) << row.name << " " << seen.target;  // signed out
    }
  }
}

// The first bytes of an ELF file: class, byte order, version, then e_type and e_machine.
std::string ELFHead(char cls, char order, uint16_t type, uint16_t machine) {
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // the E of ELF would become part of the escape.
  std::string h = std::string(
                      "\x7f"
                      "ELF") +
                  cls + order + '\x01' + std::string(9, '\0');
  for (uint16_t v : {type, machine}) {
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>(v >> 8);
  }
  return h + std::string(44, '\0');
}

TEST(LooksExecutable, ELFForTheBuildTargetOrAScript) {
  const uint16_t self = testing_support::SelfMachine();
  const uint16_t other = self == EM_X86_64 ? EM_AARCH64 : EM_X86_64;
  // For x86-64 the machine number is 62, or 0x003E, which becomes 0x3E00. ELFHead then writes the
  // bytes 00 3E, just as a big-endian file stores 62. The shift is done in int, so the cast cuts
  // the result back to 16 bits.
  const auto swapped = [](uint16_t m) { return static_cast<uint16_t>(m << 8 | m >> 8); };
  // The ELFHead arguments are class (1 is 32-bit, 2 is 64-bit), byte order (1 is little-endian, 2
  // is big-endian), type and machine. Most refused heads differ from an accepted one in a single
  // property, so a failure points at one condition. The cut at 19 bytes removes the second byte of
  // the machine number, which occupies offsets 18 and 19.
  const std::vector<std::pair<std::string, bool>> cases = {
      {ELFHead(2, 1, 2, self), true},                 // fixed-address executable
      {ELFHead(2, 1, 3, self), true},                 // position-independent
      {ELFHead(2, 1, 1, self), false},                // relocatable object
      {ELFHead(2, 1, 4, self), false},                // core dump
      {ELFHead(2, 1, 3, other), false},               // the other machine we build for
      {ELFHead(2, 1, 3, 3), false},                   // 32-bit x86's machine
      {ELFHead(1, 1, 2, self), false},                // 32-bit
      {ELFHead(2, 2, 2 << 8, swapped(self)), false},  // big-endian
      {ELFHead(2, 1, 2, self).substr(0, 19), false},
      {"#!/bin/sh\n", true},
      {"#!", true},
      {"<!DOCTYPE html><html>Sign in</html>", false},
      {" #!/bin/sh", false},
      {"", false},
  };
  for (const auto& [head, want] : cases) {
    EXPECT_EQ(cmd::looksExecutable(head), want) << base::GoQuote(head);
  }
  // The buffer starts as zeros, so if the read below fails the head is no executable and the test
  // fails rather than passing on nothing.
  std::string own(64, '\0');
  std::ifstream("/proc/self/exe", std::ios::binary).read(own.data(), 64);
  EXPECT_TRUE(cmd::looksExecutable(own));  // this very program, built for the build target
}

TEST_F(UpgradeTest, ReleasesWithoutADigestMustBeWholeAndExecutable) {
  // Built for the machine the test runs on, since an image for another one would be refused by its
  // head before its length mattered.
  const std::string elf = testing_support::BuildELF(
      testing_support::TypicalELF(true, false, testing_support::SelfMachine()));
  const std::string html = "<!DOCTYPE html><html>Sign in</html>\n";
  const std::string script = "#!/bin/sh\necho hi\n";
  const std::string warning = "warning: server did not publish a checksum; skipping verification\n";
  const std::string elf_size = std::to_string(elf.size());
  struct Row {
    std::string name, path, body;
    int64_t size;
    std::string want_error;  // empty: installed
  };
  // A declared size of 0 skips the size comparison, so in the unsized rows only the ELF headers
  // can reveal a cut. The 40-byte piece still holds the type and machine, which end at byte 20,
  // and so passes looksExecutable; it fails afterwards because the header alone takes 64 bytes.
  // The 12-byte script is installed as it arrived, since nothing in a script states its length.
  const std::vector<Row> rows = {
      {"an executable", "/dl/body", elf, static_cast<int64_t>(elf.size()), ""},
      {"an executable, no length announced", "/dl/unsized", elf, 0, ""},
      {"a script, size not declared", "/dl/body", script, 0, ""},
      {"a script, no length announced", "/dl/unsized", script.substr(0, 12), 0, ""},
      {"an HTML page", "/dl/body", html, static_cast<int64_t>(html.size()),
       "the download is not a linux/amd64 executable (refusing to install)"},
      {"cut short", "/dl/body", elf.substr(0, 1000), static_cast<int64_t>(elf.size()),
       "size mismatch: server says " + elf_size + " bytes, got 1000 (refusing to install)"},
      {"longer than declared", "/dl/body", elf, 10,
       "size mismatch: server says 10 bytes, got " + elf_size + " (refusing to install)"},
      // The connection closed early, and with no length announced nothing tells.
      {"half of it, no length announced", "/dl/unsized", elf.substr(0, elf.size() / 2), 0,
       "the download is not whole: its ELF headers describe " + elf_size + " bytes, got " +
           std::to_string(elf.size() / 2) + " (refusing to install)"},
      {"its first 4 KiB, no length announced", "/dl/unsized", elf.substr(0, 4096), 0,
       "the download is not whole: its ELF headers describe " + elf_size +
           " bytes, got 4096 (refusing to install)"},
      {"its header cut, no length announced", "/dl/unsized", elf.substr(0, 40), 0,
       "the download is not whole: its ELF headers describe 64 bytes, got 40 (refusing to "
       "install)"},
  };
  for (const Row& row : rows) {
    ResetExecutable();
    // The empty digest is what sends the download through checkUnverifiedRelease instead of the
    // checksum comparison.
    ReleaseServer console(200, Manifest("v1.1.0", Asset("linux", "amd64", "", row.path, row.size)),
                          row.body);
    base::Error err = Upgrade(console.srv.url(), {});
    EXPECT_EQ(err.message(), row.want_error) << row.name;
    // The warning is printed before the verdict, so a refused download has it as its last line of
    // output.
    EXPECT_EQ(out_.str(), Head("v1.1.0") + kDownloading + warning +
                              (row.want_error.empty() ? Done("v1.1.0") : ""))
        << row.name;
    EXPECT_EQ(testing_support::ReadFile(Exe()), row.want_error.empty() ? row.body : kOld)
        << row.name;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << row.name;
  }
}

TEST_F(UpgradeTest, AnEndlessDownloadStopsAtTheCap) {
  ReleaseServer console(200, Manifest("v1.1.0", Asset("linux", "amd64", kNewSHA, "/dl/endless")));
  cmd::UpgradeOptions opts;
  // 3 << 20 is 3145728 bytes, the 3 MiB of the message. The manifest declares only 13 bytes, yet
  // the error expected is that of the cap, not a size or checksum mismatch.
  opts.max_bytes = 3 << 20;
  base::Error err = Upgrade(console.srv.url(), opts);
  EXPECT_EQ(err.message(), "download: the release is larger than 3 MiB (refusing to store more)");
  EXPECT_EQ(testing_support::ReadFile(Exe()), kOld);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(UpgradeTest, LeftoversOfKilledUpgradesAreRemoved) {
  // Both names have the form of an upgrade's temporary file and no running process holds them. The
  // notes.txt written below lacks that form and must survive.
  const std::vector<std::string> stale = {".oxlen-console.upgrade.123.tmp",
                                          ".oxlen-console.upgrade.9.tmp"};
  for (const auto& name : stale) testing_support::WriteFile(BinDir() + "/" + name, "new-bi");
  testing_support::WriteFile(BinDir() + "/notes.txt", "mine");
  ReleaseServer console(200, Manifest("v1.1.0", Good()));
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here demands a successful
  // upgrade.
  ASSERT_FALSE(Upgrade(console.srv.url(), {}));
  EXPECT_EQ(testing_support::ReadFile(Exe()), kNew);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"notes.txt"});
}

TEST_F(UpgradeTest, ChecksumMismatchHidesATokenTheServerPutInTheDigest) {
  testing_support::WriteFile(dir_.file("config.yaml"), "token: tok-3f9a1c7e\n");
  // The digest in the manifest equals the saved token. It cannot match the download, so the
  // mismatch message would print the token if it were not masked.
  ReleaseServer console(200, Manifest("v1.1.0", Good("tok-3f9a1c7e")));
  base::Error err = Upgrade(console.srv.url(), {});
  EXPECT_EQ(err.message(),
            "checksum mismatch: server says [redacted], got " + kNewSHA + " (refusing to install)");
}

TEST_F(UpgradeTest, ThroughASymlinkWithASavedToken) {
  ReleaseServer console(200, Manifest("v1.1.0", Good()));
  testing_support::WriteFile(dir_.file("config.yaml"), "token: tk\n");
  const std::string link = dir_.file("oxlen-link");
  ASSERT_EQ(::symlink(Exe().c_str(), link.c_str()), 0);
  cmd::UpgradeOptions opts;
  // A path set here is kept by Upgrade, so the upgrade starts from the link instead of from Exe().
  opts.executable = link;
  ASSERT_FALSE(Upgrade(console.srv.url(), opts));
  EXPECT_EQ(testing_support::ReadFile(Exe()), kNew);  // the link's target was replaced
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the regular file behind it,
  // even after a correct upgrade.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  // The token must go out with the asset request as well as with the manifest request, both of
  // which reach this same server.
  for (const auto& seen : console.srv.seen()) EXPECT_EQ(seen.get("Authorization"), "Bearer tk");
}

TEST_F(UpgradeTest, InterruptedOrStalledDownloadLeavesNothing) {
  for (const char* path : {"/dl/interrupt", "/dl/hangup"}) {
    {
      // The inner block destroys the server, and with it the waiting handler, before the files are
      // checked and before the next path gets a server of its own.
      ReleaseServer console(200, Manifest("v1.1.0", Asset("linux", "amd64", kNewSHA, path)));
      base::Error err = Upgrade(console.srv.url(), {});
      EXPECT_EQ(err.message(), "upgrade interrupted; the executable was not changed") << path;
    }
    EXPECT_EQ(testing_support::ReadFile(Exe()), kOld) << path;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << path;
  }
  {
    ReleaseServer console(200, Manifest("v1.1.0", Asset("linux", "amd64", kNewSHA, "/dl/stall")));
    cmd::UpgradeOptions opts;
    // Short enough to keep the test quick, while the handler would stay silent for an hour.
    opts.idle_timeout = std::chrono::milliseconds(300);
    base::Error err = Upgrade(console.srv.url(), opts);
    // rfind with position 0 can match only at the start, so this is a prefix test; the duration
    // that follows is left open.
    EXPECT_EQ(err.message().rfind("download: no data received for ", 0), 0u) << err.message();
  }
  EXPECT_EQ(testing_support::ReadFile(Exe()), kOld);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(UpgradeTest, ProgressLineOnlyOnTheGivenTerminal) {
  ReleaseServer console(200, Manifest("v1.1.0", Good()));
  base::StringWriter tty;
  cmd::UpgradeOptions opts;
  opts.progress = &tty;
  ASSERT_FALSE(Upgrade(console.srv.url(), opts));
  const std::string line = tty.str();
  EXPECT_EQ(line.rfind("\r13 B / 13 B  ", 0), 0u) << line;  // size, total, then the rate
  // A carriage return goes to the start of the line and ESC [ K erases from the cursor to its end.
  // The last drawing is therefore wiped, leaving the terminal line empty for what is printed next.
  const std::string end = "/s\x1b[K\r\x1b[K";               // drawn, then erased
  // Without this guard the unsigned subtraction below would wrap round for a short line, and
  // substr would throw.
  ASSERT_GE(line.size(), end.size());
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
  EXPECT_EQ(out_.str().find('\r'), std::string::npos);
}

// Values below 1024 are printed as whole bytes, larger ones with one decimal in binary units: 1536
// / 1024 gives 1.5 KiB.
TEST(HumanBytes, Units) {
  EXPECT_EQ(cmd::HumanBytes(0), "0 B");
  EXPECT_EQ(cmd::HumanBytes(1023), "1023 B");
  EXPECT_EQ(cmd::HumanBytes(1536), "1.5 KiB");
  EXPECT_EQ(cmd::HumanBytes(42.0 * 1024 * 1024), "42.0 MiB");
}

}  // namespace
