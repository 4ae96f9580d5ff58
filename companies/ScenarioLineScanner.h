// A bounded reader for the one-line records of the scenario and influence card files (region
// lines, starting-track lines, card and action lines): the conversions of a scanf format - words,
// decimal integers, a character, the text up to the next double quote - each stopping at the end
// of the line, so no field can overrun and a short line just yields fewer fields.
#pragma once

#include <cstdint>
#include <string>

class ScenarioLineScanner
{
public:
    explicit ScenarioLineScanner(const std::string& text) : m_text(text) {}

    // Blanks, tabs and line ends, as a blank in a scanf format.
    void SkipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
    }
    // Any one character ("%*c"); false at the end.
    bool SkipChar()
    {
        if (m_pos >= m_text.size()) return false;
        ++m_pos;
        return true;
    }
    // Any one character, kept ("%c"); false at the end.
    bool Char(char& out)
    {
        if (m_pos >= m_text.size()) return false;
        out = m_text[m_pos++];
        return true;
    }
    // A run of non-blank characters after blanks ("%s"); false when none is left.
    bool Word(std::string& out)
    {
        SkipSpace();
        size_t start = m_pos;
        while (m_pos < m_text.size() && !isSpace(m_text[m_pos]))
            ++m_pos;
        out.assign(m_text, start, m_pos - start);
        return m_pos > start;
    }
    // A decimal integer after blanks ("%d"), saturated at the 32-bit ends; false without digits.
    bool Integer(int32_t& out)
    {
        SkipSpace();
        size_t p = m_pos;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) negative = m_text[p++] == '-';
        if (p >= m_text.size() || m_text[p] < '0' || m_text[p] > '9') return false;
        int64_t v = 0;
        while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9')
        {
            if (v <= INT32_MAX) v = v * 10 + (m_text[p] - '0');
            ++p;
        }
        if (negative) v = -v;
        out = (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
        m_pos = p;
        return true;
    }
    // The characters up to the next double quote or the end ("%[^\"]", which needs at least one
    // unless an empty text is allowed).
    bool UpToQuote(std::string& out, bool allowEmpty)
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"')
            ++m_pos;
        out.assign(m_text, start, m_pos - start);
        return allowEmpty || m_pos > start;
    }

private:
    static bool isSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    const std::string& m_text;
    size_t m_pos = 0;
};
