#include "writer.h"

#include <string>

#include "comments_reader.h"
#include "cv_reader.h"
#include "job_reader.h"
#include "normalise.h"
#include "planner.h"
#include "realiser.h"
#include "text_scan.h"

namespace letter_writer {

std::optional<std::string> missingInput(std::string_view cv, std::string_view jobDescription) {
    auto describe = [](std::string_view what, std::string_view text) -> std::string {
        auto words = wordCount(text);
        if (words == 0) {
            return std::string(what) + " is empty";
        }
        if (words < kFewestWords) {
            return std::string(what) + " has only " + std::to_string(words) +
                   (words == 1 ? " word" : " words");
        }
        return {};
    };
    auto cvProblem = describe("the CV", cv);
    auto jobProblem = describe("the job description", jobDescription);
    if (cvProblem.empty() && jobProblem.empty()) {
        return std::nullopt;
    }
    std::string problem = cvProblem.empty()    ? jobProblem
                          : jobProblem.empty() ? cvProblem
                                               : cvProblem + " and " + jobProblem;
    return upperFirst(problem) + ": a letter needs a CV and a job description of at least " +
           std::to_string(kFewestWords) + " words each.";
}

std::string writeLetter(std::string_view cvRaw, std::string_view jobRaw,
                        std::string_view commentsRaw, LetterLength length) {
    // Read from plain text of a bounded size: Markdown, bullets, a PDF's
    // breaks and page furniture are gone before any reader looks.
    const auto cvPlain = normaliseText(cvRaw, kMostCvBytes);
    const auto jobPlain = normaliseText(jobRaw, kMostJobBytes);
    const auto commentsPlain = normaliseText(commentsRaw, kMostCommentsBytes);
    auto cv = readCv(cvPlain);
    const auto job = readJob(jobPlain);
    const auto comments = readComments(commentsPlain);
    // What the comments settle ("the radiography certificate is finished
    // now") is no longer the CV's to say otherwise.
    applyComments(cv, comments);
    const auto seed = stableHash(commentsRaw, stableHash(jobRaw, stableHash(cvRaw)));
    return realise(planLetter(cv, job, comments, seed, length.fewestWords, length.mostWords));
}

}  // namespace letter_writer
