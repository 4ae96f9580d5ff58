/*
 * Decodes backslash escapes in place and peels delimited fields off the front of a string. The
 * string overload of the decoder runs the pointer one on a copy, while the tokenizer resolves its
 * own backslashes and shortens the source, so repeated calls walk through a line.
 */
#include "Source/RunTime/runtime/TextUtil.h"

#include <cctype>
#include <cstring>

char* UnescapeString(char* text)
{
    if (!text) return text;
    char* out = text;
    // Each escape reads two characters and writes one, so the write position never overtakes the
    // read position.
    for (const char* in = text; *in; ++in)
    {
        if (*in != '\\')
        {
            *out++ = *in;
            continue;
        }
        ++in;
        if (!*in) break; // a trailing backslash ends the text
        switch (*in)
        {
        case 'n':
        case 'r':
            *out++ = '\n';
            break;
        case 't':
            *out++ = '\t';
            break;
        default:
            *out++ = *in;
            break;
        }
    }
    *out = 0;
    return text;
}

std::string& UnescapeString(std::string& text)
{
    // Works on a copy with a terminator, so embedded escapes never run past the end.
    std::string copy = text;
    UnescapeString(copy.data());
    text.assign(copy.c_str());
    return text;
}

bool GetNextToken(std::string& source, std::string& token, const char* delimiters)
{
    size_t start = 0;
    while (start < source.size() && std::isspace((unsigned char)source[start]))
        ++start;
    if (start == source.size())
    {
        source.clear();
        return false;
    }
    std::string out;
    size_t i = start;
    bool ended = false;
    for (; i < source.size(); ++i)
    {
        char c = source[i];
        if (c == '\\')
        {
            if (i + 1 < source.size()) out += source[++i];
            continue;
        }
        // strchr also finds the set's own terminator, so without the zero test an embedded zero
        // would end the token.
        if (delimiters && c != 0 && std::strchr(delimiters, c))
        {
            ended = true;
            break;
        }
        out += c;
    }
    token = out;
    // With "," as the set, "a,b" gives token "a" and leaves "b".
    source = ended ? source.substr(i + 1) : std::string();
    return true;
}
