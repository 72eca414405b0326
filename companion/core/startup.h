#pragma once
// The process-wide tables that handlers read, built once before the first
// request and never changed afterwards.

namespace tarnwick {

void buildProcessTables();

}  // namespace tarnwick
