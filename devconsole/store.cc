/*
 * Keeps sign-ins, users, bearer tokens and domains in memory behind one mutex and turns requests
 * on them into HTTP-style answers. A sign-in starts in StartDevice, waits for DecideDevice or for
 * enough calls of PollToken, and ends when PollToken swaps the device code for a token that
 * Authenticate maps back to a user name. Domains belong to an owner name, and their phase is
 * worked out from the clock at each read, so no background work moves them on. Methods whose names
 * end in Locked expect the caller to hold the mutex. Snapshot and Restore carry the lasting part
 * of the state to and from JSON.
 */
#include "devconsole/store.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/rfc3339.h"
#include "devconsole/random_hex.h"

namespace devconsole {
namespace {

using Time = base::Clock::TimePoint;
using std::chrono::seconds;

// Serves twice: as the time a code stays valid, and as the further time an expired code is kept
// before StartDevice drops it.
constexpr seconds kDeviceLifetime{600};
constexpr seconds kTokenLifetime{30 * 24 * 3600};
constexpr int kPollInterval = 1;

// Drops fractions of a second, so times that pass through Snapshot and Restore come back at
// whole-second precision.
int64_t UnixSeconds(Time t) {
  return std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
}
Time FromUnix(int64_t s) { return Time(seconds(s)); }

bool ValidUsername(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  // The unsigned char parameter matters: std::isalnum is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
  });
}

// "dev" -> "Dev User": a display name for users created by approving a sign-in.
std::string DisplayName(const std::string& username) {
  std::string name = username;
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name + " User";
}

// Null covers both a missing key and a value of another type. The pointer refers into |obj|, so it
// must not outlive or be used after a change to that object.
const std::string* StringMember(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Why |spec| cannot describe a domain, or "" when it can.
std::string SpecProblem(const Json& spec) {
  // Checks run in a fixed order and the first problem wins, so a spec lacking both keys is
  // reported as "spec.image required".
  for (const char* key : {"image", "namespace"}) {
    const std::string* v = StringMember(spec, key);
    if (!v || v->empty()) return std::string("spec.") + key + " required";
  }
  if (auto it = spec.find("hostname"); it != spec.end() && !it->is_string()) {
    return "spec.hostname must be a string";
  }
  // The JSON library keeps signed and unsigned integers apart, hence the two tests. 0 and 3 pass;
  // -1, 2.0, "3" and null are refused, while a missing key is fine because Replicas supplies a
  // default.
  if (auto it = spec.find("replicas");
      it != spec.end() &&
      !(it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0))) {
    return "spec.replicas must be a non-negative integer";
  }
  return "";
}

// A spec without the key counts as one replica. The integer test also accepts values stored as
// unsigned.
int64_t Replicas(const Json& spec) {
  auto it = spec.find("replicas");
  return it != spec.end() && it->is_number_integer() ? it->get<int64_t>() : 1;
}

std::string SpecText(const Json& spec, const char* key) {
  const std::string* v = StringMember(spec, key);
  return v ? *v : "";
}

}  // namespace

Answer Answer::Fail(int status, std::string message) {
  return Answer{status, Json{{"error", std::move(message)}}};
}

Store::Store(StoreOptions opts) : opts_(std::move(opts)) {}

void Store::SetChangeHook(std::function<void()> hook) { hook_ = std::move(hook); }

// Call this only after releasing mu_: the mutex is not recursive, so a hook that calls Snapshot
// would otherwise lock up on its own thread.
void Store::Changed() {
  if (hook_) hook_();
}

Json Store::StartDevice() {
  Device d;
  d.device_code = RandomHex(32);
  d.user_code = RandomUserCode();
  std::lock_guard lock(mu_);
  Time now = Now();
  // A code issued at second 0 expires at 600 but stays until a StartDevice call after second 1200.
  // In between, a poll is told 410 "expired" rather than 400 "unknown".
  d.expires = now + kDeviceLifetime;
  // Forget codes long past their expiry so that abandoned sign-ins do not pile up.
  std::erase_if(devices_,
                [&](const auto& kv) { return kv.second.expires + kDeviceLifetime < now; });
  devices_[d.device_code] = d;
  return Json{{"device_code", d.device_code},
              {"user_code", d.user_code},
              {"verification_uri", "/device"},
              {"verification_uri_complete", "/device?code=" + d.user_code},
              {"expires_in", kDeviceLifetime.count()},
              {"interval", kPollInterval}};
}

