/*
 * Runs the import for the scope's server and account from the given database path, and posts an
 * event only when it returns an error, so a success leaves no trace here.
 */
#include "mirvok-core/worker/history_import.hpp"

#include <string>
#include <utility>

#include "mirvok-core/sdk_migration/history_import.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

void run_history_import(HistoryImportStart start) {
    auto imported = sdk_migration::import_history_into_sdk(start.scope.server, start.scope.account,
                                                           start.db_path);
    if (!imported) {
        post_operation_failed(start.events, OperationScope::Cache,
                              std::string(kHistoryImportFailedPrefix) + imported.error());
    }
}

}  // namespace mirvok::core
