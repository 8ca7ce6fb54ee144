/*
 * Builds sample letter requests as Application values, each from a label and three text blocks,
 * plus a helper that pads a CV to a word count. Each fixture function returns a fresh Application
 * by aggregate initialisation, in the order name, CV, job description, comments. The fixtures
 * differ in layout as well as content: capitalised headings, credentials after a name, a contact
 * named in the posting, a salary the comments rule out, and a one-line comments string.
 * withEarlierProjects appends a heading to a CV and then generated bullet lines until a whitespace
 * word count reaches the target.
 */
#pragma once

// Realistic applications for the built-in writer: a CV, a job description
// and the applicant's comments each, written the way people paste them.
// Shared by the writer's tests and its benchmark.

#include <string>

namespace letter_fixtures {

// Braces fill name, cv, jobDescription and comments in declaration order, so reordering the fields
// would silently shuffle every fixture's texts.
struct Application {
    // Points at a string literal in every fixture here, so it stays valid for the whole run;
    // copying an Application copies the pointer, not the text.
    const char* name;
    // Held by value, so each call to a fixture builds fresh strings that callers may change
    // freely.
    std::string cv;
    std::string jobDescription;
    // In each fixture here, the comments combine facts to include with a request about tone or
    // length.
    std::string comments;
};

// A nurse moving home to a clinic; credentials after the name, languages
// and places that are not skills.
inline Application nurse() {
    // Raw literals with the TEXT delimiter need no escaping for quotes, apostrophes or
    // parentheses. Each text starts right after the opening parenthesis, and because the closing
    // delimiter sits on its own line, each of these texts ends with a newline. Letters outside
    // ASCII reach the string as the bytes of the compiler's narrow execution character set. This
    // CV puts credentials after the name, uses middle dots on its contact line and ends with a
    // Languages section; the comments give a start week and a tone.
    return {
        "nurse", R"TEXT(Núria Puig Ferrer, RN, BSN
Registered Nurse · London, United Kingdom · nuria.puig@example.com · +44 7700 900123

Profile
Registered nurse with 8 years of experience in acute surgical wards and community clinics, specialising in wound care and patient education. Calm under pressure, careful with documentation and happiest when patients leave understanding their own care.

Experience
Senior Staff Nurse, St Thomas' Hospital, London (2019 to present)
- Led the tissue viability link-nurse programme for a 32-bed surgical ward, cutting hospital-acquired pressure ulcers by 41% in two years.
- Managed wound care for 25 to 30 post-operative patients a week, including negative pressure wound therapy and complex dressings.
- Trained 14 newly qualified nurses in wound assessment and electronic documentation.
- Coordinated discharge planning with community teams, reducing readmissions for wound complications from 9% to 4%.

Staff Nurse, Hospital Universitari Vall d'Hebron, Barcelona (2016 to 2019)
- Cared for patients in a 24-bed general surgery unit across day and night shifts.
- Ran a weekly diabetic foot clinic with the podiatry team for about 40 patients.
- Wrote patient leaflets on caring for wounds at home, in Catalan, Spanish and English.

Education
BSc (Hons) Nursing, Universitat de Barcelona (2016)
Postgraduate Certificate in Tissue Viability, King's College London (2021)

Skills
Wound care, negative pressure wound therapy, medication administration, patient education, infection control, electronic health records.

Languages
Catalan (native), Spanish (native), English (fluent)
)TEXT",
        R"TEXT(Clinic Nurse – Wound Care
Clínica Dermatològica Sant Jordi

Clínica Dermatològica Sant Jordi is a private outpatient clinic in Barcelona that treats chronic wounds, burns and skin conditions for around 600 patients a month.

Your responsibilities
- Assess and treat chronic and post-surgical wounds, including negative pressure wound therapy.
- Teach patients and families how to care for wounds at home.
- Keep accurate electronic health records and take part in audits.
- Work with our dermatologists and podiatrists on complex cases.

What we are looking for
- Registered nurse with at least 3 years of experience in wound care.
- Experience with medication administration and infection control.
- Catalan and Spanish; English is a plus for international patients.

Location: Barcelona (Eixample). Start date: March.
)TEXT",
        R"TEXT(I'm moving back to Barcelona in March. Please don't apologise for my years abroad, and mention that I can start the week of 10 March. Keep it warm.
)TEXT"};
}