Answer Store::PollToken(const Json& body) {
  const std::string* code = body.is_object() ? StringMember(body, "deviceCode") : nullptr;
  if (!code || code->empty()) return Answer::Fail(400, "deviceCode required");
  std::string label = body.is_object() ? SpecText(body, "label") : "";
  Json answer;
  {
    std::lock_guard lock(mu_);
    auto it = devices_.find(*code);
    if (it == devices_.end()) return Answer::Fail(400, "unknown device code");
    Device& d = it->second;
    if (Now() >= d.expires) return Answer::Fail(410, "device code expired");
    // Counted before the comparison, so the current poll is included. With auto_approve_polls at 3
    // and nobody deciding, polls one and two get 428, and the third approves the code and goes
    // straight on to receive the token.
    d.polls++;
    if (d.state == "pending" && opts_.auto_approve_polls > 0 &&
        d.polls >= opts_.auto_approve_polls) {
      d.state = "approved";
      d.username = opts_.auto_user;
      EnsureUserLocked(d.username);
    }
    if (d.state == "denied") return Answer::Fail(403, "access denied");
    if (d.state == "pending") return Answer::Fail(428, "authorization pending");
    // Only an approved code gets this far. The user name must be copied into the token before the
    // erase, which destroys the device that |d| refers to; the erase is also what limits a code to
    // one token.
    std::string token = RandomHex(32);
    tokens_[token] = Token{d.username, label, Now() + kTokenLifetime};
    devices_.erase(it);
    answer = Json{
        {"accessToken", token}, {"tokenType", "Bearer"}, {"expiresIn", kTokenLifetime.count()}};
  }
  Changed();
  return Answer{200, std::move(answer)};
}

Answer Store::DeviceState(std::string_view user_code) {
  std::lock_guard lock(mu_);
  // The map is keyed by device code, so finding a user code takes a scan.
  for (const auto& [_, d] : devices_) {
    if (d.user_code != user_code) continue;
    if (Now() >= d.expires) return Answer::Fail(410, "code expired");
    return Answer{200, Json{{"user_code", d.user_code}, {"state", d.state}}};
  }
  return Answer::Fail(404, "unknown code");
}

Answer Store::DecideDevice(std::string_view user_code, bool approve, std::string_view username) {
  // The name is checked only for an approval; a denial ignores it.
  if (approve && !ValidUsername(username)) {
    return Answer::Fail(400, "user name must be 1-64 letters, digits, '.', '_' or '-'");
  }
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const auto& kv) { return kv.second.user_code == user_code; });
    if (it == devices_.end()) return Answer::Fail(404, "unknown code");
    Device& d = it->second;
    if (Now() >= d.expires) return Answer::Fail(410, "code expired");
    // A decision is final: a second one, even the same, gets 409 and leaves the state and user
    // name as they were.
    if (d.state != "pending") return Answer::Fail(409, "code already " + d.state);
    d.state = approve ? "approved" : "denied";
    // A denial returns before Changed because it touches only the device code, which Snapshot does
    // not include.
    if (!approve) return Answer{200, Json{{"state", d.state}}};
    d.username = std::string(username);
    EnsureUserLocked(d.username);
  }
  Changed();
  return Answer{200, Json{{"state", "approved"}}};
}

void Store::EnsureUserLocked(const std::string& username) {
  // An existing user keeps their id, role and creation time, so repeated sign-ins under one name
  // share a single record.
  if (users_.count(username)) return;
  users_[username] = User{"u-" + RandomHex(6), username, DisplayName(username),
                          username == "dev" ? "admin" : "member", Now()};
}

Answer Store::Authenticate(std::string_view authorization, std::string* username) {
  constexpr std::string_view kPrefix = "Bearer ";
  // The match is case-sensitive and includes the space. substr clamps its length, so a header
  // shorter than the prefix simply fails to match instead of throwing.
  if (authorization.substr(0, kPrefix.size()) != kPrefix) {
    return Answer::Fail(401, "missing bearer token");
  }
  std::lock_guard lock(mu_);
  // The map's std::less<> comparator allows lookup by string_view without building a string.
  // Unknown and expired tokens get the same answer, and |username| is left untouched for both.
  auto it = tokens_.find(authorization.substr(kPrefix.size()));
  if (it == tokens_.end() || Now() >= it->second.expires) {
    return Answer::Fail(401, "invalid or expired token");
  }
  *username = it->second.username;
  return Answer{200, Json()};
}

Json Store::Me(const std::string& username) {
  std::lock_guard lock(mu_);
  // Makes sure the operator[] below finds a real record; on a missing name it would insert a blank
  // user. A token can name an absent user after a Restore, which does not cross-check the two
  // lists.
  EnsureUserLocked(username);
  const User& u = users_[username];
  return Json{{"user",
               {{"id", u.id},
                {"username", u.username},
                {"name", u.name},
                {"role", u.role},
                {"createdAt", base::FormatRFC3339(u.created)}}}};
}

