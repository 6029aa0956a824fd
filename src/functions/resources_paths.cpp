// Path resources at run time: creating, copying and deleting paths and editing their points.
// (The path queries live with the motion functions that follow paths.)
#include <memory>

#include "functions/register.h"
#include "functions/resource_rules.h"
#include "resources/path.h"

namespace tb {

namespace {

using namespace resource_rules;

// Each wrapper converts its arguments and forwards them to the CPath method of the same name; a[0]
// is the first argument after the path index.
void SetKind(Runner&, CPath& p, const RValue* a) {
    p.SetKind(IntArg(a[0]));
}
void SetClosed(Runner&, CPath& p, const RValue* a) {
    p.SetClosed(FlagArg(a[0]));
}
void SetPrecision(Runner&, CPath& p, const RValue* a) {
    p.SetPrecision(IntArg(a[0]));
}
void AddPoint(Runner&, CPath& p, const RValue* a) {
    p.AddPoint(RealArg(a[0]), RealArg(a[1]), RealArg(a[2]));
}
void InsertPoint(Runner&, CPath& p, const RValue* a) {
    // Insert and change take the point index through IndexArg, then three reals.
    p.InsertPoint(IndexArg(a[0]), RealArg(a[1]), RealArg(a[2]), RealArg(a[3]));
}
void ChangePoint(Runner&, CPath& p, const RValue* a) {
    p.ChangePoint(IndexArg(a[0]), RealArg(a[1]), RealArg(a[2]), RealArg(a[3]));
}
void DeletePoint(Runner&, CPath& p, const RValue* a) {
    p.DeletePoint(IndexArg(a[0]));
}
void ClearPoints(Runner&, CPath& p, const RValue*) {
    p.ClearPoints();
}
// Reverse, Mirror and Flip take no value, so only the path index is passed, as the count of 1
// below shows.
void Reverse(Runner&, CPath& p, const RValue*) {
    p.Reverse();
}
void Mirror(Runner&, CPath& p, const RValue*) {
    p.Mirror();
}
void Flip(Runner&, CPath& p, const RValue*) {
    p.Flip();
}
void Rotate(Runner&, CPath& p, const RValue* a) {
    p.Rotate(RealArg(a[0]));
}
void Scale(Runner&, CPath& p, const RValue* a) {
    p.Scale(RealArg(a[0]), RealArg(a[1]));
}
void Shift(Runner&, CPath& p, const RValue* a) {
    p.Shift(RealArg(a[0]), RealArg(a[1]));
}

void path_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    // Returns the index that Append gives the new, empty path.
    result.SetReal(Append(r.game, std::make_unique<CPath>()));
}

void path_duplicate(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // -1 stays when the source is missing; otherwise a fresh path is filled by Assign and
    // appended, and the source is left as it was.
    result.SetReal(-1);
    const CPath* p = Require<CPath>(r, args[0], "Trying to duplicate non-existing path.");
    if (!p) return;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*p);
    result.SetReal(Append(r.game, std::move(copy)));
}

void path_assign(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const int32_t target = IndexArg(args[0]);
    const CPath* from = Lookup<CPath>(r, args[1]);
    // The target must lie inside the current list, from 0 to Count() - 1; an index past the end is
    // an error, not a new slot.
    if (!from || target < 0 || target >= r.game.paths.Count()) {
        ShowRuntimeError(r.engine, "Error assigning a path.", false);
        return;
    }
    ResourceList<CPath>& list = r.game.paths;
    // A deleted slot inside the list is refilled with a new path named kNewName plus the index, so
    // target 3 gets that prefix followed by 3.
    if (!list.Exists(target)) {
        list.items[size_t(target)] = std::make_unique<CPath>();
        list.names[size_t(target)] = std::string(Kind<CPath>::kNewName) + std::to_string(target);
    }
    list.items[size_t(target)]->Assign(*from);
}

void path_append(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Each side has its own message, and to is checked first, so a call with both paths missing
    // reports only the target.
    CPath* to = Require<CPath>(r, args[0], "Appending to non-existing path.");
    if (!to) return;
    const CPath* from = Require<CPath>(r, args[1], "Appending a non-existing path.");
    if (!from) return;
    to->Append(*from);
}

void path_delete(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // result is set to 1 only after a deletion; a missing path leaves it as the caller set it.
    if (!Require<CPath>(r, args[0], "Trying to delete non-existing path.")) return;
    Retire<CPath>(r.game, IndexArg(args[0]));
    result.SetReal(1);
}

}  // namespace

void RegisterPathResourceFunctions(FunctionRegistry& r) {
    // The number after each name is the registered argument count, path index included:
    // path_add_point takes 4, the index plus three values for AddPoint.
    r.Register("path_set_kind", &Setter<CPath, &SetKind>, 2);
    r.Register("path_set_closed", &Setter<CPath, &SetClosed>, 2);
    r.Register("path_set_precision", &Setter<CPath, &SetPrecision>, 2);
    r.Register("path_add", &path_add, 0);
    r.Register("path_duplicate", &path_duplicate, 1);
    r.Register("path_assign", &path_assign, 2);
    r.Register("path_append", &path_append, 2);
    r.Register("path_delete", &path_delete, 1);
    r.Register("path_add_point", &Setter<CPath, &AddPoint>, 4);
    r.Register("path_insert_point", &Setter<CPath, &InsertPoint>, 5);
    r.Register("path_change_point", &Setter<CPath, &ChangePoint>, 5);
    r.Register("path_delete_point", &Setter<CPath, &DeletePoint>, 2);
    r.Register("path_clear_points", &Setter<CPath, &ClearPoints>, 1);
    r.Register("path_reverse", &Setter<CPath, &Reverse>, 1);
    r.Register("path_mirror", &Setter<CPath, &Mirror>, 1);
    r.Register("path_flip", &Setter<CPath, &Flip>, 1);
    r.Register("path_rotate", &Setter<CPath, &Rotate>, 2);
    r.Register("path_scale", &Setter<CPath, &Scale>, 3);
    r.Register("path_shift", &Setter<CPath, &Shift>, 3);
}

}  // namespace tb