// A senior backend engineer whose CV is typed with its name and headings in
// capitals.
inline Application backendEngineer() {
    // The name and headings are in capitals with pipe separators, and the figures carry thousands
    // separators and currency signs. The posting states a salary range that the comments ask to
    // leave out.
    return {
        "backend engineer", R"TEXT(DANIEL OKAFOR
Senior Backend Engineer | Toronto, ON | daniel.okafor@example.com | github.com/dokafor

SUMMARY
Backend engineer with 11 years of experience designing payment and ledger systems in Java, Kotlin and Go. I like correctness problems: money that must add up, events that must arrive once, and systems that can be explained to an auditor.

EXPERIENCE
Staff Software Engineer, Maplebank Digital (2020 to present)
- Led the partitioning of the double-entry ledger from one PostgreSQL database into 64 shards, raising write throughput from 2,000 to 19,000 postings per second with zero reconciliation breaks.
- Designed idempotent REST APIs for card settlement used by 12 internal teams, with OpenAPI contracts and consumer-driven tests.
- Cut month-end close from three days to six hours by replacing batch reconciliation with streaming checks on Kafka.
- Mentored five engineers and ran the backend guild's design review for two years.
- Owned the incident process for the payments platform; on-call pages fell by 60% after we rewrote the alerting.

Senior Software Engineer, Northlake Payments (2016 to 2020)
- Built the merchant payout service in Kotlin that moves $1.2 billion a year across 9 currencies.
- Introduced event sourcing for payout state, which made every balance traceable to its source events.
- Reduced p99 latency of the authorisation path from 480 ms to 95 ms by removing synchronous calls to the fraud service.

Software Engineer, Quillstone Insurance (2013 to 2016)
- Wrote the policy billing engine in Java and migrated 400,000 policies from a mainframe export.
- Automated premium calculations that had been done by hand in spreadsheets.

EDUCATION
B.A.Sc. Computer Engineering, University of Waterloo (2013)

SKILLS
Java, Kotlin, Go, PostgreSQL, Kafka, Kubernetes, REST APIs, gRPC, event sourcing, double-entry accounting, observability.
)TEXT",
        R"TEXT(Senior Backend Engineer, Ledger Platform

Tallyport is hiring a Senior Backend Engineer to join the Ledger Platform team. We build the accounting core that 3,000 online businesses use to move and reconcile money every day.

What you'll do
- Design and scale our double-entry ledger on PostgreSQL as volumes grow tenfold.
- Build REST APIs that other teams can trust, with clear contracts and idempotency.
- Stream ledger events through Kafka to our reporting and reconciliation services.
- Mentor engineers and lead design reviews.

What you bring
- 7+ years building backend systems in Java, Kotlin or Go.
- Deep knowledge of PostgreSQL, including partitioning and query tuning.
- Experience with event sourcing or other audit-friendly designs.
- Comfort on call for systems that handle money.

Location: Remote (Canada, Eastern time zone overlap). Salary: CAD 180,000 to 210,000.
)TEXT",
        R"TEXT(Lead with the ledger partitioning. Mention that I'm in Toronto and fine with Eastern time. Please keep it confident, not boastful, and don't mention salary.
)TEXT"};
}

