/*
 * Holds the fixed word lists the letter writer checks text against, one per WordClass, and three
 * ways to query them: exact membership of one lower-case word, the sorted entries of a class, and
 * the first whole-word occurrence of any entry inside a lower-case text. The raw arrays are
 * unsorted and may repeat entries. A private table ties each array to its class and to a singular
 * display name. On first use every array is copied into a sorted, duplicate-free vector, and all
 * queries read those vectors. Matching is byte-exact, so callers must lower-case their words and
 * text first; classNamed folds only ASCII letters in the class name itself.
 */
#include "lexicon.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace letter_writer::lexicon {
namespace {

using List = std::span<const std::string_view>;

// Base forms of verbs that describe work done, with British and American spellings side by side
// because matching is exact. has() finds "lead" but not "led" or "leading", since each entry is
// compared as a whole with the key it is given.
constexpr std::string_view kAchievementVerbs[] = {
    "lead",      "manage",     "teach",    "coordinate", "supervise", "develop",  "design",
    "build",     "run",        "own",      "mentor",     "support",   "deliver",  "plan",
    "provide",   "administer", "prepare",  "maintain",   "train",     "analyse",  "analyze",
    "create",    "write",      "handle",   "oversee",    "monitor",   "assess",   "coach",
    "implement", "care",       "organise", "organize",   "drive",     "grow",     "sell",
    "negotiate", "present",    "launch",   "reduce",     "increase",  "improve",  "automate",
    "operate",   "serve",      "produce",  "edit",       "research",  "test",     "triage",
    "educate",   "advise",     "audit",    "reconcile",  "close",     "process",  "collaborate",
    "partner",   "work",       "help",     "ship",       "model",     "forecast", "report",
    "chair",     "attend",     "use",      "respond",    "answer",    "resolve",  "install",
    "repair",    "inspect",    "review",   "check",      "cover",     "record"};

// Words that mark a job title: roles, seniority words such as "senior" and "chief", and short
// forms such as "sre" or "vp". Some entries are written twice ("engineer", "nurse", "associate",
// "controller"). The copy built by sorted() keeps one of each, so has() and entries() see every
// title once.
constexpr std::string_view kJobTitles[] = {"engineer",
                                           "groundsman",
                                           "fundraiser",
                                           "firefighter",
                                           "commander",
                                           "sergeant",
                                           "lieutenant",
                                           "superintendent",
                                           "matron",
                                           "developer",
                                           "nurse",
                                           "teacher",
                                           "analyst",
                                           "manager",
                                           "designer",
                                           "consultant",
                                           "accountant",
                                           "assistant",
                                           "associate",
                                           "director",
                                           "lead",
                                           "head",
                                           "officer",
                                           "specialist",
                                           "coordinator",
                                           "administrator",
                                           "architect",
                                           "scientist",
                                           "technician",
                                           "intern",
                                           "trainee",
                                           "apprentice",
                                           "supervisor",
                                           "clerk",
                                           "advisor",
                                           "adviser",
                                           "representative",
                                           "executive",
                                           "instructor",
                                           "lecturer",
                                           "professor",
                                           "researcher",
                                           "editor",
                                           "writer",
                                           "chef",
                                           "cook",
                                           "driver",
                                           "operator",
                                           "agent",
                                           "planner",
                                           "controller",
                                           "auditor",
                                           "bookkeeper",
                                           "therapist",
                                           "pharmacist",
                                           "physician",
                                           "doctor",
                                           "midwife",
                                           "paramedic",
                                           "carer",
                                           "worker",
                                           "programmer",
                                           "tester",
                                           "owner",
                                           "founder",
                                           "partner",
                                           "president",
                                           "chief",
                                           "senior",
                                           "junior",
                                           "principal",
                                           "staff",
                                           "tutor",
                                           "librarian",
                                           "counsellor",
                                           "counselor",
                                           "buyer",
                                           "recruiter",
                                           "producer",
                                           "photographer",
                                           "electrician",
                                           "mechanic",
                                           "welder",
                                           "cashier",
                                           "barista",
                                           "volunteer",
                                           "fellow",
                                           "sister",
                                           "registrar",
                                           "steward",
                                           "dispatcher",
                                           "inspector",
                                           "surveyor",
                                           "economist",
                                           "statistician",
                                           "lawyer",
                                           "solicitor",
                                           "paralegal",
                                           "secretary",
                                           "receptionist",
                                           "headteacher",
                                           "educator",
                                           "coach",
                                           "strategist",
                                           "marketer",
                                           "sre",
                                           "devops",
                                           "qa",
                                           "cto",
                                           "ceo",
                                           "cfo",
                                           "vp",
                                           "ambassador",
                                           "leader",
                                           "operative",
                                           "trainer",
                                           "porter",
                                           "labourer",
                                           "courier",
                                           "waiter",
                                           "waitress",
                                           "bartender",
                                           "attendant",
                                           "caretaker",
                                           "cleaner",
                                           "picker",
                                           "packer",
                                           "foreman",
                                           "plumber",
                                           "carpenter",
                                           "dentist",
                                           "surgeon",
                                           "optometrist",
                                           "physiotherapist",
                                           "radiographer",
                                           "dietitian",
                                           "veterinarian",
                                           "actuary",
                                           "translator",
                                           "interpreter",
                                           "postdoc",
                                           "postdoctoral",
                                           "student",
                                           "graduate",
                                           "associate",
                                           "joiner",
                                           "bricklayer",
                                           "plasterer",
                                           "roofer",
                                           "glazier",
                                           "fitter",
                                           "installer",
                                           "engineer",
                                           "chemist",
                                           "biologist",
                                           "physicist",
                                           "geologist",
                                           "technologist",
                                           "hygienist",
                                           "sonographer",
                                           "pharmacologist",
                                           "lifeguard",
                                           "housekeeper",
                                           "nanny",
                                           "childminder",
                                           "merchandiser",
                                           "storeperson",
                                           "warehouseman",
                                           "hgv",
                                           "lgv",
                                           "hostess",
                                           "sommelier",
                                           "baker",
                                           "butcher",
                                           "florist",
                                           "hairdresser",
                                           "stylist",
                                           "beautician",
                                           "estimator",
                                           "draughtsman",
                                           "drafter",
                                           "machinist",
                                           "assembler",
                                           "controller",
                                           "teller",
                                           "underwriter",
                                           "broker",
                                           "valuer",
                                           "negotiator",
                                           "journalist",
                                           "reporter",
                                           "copywriter",
                                           "animator",
                                           "illustrator",
                                           "curator",
                                           "archivist",
                                           "conductor",
                                           "guard",
                                           "pilot",
                                           "navigator",
                                           "deckhand",
                                           "captain",
                                           "constable",
                                           "warden",
                                           "ranger",
                                           "gardener",
                                           "landscaper",
                                           "groundskeeper",
                                           "farmer",
                                           "vet",
                                           "nurse",
                                           "hca",
                                           "aide",
                                           "practitioner",
                                           "psychologist",
                                           "phlebotomist",
                                           "optician",
                                           "concierge",
                                           "barber"};

// Words that, as whole words, mark a name as an organisation: legal suffixes ("ltd", "gmbh"),
// kinds of place ("hospital", "café") and sector words. Accented entries such as "clínica" are
// compared byte for byte, so they match only text that uses the same bytes. Bytes with the high
// bit count as word characters in findIn, so "café" is still tested as one whole word. Short
// entries such as "co" or "as" match only whole, never inside "company" or "has".
constexpr std::string_view kOrganisationMarkers[] = {
    "ltd",          "limited",     "inc",          "plc",
    "llc",          "llp",         "gmbh",         "ag",
    "sa",           "bv",          "oy",           "ab",
    "as",           "co",          "company",      "corporation",
    "corp",         "group",       "trust",        "hospital",
    "hospitals",    "clinic",      "clínica",      "school",
    "schools",      "college",     "university",   "universität",
    "academy",      "council",     "bank",         "services",
    "solutions",    "systems",     "technologies", "technology",
    "labs",         "pharmacy",    "restaurant",   "hotel",
    "café",         "cafe",        "bakery",       "garage",
    "foods",        "logistics",   "transport",    "buses",
    "airlines",     "airways",     "rail",         "railways",
    "nhs",          "authority",   "agency",       "charity",
    "foundation",   "partners",    "associates",   "studio",
    "studios",      "brasserie",   "bistro",       "surgery",
    "practice",     "nursery",     "institute",    "museum",
    "library",      "ministry",    "police",       "constabulary",
    "centre",       "center",      "stores",       "supermarket",
    "supermarkets", "retail",      "holdings",     "industries",
    "enterprises",  "consulting",  "consultancy",  "media",
    "press",        "publishing",  "energy",       "utilities",
    "water",        "insurance",   "capital",      "ventures",
    "software",     "digital",     "analytics",    "health",
    "healthcare",   "homes",       "housing",      "partnership",
    "association",  "society",     "club",         "church",
    "diocese",      "parish",      "county",       "borough",
    "city",         "district",    "federation",   "union",
    "network",      "pcn",         "electrical",   "engineering",
    "construction", "builders",    "motors",       "freight",
    "express",      "plumbing",    "heating",      "catering",
    "kitchen",      "kitchens",    "pub",          "inn",
    "bar",          "gym",         "leisure",      "fitness",
    "dental",       "medical",     "veterinary",   "pharmaceuticals",
    "biotech",      "robotics",    "laboratories", "laboratory",
    "lab",          "observatory", "orchestra",    "theatre",
    "gallery",      "zoo",         "airport",      "port",
    "harbour",      "mill",        "works",        "factory",
    "farm",         "farms",       "markets",      "market",
    "shop",         "store",       "outlet",       "distribution",
    "fulfilment",   "salon",       "spa",          "home"};

// A part of an employer: said alone after "at", it names no one to work for.
constexpr std::string_view kUnitMarkers[] = {"ward",
                                             "branch",
                                             "lab",
                                             "unit",
                                             "department",
                                             "dept",
                                             "team",
                                             "platform",
                                             "division",
                                             "squad",
                                             "desk",
                                             "directorate",
                                             "faculty",
                                             "section",
                                             "wing",
                                             "theatres",
                                             "icu",
                                             "itu",
                                             "hdu",
                                             "a&e",
                                             "emergency department",
                                             "intensive care",
                                             "tribe",
                                             "chapter",
                                             "function",
                                             "programme",
                                             "project",
                                             "office of",
                                             "department of",
                                             "school of",
                                             "centre for",
                                             "group of"};

// Titles written before a name, without a full stop. findIn finds "dr" in "dr. kelly" because "."
// is not a word character. has() given the token "dr." finds nothing, so an exact lookup needs the
// stop removed first.
constexpr std::string_view kHonorifics[] = {"dr", "mrs",  "ms",        "mr",  "miss",
                                            "mx", "prof", "professor", "rev", "reverend"};

// Words that mark a qualification, from degree names to awards and registration. Hyphenated
// entries rely on '-' being a word character. In "three a-levels", "a-level" is rejected because
// "s" follows it, and "level" is rejected because "-" comes before it. Only "a-levels" matches
// whole.
constexpr std::string_view kQualificationWords[] = {"certificate",
                                                    "certification",
                                                    "certified",
                                                    "diploma",
                                                    "degree",
                                                    "bsc",
                                                    "ba",
                                                    "msc",
                                                    "ma",
                                                    "mba",
                                                    "phd",
                                                    "dphil",
                                                    "meng",
                                                    "beng",
                                                    "pgce",
                                                    "qts",
                                                    "nvq",
                                                    "btec",
                                                    "gcse",
                                                    "gcses",
                                                    "a-level",
                                                    "a-levels",
                                                    "level",
                                                    "licence",
                                                    "license",
                                                    "accreditation",
                                                    "qualification",
                                                    "cscs",
                                                    "cpc",
                                                    "hnd",
                                                    "hnc",
                                                    "apprenticeship",
                                                    "award",
                                                    "registration",
                                                    "registered",
                                                    "chartered",
                                                    "acca",
                                                    "cima",
                                                    "aca",
                                                    "cipd",
                                                    "prince2",
                                                    "cpa",
                                                    "bachelor",
                                                    "master",
                                                    "doctorate",
                                                    "honours",
                                                    "hons"};

// Words that say how well a language is spoken, from CEFR codes to plain words such as "good" or
// "some". Multi-word entries like "mother tongue" can be met through findIn, or through has() only
// when the key is exactly that phrase. In "professional working proficiency" findIn returns
// "professional working", which starts earlier than "working". "proficient" does not match inside
// "proficiency" because a letter follows it.
constexpr std::string_view kLanguageLevels[] = {"a1",
                                                "a2",
                                                "b1",
                                                "b2",
                                                "c1",
                                                "c2",
                                                "native",
                                                "mother tongue",
                                                "first language",
                                                "fluent",
                                                "bilingual",
                                                "proficient",
                                                "advanced",
                                                "upper-intermediate",
                                                "upper intermediate",
                                                "intermediate",
                                                "lower-intermediate",
                                                "conversational",
                                                "working",
                                                "professional working",
                                                "limited working",
                                                "basic",
                                                "elementary",
                                                "beginner",
                                                "good",
                                                "some",
                                                "schoolboy",
                                                "schoolgirl"};

// A requirement with one of these is welcome, not required.
constexpr std::string_view kWelcomeMarkers[] = {
    "a plus",       "plus",       "bonus",          "a bonus",       "nice to have",
    "nice-to-have", "desirable",  "an advantage",   "advantageous",  "advantage",
    "preferred",    "preferable", "ideally",        "welcome",       "welcomed",
    "beneficial",   "helpful",    "would be great", "would be nice", "not essential",
    "not required", "optional",   "a bonus point",  "great to have"};

// Verbs that open a sentence said to the writer, not to the employer.
constexpr std::string_view kInstructionVerbs[] = {
    "present", "frame",     "position", "describe",   "emphasise", "emphasize", "highlight",
    "stress",  "mention",   "keep",     "make",       "write",     "say",       "tell",
    "include", "add",       "avoid",    "use",        "sound",     "show",      "lead",
    "open",    "start",     "focus",    "sign",       "address",   "note",      "point",
    "explain", "play",      "draw",     "downplay",   "skip",      "omit",      "leave",
    "list",    "put",       "talk",     "bring",      "word",      "phrase",    "spin",
    "pitch",   "tailor",    "refer",    "push",       "sell",      "paint",     "treat",
    "call",    "cite",      "feature",  "foreground", "underline", "showcase",  "name",
    "don't",   "do",        "never",    "be",         "go",        "aim",       "limit",
    "stay",    "try",       "ensure",   "remember",   "tone",      "no",        "not",
    "nothing", "cut",       "drop",     "lose",       "remove",    "hide",      "ignore",
    "spell",   "translate", "address",  "greet",      "end",       "close",     "finish",
    "sign-off"};

// Words about the letter or its making: a sentence with one is a note to
// the writer.
constexpr std::string_view kWritingWords[] = {"cv",
                                              "résumé",
                                              "resume",
                                              "letter",
                                              "cover letter",
                                              "posting",
                                              "advert",
                                              "the ad",
                                              "their ad",
                                              "job ad",
                                              "listing",
                                              "tone",
                                              "paragraph",
                                              "sentence",
                                              "wording",
                                              "draft",
                                              "please",
                                              "mention",
                                              "mention it",
                                              "they say",
                                              "they want",
                                              "they ask",
                                              "their posting",
                                              "the posting",
                                              "the job description",
                                              "the description",
                                              "map to",
                                              "maps to",
                                              "map directly",
                                              "maps directly",
                                              "the writer",
                                              "word count",
                                              "words long",
                                              "sign off",
                                              "sign-off",
                                              "greeting",
                                              "salutation",
                                              "as a strength",
                                              "the reader",
                                              "recruiter will",
                                              "don't say",
                                              "do not say",
                                              "don't mention",
                                              "do not mention",
                                              "leave out",
                                              "play down",
                                              "downplay",
                                              "rather not",
                                              "would rather",
                                              "out of date",
                                              "it is actually",
                                              "it's actually",
                                              "did not put",
                                              "didn't put"};

// A web page's furniture, taken with the text of an ad.
constexpr std::string_view kPageHeaderWords[] = {
    "careers",    "career",    "jobs",    "vacancies",   "vacancy",        "job details",
    "job advert", "apply now", "menu",    "search jobs", "back to search", "save job",
    "sign in",    "log in",    "cookies", "page",        "job board",      "print"};

// Common English small words that foreignLanguageOf counts, one token at a time through has(), to
// weigh English against the other languages. "i" and "to" are also in the Polish list. Each such
// token in a text therefore adds one to both the English and the Polish counts.
constexpr std::string_view kEnglish[] = {
    "the",  "and", "of", "to",   "in",   "for",   "with", "is",  "are", "on",   "at",
    "an",   "as",  "by", "from", "this", "that",  "we",   "you", "our", "your", "will",
    "have", "be",  "i",  "my",   "who",  "which", "or",   "it",  "was", "were", "has"};
// German small words plus words common on a German CV or advert ("lebenslauf", "berufserfahrung",
// "vollzeit"). Each one found adds one to German's count in foreignLanguageOf. Entries with
// umlauts are several bytes long and match only when the text uses the same bytes.
constexpr std::string_view kGerman[] = {"und",
                                        "der",
                                        "die",
                                        "das",
                                        "mit",
                                        "für",
                                        "ist",
                                        "wir",
                                        "sie",
                                        "ich",
                                        "nicht",
                                        "eine",
                                        "ein",
                                        "von",
                                        "zu",
                                        "den",
                                        "im",
                                        "auf",
                                        "bei",
                                        "als",
                                        "oder",
                                        "auch",
                                        "dem",
                                        "des",
                                        "sind",
                                        "unsere",
                                        "ihre",
                                        "zur",
                                        "zum",
                                        "über",
                                        "werden",
                                        "einen",
                                        "kenntnisse",
                                        "lebenslauf",
                                        "berufserfahrung",
                                        "sprachen",
                                        "ausbildung",
                                        "heute",
                                        "seit",
                                        "persönliche",
                                        "daten",
                                        "wohnort",
                                        "muttersprache",
                                        "grundkenntnisse",
                                        "englisch",
                                        "deutsch",
                                        "aufgaben",
                                        "bis",
                                        "suchen",
                                        "ihr",
                                        "ihnen",
                                        "stelle",
                                        "erfahrung",
                                        "bewerbung",
                                        "unbefristet",
                                        "vollzeit"};
// French small words and CV headings. A word held by several lists adds to each of them: "des"
// also counts for German, and "un" also counts for Spanish and Italian. foreignLanguageOf keeps
// the largest count and, on a tie, the language listed earlier in its own order, so German wins a
// tie with French.
constexpr std::string_view kFrench[] = {
    "et",          "le",          "la",         "les",
    "des",         "du",          "une",        "est",
    "pour",        "avec",        "dans",       "nous",
    "vous",        "je",          "sur",        "au",
    "aux",         "un",          "que",        "qui",
    "sont",        "votre",       "notre",      "vos",
    "nos",         "être",        "expérience", "poste",
    "ou",          "par",         "en",         "professionnelle",
    "formation",   "compétences", "langues",    "aujourd'hui",
    "depuis",      "diplôme",     "anglais",    "français",
    "candidature", "recherchons"};
// Spanish small words and CV headings. As a worked count, "la empresa que buscamos" gives Spanish
// 4 ("la", "empresa", "que", "buscamos"), French 2 ("la", "que"), Italian 1 ("la") and Portuguese
// 1 ("que"). Spanish is then the best of the others.
constexpr std::string_view kSpanish[] = {
    "y",           "el",         "los",    "las",         "del",      "con",        "para",
    "una",         "es",         "por",    "que",         "nuestro",  "nuestra",    "se",
    "su",          "sus",        "como",   "experiencia", "puesto",   "empresa",    "al",
    "lo",          "un",         "la",     "de",          "en",       "formación",  "idiomas",
    "habilidades", "actualidad", "inglés", "español",     "buscamos", "candidatura"};
// Italian small words and CV headings, including the one-letter "e" and "è". The scan in
// foreignLanguageOf treats high-bit bytes as letters, so "è" reaches has() as a single key and can
// match this entry.
constexpr std::string_view kItalian[] = {
    "il",      "della",    "con",       "per",        "una",        "sono",   "che",
    "gli",     "nel",      "nella",     "degli",      "delle",      "di",     "è",
    "un",      "la",       "le",        "e",          "esperienza", "lavoro", "azienda",
    "anche",   "dei",      "alla",      "formazione", "competenze", "lingue", "oggi",
    "inglese", "italiano", "cerchiamo", "candidatura"};
// Dutch small words and CV headings. Many are shared: "die" and "als" with German, "en" with
// French and Spanish, "de" with Spanish and Portuguese. So a Dutch text also raises those
// languages' counts, and only the Dutch-only words separate it from them.
constexpr std::string_view kDutch[] = {
    "het",   "van",    "een",        "met",          "voor",      "wij",          "je",
    "zijn",  "op",     "niet",       "ook",          "ik",        "de",           "en",
    "jij",   "onze",   "ervaring",   "bij",          "naar",      "werk",         "als",
    "dat",   "die",    "wordt",      "werkervaring", "opleiding", "vaardigheden", "talen",
    "heden", "engels", "nederlands", "zoeken",       "vacature"};
// Portuguese small words and CV headings. "o", "e" and "de" are single short tokens. "não", "é"
// and "experiência" contain multi-byte letters and match only text encoded the same way.
constexpr std::string_view kPortuguese[] = {
    "os",        "da",          "do",       "com",          "para",    "uma",   "em",
    "não",       "que",         "dos",      "das",          "na",      "no",    "nossa",
    "nosso",     "experiência", "é",        "um",           "e",       "o",     "de",
    "se",        "ao",          "formação", "competências", "idiomas", "atual", "inglês",
    "português", "procuramos",  "vaga"};
// Polish small words and CV headings. "i" and "to" are also English, and "na" and "do" are also
// Portuguese. In an English text each "i" or "to" raises the English and Polish counts together,
// which the ratio test in foreignLanguageOf has to outweigh.
constexpr std::string_view kPolish[] = {"w",
                                        "z",
                                        "na",
                                        "do",
                                        "jest",
                                        "się",
                                        "oraz",
                                        "dla",
                                        "że",
                                        "nie",
                                        "jako",
                                        "od",
                                        "po",
                                        "przez",
                                        "pracy",
                                        "doświadczenie",
                                        "lub",
                                        "i",
                                        "to",
                                        "jak",
                                        "wykształcenie",
                                        "umiejętności",
                                        "języki",
                                        "obecnie",
                                        "angielski",
                                        "polski",
                                        "szukamy",
                                        "oferta"};

// Ties one class to its display name and to its raw list as written above, before sorting and
// removing repeats.
struct Entry {
    WordClass wordClass;
    // The name classNamed compares against after lowering and dropping one plural "s". It must be
    // lower case and singular, or no spelling of it can be reached.
    std::string_view singular;
    // A view over one of the static constexpr arrays above, so it refers to storage that lasts for
    // the whole program.
    List words;
};

// The one place where each class is tied to its list and name; both classNamed and sorted() walk
// it in order. A class left out would have no name and an empty list in sorted(). A class listed
// twice would end with the later list, because assign overwrites the earlier one.
const std::array<Entry, 19>& table() {
    // A function-local static: built once, on the first call. C++ makes that first initialisation
    // thread-safe, so concurrent first calls see one table.
    static const std::array<Entry, 19> t = {{
        {WordClass::AchievementVerb, "achievement verb", kAchievementVerbs},
        {WordClass::JobTitle, "job title", kJobTitles},
        {WordClass::OrganisationMarker, "organisation marker", kOrganisationMarkers},
        {WordClass::UnitMarker, "unit marker", kUnitMarkers},
        {WordClass::Honorific, "honorific", kHonorifics},
        {WordClass::QualificationWord, "qualification word", kQualificationWords},
        {WordClass::LanguageLevel, "language level", kLanguageLevels},
        {WordClass::WelcomeMarker, "welcome marker", kWelcomeMarkers},
        {WordClass::InstructionVerb, "instruction verb", kInstructionVerbs},
        {WordClass::WritingWord, "writing word", kWritingWords},
        {WordClass::PageHeaderWord, "page header word", kPageHeaderWords},
        {WordClass::EnglishFunctionWord, "english function word", kEnglish},
        {WordClass::GermanFunctionWord, "german function word", kGerman},
        {WordClass::FrenchFunctionWord, "french function word", kFrench},
        {WordClass::SpanishFunctionWord, "spanish function word", kSpanish},
        {WordClass::ItalianFunctionWord, "italian function word", kItalian},
        {WordClass::DutchFunctionWord, "dutch function word", kDutch},
        {WordClass::PortugueseFunctionWord, "portuguese function word", kPortuguese},
        {WordClass::PolishFunctionWord, "polish function word", kPolish},
    }};
    // Returned by reference to the static, so callers and the spans made from it never outlive
    // their storage.
    return t;
}

// Returns the sorted, duplicate-free copy of a class's list. The copies for all 19 classes are
// built together on the first call and kept for the rest of the program. After that, each lookup
// is a binary search rather than a scan of the raw array.
const std::vector<std::string_view>& sorted(WordClass wordClass) {
    static const auto all = [] {
        // One slot per class. A slot no table entry fills stays an empty vector, so has() and
        // findIn report nothing for it.
        std::array<std::vector<std::string_view>, 19> lists;
        for (const auto& e : table()) {
            // Slots are indexed by the enum's numeric value, not by table order. Every class in
            // the table must therefore convert to an index below 19.
            auto& list = lists[static_cast<std::size_t>(e.wordClass)];
            list.assign(e.words.begin(), e.words.end());
            // std::sort orders string_views byte by byte, the same ordering std::binary_search
            // uses in has(). Any other sort order would make lookups miss words that are present.
            std::sort(list.begin(), list.end());
            // std::unique removes only neighbouring repeats, which is why it must run after the
            // sort. For example, the two "engineer" entries become one.
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
        // The lambda runs once, and its result initialises the static `all`.
        return lists;
    }();
    return all[static_cast<std::size_t>(wordClass)];
}

// Whether a byte continues a word, for findIn's whole-word test: ASCII letters and digits, '&',
// '-', and every byte with the high bit set, so each byte of a UTF-8 letter such as "é" counts.
// Apostrophes, spaces, dots and slashes end a word, so "nurse's" still contains the whole word
// "nurse", while "nurses" does not.
bool wordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (static_cast<unsigned char>(c) & 0x80) != 0 || c == '&' || c == '-';
}

}  // namespace

