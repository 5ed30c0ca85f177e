/*
 * Finds the known word with the smallest edit distance to a given one, by measuring each candidate
 * in turn and keeping the best within a limit that grows with the word's length.
 */
#include <nimbrel/effects/detail/nearest_word.h>

#include <algorithm>
#include <cstddef>

namespace nimbrel {

namespace {

// Words longer than this are not typos of a key; comparing them would only cost time.
constexpr std::size_t kLongestCompared = 64;

std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Only one row of the distance table is kept, so diagonal saves the value above and to the
        // left before row[j] overwrites it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string_view NearestWord(std::string_view word, const std::vector<std::string_view>& known) {
    if (word.size() > kLongestCompared) {
        return {};
    }
    const std::size_t allowed = std::max<std::size_t>(2, word.size() / 3);
    std::string_view best;
    std::size_t bestDistance = allowed + 1;
    for (const std::string_view candidate : known) {
        if (candidate.size() > kLongestCompared) {
            continue;
        }
        const std::size_t distance = EditDistance(word, candidate);
        // The strict comparison keeps the first of equals; the second test refuses a complete
        // rewrite, as "ab" to "xy" costs 2 of 2 letters.
        if (distance < bestDistance && distance < std::max(word.size(), candidate.size())) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace nimbrel
