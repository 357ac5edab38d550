#include "cmd/domain_list.h"

#include <string>
#include <type_traits>
#include <vector>

#include "base/block_buffer.h"
#include "cmd/domain.h"
#include "cmd/domain_list_age.h"
#include "cmd/session.h"
#include "json/json_writer.h"
#include "output/table.h"
#include "yaml/yaml_writer.h"

// A list can be large: no format holds it whole. Each decodes the list one record at a time,
// and nothing is printed until the whole answer has been read and found valid.
namespace cmd {
namespace {

using client::DecodeDomainListEach;
using client::Domain;
using client::DomainFields;

base::Error ignore(Domain&) { return base::Error(); }

// Reads |in| and appends every byte read to |copy|.
class TeeReader : public base::Reader {
 public:
  TeeReader(base::Reader& in, base::BlockBuffer& copy) : in_(in), copy_(copy) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    base::Result<size_t> got = in_.Read(buf, n);
    if (got.ok()) copy_.Append(std::string_view(buf, *got));
    return got;
  }

 private:
  base::Reader& in_;
  base::BlockBuffer& copy_;
};

// The table keeps only the cells it prints.
base::Error listTable(const base::Context& ctx, const client::Client& c, base::Writer& out,
                      const base::Clock& clock) {
  static const DomainFields cells =
      DomainFields::Texts({&Domain::ID, &Domain::Name, &Domain::Namespace, &Domain::Image,
                           &Domain::Phase, &Domain::URL, &Domain::CreatedAt});
  output::TableWriter table(out, {"ID", "NAME", "NAMESPACE", "IMAGE", "PHASE", "URL", "AGE"});
  base::Error err = c.ListDomainsBody(ctx, [&](base::Reader& body) {
    return DecodeDomainListEach(body, cells, [&](Domain& d) {
      for (const std::string* cell : {&d.ID, &d.Name, &d.Namespace, &d.Image, &d.Phase, &d.URL}) {
        table.AddCell(*cell);
      }
      table.AddCell(humanAge(d.CreatedAt, clock));
      table.EndRow();
      return base::Error();
    });
  });
  if (err) return err;
  return table.Flush();
}

// JSON and YAML print every field: the body is checked while it arrives and kept as it came,
// then decoded again and printed one record at a time.
template <typename ListWriter>
base::Error listRecords(const base::Context& ctx, const client::Client& c, base::Writer& out,
                        base::Value (*view)(Domain)) {
  base::BlockBuffer body;
  bool null = false;
  base::Error err = c.ListDomainsBody(ctx, [&](base::Reader& in) {
    TeeReader tee(in, body);
    return DecodeDomainListEach(tee, DomainFields::None(), ignore, &null);
  });
  if (err) return err;
  if (null && std::is_same_v<ListWriter, json::JSONListWriter>) {
    return json::WriteJSON(out, base::Value(), true);
  }
  ListWriter list(out);
  base::BlockBufferReader again(body);
  err = DecodeDomainListEach(again, DomainFields::All(),
                             [&](Domain& d) { return list.Add(view(std::move(d))); });
  if (err) return err;
  return list.Finish();
}

}  // namespace

std::unique_ptr<cli::Command> newDomainListCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>("list", "List all domains");
  c->run = [&s](cli::Command& self, const std::vector<std::string>&) {
    return runDomainList(self.Context(), self.OutOrStdout(), s, self);
  };
  return c;
}

base::Error runDomainList(const base::Context& ctx, base::Writer& out, const Session& s,
                          const cli::Command& c) {
  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return ac.error();
  // The flag is read first so that the list is decoded for the chosen format, but an unknown
  // format is reported only after the list was fetched and checked.
  auto format = parseOutputFlag(c);
  if (!format.ok()) {
    base::Error err = ac->client.ListDomainsBody(ctx, [](base::Reader& body) {
      return DecodeDomainListEach(body, DomainFields::None(), ignore);
    });
    return err ? err : format.error();
  }
  if (*format == output::kJSON) {
    return listRecords<json::JSONListWriter>(ctx, ac->client, out, &client::JSONView);
  }
  if (*format == output::kYAML) {
    return listRecords<yaml::YAMLListWriter>(ctx, ac->client, out, &client::YAMLView);
  }
  return listTable(ctx, ac->client, out, *s.clock);
}

}  // namespace cmd