// A teacher moving into data analysis; the comments name the addressee and
// a length.
inline Application teacher() {
    // The comments carry three separate instructions: an addressee taken from the posting's team
    // name, a certificate with its completion month, and a word limit of 350.
    return {
        "teacher", R"TEXT(Sofía Hernández
Secondary Mathematics Teacher moving into data analysis
Manchester, UK · sofia.hernandez@example.net

Profile
Mathematics teacher with 9 years of experience who has spent the last three years turning school data into decisions. I enjoy finding the pattern in messy numbers and explaining it to people who are not analysts.

Experience
Head of Mathematics, Oakfield Academy, Manchester (2019 to present)
- Built a Power BI attendance dashboard, fed from the school's SQL Server database, that the senior leadership team uses every week; persistent absence fell from 18% to 11% in two years.
- Analysed assessment results for 1,200 students in Excel and SQL to target intervention groups, lifting the share of students reaching grade 5 from 46% to 58%.
- Led a department of 7 teachers and managed a budget of £24,000.
- Presented termly data reports to governors.

Mathematics Teacher, Riverside High School, Salford (2015 to 2019)
- Taught GCSE and A-level mathematics to classes of up to 32 students.
- Wrote the department's spreadsheet for tracking homework completion, later adopted by three other departments.

Education
PGCE Secondary Mathematics, University of Manchester (2015)
BSc Mathematics, University of Leeds (2014)
Google Data Analytics Professional Certificate (2024)

Skills
SQL, Power BI, Excel (pivot tables, Power Query), Python (pandas, basic), data visualisation, statistics.
)TEXT",
        R"TEXT(Data Analyst – Customer Insight
Brightline Energy

Brightline Energy is a renewable energy supplier with 400,000 customers across the North West. Our Customer Insight team turns customer and billing data into decisions for marketing, operations and pricing.

Responsibilities
- Build and maintain Power BI dashboards for the operations and marketing teams.
- Write SQL queries against our customer data warehouse.
- Analyse churn and payment behaviour and present findings to non-technical colleagues.
- Support pricing decisions with clear, well-checked analysis.

Requirements
- Strong SQL and Excel skills.
- Experience with Power BI or a similar tool.
- Ability to explain data to people without an analytics background.
- A degree in a numerate subject.
- Python is a plus.

Location: Manchester (hybrid, two days a week in the office).
)TEXT",
        R"TEXT(Address it to the Customer Insight hiring manager. Highlight the attendance dashboard I built in Power BI. I finished the Google Data Analytics certificate in May 2024. Keep it under 350 words.
)TEXT"};
}

// The texts shipped in examples/, as they stood when this was written.
inline Application example() {
    // Here the languages sit inside the Skills section as one line rather than under their own
    // heading. The comments ask about relocation, tone and one named piece of work.
    return {
        "example", R"TEXT(Marta Ilvesköld
Backend Engineer · Tampere, Finland · marta.ilveskold@example.org · +358 40 555 0192

Summary
Backend engineer with 7 years of experience building data-heavy web services in Go and Python. I care about systems that stay understandable as they grow: clear APIs, honest monitoring and deployments nobody is afraid of.

Experience
Senior Backend Engineer, Kestrelworks Oy (2021 to present)
- Led the move of our route-planning service from a single PostgreSQL instance to a partitioned cluster, cutting p95 query latency from 900 ms to 120 ms.
- Designed the public REST API for fleet customers, with versioning, rate limiting and OpenAPI documentation used by 40 integrators.
- Introduced tracing with OpenTelemetry and wrote the on-call runbooks; pages per week dropped from eleven to two.
- Mentored three junior engineers through their first production launches.

Backend Engineer, Lumo Analytics (2017 to 2021)
- Built ingestion pipelines in Python and Kafka that process 30 million sensor events a day.
- Maintained the Kubernetes deployment of twelve services and moved CI from hand-written scripts to GitHub Actions.
- Wrote the data retention tooling that made the company's GDPR audit pass on the first attempt.

Education
M.Sc. in Computer Science, Tampere University (2017). Thesis on consistent hashing under node churn.

Skills
Go, Python, PostgreSQL, Kafka, Kubernetes, Terraform, OpenTelemetry, REST and gRPC API design.
Languages: Finnish (native), English (fluent), Swedish (good).
)TEXT",
        R"TEXT(Senior Backend Engineer at Northwind Freight Labs

About Northwind Freight Labs
We build the scheduling platform that 300 regional carriers use to plan deliveries across the Nordics. Our product is a set of Go services on Kubernetes behind a public API, and our customers rely on it every morning at 5 a.m.

What you will do
- Own the design and evolution of our carrier-facing REST API, including versioning and documentation.
- Scale our PostgreSQL data layer as shipment volumes double over the next two years.
- Improve observability: tracing, metrics and alerting that tell us about problems before customers do.
- Take part in a fair on-call rotation and help us keep deployments boring.
- Share what you know with a team of six engineers, two of whom are early in their careers.

What we are looking for
- Several years of experience building backend services in Go (Python is a plus).
- Solid PostgreSQL knowledge, including query tuning and partitioning.
- Experience running services on Kubernetes.
- Clear written communication in English; Finnish or Swedish is welcome but not required.

Location: Helsinki or remote within the EU. Start date: spring.
)TEXT",
        R"TEXT(I can relocate to Helsinki from April, and I am happy to visit the office for the first few weeks either way. Please keep the tone warm but professional, and mention the latency work at Kestrelworks.
)TEXT"};
}

