/*
 * Runs the record decoders on in-memory JSON and compares decoded fields, exact error texts and
 * rendered JSON or YAML with expected values. Stored vectors go through DecodeAndWrite, which
 * chains decoder, view and writer, so a mismatch there can come from any of the three stages; the
 * other tests look mainly at the decoded records. DecodeDomainListEach is checked against
 * DecodeDomainList on the same text, so the whole-list decoder serves as the reference for the
 * streaming one. A decode consumes its reader, so a second pass over the same text needs a new
 * one.
 */
#include "client/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_writer.h"
#include "testing/vectors.h"
#include "yaml/yaml_writer.h"

namespace client {
namespace {

// Decodes |input| as the vector type names it and writes it the way -o json / -o yaml do.
base::Result<std::string> DecodeAndWrite(const std::string& type, const std::string& input,
                                         bool yaml) {
  base::StringReader r(input);
  // Keeps its default value when a list answer is null and JSON is wanted, so that default has to
  // be the one the writer prints as null.
  base::Value view;
  if (type == "Domain") {
    base::Result<Domain> d = DecodeDomain(r);
    if (!d.ok()) return d.error();
    view = yaml ? YAMLView(*d) : JSONView(*d);
  } else if (type == "DomainStatus") {
    base::Result<DomainStatus> s = DecodeDomainStatus(r);
    if (!s.ok()) return s.error();
    view = yaml ? YAMLView(*s) : JSONView(*s);
  } else if (type == "[]Domain") {
    base::Result<DomainList> l = DecodeDomainList(r);
    if (!l.ok()) return l.error();
    // JSON shows a null answer as null; YAML as an empty list.
    if (yaml || !l->Null) view = base::Value::List();
    // A null answer has no items, so as_list() is not reached while view still holds its default
    // value.
    for (Domain& d : l->Items) view.as_list().push_back(yaml ? YAMLView(d) : JSONView(d));
  } else {
    return base::errorf("unknown vector type " + type);
  }
  base::StringWriter w;
  // An Error tests true when it holds a failure, so an empty one falls through to the written
  // text.
  base::Error err = yaml ? yaml::WriteYAML(w, view) : json::WriteJSON(w, view, true);
  if (err) return err;
  return w.str();
}

// Runs the cases of one vector file. A case carries either "decode_error" or the "output" that
// must match exactly. The ASSERT macros return from this function, which is why it is void, and
// the first fatal failure skips the remaining cases.
void CheckVectors(const std::string& file, bool yaml) {
  auto cases = testing_support::LoadVectors(file);
  // Without this, a file that loads no cases would pass with nothing checked.
  ASSERT_FALSE(cases.empty()) << file;
  for (const auto& c : cases) {
    const std::string input = c["input"];
    const std::string type = c["type"];
    // Adds the case to the message of a failure in this iteration; the assertions below do not
    // name it themselves.
    SCOPED_TRACE(file + " " + type + " " + input);
    base::Result<std::string> got = DecodeAndWrite(type, input, yaml);
    if (c.contains("decode_error")) {
      ASSERT_FALSE(got.ok()) << *got;
      const std::string want = c["decode_error"];
      // An expected text beginning with "(fails" only demands a failure and leaves its wording
      // unchecked. Searching backwards from position 0 can match only at the very start of the
      // string.
      if (want.rfind("(fails", 0) != 0) {
        EXPECT_EQ(got.error().message(), want);
      }
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(*got, c["output"].get<std::string>());
  }
}

TEST(RecordsTest, JSONVectors) { CheckVectors("json-records.jsonl", false); }
TEST(RecordsTest, YAMLVectors) { CheckVectors("yaml-records.jsonl", true); }

// Gives DecodeDomain values of the wrong kind. The message uses the record's own key, not the
// spelling in the input, so "REPLICAS" is reported as replicas. A number is quoted when the field
// takes numbers but not this one: 1e2 is refused although it equals 100, because it is not written
// as a whole number, and 9223372036854775808 is one above the int64 maximum.
TEST(RecordsTest, TypeMismatchesNameTheField) {
  struct Case {
    std::string json, want;
  } cases[] = {
      {R"({"replicas":3.5})", "cannot unmarshal number 3.5 into field replicas of type int64"},
      {R"({"replicas":1e2})", "cannot unmarshal number 1e2 into field replicas of type int64"},
      {R"({"replicas":9223372036854775808})",
       "cannot unmarshal number 9223372036854775808 into field replicas of type int64"},
      {R"({"REPLICAS":"3"})", "cannot unmarshal string into field replicas of type int64"},
      {R"({"replicas":true})", "cannot unmarshal bool into field replicas of type int64"},
      {R"({"name":5})", "cannot unmarshal number into field name of type string"},
      {R"({"name":{"a":[1]}})", "cannot unmarshal object into field name of type string"},
      {R"({"spec":"x"})", "cannot unmarshal string into field spec of type object"},
      {R"({"status":[]})", "cannot unmarshal array into field status of type object"},
      {R"({"spec":{"n":[1e400]}})",
       "cannot unmarshal number 1e400 into field spec.n of type float64"},
      {"[]", "cannot unmarshal array into value of type Domain"},
      {R"("x")", "cannot unmarshal string into value of type Domain"},
      // The first mismatch is the one reported...
      {R"({"name":5,"replicas":"x"})", "cannot unmarshal number into field name of type string"},
      // ...unless the input turns out not to be JSON at all.
      {R"({"name":5,"replicas":"x")", "unexpected EOF"},
      {R"({"name":[5,}]})", "invalid character '}' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    base::StringReader r(c.json);
    base::Result<Domain> d = DecodeDomain(r);
    ASSERT_FALSE(d.ok()) << c.json;
    EXPECT_EQ(d.error().message(), c.want) << c.json;
  }
}

// Both ends of the int64 range must come through exactly. A detour through double would round
// 9223372036854775807 up to 2^63, which no longer fits.
TEST(RecordsTest, IntegerFields) {
  struct Case {
    std::string literal;
    int64_t want;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"42", 42},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const Case& c : cases) {
    // For 42 this builds {"expires_in":42,"interval":42}, so the literal is ended once by a comma
    // and once by the closing brace.
    base::StringReader r(R"({"expires_in":)" + c.literal + R"(,"interval":)" + c.literal + "}");
    base::Result<DeviceStart> s = DecodeDeviceStart(r);
    ASSERT_TRUE(s.ok()) << c.literal << ": " << s.error().message();
    EXPECT_EQ(s->ExpiresIn, c.want) << c.literal;
    EXPECT_EQ(s->Interval, c.want) << c.literal;
  }
}

TEST(RecordsTest, KeyMatching) {
  struct Case {
    std::string key;
    bool matches;
  } cases[] = {
      {"accessToken", true},       {"ACCESSTOKEN", true},      {"accesstoken", true},
      {"acce\u017fsToken", true},  // long s folds to s
      {"acces\u017ftoKen", true},  {"accessTo\u212Aen", true}, {"acceßToken", false},
      {"accessT\u00f6ken", false}, {"access_token", false},    {"accessToken ", false},
      {"\\u0061ccessToken", true},  // the key is matched after unescaping
  };
  for (const Case& c : cases) {
    base::StringReader r(R"({")" + c.key + R"(":"tok"})");
    base::Result<TokenResponse> t = DecodeTokenResponse(r);
    ASSERT_TRUE(t.ok()) << c.key << ": " << t.error().message();
    EXPECT_EQ(t->AccessToken, c.matches ? "tok" : "") << c.key;
  }
}

// The unknown member "x" holds an object nested in an array, so it has to be skipped as a whole
// for the decoding to succeed.
TEST(RecordsTest, AuthRecords) {
  base::StringReader start(
      R"({"device_code":"dc","USER_CODE":"AB-CD","verification_uri":"/device",)"
      R"("verification_uri_complete":"/device?code=AB-CD","expires_in":600,"interval":5,"x":[{}]})");
  base::Result<DeviceStart> s = DecodeDeviceStart(start);
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(s->DeviceCode, "dc");
  EXPECT_EQ(s->UserCode, "AB-CD");
  EXPECT_EQ(s->VerificationURI, "/device");
  EXPECT_EQ(s->VerificationURIComplete, "/device?code=AB-CD");
  EXPECT_EQ(s->ExpiresIn, 600);
  EXPECT_EQ(s->Interval, 5);

  base::StringReader token(R"({"accessToken":"t0k","tokenType":"Bearer","expiresIn":2592000})");
  base::Result<TokenResponse> t = DecodeTokenResponse(token);
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(t->AccessToken, "t0k");
  EXPECT_EQ(t->TokenType, "Bearer");
  EXPECT_EQ(t->ExpiresIn, 2592000);

  base::StringReader created(R"({"id":"d-9","name":"web","status":"Pending"})");
  base::Result<CreateDomainResponse> c = DecodeCreateDomainResponse(created);
  ASSERT_TRUE(c.ok()) << c.error().message();
  EXPECT_EQ(c->ID, "d-9");
  EXPECT_EQ(c->Name, "web");
  EXPECT_EQ(c->Status, "Pending");
}

// The error path grows from the outside in: "user" when the member itself has the wrong kind,
// "user.name" when something inside it does. A "username" at the top level is an unknown key there
// and does not fill the User.
TEST(RecordsTest, MeTakesTheUserMember) {
  struct Case {
    std::string json, username, name, error;
  } cases[] = {
      {R"({"user":{"id":"u1","username":"alice","name":"Alice A","role":"admin"},"x":1})", "alice",
       "Alice A", ""},
      {R"({"USER":{"username":"bob"}})", "bob", "", ""},
      {R"({"username":"alice"})", "", "", ""},
      {R"({"user":null})", "", "", ""},
      {"null", "", "", ""},
      {R"({"user":"alice"})", "", "", "cannot unmarshal string into field user of type User"},
      {R"({"user":{"name":7}})", "", "",
       "cannot unmarshal number into field user.name of type string"},
      {"[]", "", "", "cannot unmarshal array into value of type object"},
      {"", "", "", "EOF"},
  };
  for (const Case& c : cases) {
    base::StringReader r(c.json);
    base::Result<User> u = DecodeMe(r);
    // An empty error means that the case must decode; empty names then stand for fields left
    // unset.
    if (!c.error.empty()) {
      ASSERT_FALSE(u.ok()) << c.json;
      EXPECT_EQ(u.error().message(), c.error) << c.json;
      continue;
    }
    ASSERT_TRUE(u.ok()) << c.json << ": " << u.error().message();
    EXPECT_EQ(u->Username, c.username) << c.json;
    EXPECT_EQ(u->Name, c.name) << c.json;
  }
  // The table looks only at the username and the name, so the remaining fields of User are covered
  // here.
  base::StringReader r(R"({"user":{"id":"u1","role":"admin","createdAt":"2024-01-01T00:00:00Z"}})");
  base::Result<User> u = DecodeMe(r);
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->ID, "u1");
  EXPECT_EQ(u->Role, "admin");
  EXPECT_EQ(u->CreatedAt, "2024-01-01T00:00:00Z");
}

// A null in the asset list still takes a slot as an empty record, so three assets come out and
// "darwin" stays at index 2. Key folding applies inside list elements as well, and a size of -1 is
// accepted because the decoder checks only the int64 range.
TEST(RecordsTest, ReleaseManifest) {
  base::StringReader r(
      R"({"version":"v0.3.0","publishedAt":"2024-05-01","releaseUrl":"https://x/r",)"
      R"("assets":[{"os":"linux","arch":"amd64","filename":"oc","sha256":"ab12","size":123,)"
      R"("url":"/dl/oc"},null,{"OS":"darwin","Size":-1}]})");
  base::Result<ReleaseManifest> m = DecodeReleaseManifest(r);
  ASSERT_TRUE(m.ok()) << m.error().message();
  EXPECT_EQ(m->Version, "v0.3.0");
  EXPECT_EQ(m->PublishedAt, "2024-05-01");
  EXPECT_EQ(m->ReleaseURL, "https://x/r");
  // Fatal on purpose: the indexing below would run past the end of a shorter list.
  ASSERT_EQ(m->Assets.size(), 3u);
  EXPECT_EQ(m->Assets[0].OS, "linux");
  EXPECT_EQ(m->Assets[0].Arch, "amd64");
  EXPECT_EQ(m->Assets[0].Filename, "oc");
  EXPECT_EQ(m->Assets[0].SHA256, "ab12");
  EXPECT_EQ(m->Assets[0].Size, 123);
  EXPECT_EQ(m->Assets[0].URL, "/dl/oc");
  EXPECT_EQ(m->Assets[1].OS, "");
  EXPECT_EQ(m->Assets[2].OS, "darwin");
  EXPECT_EQ(m->Assets[2].Size, -1);

  // Missing, null and empty lists all give no assets. In the last input the first "assets" adds
  // one element and the later null empties the list again.
  for (std::string json :
       {R"({"version":"v1"})", R"({"version":"v1","assets":null})",
        R"({"version":"v1","assets":[]})", R"({"version":"v1","assets":[{}],"assets":null})"}) {
    base::StringReader r2(json);
    base::Result<ReleaseManifest> m2 = DecodeReleaseManifest(r2);
    ASSERT_TRUE(m2.ok()) << json;
    EXPECT_EQ(m2->Version, "v1");
    EXPECT_TRUE(m2->Assets.empty()) << json;
  }
  base::StringReader bad(R"({"assets":{"os":"linux"}})");
  base::Result<ReleaseManifest> m3 = DecodeReleaseManifest(bad);
  ASSERT_FALSE(m3.ok());
  EXPECT_EQ(m3.error().message(),
            "cannot unmarshal object into field assets of type list of ReleaseAsset");
  // The path of a mismatch inside a list element carries no index: it reads assets.size whichever
  // element is at fault.
  base::StringReader bad_size(R"({"assets":[{"size":"1"}]})");
  base::Result<ReleaseManifest> m4 = DecodeReleaseManifest(bad_size);
  ASSERT_FALSE(m4.ok());
  EXPECT_EQ(m4.error().message(), "cannot unmarshal string into field assets.size of type int64");
}

// "SPEC" folds onto "spec", and a second object is merged key by key instead of replacing the
// first: a stays 1, b goes from 1 to 2 and c is added, which makes three entries. The second input
// shows that null acts by field kind, emptying the map but leaving the name at "x".
TEST(RecordsTest, RepeatedSpecMergesAndNullEmpties) {
  base::StringReader merged(R"({"spec":{"a":1,"b":1},"SPEC":{"b":2,"c":3}})");
  base::Result<Domain> d = DecodeDomain(merged);
  ASSERT_TRUE(d.ok()) << d.error().message();
  base::Value spec = base::Value::Map(d->Spec);
  EXPECT_EQ(d->Spec.entries.size(), 3u);
  // Numbers inside a spec are held as doubles, hence as_float() even for whole ones.
  EXPECT_EQ(spec.find("a")->as_float(), 1);
  EXPECT_EQ(spec.find("b")->as_float(), 2);
  EXPECT_EQ(spec.find("c")->as_float(), 3);

  base::StringReader emptied(R"({"name":"x","spec":{"a":1},"spec":null,"name":null})");
  base::Result<Domain> e = DecodeDomain(emptied);
  ASSERT_TRUE(e.ok()) << e.error().message();
  EXPECT_TRUE(e->Spec.entries.empty());
  EXPECT_EQ(e->Name, "x");
}

// Tells a null list from an empty one: both have no items, but only null sets the flag. A null
// element is a different matter, as [null] gives one item and leaves the flag false.
TEST(RecordsTest, DomainListShapes) {
  struct Case {
    std::string json;
    size_t size;
    bool null;
  } cases[] = {
      {"null", 0, true},
      {"[]", 0, false},
      {"[null]", 1, false},
      {R"([{"name":"a"},{"name":"b"},null])", 3, false},
  };
  for (const Case& c : cases) {
    base::StringReader r(c.json);
    base::Result<DomainList> l = DecodeDomainList(r);
    ASSERT_TRUE(l.ok()) << c.json << ": " << l.error().message();
    EXPECT_EQ(l->Items.size(), c.size) << c.json;
    EXPECT_EQ(l->Null, c.null) << c.json;
  }
  // One bad element fails the whole decoding, even after a good one, and the message does not say
  // which element it was.
  base::StringReader r(R"([{"name":"a"},7])");
  base::Result<DomainList> l = DecodeDomainList(r);
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.error().message(), "cannot unmarshal number into value of type Domain");
}

// The ids handed over by DecodeDomainListEach and its result.
struct Handed {
  std::vector<std::string> ids;
  std::string error;
};

// Copies the ids out inside the callback because the Domain is reused for the next element. When
// |keep| leaves out the ID, the collected strings are empty and only their number tells anything.
Handed EachID(const std::string& json, DomainFields keep) {
  base::StringReader r(json);
  Handed h;
  base::Error err = DecodeDomainListEach(r, keep, [&](Domain& d) {
    h.ids.push_back(d.ID);
    return base::Error();
  });
  h.error = err.message();
  return h;
}

TEST(RecordsTest, DomainListEachKeepsOnlyTheChosenFields) {
  const std::string json =
      R"([{"id":"d1","name":"web","replicas":3,"createdAt":"2024-01-02T03:04:05Z","owner":"ann",)"
      R"("spec":{"a":1},"status":{"b":[2]}},{"ID":"d2"},null])";
  std::vector<Domain> handed;
  bool null = false;
  base::StringReader r(json);
  // An Error tests false when nothing failed, so ASSERT_FALSE here demands success.
  ASSERT_FALSE(DecodeDomainListEach(
      r, DomainFields::Texts({&Domain::ID, &Domain::CreatedAt}),
      [&](Domain& d) {
        // Has to be a copy; a stored pointer would show whatever the record held last.
        handed.push_back(d);
        return base::Error();
      },
      &null));
  EXPECT_FALSE(null);
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[0].ID, "d1");
  EXPECT_EQ(handed[0].CreatedAt, "2024-01-02T03:04:05Z");
  EXPECT_EQ(handed[0].Name, "");
  EXPECT_EQ(handed[0].Owner, "");
  EXPECT_EQ(handed[0].Replicas, 0);
  EXPECT_TRUE(handed[0].Spec.entries.empty());
  EXPECT_TRUE(handed[0].Status.entries.empty());
  // The record is reused: nothing of the one before shows through.
  EXPECT_EQ(handed[1].ID, "d2");
  EXPECT_EQ(handed[1].CreatedAt, "");
  // The null element is handed over too, as an empty record.
  EXPECT_EQ(handed[2].ID, "");

