#pragma once
// The dispatcher's own process-wide tables that handlers read, built once
// before the first request and never changed afterwards. The method
// families build theirs with the table they hand the request loop.

namespace tarnwick {

void buildProcessTables();

}  // namespace tarnwick
