/*
 * Delegates to PercentEncode, naming the punctuation kept beside letters and digits.
 */
#include "app/SearchTerm.h"

#include "forms/PercentEncoding.h"

std::string EncodeSearchTerm(const std::string& term) { return forms::PercentEncode(term, "-._~"); }