// An accountant with a short CV and a contact named in the posting; the
// comments ask for a short letter.
inline Application accountant() {
    // The comments are an ordinary literal, not a raw one, so unlike every other fixture text they
    // end without a newline. The posting names its company and hiring manager on labelled header
    // lines.
    return {"accountant",
            R"TEXT(Łukasz Wiśniewski
Accountant | Dublin, Ireland | lukasz.w@example.org

Summary
Chartered accountant with 6 years of experience in month-end close, VAT returns and management reporting for mid-sized manufacturers.

Experience
Senior Accountant, Harbour Foods Ltd (2021 to present)
- Shortened the month-end close from ten working days to five by automating bank reconciliations in Xero.
- Prepared quarterly VAT returns for three Irish entities with no penalties in four years.
- Built the management reporting pack in Excel that the board reviews every month.

Accountant, Kerr & Doyle Chartered Accountants (2018 to 2021)
- Managed a portfolio of 35 small business clients, from bookkeeping to year-end accounts.

Education
ACCA, 2020. BA in Accounting and Finance, University College Dublin (2018).

Skills
Xero, Sage, Excel, VAT returns, month-end close, management reporting, IFRS.
)TEXT",
            R"TEXT(Finance Manager
Company: Clover Bikes
Hiring manager: Ms. Aoife Byrne

Clover Bikes designs and sells electric bikes across Ireland and the UK.

Responsibilities
- Own the month-end close and management reporting.
- Prepare VAT returns for our Irish and UK companies.
- Improve our use of Xero and automate manual reconciliations.

Requirements
- Qualified accountant (ACCA, ACA or CIMA).
- 5+ years of experience, ideally in retail or manufacturing.
- Strong Excel skills.
)TEXT",
            "Keep it short. I can start in four weeks."};
}

// Older roles, written out at length, to take a CV past `words` words.
inline std::string withEarlierProjects(std::string cv, std::size_t words) {
    // There are eight systems and four stacks; the moduli 8 and 4 in the loop below must match
    // these counts, since a smaller array would be indexed past its end.
    static const char* systems[] = {"billing",       "invoicing", "settlement",    "payout",
                                    "fraud scoring", "reporting", "notifications", "search"};
    static const char* stacks[] = {"Java and Spring", "Kotlin and Ktor", "Go", "Python and Django"};
    // The heading is appended before the first count, so its two words count toward the target,
    // and it is added even when the CV already reaches the target.
    cv += "\nEARLIER PROJECTS\n";
    // Counts runs of characters other than space, newline and tab: "a  b\nc" gives 3. Any other
    // character, including a carriage return or a middle dot, counts as part of a word, so "London
    // · UK" counts as 3.
    auto count = [](const std::string& text) {
        std::size_t n = 0;
        bool in = false;
        for (char c : text) {
            bool space = c == ' ' || c == '\n' || c == '\t';
            // A word starts where a non-space character follows a space or the start of the text.
            n += (!space && !in) ? 1 : 0;
            in = !space;
        }
        return n;
    };
    // The whole CV is recounted before each bullet, so the result has at least `words` words.
    // Since a bullet runs 30 to 33 words, the result exceeds the target by at most 32.
    for (int i = 0; count(cv) < words; ++i) {
        // The pairing of system and stack repeats every eight bullets while the numbers keep
        // rising: i = 9 gives invoicing in Kotlin and Ktor, project 10, 19 jobs and 29%. The
        // percentage wraps every 50 bullets, staying between 20 and 69.
        cv += "- Rebuilt the " + std::string(systems[i % 8]) + " service in " + stacks[i % 4] +
              " for project " + std::to_string(i + 1) + ", moving " + std::to_string(10 + i) +
              " jobs off the nightly batch and cutting its run time by " +
              std::to_string(20 + i % 50) + "% while keeping the existing reports unchanged.\n";
    }
    // cv is a by-value parameter, so an lvalue argument is copied and the caller's string is left
    // unchanged.
    return cv;
}

}  // namespace letter_fixtures
