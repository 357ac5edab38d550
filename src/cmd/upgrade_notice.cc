#include "cmd/upgrade_notice.h"

namespace cmd {

void RunUpgradeNotice(cli::Command&) {}

}  // namespace cmd
