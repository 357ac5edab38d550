#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/io.h"
#include "base/tempfile.h"
#include "base/value.h"
#include "yaml/document.h"
#include "yaml/yaml_writer.h"

namespace config {

const std::string_view DefaultServer = OXLEN_DEFAULT_SERVER;

namespace {

// Name pattern of the temporary file that Save renames over the configuration file.
constexpr std::string_view kTempPattern = ".config.*.tmp";

const char* KindName(const base::Value& v) { return v.is_map() ? "mapping" : "list"; }

// Copies the three known keys of the file's top level over |c|.
base::Error Decode(const yaml::Document& doc, Config& c) {
  if (doc.top.is_null()) return base::Error();
  const auto& entries = doc.top.as_map().entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [key, value] = entries[i];
    std::string* field = nullptr;
    if (key.as_string() == "server") field = &c.Server;
    if (key.as_string() == "token") field = &c.Token;
    if (key.as_string() == "username") field = &c.Username;
    if (field == nullptr || value.is_null()) continue;
    if (!value.is_string()) {
      return base::errorf("line " + std::to_string(doc.lines[i]) + ": " + key.as_string() +
                          " must be a text, not a " + KindName(value));
    }
    *field = value.as_string();
  }
  return base::Error();
}

}  // namespace

base::Result<std::string> Path() {
  const char* env = std::getenv("OXLEN_CONFIG");
  if (env != nullptr && *env != '\0') return std::string(env);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return base::wrap("resolve home dir", base::errorf("$HOME is not defined"));
  }
  std::string path = home;
  if (path.back() != '/') path += '/';
  return path + ".oxlen/config.yaml";
}

base::Result<Config> Load(const std::string& path) {
  Config c{std::string(DefaultServer), "", ""};
  int err_no = 0;
  // One byte over the YAML reader's limit is enough for it to refuse the file. A FIFO or a
  // device would block or never end: only a regular file is read.
  auto text = base::ReadRegularFile(path, &err_no, yaml::kMaxTextBytes + 1);
  if (!text.ok()) {
    if (err_no == ENOENT) return c;
    return base::wrap("read config", text.error());
  }
  auto doc = yaml::ParseDocument(*text, yaml::ScalarForm::kSourceText);
  if (!doc.ok()) return base::wrap("parse config", doc.error());
  if (base::Error err = Decode(*doc, c)) return base::wrap("parse config", err);
  if (c.Server.empty()) c.Server = DefaultServer;
  return c;
}

base::Error Save(const std::string& path, const Config& c) {
  const std::string dir = base::DirName(path);
  if (base::Error err = base::MakeDirs(dir, 0700)) return base::wrap("create config dir", err);
  // A save that was killed midway left a copy of its token behind.
  base::RemoveStaleTempFiles(dir, kTempPattern);
  base::Value record = base::Value::Record();
  record.append(base::Value::String("server"), base::Value::String(c.Server));
  if (!c.Token.empty()) record.append(base::Value::String("token"), base::Value::String(c.Token));
  if (!c.Username.empty()) {
    record.append(base::Value::String("username"), base::Value::String(c.Username));
  }
  base::StringWriter yaml;
  if (base::Error err = yaml::WriteYAML(yaml, record, 4)) return base::wrap("marshal config", err);
  return base::ReplaceFile(path, yaml.str(), kTempPattern, 0600);
}

base::Error Clear(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return base::wrap("remove config", base::PathError("remove", path, errno));
  }
  // Leftovers of killed saves hold tokens too.
  base::RemoveStaleTempFiles(base::DirName(path), kTempPattern);
  return base::Error();
}

}  // namespace config