// Maps a display name to its class. ASCII letters are lowered, one trailing "s" is dropped unless
// the name ends in "ss", and the result must equal an entry's singular exactly. "Job Titles"
// becomes "job title" and matches; "job-titles" and "jobtitle" do not. An unknown name gives
// nullopt.
std::optional<WordClass> classNamed(std::string_view name) {
    std::string lower(name);
    // Only A to Z are folded; other bytes, including non-ASCII letters, are kept as given.
    for (auto& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // At most one "s" is dropped, so "honorifics" becomes "honorific". A name ending in "ss" keeps
    // both letters and is compared as it stands.
    if (lower.ends_with("s") && !lower.ends_with("ss")) {
        lower.pop_back();
    }
    // A plain scan over the 19 table entries in order. The first entry whose singular equals the
    // lowered name decides the class.
    for (const auto& e : table()) {
        if (e.singular == lower) {
            return e.wordClass;
        }
    }
    return std::nullopt;
}

// The entries of a class in byte order, each once. The span views the vector owned by sorted(),
// which lives until the program ends, so a caller may keep it.
std::span<const std::string_view> entries(WordClass wordClass) {
    return sorted(wordClass);
}

// Exact, case-sensitive membership of one key in a class's sorted list. The key must already be
// lower case. Because whole entries are compared, a multi-word entry such as "cover letter"
// matches only when lowerWord is exactly that phrase, and "Nurse" finds nothing in the job titles.
bool has(WordClass wordClass, std::string_view lowerWord) {
    const auto& list = sorted(wordClass);
    // Relies on the byte order set up in sorted(); a list not sorted that way would give wrong
    // answers without any error.
    return std::binary_search(list.begin(), list.end(), lowerWord);
}

// The same test, reached through the display name. An unknown or misspelt name gives false rather
// than an error, exactly as if the word were not in the list.
bool has(std::string_view className, std::string_view lowerWord) {
    auto wordClass = classNamed(className);
    return wordClass && has(*wordClass, lowerWord);
}

// Returns the earliest whole-word occurrence in lowerText of any entry of the class, as the entry
// and its byte offset, or nothing. Entries are searched one at a time. Hits inside longer words
// are skipped until a whole one is found, and only that first whole hit is compared with the best
// so far. The text must already be lower case, because find compares bytes exactly.
std::optional<Found> findIn(WordClass wordClass, std::string_view lowerText) {
    std::optional<Found> best;
    for (auto entry : sorted(wordClass)) {
        // Stepping on by one byte, not by the entry's length, also tries overlapping hits. An
        // entry rejected as part of a longer word at one place can still match whole further on.
        for (auto at = lowerText.find(entry); at != std::string_view::npos;
             at = lowerText.find(entry, at + 1)) {
            auto end = at + entry.size();
            // A hit is whole when no word character touches either end. In "unhelpful", "helpful"
            // starts at 2 after "n", so it is skipped; in "would be helpful." it is kept because
            // "." follows it.
            bool whole = (at == 0 || !wordChar(lowerText[at - 1])) &&
                         (end == lowerText.size() || !wordChar(lowerText[end]));
            if (whole) {
                // The earliest; of two at one place, the longer ("a plus" over "plus").
                if (!best || at < best->at ||
                    (at == best->at && entry.size() > best->entry.size())) {
                    // The entry view points into the static list, so it stays valid for the whole
                    // program. The offset refers to the caller's text, which must still exist for
                    // the offset to be used.
                    best = Found{entry, at};
                }
                // Any later whole hit of this same entry would start further on and could never
                // beat this one, so the rest of its hits are not searched.
                break;
            }
        }
    }
    // nullopt when no entry occurs as a whole word, as for empty text or text with upper-case
    // letters that only match once lowered.
    return best;
}

}  // namespace letter_writer::lexicon
