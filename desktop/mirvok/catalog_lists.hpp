// The verified server lines of the process: one list per environment, replaced together under
// one lock and read by copy, so a reader sees either both old lists or both new ones and keeps
// its copy however the lists change later. Both are empty until the first replacement.
//
// The address tests compare a normalised address (Unicode white space trimmed at both ends, then
// every trailing '/' removed) with the lines' `url` texts as stored, byte for byte.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok/catalog_line.hpp"

namespace mirvok {

// Two lists and their lock. The process has one (the functions below); tests make their own.
class CatalogLists {
  public:
    std::vector<CatalogLine> lines(CatalogEnvironment environment) const;
    void replace(std::vector<CatalogLine> production, std::vector<CatalogLine> test);
    bool is_test_url(std::string_view address) const;
    bool urls_share_environment(std::string_view first, std::string_view second) const;

  private:
    mutable std::mutex lock_;
    std::vector<CatalogLine> production_;
    std::vector<CatalogLine> test_;
};

std::string_view normalize_catalog_address(std::string_view address);

std::vector<CatalogLine> catalog_lines(CatalogEnvironment environment);
void replace_catalog_lines(std::vector<CatalogLine> production, std::vector<CatalogLine> test);
bool is_test_catalog_url(std::string_view address);
bool catalog_urls_share_environment(std::string_view first, std::string_view second);

}  // namespace mirvok
