/*
 * Drives a Store through its public calls and checks the status code and JSON body of each answer.
 * The store takes its time from a fake clock that the tests move by hand, so expiry and readiness
 * are checked at exact seconds without waiting. The sign-in tests start a device request, decide
 * it by user code and poll by device code until a bearer token comes back. The domain tests pass
 * the owner's name directly, so they need no token. Snapshot and restore are checked by comparing
 * a second store with the first.
 */
#include "devconsole/store.h"

#include <gtest/gtest.h>

#include "base/rfc3339.h"

namespace devconsole {
namespace {

using std::chrono::seconds;

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : clock_(*base::ParseRFC3339("2026-12-16T10:00:00Z")), store_(Options(0)) {}

  StoreOptions Options(int auto_approve) {
    StoreOptions o;
    o.clock = &clock_;
    o.auto_approve_polls = auto_approve;
    o.ready_after = seconds(3);
    return o;
  }

  // Static and given the store as an argument, so a test that builds its own Store can poll it
  // too.
  static Answer Poll(Store& s, const std::string& device_code) {
    return s.PollToken(Json{{"deviceCode", device_code}, {"label", "cli"}});
  }

  // Signs |user| in through the device flow and returns the bearer token.
  std::string SignIn(const std::string& user) {
    // The order matters: the token is handed out by the poll, and only once the request is
    // approved. The checks are EXPECT because ASSERT needs a function returning void, so after a
    // failure the helper still runs on.
    Json start = store_.StartDevice();
    EXPECT_TRUE(store_.DecideDevice(start["user_code"].get<std::string>(), true, user).ok());
    Answer a = Poll(store_, start["device_code"]);
    EXPECT_EQ(a.status, 200);
    return a.body["accessToken"];
  }

  // Names must be unique within a store, so a test that calls this twice has to pass different
  // names. The spec leaves out replicas, which is then reported as 1.
  std::string Create(const std::string& owner, const std::string& name) {
    Answer a = store_.CreateDomain(
        owner, Json{{"name", name}, {"spec", {{"image", "nginx:1"}, {"namespace", "team"}}}});
    EXPECT_EQ(a.status, 201) << a.body.dump();
    return a.body["id"];
  }

  // Must stay declared before store_: members are built in declaration order, and store_ is
  // constructed from options holding a pointer to this clock.
  base::FakeClock clock_;
  Store store_;
};

TEST_F(StoreTest, DeviceFlowApproveIssuesOneToken) {
  Json start = store_.StartDevice();
  std::string user_code = start["user_code"];
  EXPECT_EQ(start["verification_uri_complete"], "/device?code=" + user_code);
  // Nine characters with the dash at index 4 leave four on each side.
  EXPECT_EQ(user_code.size(), 9u);
  EXPECT_EQ(user_code[4], '-');
  EXPECT_EQ(Poll(store_, start["device_code"]).status, 428);
  EXPECT_EQ(store_.DeviceState(user_code).body["state"], "pending");

  // A refused user name leaves the request undecided, which is why the approval for alice just
  // below still succeeds.
  EXPECT_EQ(store_.DecideDevice(user_code, true, "bad name!").status, 400);
  EXPECT_EQ(store_.DecideDevice(user_code, true, "alice").status, 200);
  // The first decision stands: a later denial conflicts, and the poll after it still yields the
  // token.
  EXPECT_EQ(store_.DecideDevice(user_code, false, "").status, 409);
  Answer token = Poll(store_, start["device_code"]);
  ASSERT_EQ(token.status, 200);
  EXPECT_EQ(token.body["tokenType"], "Bearer");
  // 2592000 seconds is 30 days of 86400 seconds.
  EXPECT_EQ(token.body["expiresIn"], 2592000);
  EXPECT_EQ(token.body["accessToken"].get<std::string>().size(), 64u);
  // The code is spent once a token was handed out.
  Answer again = Poll(store_, start["device_code"]);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body["error"], "unknown device code");

  std::string user;
  ASSERT_TRUE(
      store_.Authenticate("Bearer " + token.body["accessToken"].get<std::string>(), &user).ok());
  EXPECT_EQ(user, "alice");
  Json me = store_.Me(user)["user"];
  EXPECT_EQ(me["name"], "Alice User");
  EXPECT_EQ(me["role"], "member");
}

