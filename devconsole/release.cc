/*
 * Builds what the release endpoints publish, by one of two ways. For a single binary, LoadRelease
 * hashes the file and Publish wraps the result in a manifest with one asset; for a ready-made
 * manifest, LoadReleaseManifest checks it and finds the files beside it. Both end in a
 * PublishedRelease, whose map ties an asset's server path to a file on disk, so the server needs
 * no knowledge of which way was taken.
 */
#include "devconsole/release.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "base/io.h"
#include "base/rfc3339.h"

namespace devconsole {
namespace {

std::string Hex(const unsigned char* data, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; i++) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

}  // namespace

base::Result<Release> LoadRelease(const std::string& path, const std::string& version) {
  // Takes the error number as an argument, so that a caller can save errno before it closes the
  // descriptor.
  auto fail = [&](std::string_view op, int err) {
    return base::wrap("release file " + path, base::PathError(op, path, err));
  };
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open", errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // close() may overwrite errno, so the reason is saved first.
    int err = errno;
    close(fd);
    return fail("stat", err);
  }
  // A directory can be opened for reading, so it is turned away here with its own error number;
  // other special files get EINVAL.
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail("open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  // The digest context is freed on every return by its deleter, but the descriptor is a plain int
  // that each exit after open() has to close itself.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 16);
  int64_t size = 0;
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    // A signal that arrives before any data was read is no failure; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return fail("read", err);
    }
    if (n == 0) break;
    EVP_DigestUpdate(md.get(), buf.data(), static_cast<size_t>(n));
    // Counted from the bytes that went into the hash and not taken from st_size, so size and
    // sha256 describe the same data even if the file changes length meanwhile.
    size += n;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(md.get(), digest, &len);
  Release r;
  r.path = path;
  r.version = version;
  r.sha256 = Hex(digest, len);
  r.size = size;
  r.published_at = base::FormatRFC3339(base::Clock::TimePoint(std::chrono::seconds(st.st_mtime)));
  return r;
}

Json ReleaseManifest(const Release& r) {
  // The asset's filename is fixed and does not follow the name of the file at r.path.
  return Json{{"version", r.version},
              {"publishedAt", r.published_at},
              {"releaseUrl", "/releases/" + r.version},
              {"assets", Json::array({Json{{"os", "linux"},
                                           {"arch", "amd64"},
                                           {"filename", "oxlen-console"},
                                           {"sha256", r.sha256},
                                           {"size", r.size},
                                           {"url", kReleaseDownloadPath}}})}};
}

PublishedRelease Publish(const Release& r) {
  // The map's key is the same constant as the manifest's url, so a client that follows the url
  // reaches r.path.
  return {ReleaseManifest(r), {{kReleaseDownloadPath, r.path}}};
}

base::Result<PublishedRelease> LoadReleaseManifest(const std::string& path) {
  auto fail = [&](const std::string& why) {
    return base::errorf("release manifest " + path + ": " + why);
  };
  std::ifstream in(path);
  if (!in) return fail("cannot open it");
  PublishedRelease out;
  try {
    out.manifest = Json::parse(in);
  } catch (const Json::exception& e) {
    return fail(std::string("not JSON: ") + e.what());
  }
  // contains() is asked before operator[], which on a non-const object would add a missing
  // "assets" as null to the manifest.
  if (!out.manifest.is_object() || !out.manifest.contains("assets") ||
      !out.manifest["assets"].is_array()) {
    return fail("no list of assets");
  }
  std::string dir = std::filesystem::path(path).parent_path();
  // A bare "release.json" has no parent path; "." makes its assets "./name".
  if (dir.empty()) dir = ".";
  for (const Json& a : out.manifest["assets"]) {
    // A missing member reads as an empty string, which the checks below refuse.
    const std::string url = a.value("url", ""), name = a.value("filename", "");
    if (!url.starts_with("/")) return fail("an asset's url is no server path: \"" + url + "\"");
    // The name must stay within the manifest's directory: "../prog" fails for its slash, ".." by
    // name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      return fail("an asset's filename is no file name: \"" + name + "\"");
    }
    const std::string file = dir + "/" + name;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("no file " + file);
    // If two assets share a url, the later one's file replaces the earlier one's.
    out.files[url] = file;
  }
  return out;
}

}  // namespace devconsole