Json Store::DomainRecordLocked(const Domain& d) const {
  // Read once so that the phase, url and status below agree even if the domain becomes ready while
  // the record is being built.
  bool running = RunningLocked(d);
  int64_t replicas = Replicas(d.spec);
  std::string hostname = SpecText(d.spec, "hostname");
  Json rec{{"id", d.id},
           {"name", d.name},
           {"namespace", SpecText(d.spec, "namespace")},
           {"image", SpecText(d.spec, "image")}};
  if (!hostname.empty()) rec["hostname"] = hostname;
  rec["replicas"] = replicas;
  rec["phase"] = running ? "Running" : "Pending";
  if (running) rec["url"] = "https://" + (hostname.empty() ? d.name + ".apps.local" : hostname);
  rec["owner"] = d.owner;
  rec["createdAt"] = base::FormatRFC3339(d.created);
  rec["spec"] = d.spec;
  // While Pending, the status lags one generation behind: a new domain at generation 1 reports 0
  // observed and no ready replicas, then 1 and its full count once running.
  rec["status"] = Json{{"phase", rec["phase"]},
                       {"readyReplicas", running ? replicas : 0},
                       {"observedGeneration", running ? d.generation : d.generation - 1}};
  return rec;
}

Json Store::ListDomains(const std::string& owner) {
  std::lock_guard lock(mu_);
  Json list = Json::array();
  for (const Domain& d : domains_) {
    if (d.owner == owner) list.push_back(DomainRecordLocked(d));
  }
  return list;
}

// On success |out| points into the domains_ vector, so it is good only while the lock is held and
// until an insertion or removal there. On failure it is left unset.
Answer Store::FindOwnedLocked(const std::string& owner, const std::string& id, Domain** out) {
  auto it =
      std::find_if(domains_.begin(), domains_.end(), [&](const Domain& d) { return d.id == id; });
  if (it == domains_.end()) return Answer::Fail(404, "domain " + id + " not found");
  if (it->owner != owner) return Answer::Fail(403, "domain " + id + " belongs to another user");
  *out = &*it;
  return Answer{200, Json()};
}

Answer Store::GetDomain(const std::string& owner, const std::string& id) {
  std::lock_guard lock(mu_);
  Domain* d = nullptr;
  if (Answer a = FindOwnedLocked(owner, id, &d); !a.ok()) return a;
  return Answer{200, DomainRecordLocked(*d)};
}

Answer Store::GetDomainStatus(const std::string& owner, const std::string& id) {
  std::lock_guard lock(mu_);
  Domain* d = nullptr;
  if (Answer a = FindOwnedLocked(owner, id, &d); !a.ok()) return a;
  // Built from the full record so that both endpoints share the same rules for phase, url and
  // default replicas.
  Json rec = DomainRecordLocked(*d);
  Json status{
      {"id", d->id}, {"name", d->name}, {"namespace", rec["namespace"]}, {"phase", rec["phase"]}};
  if (rec.contains("url")) status["url"] = rec["url"];
  status["replicas"] = rec["replicas"];
  return Answer{200, std::move(status)};
}

Answer Store::CreateDomain(const std::string& owner, const Json& body) {
  if (!body.is_object()) return Answer::Fail(400, "body must be a JSON object");
  const std::string* name = StringMember(body, "name");
  if (!name || name->empty()) return Answer::Fail(400, "name required");
  Json spec = body.value("spec", Json::object());
  // An explicit null is treated like a missing spec; both become an empty object and then fail
  // with "spec.image required".
  if (spec.is_null()) spec = Json::object();
  if (!spec.is_object()) return Answer::Fail(400, "spec must be a JSON object");
  if (std::string problem = SpecProblem(spec); !problem.empty()) return Answer::Fail(400, problem);
  Domain d;
  d.id = "d-" + RandomHex(6);
  d.name = *name;
  d.owner = owner;
  d.spec = std::move(spec);
  {
    std::lock_guard lock(mu_);
    // Names are unique across all owners. The check and the push_back share one lock, so two
    // simultaneous requests for a name cannot both succeed.
    if (std::any_of(domains_.begin(), domains_.end(),
                    [&](const Domain& o) { return o.name == *name; })) {
      return Answer::Fail(409, "domain name " + *name + " is already taken");
    }
    d.created = Now();
    d.ready_at = d.created + opts_.ready_after;
    // Stored as a copy because |d| is still needed for the answer after the lock is released.
    domains_.push_back(d);
  }
  Changed();
  return Answer{201, Json{{"id", d.id}, {"name", d.name}, {"status", "Pending"}}};
}

