/*
 * Turns script lines into action descriptor calls and prints the outcomes in the same notation.
 * runLine hands a line to a Parser, which builds descriptors, references and lists through the
 * host's suites, then makes the control call and reports its status and result. Printing runs the
 * other way: describe, valueText, listText and referenceText call one another down the nested
 * values. Handles made while parsing belong to the Parser and live until runLine returns, whereas
 * those fetched for printing are freed as soon as their text exists. Lines for a suspended history
 * wait in globals, so setSuspendedLines must come before the host runs the callback.
 */
#include "event_script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// --- reading ---------------------------------------------------------------

class Parser {
  public:
    // Keeps a reference to the suites, which must outlive the parser because the destructor calls
    // them, but its own copy of the text.
    Parser(const Suites& suites, const std::string& text) : s_(suites), text_(text) {}

    // Frees every handle the parser made, nested ones included, even when parsing stopped with an
    // exception. Whatever descriptor() or reference() returned must therefore not be used, or
    // freed by the caller, after the parser is gone.
    ~Parser() {
        for (PIActionDescriptor d : descriptors_)
            s_.descriptor->Free(d);
        for (PIActionReference r : references_)
            s_.reference->Free(r);
        for (PIActionList l : lists_)
            s_.list->Free(l);
        for (Handle h : aliases_)
            s_.handle->Dispose(h);
    }