TEST_F(StoreTest, DeviceFlowDenyExpireAndBadPolls) {
  Json denied = store_.StartDevice();
  ASSERT_TRUE(store_.DecideDevice(denied["user_code"].get<std::string>(), false, "").ok());
  EXPECT_EQ(Poll(store_, denied["device_code"]).status, 403);
  // A denied code is not used up by polling, unlike an approved one, so the second poll gets the
  // same 403.
  EXPECT_EQ(Poll(store_, denied["device_code"]).status, 403);

  Json expiring = store_.StartDevice();
  // The lifetime is 600 seconds with the end excluded: at 599 the code is still pending, and one
  // second later it has expired for polling, deciding and reading the state.
  clock_.Advance(seconds(599));
  EXPECT_EQ(Poll(store_, expiring["device_code"]).status, 428);
  clock_.Advance(seconds(1));
  EXPECT_EQ(Poll(store_, expiring["device_code"]).status, 410);
  EXPECT_EQ(store_.DecideDevice(expiring["user_code"].get<std::string>(), true, "dev").status, 410);
  EXPECT_EQ(store_.DeviceState(expiring["user_code"].get<std::string>()).status, 410);

  EXPECT_EQ(Poll(store_, "nope").status, 400);
  EXPECT_EQ(store_.PollToken(Json{{"label", "cli"}}).status, 400);
  EXPECT_EQ(store_.PollToken(Json::array()).status, 400);
  EXPECT_EQ(store_.DeviceState("ZZZZ-ZZZZ").status, 404);
}

TEST_F(StoreTest, AutoApproveAtTheNthPoll) {
  // With a threshold of 3, two polls answer 428 and the third returns a token, with no
  // DecideDevice call. The fixture's store uses 0, under which polling alone does not approve.
  Store store(Options(3));
  Json start = store.StartDevice();
  EXPECT_EQ(Poll(store, start["device_code"]).status, 428);
  EXPECT_EQ(Poll(store, start["device_code"]).status, 428);
  Answer token = Poll(store, start["device_code"]);
  ASSERT_EQ(token.status, 200);
  std::string user;
  ASSERT_TRUE(
      store.Authenticate("Bearer " + token.body["accessToken"].get<std::string>(), &user).ok());
  EXPECT_EQ(user, "dev");
  EXPECT_EQ(store.Me(user)["user"]["name"], "Dev User");
  EXPECT_EQ(store.Me(user)["user"]["role"], "admin");
}

TEST_F(StoreTest, AuthenticateRejectsMissingUnknownAndExpiredTokens) {
  std::string token = SignIn("dev");
  std::string user;
  EXPECT_EQ(store_.Authenticate("", &user).status, 401);
  EXPECT_EQ(store_.Authenticate(token, &user).status, 401);  // no "Bearer " prefix
  // Keeps the prefix but alters the token, so this fails on the lookup and not on the header's
  // form.
  EXPECT_EQ(store_.Authenticate("Bearer x" + token, &user).status, 401);
  EXPECT_EQ(store_.Authenticate("Bearer " + token, &user).status, 200);
  // The clock has not moved since sign-in, so the token's age now equals its lifetime exactly, and
  // that already counts as expired.
  clock_.Advance(seconds(2592000));
  EXPECT_EQ(store_.Authenticate("Bearer " + token, &user).status, 401);
}