  base::StringReader all_in(json);
  base::Result<DomainList> whole = DecodeDomainList(all_in);
  ASSERT_TRUE(whole.ok());
  base::StringReader again(json);
  std::vector<base::Value> views;
  ASSERT_FALSE(DecodeDomainListEach(again, DomainFields::All(), [&](Domain& d) {
    // The callback may move from the record it is given: the next element must still decode
    // correctly into what is left.
    views.push_back(JSONView(std::move(d)));
    return base::Error();
  }));
  ASSERT_EQ(views.size(), whole->Items.size());
  // Domain has no equality operator, so the records are compared through their JSON views.
  for (size_t i = 0; i < views.size(); i++) EXPECT_EQ(views[i], JSONView(whole->Items[i])) << i;

  // A null answer has no elements, so the callback is not called and may be an empty function. The
  // spaces around null are skipped.
  base::StringReader null_in(" null ");
  ASSERT_FALSE(DecodeDomainListEach(null_in, DomainFields::None(), nullptr, &null));
  EXPECT_TRUE(null);
}

// Leaving a field out of |keep| must not hide its errors: a replicas of 1.5 is refused even when
// nothing is kept. The faults sit at the top level or right after the first element, so at most
// one record can come before them. The input ending in a comma adds a syntax error after a
// mismatch, to check which of the two is reported.
TEST(RecordsTest, DomainListEachFailsAsTheWholeDecodingFails) {
  const std::string cases[] = {
      R"([{"id":"a"},{"name":5},{"id":"c"}])",
      R"([{"id":"a"},{"replicas":1.5},{"id":"c"}])",
      R"([{"id":"a"},{"spec":{"x":{"y":[1e400]}}},{"id":"c"}])",
      R"([{"id":"a"},{"status":"up"}])",
      R"([{"id":"a"},7,{"id":"c"}])",
      R"([{"id":"a"},{"owner":[]},{"id":"c"},)",
      R"([{"id":"a"},{"id":"b","error":{}}])",
      R"({"id":"a"})",
      R"("x")",
      R"([{"id":"a"})",
      "",
  };
  for (const std::string& json : cases) {
    base::StringReader r(json);
    base::Result<DomainList> whole = DecodeDomainList(r);
    ASSERT_FALSE(whole.ok()) << json;
    for (DomainFields keep :
         {DomainFields::All(), DomainFields::None(), DomainFields::Texts({&Domain::ID})}) {
      // The expected text comes from the whole-list decoding above, so the two decoders are held
      // to each other and not to a fixed wording.
      Handed h = EachID(json, keep);
      EXPECT_EQ(h.error, whole.error().message()) << json;
      // Records after a mismatch are not handed over.
      EXPECT_LE(h.ids.size(), 1u) << json;
    }
  }
}

