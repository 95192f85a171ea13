// Keyword lists as every store lists them.
#pragma once

#include <string>
#include <string_view>

/// The space-separated keywords of strKeywords sorted and each once ("todo $Label1 todo" ->
/// "$Label1 todo"): each store keeps them in an order of its own.
std::string SortedKeywords(std::string_view strKeywords);
