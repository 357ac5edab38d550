/*
 * Turns one command line into either a printed resource or a create-or-update request for a named
 * domain. The run callback hands over the parsed flag values together with the command itself,
 * because building a spec from flags also needs to know which ones were given. The spec is
 * complete before the paths split: emitting returns before a client is made, and otherwise a
 * lookup by name picks update or create. Only the create path demands an image and a namespace, so
 * an update can carry just the fields to change.
 */
#include "cmd/domain_deploy.h"

#include <memory>

#include "base/terminal_text.h"
#include "cmd/domain_completion.h"
#include "cmd/domain_deploy_emit.h"
#include "cmd/domain_deploy_spec.h"
#include "cmd/session.h"
#include "manifest/manifest.h"

namespace cmd {
namespace {

// True for a null spec or a map without keys: nothing to send.
bool emptySpec(const base::Value& spec) {
  return spec.is_null() || (spec.is_map() && spec.as_map().entries.empty());
}

// True when |spec| holds |key| as a non-empty string.
bool hasText(const base::Value& spec, std::string_view key) {
  // A null pointer covers both a spec that is no map and an absent key, so it is tested before the
  // value is read.
  const base::Value* v = spec.is_map() ? spec.find(key) : nullptr;
  return v && v->is_string() && !v->as_string().empty();
}

}  // namespace

std::unique_ptr<cli::Command> newDomainDeployCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "deploy <name>", "Create or update a domain (upsert)",
      "Create a new DomainDeployment or partially update an existing one.\n\nThe <name> is the "
      "domain's metadata.name; it's the stable handle for\nchild resource names (<name>-config, "
      "<name>-files, ...). An existing\ndomain with the same name is PATCHed; otherwise a new one "
      "is created.\n\nUse -f/--from-file to supply a full CR spec in YAML (escape hatch "
      "for\nshapes the flags don't cover -- sidecars, affinity, raw volumes). In\nthat mode the "
      "flag spec-builders are ignored except --emit.\n\n--emit prints the would-be CR YAML to "
      "stdout and skips the API call --\nuseful for committing the CR to a Fleet-managed git "
      "path.");
  c->exact_args = 1;
  c->complete_args = completeDomainNames(s);
  // Parsing writes into this object and the callback reads it later, so it must live as long as
  // the command.
  auto* opts = c->Own<deployFlags>();
  // The flag set must still be empty here: addDeployFlags aborts otherwise, since flags are later
  // matched to their table rows by position.
  addDeployFlags(c->LocalFlags(), *opts);
  c->run = [opts, &s](cli::Command& self, const std::vector<std::string>& args) {
    return runDomainDeploy(self.Context(), self.OutOrStdout(), s, self, args[0], *opts);
  };
  return c;
}

base::Error validateCreateSpec(const base::Value& spec) {
  if (emptySpec(spec)) {
    return base::errorf("nothing to create: no flags set and no manifest provided");
  }
  // An explicitly empty --image still lands in the spec as "", so it passes the emptiness check
  // above and is caught here.
  if (!hasText(spec, "image")) {
    return base::errorf("--image is required when creating a new domain");
  }
  if (!hasText(spec, "namespace")) {
    return base::errorf("--namespace is required when creating a new domain");
  }
  return base::Error();
}

base::Error runDomainDeploy(const base::Context& ctx, base::Writer& out, const Session& s,
                            const cli::Command& c, std::string_view name,
                            const deployFlags& flags) {
  if (name.empty()) return base::errorf("name required");
  std::string effectiveName(name);
  base::Value spec;
  if (!flags.manifestPath.empty()) {
    // Manifest mode: the spec flags are ignored, whatever was given.
    auto m = manifest::ReadManifest(flags.manifestPath);
    if (!m.ok()) return m.error();
    spec = std::move(m->spec);
    // A name in the manifest beats the argument: "deploy web" with a manifest named "api" looks up
    // and changes "api".
    if (!m->name.empty()) effectiveName = std::move(m->name);
  } else {
    spec = buildSpecFromFlags(c, flags);
  }
  // No completeness check has run yet, so a spec lacking an image is still printed.
  if (flags.emit) return emitManifest(out, effectiveName, spec);

  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return ac.error();
  auto found = ac->client.FindDomainByName(ctx, effectiveName);
  if (!found.ok()) return found.error();
  // Result lines are best effort: the console has already acted when they are written.
  if (const auto& existing = *found) {
    // Given flags can still leave the spec empty: --create-database=false adds nothing and ends
    // here, while --replicas=0 lands as 0 and is sent.
    if (emptySpec(spec)) {
      return base::errorf("nothing to update: no flags set and no manifest provided");
    }
    if (base::Error err = ac->client.UpdateDomain(ctx, existing->ID, spec)) return err;
    (void)out.Write(
        base::TerminalText(out, "Updated " + existing->Name + " (id=" + existing->ID + ")") + "\n");
    return base::Error();
  }
  if (base::Error err = validateCreateSpec(spec)) return err;
  auto created = ac->client.CreateDomain(ctx, effectiveName, spec);
  if (!created.ok()) return created.error();
  (void)out.Write(
      base::TerminalText(out, "Created " + created->Name + " (id=" + created->ID + ")") + "\n");
  return base::Error();
}

}  // namespace cmd