    // Returns an empty string, without throwing or moving on, when the next character is neither a
    // letter, a digit nor '-'. Callers decide what an empty word means.
    std::string word() {
        skip();
        std::string out;
        while (at_ < text_.size() && (std::isalnum(uint8_t(text_[at_])) || text_[at_] == '-'))
            out += text_[at_++];
        return out;
    }
    bool done() {
        skip();
        return at_ >= text_.size();
    }
    bool peek(char c) {
        skip();
        return at_ < text_.size() && text_[at_] == c;
    }
    void expect(char c) {
        if (!peek(c))
            throw std::runtime_error(std::string("expected '") + c + "' at " + std::to_string(at_));
        ++at_;
    }
    // A backslash makes the next character literal, whatever it is: \" gives a quote and \n gives
    // a plain n. Spaces inside the quotes are kept because skip() runs only before the opening
    // one.
    std::string quoted() {
        expect('"');
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\')
                ++at_;
            if (at_ < text_.size())
                out += text_[at_++];
        }
        expect('"');
        return out;
    }
    // 'Code' or "stringID".
    OSType id() {
        if (peek('"')) {
            DescriptorTypeID type = 0;
            const std::string word = quoted();
            if (s_.control->StringIDToTypeID(word.c_str(), &type))
                throw std::runtime_error("no type for \"" + word + "\"");
            return type;
        }
        expect('\'');
        // at_ is just past the opening quote, so four characters and the closing quote must
        // remain. Nothing is skipped here: the spaces that pad a code such as 'Hd  ' are part of
        // it and must be written out.
        if (at_ + 5 > text_.size() || text_[at_ + 4] != '\'')
            throw std::runtime_error("a code has four characters");
        // The first character ends up in the highest byte: 'Lyr ' becomes 0x4C797220. idText takes
        // the bytes apart in the same order.
        OSType code = 0;
        for (int i = 0; i < 4; ++i)
            code = code << 8 | uint8_t(text_[at_ + size_t(i)]);
        at_ += 5;
        return code;
    }
    // The spelling, not the value, decides the type: 2 is an integer, while 2.0 and 2e1 are
    // floats. putValue relies on this to choose between PutInteger and PutFloat.
    double number(bool& isFloat) {
        skip();
        const char* start = text_.c_str() + at_;
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        if (end == start)
            throw std::runtime_error("expected a number at " + std::to_string(at_));
        isFloat = std::string(start, static_cast<const char*>(end)).find_first_of(".e") != std::string::npos;
        at_ += size_t(end - start);
        return value;
    }

    PIActionDescriptor descriptor() {
        PIActionDescriptor d = nullptr;
        s_.descriptor->Make(&d);
        // Registered before the contents are read, so that a syntax error further on still gets it
        // freed. reference() and the list branch of putValue do the same.
        descriptors_.push_back(d);
        expect('{');
        while (!peek('}')) {
            const OSType key = id();
            expect(':');
            putValue(d, key);
            // The comma is demanded only when no brace follows, so {} and a trailing comma are
            // both accepted.
            if (!peek('}'))
                expect(',');
        }
        expect('}');
        return d;
    }

    PIActionReference reference() {
        PIActionReference r = nullptr;
        s_.reference->Make(&r);
        references_.push_back(r);
        expect('(');
        // Each pass puts one form into the same reference, and a '/' starts the next one. At least
        // one form is required, so ref() is an error.
        do {
            const std::string form = word();
            expect('(');
            const OSType desired = id();
            SPErr status = 0;
            if (form == "class") {
                status = s_.reference->PutClass(r, desired);
            } else {
                expect(',');
                if (form == "enum") {
                    // Read into a variable first, because C++ does not fix the order in which two
                    // id() calls in one argument list would run. With only one id() left in the
                    // call, type and value are taken in the order written.
                    const OSType type = id();
                    expect(',');
                    status = s_.reference->PutEnumerated(r, desired, type, id());
                } else if (form == "prop") {
                    status = s_.reference->PutProperty(r, desired, id());
                } else if (form == "index" || form == "offset") {
                    bool isFloat = false;
                    const int n = int(number(isFloat));
                    status = form == "index" ? s_.reference->PutIndex(r, desired, uint32_t(n))
                                             : s_.reference->PutOffset(r, desired, n);
                } else if (form == "name") {
                    status = s_.reference->PutName(r, desired, quoted().c_str());
                } else {
                    throw std::runtime_error("unknown reference form " + form);
                }
            }
            if (status)
                throw std::runtime_error("the reference suite refused " + form);
            expect(')');
        } while (peek('/') && (expect('/'), true));
        expect(')');
        return r;
    }

    // A value under `key` of `d`, or appended to `l`.
    void putValue(PIActionDescriptor d, OSType key, PIActionList l = nullptr) {
        // The first character chooses the kind of value, and l chooses the target: when it is null
        // the value goes into d under key, otherwise it is appended to l. Items of a list
        // therefore pass a null d and a key of 0.
        const auto* D = s_.descriptor;
        const auto* L = s_.list;
        SPErr status = 0;
        if (peek('"')) {
            const std::string text = quoted();
            status = l ? L->PutString(l, text.c_str()) : D->PutString(d, key, text.c_str());
        } else if (peek('[')) {
            // The inner list is filled completely before it is put into its parent. Lists within
            // lists work because each item comes back through putValue.
            PIActionList list = nullptr;
            L->Make(&list);
            lists_.push_back(list);
            expect('[');
            while (!peek(']')) {
                putValue(nullptr, 0, list);
                if (!peek(']'))
                    expect(',');
            }
            expect(']');
            status = l ? L->PutList(l, list) : D->PutList(d, key, list);
        } else if (peek('-') || std::isdigit(uint8_t(text_[at_]))) {
            // peek('-') has already skipped the spaces, so the digit test looked at the start of
            // the token. At the end of the text that test sees the string's terminating null,
            // fails, and the branch below reports an unknown value.
            bool isFloat = false;
            const double v = number(isFloat);
            status = isFloat ? (l ? L->PutFloat(l, v) : D->PutFloat(d, key, v))
                             : (l ? L->PutInteger(l, int32_t(v)) : D->PutInteger(d, key, int32_t(v)));
        } else {
            const std::string kind = word();
            if (kind == "true" || kind == "false") {
                status = l ? L->PutBoolean(l, kind == "true") : D->PutBoolean(d, key, kind == "true");
            } else if (kind == "enum") {
                expect('(');
                const OSType type = id();
                expect(',');
                const OSType value = id();
                expect(')');
                status = l ? L->PutEnumerated(l, type, value) : D->PutEnumerated(d, key, type, value);
            } else if (kind == "class") {
                expect('(');
                const OSType value = id();
                expect(')');
                status = l ? L->PutClass(l, value) : D->PutClass(d, key, value);
            } else if (kind == "obj") {
                expect('(');
                const OSType type = id();
                // No comma stands between the class and the brace: obj('Lyr ' {...}).
                PIActionDescriptor object = descriptor();
                expect(')');
                status = l ? L->PutObject(l, type, object) : D->PutObject(d, key, type, object);
            } else if (kind == "ref") {
                // Only the word "ref" has been consumed so far; reference() expects the opening
                // parenthesis itself.
                PIActionReference r = reference();
                status = l ? L->PutReference(l, r) : D->PutReference(d, key, r);
            } else if (kind == "alias") {
                expect('(');
                Handle alias = nullptr;
                if (s_.alias->NewAliasFromPath(quoted().c_str(), &alias))
                    throw std::runtime_error("no alias for that path");
                aliases_.push_back(alias);
                expect(')');
                status = D->PutAlias(d, key, alias);
            } else {
                throw std::runtime_error("unknown value " + kind);
            }
        }
        if (status)
            throw std::runtime_error("the suite refused a value");
    }

  private:
    void skip() {
        while (at_ < text_.size() && std::isspace(uint8_t(text_[at_])))
            ++at_;
    }

    const Suites& s_;
    std::string text_;
    // Index of the next unread character. It never passes text_.size(), where done() turns true.
    size_t at_ = 0;
    std::vector<PIActionDescriptor> descriptors_;
    std::vector<PIActionReference> references_;
    std::vector<PIActionList> lists_;
    std::vector<Handle> aliases_;
};

} // namespace