TEST_F(StoreTest, CreateValidatesAndKeepsNamesUnique) {
  struct Case {
    Json body;
    int status;
    // Empty means that only the status is compared.
    std::string error;
  };
  Json ok_spec = {{"image", "nginx:1"}, {"namespace", "team"}};
  // The cases share one store and run in order. The 201 entry shows that the rejected bodies
  // before it did not reserve the name "a", and the 409 entry after it relies on that creation.
  std::vector<Case> cases = {
      {Json{{"spec", ok_spec}}, 400, "name required"},
      {Json{{"name", ""}, {"spec", ok_spec}}, 400, "name required"},
      {Json{{"name", "a"}}, 400, "spec.image required"},
      {Json{{"name", "a"}, {"spec", {{"image", "x"}}}}, 400, "spec.namespace required"},
      {Json{{"name", "a"}, {"spec", {{"image", 1}, {"namespace", "n"}}}}, 400,
       "spec.image required"},
      {Json{{"name", "a"}, {"spec", {{"image", "x"}, {"namespace", "n"}, {"replicas", -1}}}}, 400,
       "spec.replicas must be a non-negative integer"},
      {Json{{"name", "a"}, {"spec", "x"}}, 400, "spec must be a JSON object"},
      {Json::array(), 400, "body must be a JSON object"},
      {Json{{"name", "a"}, {"spec", ok_spec}}, 201, ""},
      {Json{{"name", "a"}, {"spec", ok_spec}}, 409, "domain name a is already taken"},
  };
  for (const Case& c : cases) {
    Answer a = store_.CreateDomain("dev", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.dump();
    if (!c.error.empty()) {
      EXPECT_EQ(a.body["error"], c.error) << c.body.dump();
    }
  }
}

TEST_F(StoreTest, PhaseMovesFromPendingToRunning) {
  std::string id = Create("dev", "web");
  Json d = store_.GetDomain("dev", id).body;
  EXPECT_EQ(d["phase"], "Pending");
  EXPECT_FALSE(d.contains("url"));
  EXPECT_EQ(d["status"]["readyReplicas"], 0);
  EXPECT_EQ(d["createdAt"], "2026-12-16T10:00:00Z");
  // Exactly ready_after is enough. The next read reports the new phase with no other call in
  // between.
  clock_.Advance(seconds(3));
  d = store_.GetDomain("dev", id).body;
  EXPECT_EQ(d["phase"], "Running");
  EXPECT_EQ(d["url"], "https://web.apps.local");
  EXPECT_EQ(d["replicas"], 1);
  EXPECT_EQ(d["status"],
            (Json{{"phase", "Running"}, {"readyReplicas", 1}, {"observedGeneration", 1}}));
  Json status = store_.GetDomainStatus("dev", id).body;
  EXPECT_EQ(status, (Json{{"id", id},
                          {"name", "web"},
                          {"namespace", "team"},
                          {"phase", "Running"},
                          {"url", "https://web.apps.local"},
                          {"replicas", 1}}));
}

TEST_F(StoreTest, PatchMergesIntoTheSpec) {
  struct Case {
    Json patch;
    int status;
    // Read back with GetDomain, so for a rejected patch it proves that nothing was stored.
    Json spec;  // the spec afterwards
  };
  // The spec each case starts from: image and namespace come from Create, env and resources from a
  // first patch.
  Json base = {{"image", "nginx:1"},
               {"namespace", "team"},
               {"env", {{"A", "1"}}},
               {"resources", {{"limits", {{"cpu", "1"}, {"memory", "1Gi"}}}}}};
  // Objects merge key by key at every depth, null removes a key, and any other value replaces the
  // old one whole. For example, limits {cpu 1, memory 1Gi} patched with {cpu 2, memory null}
  // becomes {cpu 2}, while an array given for env replaces the map. Removing the required image is
  // refused.
  std::vector<Case> cases = {
      {Json{{"image", "nginx:2"}},
       200,
       {{"image", "nginx:2"},
        {"namespace", "team"},
        {"env", {{"A", "1"}}},
        {"resources", {{"limits", {{"cpu", "1"}, {"memory", "1Gi"}}}}}}},
      {Json{{"resources", {{"limits", {{"cpu", "2"}, {"memory", nullptr}}}}}},
       200,
       {{"image", "nginx:1"},
        {"namespace", "team"},
        {"env", {{"A", "1"}}},
        {"resources", {{"limits", {{"cpu", "2"}}}}}}},
      {Json{{"env", Json::array({"x"})}, {"replicas", 4}},
       200,
       {{"image", "nginx:1"},
        {"namespace", "team"},
        {"env", Json::array({"x"})},
        {"resources", {{"limits", {{"cpu", "1"}, {"memory", "1Gi"}}}}},
        {"replicas", 4}}},
      {Json{{"resources", nullptr}, {"env", nullptr}},
       200,
       {{"image", "nginx:1"}, {"namespace", "team"}}},
      {Json{{"image", nullptr}}, 400, base},
      {Json{{"replicas", "two"}}, 400, base},
      {Json::array({1}), 400, base},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    // The index keeps names distinct, since all cases create their domain in the same store.
    std::string id = Create("dev", "web" + std::to_string(i));
    ASSERT_EQ(
        store_.PatchDomain("dev", id, Json{{"env", base["env"]}, {"resources", base["resources"]}})
            .status,
        200);
    Answer a = store_.PatchDomain("dev", id, c.patch);
    EXPECT_EQ(a.status, c.status) << c.patch.dump();
    EXPECT_EQ(store_.GetDomain("dev", id).body["spec"], c.spec) << c.patch.dump();
  }
}

TEST_F(StoreTest, ChangingPatchBumpsGenerationAndGoesPendingAgain) {
  std::string id = Create("dev", "web");
  clock_.Advance(seconds(10));
  // Patching in the value already stored is no change: the generation stays 1 and the domain keeps
  // running.
  Json same = store_.PatchDomain("dev", id, Json{{"image", "nginx:1"}}).body;
  EXPECT_EQ(same["phase"], "Running");
  EXPECT_EQ(same["status"]["observedGeneration"], 1);
  // A real change restarts the wait from the moment of the patch. The domain is 10 seconds old
  // here, past the 3 second delay, yet it is Pending until second 13.
  Json changed = store_.PatchDomain("dev", id, Json{{"hostname", "web.example.com"}}).body;
  EXPECT_EQ(changed["phase"], "Pending");
  EXPECT_EQ(changed["hostname"], "web.example.com");
  clock_.Advance(seconds(3));
  Json d = store_.GetDomain("dev", id).body;
  EXPECT_EQ(d["status"]["observedGeneration"], 2);
  EXPECT_EQ(d["url"], "https://web.example.com");
}

TEST_F(StoreTest, OwnersSeeOnlyTheirDomains) {
  std::string mine = Create("dev", "web");
  std::string theirs = Create("alice", "shop");
  Json list = store_.ListDomains("dev");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], mine);
  EXPECT_EQ(store_.ListDomains("bob"), Json::array());

  LogSource src;
  // Another owner's domain answers 403, while an id that does not exist answers 404. The patch and
  // delete in this list run before the later read of the same domain, which shows they had no
  // effect.
  std::vector<Answer> foreign = {
      store_.GetDomain("dev", theirs), store_.GetDomainStatus("dev", theirs),
      store_.PatchDomain("dev", theirs, Json{{"image", "x"}}), store_.DeleteDomain("dev", theirs),
      store_.FindLogSource("dev", theirs, &src)};
  for (const Answer& a : foreign) EXPECT_EQ(a.status, 403) << a.body.dump();
  EXPECT_EQ(store_.GetDomain("dev", "d-missing").status, 404);
  EXPECT_EQ(store_.GetDomain("alice", theirs).body["image"], "nginx:1");  // untouched

  Answer del = store_.DeleteDomain("dev", mine);
  // The answer says "deleting", but the domain is gone from reads and lists at once.
  EXPECT_EQ(del.status, 202);
  EXPECT_EQ(del.body, (Json{{"status", "deleting"}}));
  EXPECT_EQ(store_.GetDomain("dev", mine).status, 404);
  EXPECT_EQ(store_.ListDomains("dev"), Json::array());
}

