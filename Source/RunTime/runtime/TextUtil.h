// Text utilities of the toolkit: escape sequences in data-file texts, and a tokenizer that cuts
// fields off the front of a line.
#pragma once

#include <string>

// In place: backslash n and backslash r become a line feed, backslash t a tab, a backslash and any
// other character that character; a backslash at the very end is dropped. Returns the text.
char* UnescapeString(char* text);
std::string& UnescapeString(std::string& text);

// Trims leading white space off the source; false (token untouched) when nothing is left.
// Otherwise cuts the first token: a backslash makes the next character literal, a character of
// the delimiter set ends the token. The source loses the token and its delimiter.
bool GetNextToken(std::string& source, std::string& token, const char* delimiters);
