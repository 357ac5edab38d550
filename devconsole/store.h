// The stand-in console's state: users, bearer tokens, device sign-ins and domains, in memory.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace devconsole {

// Wire JSON; ordered so that answers list their members in a readable order.
using Json = nlohmann::ordered_json;

// What a store operation hands to the server: an HTTP status and the JSON body to send. A status
// of 400 or above carries {"error": message}.
struct Answer {
  int status = 200;
  Json body;
  bool ok() const { return status < 400; }
  // A failure answer with |status| and the message |message|.
  static Answer Fail(int status, std::string message);
};

struct StoreOptions {
  const base::Clock* clock = &base::SystemClock();
  int auto_approve_polls = 0;  // approve a device code at its Nth poll; 0 turns this off
  std::string auto_user = "dev";
  std::chrono::seconds ready_after{3};  // how long a new or changed domain stays Pending
};

// What the log generator needs to know about a domain.
struct LogSource {
  std::string name;
  std::string image;
  base::Clock::TimePoint started;
};

// All state behind the API. Every method is safe to call from several threads at once.
class Store {
 public:
  explicit Store(StoreOptions opts);

  // |hook| runs after each change of users, tokens or domains (device codes do not count),
  // outside the store's lock. Set it before serving.
  void SetChangeHook(std::function<void()> hook);

  // Starts a device sign-in: {device_code, user_code, verification_uri,
  // verification_uri_complete, expires_in, interval}.
  Json StartDevice();
  // One poll with body {deviceCode, label}: 200 with a token once approved, 428 while pending,
  // 403 when denied, 410 when expired, 400 for an unknown code or a bad body. A code yields one
  // token; afterwards it is unknown.
  Answer PollToken(const Json& body);
  // {"user_code", "state"} for the verification page; state is "pending", "approved" or
  // "denied". 404 for an unknown code, 410 when expired.
  Answer DeviceState(std::string_view user_code);
  // Approves (as |username|, who is created when new) or denies a pending code. 404 unknown,
  // 410 expired, 409 already decided, 400 for a user name that is not 1-64 of [A-Za-z0-9._-].
  Answer DecideDevice(std::string_view user_code, bool approve, std::string_view username);

  // The user behind an Authorization header value "Bearer <token>": 200 and |username| set, or
  // 401 when the header is missing or the token unknown or expired.
  Answer Authenticate(std::string_view authorization, std::string* username);
  // {"user": {id, username, name, role, createdAt}} for an authenticated user.
  Json Me(const std::string& username);

  // The domains of |owner| in creation order, as a JSON array of domain records.
  Json ListDomains(const std::string& owner);
  // One domain record; 404 unknown id, 403 a domain of another user (likewise below).
  Answer GetDomain(const std::string& owner, const std::string& id);
  // {id, name, namespace, phase, url (when running), replicas}.
  Answer GetDomainStatus(const std::string& owner, const std::string& id);
  // Body {name, spec}: 201 {id, name, status}; 400 without a name or a spec with string image
  // and namespace; 409 when the name is taken.
  Answer CreateDomain(const std::string& owner, const Json& body);
  // Merges the JSON object |patch| into the spec (objects merged, null removes a key) and
  // answers the updated record; a change puts the domain back to Pending for a while.
  Answer PatchDomain(const std::string& owner, const std::string& id, const Json& patch);
  // Removes the domain: 202 {"status": "deleting"}.
  Answer DeleteDomain(const std::string& owner, const std::string& id);
  // Fills |out| for the log endpoint; answers like GetDomain on failure.
  Answer FindLogSource(const std::string& owner, const std::string& id, LogSource* out);

  // Users, tokens and domains as one JSON document, for the data file.
  Json Snapshot() const;
  // Replaces users, tokens and domains with those of a Snapshot document. Fails, changing
  // nothing, when the document does not have that shape.
  base::Error Restore(const Json& data);

 private:
  using Time = base::Clock::TimePoint;
  struct User {
    std::string id, username, name, role;
    Time created;
  };
  struct Token {
    std::string username, label;
    Time expires;
  };
  struct Device {
    std::string device_code, user_code, state = "pending", username;
    Time expires;
    int polls = 0;
  };
  struct Domain {
    std::string id, name, owner;
    Json spec;
    int64_t generation = 1;
    Time created, ready_at;
  };

  Time Now() const { return opts_.clock->Now(); }
  void Changed();
  void EnsureUserLocked(const std::string& username);
  Answer FindOwnedLocked(const std::string& owner, const std::string& id, Domain** out);
  Json DomainRecordLocked(const Domain& d) const;
  bool RunningLocked(const Domain& d) const { return Now() >= d.ready_at; }

  StoreOptions opts_;
  std::function<void()> hook_;
  mutable std::mutex mu_;
  std::map<std::string, User> users_;                 // by user name
  std::map<std::string, Token, std::less<>> tokens_;  // by token text
  std::map<std::string, Device> devices_;             // by device code
  std::vector<Domain> domains_;                       // creation order
};

}  // namespace devconsole
