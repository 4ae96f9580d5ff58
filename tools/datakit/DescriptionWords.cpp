// Splitting description lines into words and reading their numbers.
#include "tools/datakit/DescriptionWords.h"

// A decimal integer, the whole text, within [lo, hi].
bool parseInt(std::string_view text, long long lo, long long hi, long long& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size() || text.size() - i > 12) return false;
    long long v = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return false;
    value = v;
    return true;
}

// Splits a line into words: blanks and tabs separate, double quotes keep blanks inside a word (and
// are removed), '#' outside quotes starts a comment.
bool tokenize(std::string_view line, std::vector<std::string>& words, std::string& problem)
{
    words.clear();
    std::string word;
    bool inWord = false;
    bool inQuotes = false;
    for (char c : line)
    {
        if (inQuotes)
        {
            if (c == '"')
                inQuotes = false;
            else
                word += c;
            continue;
        }
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f')
        {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"')
            inQuotes = true;
        else
            word += c;
    }
    if (inQuotes)
    {
        problem = "unterminated quote";
        return false;
    }
    if (inWord) words.push_back(word);
    return true;
}
