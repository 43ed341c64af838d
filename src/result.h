// What a step inside the core gives back: done, or what went wrong, in the
// words a message carries on ("tag B cut short", "a gap at >C000->C0FF").
// The jobs turn it into an outcome, the run's result.
#ifndef PAGESAW_RESULT_H
#define PAGESAW_RESULT_H

#include <string>
#include <utility>

struct [[nodiscard]] result {
    std::string problem;   // "" when done

    bool ok() const { return problem.empty(); }
};

inline result done() { return {}; }
inline result failure(std::string problem) { return {std::move(problem)}; }

#endif
