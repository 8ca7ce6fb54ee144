// The built-in writer's two last stages on their own: the planner from the
// readers' models to a letter's plan, and the realiser from a plan to its
// words, each a table of the ways a letter goes wrong.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "writer/comments_reader.h"
#include "writer/cv_reader.h"
#include "writer/job_reader.h"
#include "writer/planner.h"
#include "writer/realiser.h"
#include "writer/text_scan.h"

namespace {

using namespace letter_writer;

Achievement line(std::string text, std::size_t order, int measured = 0,
                 std::optional<std::size_t> position = 0) {
    Achievement a;
    a.text = std::move(text);
    a.order = order;
    a.measured = measured;
    a.position = position;
    return a;
}

// A care assistant's CV, the way the reader gives it.
CvProfile careAssistant() {
    CvProfile cv;
    cv.name = "Nadia Rahman";
    cv.headline = "Care Assistant";
    cv.years = 5;
    CvPosition post;
    post.title = "Senior Care Assistant";
    post.employer = "Meadowbank Care Home";
    post.place = "Leeds";
    post.firstYear = 2021;
    post.lastYear = 9999;
    cv.positions.push_back(post);
    cv.achievements = {
        line("Cut falls on my floor by 30% with hourly checks", 0, 1),
        line("Trained 6 new carers in moving and handling", 1, 1),
        line("Raised 3,000 pounds for the hospice appeal with a sponsored walk", 2, 1),
        line("Kept wound care records for 12 residents", 3, 1),
        line("Led the activities rota for the dementia unit", 4),
        line("Supported residents with personal care and meals", 5),
    };
    return cv;
}

JobPosting careJob() {
    JobPosting job;
    job.role = "Senior Carer";
    job.employer = "Oakfield House";
    job.lines = {{"Support residents with personal care", JobLineKind::Duty, false},
                 {"Plan activities for residents living with dementia", JobLineKind::Duty, false},
                 {"NVQ Level 3 in care is a plus", JobLineKind::Requirement, true}};
    return job;
}

std::vector<std::string> sentencesIn(const LetterPlan& plan) {
    std::vector<std::string> out;
    for (const auto& paragraph : plan.paragraphs) {
        for (const auto& sentence : paragraph) {
            out.push_back(realise(sentence.item));
        }
    }
    return out;
}

template <class T>
std::vector<const T*> itemsOf(const LetterPlan& plan) {
    std::vector<const T*> out;
    for (const auto& paragraph : plan.paragraphs) {
        for (const auto& sentence : paragraph) {
            if (const auto* item = std::get_if<T>(&sentence.item)) {
                out.push_back(item);
            }
        }
    }
    return out;
}

TEST(Planner, GreetsTheContactTheCommentsOrTheAdNames) {
    struct Case {
        const char* name;
        std::string adContact, employer, commentsAddressee, greeted;
    };
    const std::vector<Case> cases = {
        {"the ad's contact", "Dr Priya Raman", "Aldermoor University", "", "Dr Priya Raman"},
        {"the comments win", "Dr Priya Raman", "Aldermoor University",
         "Customer Insight Hiring Manager", "Customer Insight Hiring Manager"},
        {"an employer with its article", "", "The Old Mill", "", "Hiring Team at The Old Mill"},
        {"the employer's team", "", "Oakfield House", "", "Oakfield House Hiring Team"},
        {"nobody named", "", "", "", "Hiring Manager"},
    };
    for (const auto& c : cases) {
        auto job = careJob();
        job.addressee = c.adContact;
        job.employer = c.employer;
        CommentsReading comments;
        comments.addressee = c.commentsAddressee;
        const auto plan = planLetter(careAssistant(), job, comments, 1, 250, 400);
        ASSERT_FALSE(plan.paragraphs.empty()) << c.name;
        ASSERT_FALSE(plan.paragraphs.front().empty()) << c.name;
        const auto* greeting = std::get_if<plan::Greeting>(&plan.paragraphs.front().front().item);
        ASSERT_NE(greeting, nullptr) << c.name;
        EXPECT_EQ(greeting->addressee, c.greeted) << c.name;
    }
}

TEST(Planner, FollowsTheCommentsOverTheCv) {
    // The comments correct the years: the CV's figure is said nowhere.
    {
        CommentsReading comments;
        comments.statedFigures = {{"7", "year"}};
        const auto plan = planLetter(careAssistant(), careJob(), comments, 1, 250, 400);
        const auto headlines = itemsOf<plan::Headline>(plan);
        ASSERT_EQ(headlines.size(), 1U);
        EXPECT_EQ(headlines.front()->years, 7);
        for (const auto& sentence : sentencesIn(plan)) {
            EXPECT_EQ(sentence.find("5 years"), std::string::npos) << sentence;
        }
    }
    // What they ask to leave out is left out; what they ask to lead with leads.
    {
        CommentsReading comments;
        comments.avoid = {"hospice appeal"};
        comments.leadWith = {"dementia activities"};
        const auto plan = planLetter(careAssistant(), careJob(), comments, 1, 250, 400);
        const auto examples = itemsOf<plan::Example>(plan);
        ASSERT_FALSE(examples.empty());
        EXPECT_EQ(examples.front()->achievement.text,
                  "Led the activities rota for the dementia unit");
        for (const auto* e : examples) {
            EXPECT_EQ(e->achievement.text.find("hospice"), std::string::npos);
        }
    }
}

TEST(Planner, TrimsToTheLengthAskedWithoutLosingTheFrame) {
    for (std::size_t most : {150U, 220U, 400U}) {
        CommentsReading comments;
        comments.maxWords = most;
        comments.facts = {"I can start in March."};
        const auto plan = planLetter(careAssistant(), careJob(), comments, 7, 250, 400);
        const auto text = realise(plan);
        EXPECT_LE(wordCount(text), most) << text;
        // The greeting, the application, the applicant's own fact, the close
        // and the signature always stay.
        EXPECT_EQ(itemsOf<plan::Application>(plan).size(), 1U) << most;
        EXPECT_EQ(itemsOf<plan::Close>(plan).size(), 1U) << most;
        EXPECT_NE(text.find("I can start in March."), std::string::npos) << most;
        EXPECT_TRUE(text.ends_with("\nNadia Rahman")) << text;
    }
}

TEST(Planner, SaysWhyThisEmployerInTheApplicantsWordsOnly) {
    struct Case {
        std::string employer, about, doing;
    };
    const std::vector<Case> cases = {
        {"Bluebonnet Outdoor Co.", "We make camping gear that lasts.", "make camping gear"},
        {"Ashworth & Hale Bakers",
         "Ashworth & Hale supply artisan bread and pastry to 60 cafés across Manchester.",
         "supply artisan bread and pastry"},
        {"Kestrel Renewables", "Kestrel Renewables designs and builds solar farms across the UK.",
         "design and build solar farms"},
        {"Acme", "We build our tools in-house, and we ship weekly.", "build your tools in-house"},
        // What it says it is, praise of itself or boilerplate: the ad's own.
        {"The Old Mill", "The Old Mill is an independent restaurant on the river.", ""},
        {"Acme", "We are an equal opportunity employer.", ""},
        {"Acme", "We believe the outdoors is for everyone.", ""},
        {"Acme", "We also run a graduate scheme.", ""},
        // Left hanging, or too long to cut well.
        {"Nordlicht Health",
         "Nordlicht Health builds a digital therapy app used by 40,000 patients.", ""},
        {"Acme",
         "We make beautifully engineered long-lasting handmade oak farmhouse kitchen tables.", ""},
    };
    for (const auto& c : cases) {
        JobPosting job;
        job.role = "Assistant";
        job.employer = c.employer;
        job.lines = {{c.about, JobLineKind::About, false}};
        CvProfile cv;
        cv.name = "Jo Park";
        const auto plan = planLetter(cv, job, {}, 1, 250, 400);
        const auto drawn = itemsOf<plan::Drawn>(plan);
        EXPECT_EQ(drawn.empty() ? std::string() : drawn.front()->doing, c.doing) << c.about;
    }
}

// A CV of a line or two: the letter says more, and only what the texts say.
TEST(Planner, FillsAThinLetterFromTheTextsOnly) {
    const auto post = [](std::string title, std::string employer, int from, int to) {
        CvPosition p;
        p.title = std::move(title);
        p.employer = std::move(employer);
        p.firstYear = from;
        p.lastYear = to;
        return p;
    };
    struct Case {
        const char* name;
        std::string headline;
        std::vector<CvPosition> positions;
        std::string role;
        std::vector<JobLine> lines;
        std::vector<std::string> said, unsaid;
    };
    const std::vector<Case> cases = {
        {"a bare headline says the post it names",
         "Landscape Gardener",
         {post("Landscape Gardener", "Green Valley Landscapes", 2019, 9999)},
         "Gardener",
         {},
         {"I have worked as a landscape gardener at Green Valley Landscapes since 2019.",
          "experience has prepared me well for this role."},
         {}},
        {"a headline of its own, and where the applicant works",
         "Pharmacy Technician",
         {post("Dispenser", "Boots", 2015, 9999), post("Dispenser", "Lloyds Pharmacy", 2012, 2015)},
         "Lead Pharmacy Technician",
         {},
         {"I am a pharmacy technician, currently at Boots."},
         {}},
        {"duties as the ad lists them, and only duties",
         "",
         {post("Kitchen Porter", "The Swan Inn", 2023, 9999)},
         "Apprentice Maintenance Technician",
         {{"Keep the workshop clean and safe", JobLineKind::Duty, false},
          {"You will support the engineers on breakdowns", JobLineKind::About, false},
          {"Password resets and account changes", JobLineKind::Duty, false},
          {"Reports to the Chief Engineer", JobLineKind::Duty, false},
          {"Own hand tools", JobLineKind::Requirement, false},
          {"Send your CV to Karen Doyle", JobLineKind::About, false}},
         {"I am keen to keep the workshop clean and safe, and to support the engineers on "
          "breakdowns."},
         // A kitchen porter's work is not said to prepare for an engineering role.
         {"password", "Send", "confident", "prepared me", "good start", "Beyond these examples",
          "reports", "own hand"}},
        {"what the post holder will do",
         "",
         {post("Postdoctoral Research Associate", "University of Leeds", 2022, 9999)},
         "Research Fellow",
         {{"The post holder will design and carry out reactions in flow, and write up results.",
           JobLineKind::About, false}},
         {"I am keen to design and carry out reactions in flow, and write up results."},
         {"post holder"}},
    };
    for (const auto& c : cases) {
        CvProfile cv;
        cv.name = "Jo Park";
        cv.headline = c.headline;
        cv.positions = c.positions;
        JobPosting job;
        job.role = c.role;
        job.employer = "Acme";
        job.lines = c.lines;
        const auto letter = realise(planLetter(cv, job, {}, 1, 250, 400));
        for (const auto& said : c.said) {
            EXPECT_NE(letter.find(said), std::string::npos) << c.name << "\n" << letter;
        }
        for (const auto& unsaid : c.unsaid) {
            EXPECT_EQ(letter.find(unsaid), std::string::npos) << c.name << "\n" << letter;
        }
    }
}

TEST(Realiser, WordsEachPlannedSentence) {
    const auto promoted = line("Promoted to team leader in 2022", 0);
    const auto caseload = line("Caseload of 20 families", 0);
    const auto score = line("Guest review score rose from 8.6 to 9.3", 0, 2);
    const auto ulcers = line("No pressure ulcers on my bays in 18 months.", 0, 1);
    using L = plan::Example::Lead;
    using S = plan::Example::Shape;
    const auto example = [](L lead, S shape, const Achievement& a, std::size_t form = 0) {
        plan::Example e;
        e.lead = lead;
        e.shape = shape;
        e.form = form;
        e.employer = "University of Leeds";
        e.title = "senior carer";
        e.achievement = a;
        e.lowered = lowerFirst(a.text);
        return e;
    };
    struct Case {
        plan::Item item;
        std::string text;
    };
    const std::vector<Case> cases = {
        {plan::Greeting{"Ms. Aoife Byrne"}, "Dear Ms. Byrne,"},
        {plan::Greeting{"Dr Anna van Dijk"}, "Dear Dr van Dijk,"},
        {plan::Greeting{"Dr Euan Baird MRCVS"}, "Dear Dr Baird,"},
        {plan::Greeting{"Oakfield House Hiring Team"}, "Dear Oakfield House Hiring Team,"},
        {plan::Application{"Support Worker Role", "Adult Social Care", true, "University of Leeds",
                           plan::Application::Form::Considered},
         "I would like to be considered for the Support Worker Role in the Adult Social Care at "
         "the University of Leeds."},
        {plan::Application{"", "Payments Platform", false, "Harbour Bank",
                           plan::Application::Form::Apply},
         "I am writing to apply for the position you advertised in the Payments Platform team at "
         "Harbour Bank."},
        {plan::IAm{"electrician with 8 years on domestic rewires", true, {}},
         "I am an electrician with 8 years on domestic rewires."},
        {plan::IAm{"fluent in Welsh", false, {}}, "I am fluent in Welsh."},
        {plan::Headline{"nursery practitioner", 1, {}},
         "I am a nursery practitioner with 1 year of experience."},
        {plan::Degree{"MSc in Data Science", "", "University of Bath", true},
         "I am completing an MSc in Data Science at the University of Bath."},
        {plan::Degree{"BSc in Economics", "First Class Honours", "University of Nottingham", false},
         "I hold a BSc in Economics (First Class Honours) from the University of Nottingham."},
        {plan::Post{"nursery practitioner", "Little Acorns", "toddler room", 0, 2022, true},
         "I have worked as a nursery practitioner at Little Acorns since 2022 (toddler room)."},
        {plan::Ask{plan::Ask::Kind::Requirement, "strong grasp of WMS", true, 1},
         "Your posting asks for a strong grasp of WMS."},
        {plan::Ask{plan::Ask::Kind::Involves, "setting up new starters", false, 0},
         "The role involves setting up new starters."},
        {example(L::SameRole, S::Action, promoted, 0),
         "I was also promoted to team leader in 2022."},
        {example(L::AtAlso, S::WorkItem, caseload),
         "At the University of Leeds, my work also included a caseload of 20 families."},
        {example(L::Also, S::Clause, score), "There, the guest review score rose from 8.6 to 9.3."},
        {example(L::BeforeThatAs, S::Result, ulcers),
         "Before that, as a senior carer there, my results included no pressure ulcers on my bays "
         "in 18 months."},
        {plan::Held{{"Level 3 Diploma in Care"}, true, true},
         "I also hold the qualification your posting asks for: Level 3 Diploma in Care."},
        {plan::Held{{"NVQ 2", "NVQ 3"}, false, false}, "I hold NVQ 2 and NVQ 3."},
        {plan::Covers{{"Level 3 Early Years qualification"}, false},
         "It covers your requirement for a Level 3 Early Years qualification."},
        {plan::OtherPosts{
             {plan::Post{"civil engineer", "Severn Vale Consulting", "", 0, 0, false},
              plan::Post{"graduate engineer", "Severn Vale Consulting", "", 0, 0, false}}},
         "I have also worked as a civil engineer and a graduate engineer at Severn Vale "
         "Consulting."},
        {example(L::At, S::Action,
                 line("Picked to pilot the new chat queue; now train new hires on it", 0)),
         "At the University of Leeds, I was picked to pilot the new chat queue and now train new "
         "hires on it."},
        {example(L::At, S::Action, line("Recruited and briefed 35 volunteers on the day", 0)),
         "At the University of Leeds, I recruited and briefed 35 volunteers on the day."},
        {plan::Application{"Firefighter", "", false, "Scottish Fire and Rescue Service",
                           plan::Application::Form::Apply},
         "I am writing to apply for the Firefighter position at the Scottish Fire and Rescue "
         "Service."},
        {plan::OwnWords{"I am hard working forklift driver with 8 years experience", true},
         "I am a hard working forklift driver with 8 years' experience."},
        {plan::OwnWords{"I am calm on the pass and strict on allergens", true},
         "I am calm on the pass and strict on allergens."},
        {plan::Prepared{"senior carer", 0},
         "I am confident that my experience as a senior carer has prepared me well for this "
         "role."},
        {plan::Prepared{"", 1}, "My experience has prepared me well for this role."},
        {plan::Prepared{"", 2}, "I believe my experience would let me make a good start here."},
        {plan::Covers{{"Level 3 pharmaceutical science"}, true},
         "Together they cover your requirement for Level 3 pharmaceutical science."},
        {plan::Covers{{"A recognised qualification in archives"}, false},
         "It covers your requirement for a recognised qualification in archives."},
        {example(L::At, S::Action,
                 line("Ran the till and stock room; praised in two mystery-shop reports", 0)),
         "At the University of Leeds, I ran the till and stock room and was praised in two "
         "mystery-shop reports."},
        {plan::Languages{{{"Polish", "native"}, {"German", "B1"}, {"Urdu", ""}}},
         "I speak Polish (native), German (B1) and Urdu."},
        {plan::Duties{{"plan your activities", "support residents"}},
         "I am keen to plan your activities, and to support residents."},
        {plan::Link{"github", "github.com/jo"}, "My GitHub profile is at github.com/jo."},
        {example(L::Unnamed, S::Action, promoted, 1),
         "In a previous role, I was promoted to team leader in 2022."},
        {plan::OtherPosts{{{"trunking driver", "Mourne Freight", "nights", 0, 2015, true},
                           {"multi-drop driver", "Bann Valley Foods", "", 0, 0, false}}},
         "I currently work as a trunking driver at Mourne Freight (nights), and I have also worked "
         "as a multi-drop driver at Bann Valley Foods."},
        {plan::Grades{"GCSEs (2024)", {"Maths 6", "English 5"}},
         "My GCSEs (2024) include Maths 6 and English 5."},
        {plan::Drawn{"make camping gear"}, "I would like to help you make camping gear."},
        {plan::Prepared{""},
         "I am confident that my experience has prepared me well for this role."},
        {plan::Attention{"my dissertation", "Rail and the growth of Victorian Leeds", true},
         "I would particularly like to draw your attention to my dissertation, \"Rail and the "
         "growth of Victorian Leeds\"."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(realise(c.item), c.text);
    }
}

TEST(Realiser, WritesTheLetterInParagraphsAndSignsIt) {
    LetterPlan plan;
    plan.paragraphs = {
        {{plan::Greeting{"Bluebonnet Outdoor Co. Hiring Team"}}},
        {{plan::Application{"Store Associate", "", false, "Bluebonnet Outdoor Co.",
                            plan::Application::Form::Apply}},
         {plan::OwnWords{"I live ten minutes from the store."}}},
        {},
        {{plan::Close{Tone::Formal, "", 0}}},
    };
    plan.signOff = "Yours sincerely,";
    plan.name = "Jo Park";
    EXPECT_EQ(realise(plan),
              "Dear Bluebonnet Outdoor Co. Hiring Team,\n\n"
              "I am writing to apply for the Store Associate position at Bluebonnet Outdoor Co. "
              "I live ten minutes from the store.\n\n"
              "I would be grateful for the opportunity to discuss my application with you. Thank "
              "you for your consideration.\n\n"
              "Yours sincerely,\nJo Park");
    plan.name.clear();
    EXPECT_TRUE(realise(plan).ends_with("consideration.\n\nYours sincerely,"));
}

}  // namespace
