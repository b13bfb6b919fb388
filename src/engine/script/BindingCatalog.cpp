// The record of what the registrations of a state made visible to scripts.
#include "engine/script/BindingCatalog.h"

#include <cctype>

#include "engine/script/LuaEnv.h"

namespace engine::script {

// Keeps, for one Lua state, a record of the classes, members and enumeration values registered in
// it. Of creates the record on first request and returns that same one afterwards. BeginSection
// picks a section, Class finds or adds a class, and the Add methods fill the class it returned,
// while Current supplies the section id stamped on new classes, callables and properties. An entry
// registered again keeps its position in the lists. Classes, Find and NameOf read the result.
BindingCatalog& BindingCatalog::Of(lua_State* L) {
    detail::EnvState& s = detail::StateOf(L);
    if (!s.catalog) {
        s.catalog = std::make_shared<BindingCatalog>();
    }
    return *static_cast<BindingCatalog*>(s.catalog.get());
}

BindingCatalog& BindingCatalog::Of(LuaEnv& env) {
    return Of(env.State());
}

ApiSection& BindingCatalog::Current() {
    // Registrations made before the first BeginSection land in a section with an empty id. The
    // returned reference points into a vector, so use it at once: adding another section can
    // invalidate it.
    if (_sections.empty()) {
        _sections.emplace_back();
        _current = 0;
    }
    return _sections[_current];
}

void BindingCatalog::BeginSection(std::string_view id) {
    for (std::size_t i = 0; i < _sections.size(); ++i) {
        // Naming a known id resumes its section: after engine/core, engine/render, engine/core the
        // index has gone 0, 1, 0 and the list holds two entries.
        if (_sections[i].id == id) {
            _current = i;
            return;
        }
    }
    ApiSection& s = _sections.emplace_back();
    s.id = std::string(id);
    _current = _sections.size() - 1;
}

void BindingCatalog::DescribeSection(std::string_view title, std::string_view doc) {
    ApiSection& s = Current();
    s.title = std::string(title);
    s.doc = std::string(doc);
}

ApiClass& BindingCatalog::Class(std::string_view name, ApiClass::Kind kind, std::type_index type,
                                std::string_view parent) {
    auto it = _byName.find(name);
    // For a known name the kind, type and parent passed in are ignored; the first registration's
    // stay.
    if (it != _byName.end()) {
        return *it->second;
    }
    // A deque leaves its elements in place when it grows at the end. The pointers in _byName and
    // the references callers hold depend on that; a vector would leave them dangling.
    ApiClass& c = _classes.emplace_back();
    c.name = std::string(name);
    c.kind = kind;
    c.type = type;
    c.parent = std::string(parent);
    c.section = Current().id;
    _byName.emplace(c.name, &c);
    // void stands for no C++ type, so it gets no name. A type registered under two names keeps the
    // first.
    if (type != std::type_index(typeid(void)) && !_names.contains(type)) {
        _names.emplace(type, c.name);
    }
    return c;
}

void BindingCatalog::AddCallable(ApiClass& cls, ApiMember::Kind kind, std::string_view name,
                                 ApiSignature signature, const char* doc) {
    if (doc != nullptr) {
        auto [names, text] = SplitParamNames(doc);
        signature.paramNames = std::move(names);
        signature.doc = std::move(text);
    }
    // Functions and constructors share the class table, methods the instances, metamethods the metatable.
    auto place = [](ApiMember::Kind k) {
        switch (k) {
            case ApiMember::Kind::Method:
                return 0;
            case ApiMember::Kind::Metamethod:
                return 1;
            default:
                return 2;
        }
    };
    for (auto& m : cls.members) {
        const bool callable =
            m.kind != ApiMember::Kind::Property && m.kind != ApiMember::Kind::StaticProperty;
        // A Method and a Function both called Translate have places 0 and 2 and stay separate
        // members. A Constructor and a Function of one name share place 2 and become overloads of
        // one member.
        if (callable && m.name == name && place(m.kind) == place(kind)) {
            if (kind == ApiMember::Kind::RawFunction) {
                // A plain C function replaces what was there.
                m.kind = kind;
                m.overloads.clear();
            }
            m.overloads.push_back(std::move(signature));
            return;
        }
    }
    ApiMember& m = cls.members.emplace_back();
    m.kind = kind;
    m.name = std::string(name);
    m.overloads.push_back(std::move(signature));
    m.section = Current().id;
}

void BindingCatalog::AddProperty(ApiClass& cls, ApiMember::Kind kind, std::string_view name, ApiType type,
                                 bool readOnly, std::string_view doc) {
    for (auto& m : cls.members) {
        // The kind is compared too, so a Property and a StaticProperty of one name are two
        // entries.
        if (m.name == name && m.kind == kind) {
            // Registered again: the later registration is the one scripts reach.
            m.type = std::move(type);
            m.readOnly = readOnly;
            // An empty description keeps the earlier text.
            if (!doc.empty()) {
                m.doc = std::string(doc);
            }
            return;
        }
    }
    ApiMember& m = cls.members.emplace_back();
    m.kind = kind;
    m.name = std::string(name);
    m.type = std::move(type);
    m.readOnly = readOnly;
    m.doc = std::string(doc);
    m.section = Current().id;
}

void BindingCatalog::AddEnumValue(ApiClass& cls, std::string_view name, int64_t value, const char* doc) {
    for (auto& v : cls.values) {
        if (v.name == name) {
            v.value = value;
            return;
        }
    }
    // Building a std::string from a null pointer is undefined, hence the test.
    cls.values.push_back({std::string(name), value, doc != nullptr ? std::string(doc) : std::string()});
}

std::string BindingCatalog::NameOf(std::type_index type) const {
    auto it = _names.find(type);
    return it == _names.end() ? std::string() : it->second;
}

std::vector<const ApiClass*> BindingCatalog::Classes() const {
    std::vector<const ApiClass*> out;
    out.reserve(_classes.size());
    for (const auto& c : _classes) {
        out.push_back(&c);
    }
    return out;
}

const ApiClass* BindingCatalog::Find(std::string_view name) const {
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : it->second;
}

std::pair<std::vector<std::string>, std::string> SplitParamNames(std::string_view doc) {
    std::vector<std::string> names;
    if (doc.empty() || doc.front() != '(') {
        return {names, std::string(doc)};
    }
    const std::size_t close = doc.find(')');
    if (close == std::string_view::npos) {
        return {names, std::string(doc)};
    }
    // For "(width, height) Sizes" close is 14, so inside is the 13 characters "width, height".
    const std::string_view inside = doc.substr(1, close - 1);
    auto isName = [](std::string_view n) {
        if (n == "...") {
            return true;
        }
        if (n.empty() || std::isdigit(static_cast<unsigned char>(n.front()))) {
            return false;
        }
        // A space inside a part fails here, so "(in seconds) Delay" is kept whole as description.
        for (char c : n) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
                return false;
            }
        }
        return true;
    };
    std::size_t start = 0;
    // The condition tests all of inside, not what is left: it only skips the loop for "()" or
    // blanks, which give no names. Otherwise the loop ends by break or return.
    while (inside.find_first_not_of(' ') != std::string_view::npos) {
        const std::size_t comma = inside.find(',', start);
        std::string_view part =
            inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!part.empty() && part.front() == ' ') {
            part.remove_prefix(1);
        }
        while (!part.empty() && part.back() == ' ') {
            part.remove_suffix(1);
        }
        if (!isName(part)) {
            // Not a list of names: the description starts with a parenthesis of its own.
            return {{}, std::string(doc)};
        }
        names.emplace_back(part);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    std::string_view rest = doc.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return {names, std::string(rest)};
}

}  // namespace engine::script