Answer Store::PatchDomain(const std::string& owner, const std::string& id, const Json& patch) {
  if (!patch.is_object()) return Answer::Fail(400, "patch must be a JSON object");
  Json rec;
  {
    std::lock_guard lock(mu_);
    Domain* d = nullptr;
    if (Answer a = FindOwnedLocked(owner, id, &d); !a.ok()) return a;
    // The patch is merged into a copy and validated there, so a refused patch leaves the stored
    // spec intact. For example, {"replicas": 3} changes just that key, while {"image": null}
    // removes a required one and gets 400.
    Json spec = d->spec;
    spec.merge_patch(patch);
    if (std::string problem = SpecProblem(spec); !problem.empty())
      return Answer::Fail(400, problem);
    // A patch that changes nothing keeps the generation, does not return the domain to Pending and
    // does not run the hook.
    if (spec == d->spec) return Answer{200, DomainRecordLocked(*d)};
    d->spec = std::move(spec);
    d->generation++;
    d->ready_at = Now() + opts_.ready_after;
    rec = DomainRecordLocked(*d);
  }
  Changed();
  return Answer{200, std::move(rec)};
}

Answer Store::DeleteDomain(const std::string& owner, const std::string& id) {
  {
    std::lock_guard lock(mu_);
    Domain* d = nullptr;
    if (Answer a = FindOwnedLocked(owner, id, &d); !a.ok()) return a;
    // Subtracting data() turns the pointer into an index, which works because a vector is
    // contiguous. Erasing shifts later elements down and so keeps creation order.
    domains_.erase(domains_.begin() + (d - domains_.data()));
  }
  Changed();
  return Answer{202, Json{{"status", "deleting"}}};
}

Answer Store::FindLogSource(const std::string& owner, const std::string& id, LogSource* out) {
  std::lock_guard lock(mu_);
  Domain* d = nullptr;
  if (Answer a = FindOwnedLocked(owner, id, &d); !a.ok()) return a;
  *out = LogSource{d->name, SpecText(d->spec, "image"), d->created};
  return Answer{200, Json()};
}

Json Store::Snapshot() const {
  // Holding the lock throughout makes the three lists a consistent picture of one moment. Device
  // codes are left out, so unfinished sign-ins are not saved.
  std::lock_guard lock(mu_);
  Json users = Json::array(), tokens = Json::array(), domains = Json::array();
  for (const auto& [_, u] : users_) {
    users.push_back({{"id", u.id},
                     {"username", u.username},
                     {"name", u.name},
                     {"role", u.role},
                     {"createdAt", UnixSeconds(u.created)}});
  }
  for (const auto& [token, t] : tokens_) {
    tokens.push_back({{"token", token},
                      {"username", t.username},
                      {"label", t.label},
                      {"expiresAt", UnixSeconds(t.expires)}});
  }
  for (const Domain& d : domains_) {
    domains.push_back({{"id", d.id},
                       {"name", d.name},
                       {"owner", d.owner},
                       {"spec", d.spec},
                       {"generation", d.generation},
                       {"createdAt", UnixSeconds(d.created)},
                       {"readyAt", UnixSeconds(d.ready_at)}});
  }
  return Json{{"users", users}, {"tokens", tokens}, {"domains", domains}};
}

base::Error Store::Restore(const Json& data) {
  // Everything is parsed into local containers first, so an error part way leaves the live state
  // as it was. A repeated user name or token keeps its last entry.
  std::map<std::string, User> users;
  std::map<std::string, Token, std::less<>> tokens;
  std::vector<Domain> domains;
  try {
    for (const Json& u : data.at("users")) {
      users[u.at("username").get<std::string>()] =
          User{u.at("id").get<std::string>(), u.at("username").get<std::string>(),
               u.at("name").get<std::string>(), u.at("role").get<std::string>(),
               FromUnix(u.at("createdAt").get<int64_t>())};
    }
    for (const Json& t : data.at("tokens")) {
      tokens[t.at("token").get<std::string>()] =
          Token{t.at("username").get<std::string>(), t.at("label").get<std::string>(),
                FromUnix(t.at("expiresAt").get<int64_t>())};
    }
    for (const Json& j : data.at("domains")) {
      Domain d;
      d.id = j.at("id").get<std::string>();
      d.name = j.at("name").get<std::string>();
      d.owner = j.at("owner").get<std::string>();
      d.spec = j.at("spec");
      // The other methods look up keys in the spec and need an object. The required keys are not
      // checked again here.
      if (!d.spec.is_object()) return base::errorf("domain " + d.id + ": spec is not an object");
      d.generation = j.at("generation").get<int64_t>();
      d.created = FromUnix(j.at("createdAt").get<int64_t>());
      d.ready_at = FromUnix(j.at("readyAt").get<int64_t>());
      domains.push_back(std::move(d));
    }
  } catch (const Json::exception& e) {
    return base::errorf(e.what());
  }
  // The lock covers only the swap, so other threads see either the old state or the new one.
  // Device codes are kept, and the change hook is not run.
  std::lock_guard lock(mu_);
  users_ = std::move(users);
  tokens_ = std::move(tokens);
  domains_ = std::move(domains);
  return base::Error();
}

}  // namespace devconsole