std::string idText(const Suites& s, OSType id) {
    bool printable = true;
    std::string code;
    // From the highest byte down, so the text reads like the code in a script. A single byte
    // outside 0x20..0x7E rules out the code form: 0x00000457 begins with a zero byte, so its
    // string ID is looked up instead.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((id >> shift) & 0xFF);
        printable = printable && c >= 0x20 && c <= 0x7E;
        code += c;
    }
    if (printable)
        return "'" + code + "'";
    char word[256];
    if (s.control->TypeIDToStringID(id, word, sizeof word) == 0)
        return "\"" + std::string(word) + "\"";
    return "?";
}

namespace {

// The counterpart of Parser::quoted(): it escapes just the two characters that would end or alter
// a string there, so the text can be pasted back into a script.
std::string quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text)
        out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Follows GetContainer from r outwards and joins the elements with " / " until the call reports no
// further container.
std::string referenceText(const Suites& s, PIActionReference r) {
    std::string text = "ref(";
    PIActionReference current = r;
    bool firstElement = true;
    while (current) {
        DescriptorFormID form = 0;
        DescriptorClassID desired = 0;
        s.reference->GetForm(current, &form);
        s.reference->GetDesiredClass(current, &desired);
        text += (firstElement ? "" : " / ");
        firstElement = false;
        const std::string c = idText(s, desired);
        if (form == formEnumerated) {
            DescriptorEnumTypeID type = 0;
            DescriptorEnumID value = 0;
            s.reference->GetEnumerated(current, &type, &value);
            text += "enum(" + c + ", " + idText(s, type) + ", " + idText(s, value) + ")";
        } else if (form == formProperty) {
            DescriptorKeyID key = 0;
            s.reference->GetProperty(current, &key);
            text += "prop(" + c + ", " + idText(s, key) + ")";
        } else if (form == formIndex) {
            uint32_t index = 0;
            s.reference->GetIndex(current, &index);
            text += "index(" + c + ", " + std::to_string(index) + ")";
        } else if (form == formOffset) {
            int32_t offset = 0;
            s.reference->GetOffset(current, &offset);
            text += "offset(" + c + ", " + std::to_string(offset) + ")";
        } else if (form == formName) {
            char name[512];
            s.reference->GetName(current, name, sizeof name);
            text += "name(" + c + ", " + quote(name) + ")";
        } else {
            // Covers the class form and also every form not tested above.
            text += "class(" + c + ")";
        }
        PIActionReference container = nullptr;
        const bool more = s.reference->GetContainer(current, &container) == 0;
        // Containers fetched in this loop are freed here, but r belongs to the caller. The release
        // comes after GetContainer, which still needs current.
        if (current != r)
            s.reference->Free(current);
        current = more ? container : nullptr;
    }
    return text + ")";
}

// Needed ahead of its definition because valueText and listText call each other for nested lists.
std::string listText(const Suites& s, PIActionList l);

