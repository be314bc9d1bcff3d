// The search term as the value of the URL's "p": percent-encoded UTF-8, so that whatever was
// copied ("R&D", "C#", "a b") reaches the dictionary whole and cannot change the request.
#pragma once

#include <string>
#include <string_view>

// Unreserved characters (A-Z a-z 0-9 - . _ ~) stay, every other byte becomes %XX.
std::string EncodeSearchTerm(const std::string& term);
