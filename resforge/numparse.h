#pragma once
// Decimal integers in the tool's text inputs, read the way atoi and "%d"
// read them: leading blanks and tabs skipped, an optional sign, then digits
// up to the first non-digit.

// Parses the integer at p (a zero-terminated string of char or u16).
// Returns false when no digit follows the blanks and sign, with *pValue 0.
// Values beyond the 32-bit range stop growing just past it, so that range
// checks still see them as out of range.
template <typename Char>
bool ParseDecimal(const Char* p, long long* pValue)
{
    while (*p == ' ' || *p == '\t') p++;
    bool bNeg = false;
    if (*p == '-' || *p == '+') bNeg = *p++ == '-';
    *pValue = 0;
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < 0x100000000LL) v = v * 10 + (*p - '0');
    *pValue = bNeg ? -v : v;
    return true;
}

// The same where "no number" simply means 0.
template <typename Char>
long long LeadingInt(const Char* p)
{
    long long v = 0;
    (void)ParseDecimal(p, &v);
    return v;
}