// One value, read with the getter of its type.
template <typename Get> std::string valueText(const Suites& s, DescriptorTypeID type, Get get) {
    // get is an EntryGetter or an ItemGetter, so one switch serves both descriptors and lists. The
    // suites' status codes are not looked at; the variables start at zero or null.
    switch (type) {
    case typeInteger: {
        int32_t v = 0;
        get.integer(&v);
        return std::to_string(v);
    }
    case typeFloat: {
        double v = 0;
        get.number(&v);
        char buffer[64];
        // %g keeps six significant digits and drops a bare fraction, so 3.0 comes out as "3" and
        // gets ".0" back to stay a float when read again. The 'e' and 'n' in the search leave
        // 1e+20, inf and nan as they are.
        std::snprintf(buffer, sizeof buffer, "%g", v);
        std::string text = buffer;
        return text.find_first_of(".en") == std::string::npos ? text + ".0" : text;
    }
    case typeBoolean: {
        SPBoolean v = 0;
        get.boolean(&v);
        return v ? "true" : "false";
    }
    case typeChar: {
        char buffer[1024];
        get.string(buffer, sizeof buffer);
        return quote(buffer);
    }
    case typeEnumerated: {
        DescriptorEnumTypeID t = 0;
        DescriptorEnumID v = 0;
        get.enumerated(&t, &v);
        return "enum(" + idText(s, t) + ", " + idText(s, v) + ")";
    }
    case typeType: {
        DescriptorClassID v = 0;
        get.classID(&v);
        return "class(" + idText(s, v) + ")";
    }
    case typeObject: {
        DescriptorClassID c = 0;
        PIActionDescriptor object = nullptr;
        get.object(&c, &object);
        const std::string text = "obj(" + idText(s, c) + " " + describe(s, object) + ")";
        // The getter handed over a handle that this function must release, and only after describe
        // has read it. Lists, references and aliases below follow the same order.
        s.descriptor->Free(object);
        return text;
    }
    case typeValueList: {
        PIActionList list = nullptr;
        get.list(&list);
        const std::string text = listText(s, list);
        s.list->Free(list);
        return text;
    }
    case typeObjectSpecifier: {
        PIActionReference r = nullptr;
        get.reference(&r);
        const std::string text = referenceText(s, r);
        s.reference->Free(r);
        return text;
    }
    case typeAlias: {
        Handle alias = nullptr;
        get.alias(&alias);
        char path[1024] = "";
        s.alias->PathFromAlias(alias, path, sizeof path);
        s.handle->Dispose(alias);
        return "alias(" + quote(path) + ")";
    }
    default:
        return "?";
    }
}

// Gives valueText access to one descriptor entry by key. Its method names and parameters must
// match those of ItemGetter, since the template calls them by name; a new value type needs a
// method in both.
struct EntryGetter {
    const Suites& s;
    PIActionDescriptor d;
    DescriptorKeyID k;
    void integer(int32_t* v) { s.descriptor->GetInteger(d, k, v); }
    void number(double* v) { s.descriptor->GetFloat(d, k, v); }
    void boolean(SPBoolean* v) { s.descriptor->GetBoolean(d, k, v); }
    void string(char* v, uint32_t n) { s.descriptor->GetString(d, k, v, n); }
    void enumerated(DescriptorEnumTypeID* t, DescriptorEnumID* v) { s.descriptor->GetEnumerated(d, k, t, v); }
    void classID(DescriptorClassID* v) { s.descriptor->GetClass(d, k, v); }
    void object(DescriptorClassID* c, PIActionDescriptor* v) { s.descriptor->GetObject(d, k, c, v); }
    void list(PIActionList* v) { s.descriptor->GetList(d, k, v); }
    void reference(PIActionReference* v) { s.descriptor->GetReference(d, k, v); }
    void alias(Handle* v) { s.descriptor->GetAlias(d, k, v); }
};

// The same interface for one list item, addressed by its index.
struct ItemGetter {
    const Suites& s;
    PIActionList l;
    uint32_t i;
    void integer(int32_t* v) { s.list->GetInteger(l, i, v); }
    void number(double* v) { s.list->GetFloat(l, i, v); }
    void boolean(SPBoolean* v) { s.list->GetBoolean(l, i, v); }
    void string(char* v, uint32_t n) { s.list->GetString(l, i, v, n); }
    void enumerated(DescriptorEnumTypeID* t, DescriptorEnumID* v) { s.list->GetEnumerated(l, i, t, v); }
    void classID(DescriptorClassID* v) { s.list->GetClass(l, i, v); }
    void object(DescriptorClassID* c, PIActionDescriptor* v) { s.list->GetObject(l, i, c, v); }
    void list(PIActionList* v) { s.list->GetList(l, i, v); }
    void reference(PIActionReference* v) { s.list->GetReference(l, i, v); }
    void alias(Handle* v) { *v = nullptr; }
};

std::string listText(const Suites& s, PIActionList l) {
    uint32_t count = 0;
    s.list->GetCount(l, &count);
    std::string text = "[";
    for (uint32_t i = 0; i < count; ++i) {
        // Asked for each item, because a list may mix types.
        DescriptorTypeID type = 0;
        s.list->GetType(l, i, &type);
        text += (i ? ", " : "") + valueText(s, type, ItemGetter{s, l, i});
    }
    return text + "]";
}