// The callback accepts "a" and fails on "b", where the increment brings calls to 2. The count
// staying at 2 proves that "c" was not handed over, and the callback's own message comes back
// unchanged.
TEST(RecordsTest, DomainListEachStopsAtTheConsumersError) {
  base::StringReader r(R"([{"id":"a"},{"id":"b"},{"id":"c"}])");
  int calls = 0;
  base::Error err = DecodeDomainListEach(r, DomainFields::All(), [&](Domain&) {
    return ++calls == 2 ? base::errorf("disk on fire") : base::Error();
  });
  EXPECT_EQ(err.message(), "disk on fire");
  EXPECT_EQ(calls, 2);
}

// Cuts a valid object at every byte offset. Some cuts fall inside a multi-byte character, an
// escape, a surrogate pair, a number or a literal such as true, and these too must count as an
// early end, not as a bad character. No shorter prefix is complete, since the closing brace is the
// last byte.
TEST(RecordsTest, EveryTruncationFailsCleanly) {
  const std::string json =
      R"({"id":"d-1","name":"wé😀b","replicas":2,"spec":{"env":[{"name":"A","v":1.5e3}],)"
      R"("on":true,"off":false,"no":null},"status":{"s":"\ud83d\ude00\n"}})";
  // The full text must decode, or the failures below would say nothing about truncation.
  base::StringReader full(json);
  ASSERT_TRUE(DecodeDomain(full).ok());
  for (size_t n = 0; n < json.size(); n++) {
    base::StringReader r(json.substr(0, n));
    base::Result<Domain> d = DecodeDomain(r);
    ASSERT_FALSE(d.ok()) << n;
    // Plain "EOF" is kept for input without a single byte.
    EXPECT_EQ(d.error().message(), n == 0 ? "EOF" : "unexpected EOF") << n;
  }
}

}  // namespace
}  // namespace client
