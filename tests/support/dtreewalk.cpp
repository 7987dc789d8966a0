/*
 * Reads the numbers from the image bytes and walks one tree per state of the phone, pushing one
 * state number for each. A node either ends the walk with a state or names a question, whose
 * bitmap bit for the neighbour picks the next child. After a failure pStates keeps the states
 * found so far.
 */
#include "support/dtreewalk.h"

static unsigned u16At(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
static unsigned u32At(const std::vector<uint8_t>& b, size_t at) { return u16At(b, at) | (u16At(b, at + 2) << 16); }

bool WalkDTree(const std::vector<uint8_t>& image, unsigned nPhone, unsigned nLeft, unsigned nRight,
               std::vector<int>* pStates, std::string* pError)
{
    pStates->clear();
    if (image.size() < 1056 || nPhone >= 180) {
        *pError = "image too small or phone out of range";
        return false;
    }
    const unsigned nNodeAt = u32At(image, 8), nBitmapAt = u32At(image, 12);
    const unsigned nNodes = u32At(image, 16), nQuestions = u32At(image, 20);
    const unsigned nRoot = u16At(image, 24 + 2 * nPhone), nStates = u16At(image, 384 + 2 * nPhone);
    for (unsigned s = 0; s < nStates; s++) {
        unsigned n = nRoot + s;
        // A walk without a loop visits no node twice, so a depth above nNodes proves a cycle.
        for (unsigned depth = 0;; depth++) {
            if (n >= nNodes || depth > nNodes) {
                *pError = "node " + std::to_string(n) + " out of range or loop";
                return false;
            }
            const size_t at = nNodeAt + 6 * static_cast<size_t>(n);
            const unsigned q = u16At(image, at);
            const int no = static_cast<int16_t>(u16At(image, at + 2));
            const int yes = static_cast<int16_t>(u16At(image, at + 4));
            if (q == 0) {
                pStates->push_back(no);
                break;
            }
            // A field of 0x8000 holds no index, and the subtraction wraps to a huge value that the
            // check below rejects.
            const unsigned qi = (q & 0x7FFF) - 1;
            const unsigned x = (q & 0x8000) ? nLeft : nRight;
            if (qi >= nQuestions) {
                *pError = "question out of range";
                return false;
            }
            const bool bYes = (image.at(nBitmapAt + 23 * qi + x / 8) >> (x % 8)) & 1;
            const int c = bYes ? yes : no;
            if (c >= 0) {
                pStates->push_back(c);
                break;
            }
            // Child 0 counts as state 0, so a walk can never come back to node 0; -5 continues at
            // node 5.
            n = static_cast<unsigned>(-c);
        }
    }
    return true;
}

unsigned DTreeMap1(const std::vector<uint8_t>& image, unsigned nFrontId) { return image.at(744 + nFrontId); }
unsigned DTreeMap2(const std::vector<uint8_t>& image, unsigned nPhone) { return image.at(873 + nPhone); }