// The history callback's parameter is not used, so the suites and lines reach it through these two
// variables. gSuites is not owned: the Suites it points to must exist until the callback has run.
const Suites* gSuites = nullptr;
std::vector<std::string> gSuspendedLines;

SPErr runSuspended(void*) {
    // A line that fails has already been reported by runLine and does not stop the ones after it.
    // The host is told 0 in either case.
    for (const std::string& line : gSuspendedLines)
        runLine(*gSuites, line);
    return 0;
}

void report(const std::string& line) {
    std::fprintf(stderr, "test-events: %s\n", line.c_str());
    // Flushed line by line, so that earlier outcomes are not lost if a later command brings the
    // host down.
    std::fflush(stderr);
}

} // namespace

std::string describe(const Suites& s, PIActionDescriptor d) {
    uint32_t count = 0;
    s.descriptor->GetCount(d, &count);
    std::string text = "{";
    for (uint32_t i = 0; i < count; ++i) {
        DescriptorKeyID key = 0;
        DescriptorTypeID type = 0;
        // Entries are counted by index, but type and value are fetched by key, so the key has to
        // come first.
        s.descriptor->GetKey(d, i, &key);
        s.descriptor->GetType(d, key, &type);
        text += (i ? ", " : "") + idText(s, key) + ": " + valueText(s, type, EntryGetter{s, d, key});
    }
    return text + "}";
}

bool runLine(const Suites& s, const std::string& line) {
    // Declared outside the try block: the handles it owns stay valid during the suite calls and
    // are freed on every way out. The return value tells only whether the line was understood; a
    // status the host refuses with is reported and still gives true.
    Parser parser(s, line);
    try {
        const std::string command = parser.word();
        // A blank line does nothing. So does one that starts with punctuation, such as '#',
        // because word() returns an empty string there.
        if (command.empty())
            return true;
        if (command == "play") {
            const OSType event = parser.id();
            int32_t option = plugInDialogSilent;
            // The dialog option may be left out. In play 'Hd  ' 2 {...} it is 2; when a brace or
            // the end of the line follows the event, it stays plugInDialogSilent.
            if (!parser.done() && !parser.peek('{')) {
                bool isFloat = false;
                option = int32_t(parser.number(isFloat));
            }
            // An event without a descriptor is played with null arguments, not with an empty
            // descriptor.
            PIActionDescriptor arguments = parser.done() ? nullptr : parser.descriptor();
            PIActionDescriptor result = nullptr;
            const SPErr status = s.control->Play(&result, event, arguments, option);
            report("play " + idText(s, event) + " -> " + std::to_string(status) +
                   (result ? " result " + describe(s, result) : ""));
            // Play's result is judged by its pointer, whatever the status; get and info go by a
            // status of 0 instead.
            if (result)
                s.descriptor->Free(result);
        } else if (command == "get") {
            // The word is consumed but not compared, since reference() starts at the parenthesis.
            parser.word(); // "ref"
            PIActionReference r = parser.reference();
            PIActionDescriptor result = nullptr;
            const SPErr status = s.control->Get(&result, r);
            report("get -> " + std::to_string(status) + (status == 0 ? " " + describe(s, result) : ""));
            if (status == 0)
                s.descriptor->Free(result);
        } else if (command == "info") {
            const OSType desiredClass = parser.id();
            const OSType key = parser.id();
            PIActionDescriptor result = nullptr;
            const SPErr status = s.basicControl->GetTargetProperty(desiredClass, key, &result);
            report("info -> " + std::to_string(status) + (status == 0 ? " " + describe(s, result) : ""));
            if (status == 0)
                s.descriptor->Free(result);
        } else if (command == "type") {
            const OSType type = parser.id();
            // Prints the number behind the ID and then the text it maps back to, so a string ID
            // can be followed both ways.
            report("type " + std::to_string(type) + " is " + idText(s, type));
        } else {
            report("unknown command " + command);
            return false;
        }
    } catch (const std::exception& failure) {
        // Syntax errors and values the suites refuse both arrive here as exceptions, before the
        // control call is made, so nothing has been played or fetched.
        report("cannot read \"" + line + "\": " + failure.what());
        return false;
    }
    return true;
}

void setSuspendedLines(const Suites& suites, std::vector<std::string> lines) {
    // Stores the address only. A second call replaces the earlier lines.
    gSuites = &suites;
    gSuspendedLines = std::move(lines);
}

PIActionSuspendHistoryProc suspendedRunner() {
    return runSuspended;
}
