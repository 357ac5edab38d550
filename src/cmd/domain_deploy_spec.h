// The flags of "domain deploy": one table declares them and turns the given ones into the spec
// of a DomainDeployment.
#pragma once

#include <string>
#include <vector>

#include "base/value.h"
#include "cli/command.h"
#include "cmd/domain_deploy.h"

namespace cmd {

// Registers the 23 deploy flags on |fs|, bound to the fields of |f|, in help order. |fs| must
// be empty (abort otherwise): the flags are the set's first ones, in table order.
void addDeployFlags(cli::FlagSet& fs, deployFlags& f);

// A fresh spec map holding a key only for each spec flag given on |c|'s command line (its local
// flag set's changed marks), valued from |f|; |c|'s local flags must come from addDeployFlags.
// Never fails; no spec flag gives an empty map. No defaults and no checks are applied.
base::Value buildSpecFromFlags(const cli::Command& c, const deployFlags& f);

// The env entries {name, value} of KEY=VAL items, in order: the name is trimmed, the value kept
// as written (it may hold "="); an item without "=" gets an empty value; empty names are dropped.
base::Value parseEnvFlags(const std::vector<std::string>& items);

// The secret references of NS/NAME items, in order: {name} plus {namespace} when the part before
// the first "/" is not empty; nothing is trimmed; items with an empty name are dropped.
base::Value parseSecretRefFlags(const std::vector<std::string>& items);

}  // namespace cmd
