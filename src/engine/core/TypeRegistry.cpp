// The registry of engine object types.
#include "engine/core/TypeRegistry.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace engine {

// Keeps one process-wide table of type descriptions, searchable by name or by C++ type, and
// answers ancestry and field queries by following base pointers. Registry calls first trigger the
// registration of the core types and then work under the mutex. Entries are only ever appended, so
// the pointers handed out stay valid while the registry lives.
void RegisterCoreTypes();

namespace {

struct Registry {
    std::recursive_mutex mutex;
    // Appending to a deque does not move its elements; both maps and the base pointers depend on
    // that.
    std::deque<TypeInfo> types;  // stable addresses
    // The transparent comparator lets Find search with a string_view without building a string.
    std::map<std::string, TypeInfo*, std::less<>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
};

Registry& Raw() {
    static Registry registry;
    return registry;
}

// The core's own types are registered on first use of the registry. The flag is set before the
// registration runs, so registrations made from inside it do not recurse.
void EnsureCoreTypes() {
    static std::atomic<int> state{0};
    int expected = 0;
    if (state.compare_exchange_strong(expected, 1)) {
        RegisterCoreTypes();
        state.store(2);
    }
}

}  // namespace

// Types are compared by address, and the walk starts at this type, so a type counts as a subclass
// of itself.
bool TypeInfo::IsSubclassOf(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t != nullptr; t = t->base) {
        if (t == &other) {
            return true;
        }
    }
    return false;
}

void CheckEnumValue(int64_t value, int64_t last, const char* enumName) {
    // Both ends are inclusive: with last = 3, the values 0 to 3 pass and 4 throws.
    if (value < 0 || value > last) {
        throw std::invalid_argument(std::to_string(value) + " is not a value of " + enumName);
    }
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t != nullptr; t = t->base) {
        chain.push_back(t);
    }
    std::vector<const FieldInfo*> out;
    // The chain was collected from derived to base, so walking it backwards lists base fields
    // first. Members not marked authored are left out.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& f : (*it)->members) {
            if (f.authored) {
                out.push_back(&f);
            }
        }
    }
    return out;
}

// Searches from the derived type upwards, so a field in a subclass hides one of the same name in
// its base.
const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
    for (const TypeInfo* t = this; t != nullptr; t = t->base) {
        for (const auto& f : t->members) {
            if (f.authored && f.name == fieldName) {
                return &f;
            }
        }
    }
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    EnsureCoreTypes();
    auto& r = Raw();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
    EnsureCoreTypes();
    auto& r = Raw();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Of(const Object& object) {
    if (const TypeInfo* exact = Find(std::type_index(typeid(object)))) {
        return exact;
    }
    // An unregistered subclass: its most derived registered base.
    auto& r = Raw();
    std::lock_guard lock(r.mutex);
    const TypeInfo* best = nullptr;
    for (const auto& t : r.types) {
        // A match replaces the current best only if it derives from it. For an unregistered C
        // derived from B derived from A, with A and B registered, both match and B wins. Entries
        // without an isInstance function are skipped.
        if (t.isInstance != nullptr && t.isInstance(&object) && (best == nullptr || t.IsSubclassOf(*best))) {
            best = &t;
        }
    }
    return best;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
    EnsureCoreTypes();
    auto& r = Raw();
    std::lock_guard lock(r.mutex);
    std::vector<const TypeInfo*> out;
    for (const auto& t : r.types) {
        out.push_back(&t);
    }
    return out;
}

TypeInfo* TypeRegistry::Add(std::string name, std::type_index type, std::type_index base,
                            bool (*isInstance)(const Object*), bool& added) {
    EnsureCoreTypes();
    auto& r = Raw();
    std::lock_guard lock(r.mutex);
    added = false;
    // Registering the same C++ type again returns the existing entry unchanged, with added left
    // false, even if the name differs.
    if (auto it = r.byType.find(type); it != r.byType.end()) {
        return it->second;
    }
    // The type itself is new at this point, so a name already in use belongs to a different type.
    if (r.byName.count(name) != 0) {
        throw std::logic_error("type name registered twice: " + name);
    }
    TypeInfo& info = r.types.emplace_back();
    info.name = std::move(name);
    info.type = type;
    info.isInstance = isInstance;
    // typeid(void) stands for having no base. Any other base is looked up by type, so bases have
    // to be registered before the types derived from them.
    if (base != std::type_index(typeid(void))) {
        auto bit = r.byType.find(base);
        if (bit == r.byType.end()) {
            throw std::logic_error("base type of " + info.name + " is not registered");
        }
        info.base = bit->second;
    }
    r.byName[info.name] = &info;
    r.byType[type] = &info;
    added = true;
    return &info;
}

}  // namespace engine
