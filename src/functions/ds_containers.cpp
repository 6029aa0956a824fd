// Stacks, queues, lists, maps and priority queues addressed by number.
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "ds/store.h"
#include "functions/arguments.h"
#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"

namespace tb {

namespace {

// What an operation sees of its call: args[0] is the structure's number.
struct Call {
    // Only lives for one operation; it refers to the runner and result owned by the caller.
    Runner& r;
    // An array of pointers, in the fast-call form, where args[0] is the structure's number.
    const RValue* const* args;
    RValue& result;

    // Rounds the real of argument i to a whole number, for example 2.6 to 3.
    int32_t Int(int i) const { return RoundToInt32(args[i]->real); }
    const RValue& Arg(int i) const { return *args[i]; }
    // Truth values are stored as the reals 1 and 0.
    void Bool(bool b) { result.SetReal(b ? 1 : 0); }
    void Real(double d) { result.SetReal(d); }
};

// The live structure of table `Table` numbered by `id`, or null.
template <auto Table>
auto* Find(Runner& r, const RValue& id) {
    // Table is a pointer to a member table of DataStructures. The id is rounded before the lookup,
    // so 3.4 finds structure 3.
    return ((r.data_structures).*Table).Find(RoundToInt32(id.real));
}

// Applies `Op(structure, call)` to the structure named by the first argument, or reports that
// there is none: the fast form, which the handler calls too.
template <auto Table, auto Op>
void On(Runner& r, RValue& result, const RValue* const* args) {
    // A number that names no structure shows the runtime error and leaves result untouched; Op
    // never runs.
    auto* ds = Find<Table>(r, *args[0]);
    if (!ds) return ShowRuntimeError(r.engine, kNoDataStructure, false);
    Call call{r, args, result};
    Op(*ds, call);
}

// A structure that compares reads the game's precision.
template <auto Table>
void Create(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    // The element type T is deduced from what Find returns.
    DataStructures& store = r.data_structures;
    auto& table = store.*Table;
    using T = std::remove_reference_t<decltype(*table.Find(0))>;
    // Kinds that can be built from a precision pointer get the address of the shared value, not a
    // copy, so they have access to later changes made by ds_set_precision.
    if constexpr (std::is_constructible_v<T, const double*>)
        result.SetReal(table.Create(&store.precision));
    else
        result.SetReal(table.Create());
}

template <auto Table>
void Destroy(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // The lookup exists only to report a missing structure; Destroy then receives the same rounded
    // number.
    if (!Find<Table>(r, args[0])) return ShowRuntimeError(r.engine, kNoDataStructure, false);
    ((r.data_structures).*Table).Destroy(RoundToInt32(args[0].real));
}

// Both numbers must name live structures; one message covers either being wrong.
template <auto Table>
void Copy(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // The first argument is written and the second is read. Both are looked up before the single
    // check.
    auto* target = Find<Table>(r, args[0]);
    auto* source = Find<Table>(r, args[1]);
    if (!target || !source) return ShowRuntimeError(r.engine, kNoDataStructure, false);
    target->CopyFrom(*source);
}

// Entries without a fast form (create, destroy, copy) leave fast null.
struct Entry {
    std::string_view name;  // after "ds_<kind>_"
    BuiltinFunction handler;
    int32_t argc;
    FastFunction fast = nullptr;
};

// An entry whose handler applies `Op`, with its fast form.
template <auto Table, auto Op>
constexpr Entry Of(std::string_view name, int32_t argc) {
    // The handler is ViaFast over On<Table, Op>, and that same On is registered as the fast form,
    // so both call routes run one body.
    return {name, &ViaFast<&On<Table, Op>>, argc, &On<Table, Op>};
}

// The functions every kind has, around the kind's own ones, in the order of their ids.
template <auto Table>
void RegisterKind(FunctionRegistry& r, std::string_view kind, std::initializer_list<Entry> own) {
    // For example, kind "list" and name "find_index" register as "ds_list_find_index".
    const std::string prefix = "ds_" + std::string(kind) + "_";
    auto add = [&](const Entry& e) {
        r.Register(prefix + std::string(e.name), e.handler, e.argc, e.fast);
    };
    // Six common entries come before the kind's own entries.
    const Entry head[] = {
        {"create", &Create<Table>, 0},
        {"destroy", &Destroy<Table>, 1},
        Of<Table, [](auto& d, Call&) { d.Clear(); }>("clear", 1),
        {"copy", &Copy<Table>, 2},
        Of<Table, [](auto& d, Call& c) { c.Real(d.Size()); }>("size", 1),
        Of<Table, [](auto& d, Call& c) { c.Bool(d.Empty()); }>("empty", 1),
    };
    const Entry tail[] = {
        Of<Table, [](auto& d, Call& c) { c.result.SetString(d.WriteText()); }>("write", 1),
        // A text of another kind, or a damaged one, changes nothing and says nothing.
        Of<Table, [](auto& d, Call& c) { d.ReadText(c.Arg(1).text.view()); }>("read", 2),
    };
    // The order common, own, common tail fixes the order of registration.
    for (const Entry& e : head) add(e);
    for (const Entry& e : own) add(e);
    for (const Entry& e : tail) add(e);
}

void SetPrecision(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Only the magnitude is kept, so -0.001 is stored as 0.001.
    r.data_structures.precision = std::fabs(args[0].real);
}

// Member pointers to the tables, used as template arguments to pick a table at compile time.
constexpr auto kStacks = &DataStructures::stacks;
constexpr auto kQueues = &DataStructures::queues;
constexpr auto kLists = &DataStructures::lists;
constexpr auto kMaps = &DataStructures::maps;
constexpr auto kPriorities = &DataStructures::priorities;

}  // namespace

void RegisterDsContainerFunctions(FunctionRegistry& r) {
    // Registered before every kind, so it precedes all the container functions.
    r.Register("ds_set_precision", &SetPrecision, 1);

    using S = CDS_Stack;
    RegisterKind<kStacks>(r, "stack",
                          {
                              Of<kStacks, [](S& d, Call& c) { d.Push(c.Arg(1)); }>("push", 2),
                              Of<kStacks, [](S& d, Call& c) { c.result = d.Pop(); }>("pop", 1),
                              Of<kStacks, [](S& d, Call& c) { c.result = d.Top(); }>("top", 1),
                          });

    using Q = CDS_Queue;
    RegisterKind<kQueues>(
        r, "queue",
        {
            Of<kQueues, [](Q& d, Call& c) { d.Enqueue(c.Arg(1)); }>("enqueue", 2),
            Of<kQueues, [](Q& d, Call& c) { c.result = d.Dequeue(); }>("dequeue", 1),
            Of<kQueues, [](Q& d, Call& c) { c.result = d.Head(); }>("head", 1),
            Of<kQueues, [](Q& d, Call& c) { c.result = d.Tail(); }>("tail", 1),
        });

    using L = CDS_List;
    RegisterKind<kLists>(
        r, "list",
        {
            Of<kLists, [](L& d, Call& c) { d.Add(c.Arg(1)); }>("add", 2),
            Of<kLists, [](L& d, Call& c) { d.Insert(c.Int(1), c.Arg(2)); }>("insert", 3),
            Of<kLists, [](L& d, Call& c) { d.Replace(c.Int(1), c.Arg(2)); }>("replace", 3),
            Of<kLists, [](L& d, Call& c) { d.Delete(c.Int(1)); }>("delete", 2),
            Of<kLists, [](L& d, Call& c) { c.Real(d.FindIndex(c.Arg(1))); }>("find_index", 2),
            Of<kLists, [](L& d, Call& c) { c.result = d.FindValue(c.Int(1)); }>("find_value", 2),
            Of<kLists, [](L& d, Call& c) { d.Sort(IsTrue(c.Arg(1).real)); }>("sort", 2),
            Of<kLists, [](L& d, Call& c) { d.Shuffle(c.r.engine.random); }>("shuffle", 1),
        });

    using M = CDS_Map;
    RegisterKind<kMaps>(
        r, "map",
        {
            Of<kMaps, [](M& d, Call& c) { d.Add(c.Arg(1), c.Arg(2)); }>("add", 3),
            Of<kMaps, [](M& d, Call& c) { d.Replace(c.Arg(1), c.Arg(2)); }>("replace", 3),
            Of<kMaps, [](M& d, Call& c) { d.Delete(c.Arg(1)); }>("delete", 2),
            Of<kMaps, [](M& d, Call& c) { c.Bool(d.Exists(c.Arg(1))); }>("exists", 2),
            Of<kMaps,
               [](M& d, Call& c) {
                   // Holds the real when FindRealValue reports one.
                   double v;
                   // A real value is returned directly as a real. Any other case falls back to
                   // FindValue, which supplies the whole value.
                   if (d.FindRealValue(c.Arg(1), v))
                       c.Real(v);
                   else
                       c.result = d.FindValue(c.Arg(1));
               }>("find_value", 2),
            Of<kMaps, [](M& d, Call& c) { c.result = d.FindPrevious(c.Arg(1)); }>("find_previous",
                                                                                  2),
            Of<kMaps, [](M& d, Call& c) { c.result = d.FindNext(c.Arg(1)); }>("find_next", 2),
            Of<kMaps, [](M& d, Call& c) { c.result = d.FindFirst(); }>("find_first", 1),
            Of<kMaps, [](M& d, Call& c) { c.result = d.FindLast(); }>("find_last", 1),
        });

    using P = CDS_Priority;
    // Values come first and priorities second in add and change_priority.
    RegisterKind<kPriorities>(
        r, "priority",
        {
            Of<kPriorities, [](P& d, Call& c) { d.Add(c.Arg(1), c.Arg(2)); }>("add", 3),
            Of<kPriorities, [](P& d, Call& c) { d.ChangePriority(c.Arg(1), c.Arg(2)); }>(
                "change_priority", 3),
            Of<kPriorities, [](P& d, Call& c) { c.result = d.FindPriority(c.Arg(1)); }>(
                "find_priority", 2),
            Of<kPriorities, [](P& d, Call& c) { d.DeleteValue(c.Arg(1)); }>("delete_value", 2),
            Of<kPriorities, [](P& d, Call& c) { c.result = d.DeleteMin(); }>("delete_min", 1),
            Of<kPriorities, [](P& d, Call& c) { c.result = d.FindMin(); }>("find_min", 1),
            Of<kPriorities, [](P& d, Call& c) { c.result = d.DeleteMax(); }>("delete_max", 1),
            Of<kPriorities, [](P& d, Call& c) { c.result = d.FindMax(); }>("find_max", 1),
        });
}

}  // namespace tb
