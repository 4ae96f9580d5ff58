// The words of the data kit's text descriptions: a line split into words, and the integers in
// them, shared by every description reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A decimal integer, the whole text, within [lo, hi].
bool parseInt(std::string_view text, long long lo, long long hi, long long& value);
// Splits a line into words: blanks and tabs separate, double quotes keep blanks inside a word (and
// are removed), '#' outside quotes starts a comment. False with the problem for an unterminated
// quote.
bool tokenize(std::string_view line, std::vector<std::string>& words, std::string& problem);