TEST_F(StoreTest, SnapshotRestoresUsersTokensAndDomains) {
  std::string token = SignIn("dev");
  std::string id = Create("dev", "web");
  int changes = 0;
  // Set after the sign-in and the creation, so the count covers the patch alone.
  store_.SetChangeHook([&] { changes++; });
  ASSERT_TRUE(store_.PatchDomain("dev", id, Json{{"replicas", 2}}).ok());
  EXPECT_EQ(changes, 1);

  // Built on the same fake clock, so token expiry and domain phases are judged at the same instant
  // in both stores.
  Store copy(Options(0));
  // Restore returns an error value, so false means success.
  ASSERT_FALSE(copy.Restore(store_.Snapshot()));
  std::string user;
  ASSERT_TRUE(copy.Authenticate("Bearer " + token, &user).ok());
  EXPECT_EQ(copy.ListDomains("dev"), store_.ListDomains("dev"));
  EXPECT_EQ(copy.Me("dev"), store_.Me("dev"));

  // The copy already holds restored data at this point, which lets the last check show that a
  // failed restore does not clear it.
  EXPECT_TRUE(copy.Restore(Json{{"users", Json::array()}}));
  EXPECT_TRUE(copy.Restore(Json::array()));
  EXPECT_EQ(copy.ListDomains("dev"),
            store_.ListDomains("dev"));  // a failed restore changes nothing
}

}  // namespace
}  // namespace devconsole
