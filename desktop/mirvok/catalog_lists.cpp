/*
 * Holds the catalogue lines of both environments behind one mutex and answers address questions
 * about them. Queries normalise the address, take a copy of a list through lines() and search that
 * copy without the lock. The free functions at the end forward to a single process-wide instance,
 * created on first use.
 */
#include "mirvok/catalog_lists.hpp"

#include <algorithm>

#include "mirvok/utf8.hpp"

namespace mirvok {
namespace {

CatalogLists& process_lists() {
    // Never destroyed: a thread may still read the lines while the process ends.
    static auto* lists = new CatalogLists;
    return *lists;
}

bool holds_url(const std::vector<CatalogLine>& lines, std::string_view url) {
    return std::ranges::any_of(lines, [&](const CatalogLine& line) { return line.url == url; });
}

}  // namespace

// The result is a view into the caller's text, which must outlive it. A text ending in "/v1// "
// comes back ending in "/v1".
std::string_view normalize_catalog_address(std::string_view address) {
    address = utf8::trim(address);
    while (address.ends_with('/')) {
        address.remove_suffix(1);
    }
    return address;
}

std::vector<CatalogLine> CatalogLists::lines(CatalogEnvironment environment) const {
    const std::lock_guard guard(lock_);
    // The returned copy is made before the guard releases the lock, so no replacement can cut into
    // it.
    return environment == CatalogEnvironment::Test ? test_ : production_;
}

void CatalogLists::replace(std::vector<CatalogLine> production, std::vector<CatalogLine> test) {
    {
        const std::lock_guard guard(lock_);
        // Swapping keeps the locked section short, since no line is copied or freed inside it.
        production_.swap(production);
        test_.swap(test);
    }
    // The parameters now hold the old lines; they are released outside the lock.
}

bool CatalogLists::is_test_url(std::string_view address) const {
    return holds_url(lines(CatalogEnvironment::Test), normalize_catalog_address(address));
}

// Must not be called with lock_ held: lines() takes it for each list, and the mutex is not
// recursive.
bool CatalogLists::urls_share_environment(std::string_view first, std::string_view second) const {
    first = normalize_catalog_address(first);
    second = normalize_catalog_address(second);
    // Equal addresses share an environment even when neither list holds them.
    if (first == second) {
        return true;
    }
    for (const auto environment : {CatalogEnvironment::Production, CatalogEnvironment::Test}) {
        const auto list = lines(environment);
        // Both addresses must be in the same list; one production and one test address give false.
        if (holds_url(list, first) && holds_url(list, second)) {
            return true;
        }
    }
    return false;
}

std::vector<CatalogLine> catalog_lines(CatalogEnvironment environment) {
    return process_lists().lines(environment);
}

void replace_catalog_lines(std::vector<CatalogLine> production, std::vector<CatalogLine> test) {
    process_lists().replace(std::move(production), std::move(test));
}

bool is_test_catalog_url(std::string_view address) {
    return process_lists().is_test_url(address);
}

bool catalog_urls_share_environment(std::string_view first, std::string_view second) {
    return process_lists().urls_share_environment(first, second);
}

}  // namespace mirvok
