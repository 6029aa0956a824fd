// The machine's general paths: texts, unset locals, errors, variables, with statements,
// built-in calls and script calls it does not run in its own loop.
#include "script/machine.h"

namespace tb::exec {

// Leaves frames one by one until Calls() reports none; results and errors are not touched.
void Machine::LeaveAll() {
    while (Calls()) Leave();
}

// The destination is picked by in.kd. A local destination also mirrors the value into *result, so
// the statement's result matches the local. Every other kind falls to the default and writes only
// the local.
void Machine::PutRealElsewhere(const MIns& in, double v) {
    switch (in.kd) {
        case kMTemp:
            StoreReal(R[in.d], v);
            return;
        case kMResult:
            StoreReal(*result, v);
            return;
        case kMLocal:
            StoreReal(c.locals[in.d].value, v);
            StoreReal(*result, v);
            return;
        default:
            StoreReal(c.locals[in.d].value, v);
            return;
    }
}

// Fetch may point v at scratch, at a register or at other storage. When the source is already the
// destination temp register, nothing needs to move.
bool Machine::Move(const MIns* ip) {
    texts = true;
    RValue scratch;
    const RValue* v;
    if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v)) return false;
    if (v == &R[ip->d] && ip->kd == kMTemp) return true;
    const RValue copy = *v;  // the source may be the destination's own storage
    Put(*ip, copy);
    return true;
}

// Leaves the combined value in l. Both fetches share the one scratch, which is why the left
// operand is copied into l before the right one is fetched; otherwise the right fetch could
// overwrite it.
bool Machine::BinaryInto(const MIns* ip, int32_t op, RValue& l) {
    const XNode& n = NodeOf(ip);
    RValue scratch;
    const RValue* a;
    if (!Fetch(ip->ka, ip->a, n.a, scratch, a)) return false;
    l = *a;
    const RValue* b;
    if (!Fetch(ip->kb, ip->b, n.b, scratch, b)) return false;
    double d = 0;
    // The numeric fast path applies only when neither side is text and RealBinary accepts the
    // operator. Everything else goes through ApplyBinary, which returns an error text on failure.
    if (!l.IsString() && !b->IsString() && RealBinary(op, l.real, b->real, d)) {
        StoreReal(l, d);
        return true;
    }
    // Errors are reported at the right operand's source position.
    if (const char* msg = ApplyBinary(op, l, *b)) return Fail(c, u->nodes[n.b].position, msg);
    return true;
}

// Handles the general case, in which the destination may be any operand kind; the left value is
// built in a local RValue and then stored with Put.
bool Machine::Binary(const MIns* ip) {
    texts = true;
    if (ip->kd == kMTemp && ip->ka == kMTemp && ip->d == ip->a) {
        // A chain's partial result: a text grows in place, not copied at every link.
        const XNode& n = NodeOf(ip);
        RValue scratch;
        const RValue* b;
        if (!Fetch(ip->kb, ip->b, n.b, scratch, b)) return false;
        if (const char* msg = ApplyBinary(ip->x, R[ip->d], *b))
            return Fail(c, u->nodes[n.b].position, msg);
        return true;
    }
    RValue l;
    if (!BinaryInto(ip, ip->x, l)) return false;
    Put(*ip, l);
    return true;
}

// Fetch may fill v directly. When it points elsewhere, the value is copied so that v always holds
// an owned operand.
bool Machine::Unary(const MIns* ip) {
    texts = true;
    const XNode& n = NodeOf(ip);
    RValue v;
    const RValue* a;
    if (!Fetch(ip->ka, ip->a, n.a, v, a)) return false;
    if (a != &v) v = *a;
    if (!v.IsString()) {
        switch (ip->x) {
            case kOpMinus:
                PutReal(*ip, -v.real);
                return true;
            case kOpNot:
                // Logical not treats anything below 0.5 as false. For example, 0.4 gives 1 and 0.5
                // gives 0.
                PutReal(*ip, v.real < 0.5 ? 1 : 0);
                return true;
            case kOpPlus:
                PutReal(*ip, v.real);
                return true;
            default:
                break;
        }
    }
    // Text operands, and operators without a numeric case, are handled by ApplyUnary, which may
    // report an error at the operand's position.
    if (const char* msg = ApplyUnary(ip->x, v)) return Fail(c, u->nodes[n.a].position, msg);
    Put(*ip, v);
    return true;
}

// 1 jump, 0 go on, -1 error
int Machine::JumpFalseSlow(const MIns* ip) {
    RValue scratch;
    const RValue* v;
    double d = 0;
    if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v) || !ConditionOf(v, ip, d))
        return -1;
    // When Test passes, execution continues with the next instruction (0); otherwise the jump is
    // taken (1).
    return Test(ip, d) ? 0 : 1;
}

// Uses the same 1/0/-1 convention as JumpFalseSlow. The operator is passed in, not read from
// ip->x, and the combined value is turned into a condition.
int Machine::CompareSlow(const MIns* ip, int32_t op) {
    RValue l;
    double d = 0;
    if (!BinaryInto(ip, op, l) || !ConditionOf(&l, ip, d)) return -1;
    return Test(ip, d) ? 0 : 1;
}

// Key 0 reads the slot's scalar value, and other keys read row 0 when they fit. For example, key 3
// with a row of size 5 reads rows[0][3], while key 7 falls back to LocalRead.
bool Machine::GetElement(const MIns* ip) {
    texts = true;
    const XNode& n = NodeOf(ip);
    int32_t key = 0;
    if (!Key(ip, u->nodes[n.b], n.b, key)) return false;
    RValue& out = Dest(ip->kd, ip->d);
    const LocalSlot& s = c.locals[ip->x];
    if (s.defined()) {
        const RValue* v = nullptr;
        if (key == 0) {
            v = &s.value;
        } else if (!s.rows.empty() && size_t(key) < s.rows[0].size()) {
            v = &s.rows[0][size_t(key)];
        }
        if (v) {
            // Reals go through StoreReal; text values are copied whole.
            if (!v->IsString()) {
                StoreReal(out, v->real);
            } else {
                out = *v;
            }
            return true;
        }
        if (LocalRead(s, key, out)) return true;
    }
    // Reached when the slot is undefined or LocalRead fails.
    return UnknownVariable(c, n, key, out);
}

// Handles a compound assignment to a plain local. There are three paths: a numeric fast path, an
// in-place text append, and a general path through ApplyBinary.
bool Machine::Compound(const MIns* ip) {
    texts = true;
    const XNode& n = NodeOf(ip);
    LocalSlot& s = c.locals[ip->x];
    RValue& res = StatementResult(ip);
    RValue value;
    if (!Value(ip, n, value)) return false;
    const int32_t op = ip->b;
    // The fast path needs the local to hold the real kind (not merely non-text), and the value
    // must not be text.
    if (s.value.kind == kKindReal && !value.IsString()) {
        double sum;
        if (RealBinary(op, s.value.real, value.real, sum)) {
            StoreReal(s.value, sum);
            StoreReal(res, sum);
            return true;
        }
    }
    if (op == kOpPlus && s.value.IsString() && value.IsString()) {
        // appended in place while the local is the text's only owner
        res = RValue();
        s.value.text.Append(value.text);
        res = s.value;
        return true;
    }
    // An undefined local is resolved through UnknownVariable, which can fail and stop the
    // statement.
    if (s.defined()) {
        res = s.value;
    } else if (!UnknownVariable(c, u->nodes[n.a], 0, res)) {
        return false;
    }
    if (const char* msg = ApplyBinary(op, res, value)) return Fail(c, u->nodes[n.b].position, msg);
    s.value = res;
    return true;
}

// The value operand is fetched with n.b as its node, so errors point at the right-hand side.
bool Machine::Value(const MIns* ip, const XNode& n, RValue& value) {
    RValue scratch;
    const RValue* v;
    if (!Fetch(ip->ka, ip->a, n.b, scratch, v)) return false;
    value = *v;
    return true;
}

// ip->b holds the operator. On the numeric path RealBinary writes straight into res.real.
bool Machine::Combine(const MIns* ip, const XNode& n, RValue& res, const RValue& value) {
    if (!res.IsString() && !value.IsString() && RealBinary(ip->b, res.real, value.real, res.real))
        return true;
    if (const char* msg = ApplyBinary(ip->b, res, value))
        return Fail(c, u->nodes[n.b].position, msg);
    return true;
}

// Assigns to a local's element. When ip->b is 0 this is a plain assignment; otherwise it is a
// compound one that first reads the current element.
bool Machine::SetElement(const MIns* ip) {
    texts = true;
    const XNode& n = NodeOf(ip);
    const XNode& target = u->nodes[n.a];
    LocalSlot& s = c.locals[ip->x];
    int32_t key = 0;
    if (!(ip->kd & kMKeyOperand)) {
        // Without the kMKeyOperand flag, the key is taken from temp register R[ip->d] and
        // truncated by the int32_t cast, e.g. 2.9 becomes 2.
        key = int32_t(R[ip->d].real);
    } else if (!KeyOf(ip->kd & ~kMKeyOperand, ip->d, u->nodes[target.b], target.b, key)) {
        return false;
    }
    RValue& res = StatementResult(ip);
    RValue value;
    if (!Value(ip, n, value)) return false;
    if (ip->b == 0) {
        res = std::move(value);
    } else {
        if (!LocalRead(s, key, res) && !UnknownVariable(c, target, key, res)) return false;
        if (!Combine(ip, n, res, value)) return false;
    }
    // Creation is checked before LocalPlace, so a key that cannot be stored is reported as out of
    // memory and not written.
    if (!LocalCanCreate(s, key)) return Fail(c, n.position, kOutOfMemory);
    LocalPlace(s, key) = res;
    return true;
}

// Assigns to a variable reached through a specifier. Indexed targets get the specifier and key
// from IndexedPlace; others use a fixed specifier.
bool Machine::SetVar(const MIns* ip) {
    texts = true;
    const XNode& n = NodeOf(ip);
    const XNode& target = u->nodes[ip->x];
    int64_t specifier;
    int32_t key = 0;
    if (target.op == XOp::kIndexed) {
        IndexedPlace(target, ip->d, specifier, key);
    } else {
        specifier = FixedSpecifier(target);
    }
    RValue& res = StatementResult(ip);
    RValue value;
    if (!Value(ip, n, value)) return false;
    if (ip->b == kOpPlus && value.IsString()) {
        // A text grown piece by piece is extended in place: the statement's result lets go of
        // it first so that the variable is the only owner, as with a local.
        RValue* place = SpecifierPlace(c, target, specifier, key);
        // The append happens in place only while the combined length stays within kMaxRepeatBytes.
        // Otherwise the general path below runs.
        if (place && place->IsString() &&
            place->text.size() + value.text.size() <= kMaxRepeatBytes) {
            res = RValue();
            place->text.Append(value.text);
            res = *place;
            return true;
        }
    }
    if (ip->b == 0) {
        res = std::move(value);
    } else {
        if (!SpecifierRead(c, target, specifier, key, res) && !UnknownVariable(c, target, key, res))
            return false;
        if (!Combine(ip, n, res, value)) return false;
    }
    // A refused write and a write that is too large become errors; any other outcome counts as
    // success.
    switch (SpecifierWrite(c, target, specifier, key, res)) {
        case kWriteRefused:
            return Fail(c, n.position, "Cannot assign to the variable");
        case kWriteTooLarge:
            return Fail(c, n.position, kOutOfMemory);
        default:
            return true;
    }
}

// IndexedPlace derives the specifier and key from operand ip->a. A failed read falls back to
// UnknownVariable.
bool Machine::GetIndexed(const MIns* ip) {
    texts = true;
    const XNode& n = NodeOf(ip);
    int64_t specifier;
    int32_t key;
    IndexedPlace(n, ip->a, specifier, key);
    RValue& out = Dest(ip->kd, ip->d);
    if (SpecifierRead(c, n, specifier, key, out)) return true;
    return UnknownVariable(c, n, key, out);
}

// Rounds a numeric index to int64 and keeps it in R[ip->d]; a text index is an error.
bool Machine::Specifier(const MIns* ip) {
    const RValue& v = R[ip->a];
    if (v.IsString()) return Fail(c, NodeOf(ip).position, "Wrong type of variable index");
    Keep(R[ip->d], RoundToInt64(v.real));
    return true;
}

bool Machine::IndexSlow(const MIns* ip) {
    int32_t key = 0;
    if (!Key(ip, NodeOf(ip), u->code_nodes[ip - code], key)) return false;
    // Flattens a two-part index as row * kArrayDimension + key. When there is no row register
    // (ip->y < 0), the row is 0, so the key stands alone.
    const double row = ip->y >= 0 ? R[ip->y].real * kArrayDimension : 0;
    StoreReal(R[ip->d], row + double(key));
    return true;
}

// The call writes into a temporary r, so a failed call leaves the destination unchanged. The ip->b
// arguments start at R[ip->a].
bool Machine::CallExtension(const MIns* ip) {
    texts = true;
    ScriptEngine& e = c.engine;
    RValue& out = Dest(ip->kd, ip->d);
    RValue r;
    if (!CallExtensionFunction(e, ip->x, c.self, c.other, ip->b, R + ip->a, r)) return false;
    out = std::move(r);
    return true;
}

// Ids below kFirstUserVariable are skipped. Every other id is declared in both globalvar and
// globals.
void Machine::GlobalVar(const MIns* ip) {
    ScriptEngine& e = c.engine;
    const XNode& n = u->nodes[ip->x];
    for (int32_t i = 0; i < n.count; ++i) {
        const int32_t id = u->kids[n.first + i];
        if (id < kFirstUserVariable) continue;
        e.globalvar.Declare(id);
        e.globals.Declare(id);
    }
}

// Returns -1 on error, 0 to skip the body and 1 to enter it. The iteration state goes into
// consecutive registers starting at R[ip->d].
int Machine::WithStart(const MIns* ip) {
    ScriptEngine& e = c.engine;
    RValue scratch;
    const RValue* v;
    if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v)) return -1;
    const int32_t pos = NodeOf(ip).position;
    if (v->IsString()) {
        Fail(c, pos, "Object id expected");
        return -1;
    }
    const int64_t target = RoundToInt64(v->real);
    RValue* st = R + ip->d;
    CInstance* one = nullptr;
    switch (target) {
        case -7: {
            Fail(c, pos, "Cannot use local in with statement.");
            return -1;
        }
        case -5: {
            Fail(c, pos, "Cannot use global in with statement.");
            return -1;
        }
        case -4:
            return 0;
        case -2:
            one = c.other;
            break;
        case -1:
        case -6:
            one = c.self;
            break;
        case -3:
            // Without a room the body is skipped. The count is the room's instance total at the
            // time the statement starts.
            if (!e.room) return 0;
            Keep(st[kWithMode], kWithAll);
            Keep(st[kWithCount], e.room->instances.size());
            break;
        default:
            // Values at or above kScriptIdBase name one instance, and the body is skipped when
            // none has that id. Lower non-negative values select every instance of that family in
            // the room.
            if (target >= kScriptIdBase) {
                one = InstanceById(e, target);
                if (!one) return 0;
            } else {
                if (target < 0 || !e.room) return 0;
                Keep(st[kWithMode], kWithFamily);
                Keep(st[kWithObject], target);
                Keep(st[kWithCount], e.room->InstancesOfFamily(int32_t(target)).size());
            }
            break;
    }
    if (one) {
        Keep(st[kWithMode], kWithOne);
        Keep(st[kWithTarget], one);
    } else {
        // When there is no single instance (the all-instances and family modes), the room is kept
        // as the target.
        Keep(st[kWithTarget], e.room);
    }
    Keep(st[kWithSelf], c.self);
    Keep(st[kWithOther], c.other);
    Keep(st[kWithAt], 0);
    return 1;
}

bool Machine::RepeatStart(const MIns* ip) {
    RValue scratch;
    const RValue* v;
    double d = 0;
    if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v) || !ConditionOf(v, ip, d))
        return false;
    // The rounded count is stored as the integer's bit pattern reinterpreted as a double. It must
    // be read back with bit_cast, not as .real.
    StoreReal(R[ip->d], std::bit_cast<double>(RoundToInt64(d)));
    return true;
}

bool Machine::CallBuiltin(const MIns* ip) {
    texts = true;
    ScriptEngine& e = c.engine;
    RValue& out = Dest(ip->kd, ip->d);
    // The result defaults to 0. An out-of-range id or a null handler leaves that 0 and still
    // returns true.
    out.SetReal(0);
    if (ip->x < 0 || ip->x >= e.functions.Count()) return true;
    BuiltinFunction handler = e.functions.At(ip->x).handler;
    if (handler) handler(e.runner, c.self, c.other, ip->b, out, R + ip->a);
    return true;
}

bool Machine::CallFastSlow(const MIns* ip) {
    texts = true;
    const XNode& n = NodeOf(ip);
    const MIns& more = ip[1];
    // The operands of up to four arguments are spread over this instruction and the next one,
    // ip[1]. Only the first n.count are fetched.
    const uint8_t kinds[kMaxFastArguments] = {ip->ka, ip->kb, more.ka, more.kb};
    const int32_t operands[kMaxFastArguments] = {ip->a, ip->b, more.a, more.b};
    // Each argument has its own scratch, so all the args pointers stay valid together when f is
    // called.
    RValue scratch[kMaxFastArguments];
    const RValue* args[kMaxFastArguments] = {};
    for (int32_t i = 0; i < n.count; ++i)
        if (!Fetch(kinds[i], operands[i], u->kids[n.first + i], scratch[i], args[i])) return false;
    RValue& out = Dest(ip->kd, ip->d);
    StoreReal(out, 0);
    const FastFunction f = FastOf(*ip);
    f(c.engine.runner, out, args);
    return true;
}

// Caches the change counter, the game and the unit in u->calls at this instruction's hint slot. A
// missing script, or one without a loop unit, returns null and caches nothing.
const UnitView* Machine::FindLoopUnit(const MIns* ip) {
    ScriptEngine& e = c.engine;
    const CCode* callee = ScriptCode(e, ip->x);  // may compile it, which counts a change
    if (!callee || !callee->loop_unit) return nullptr;
    u->calls[Hint(ip)] = {script_code_changes.load(std::memory_order_relaxed), e.game,
                          callee->loop_unit};
    return callee->loop_unit;
}

// Always returns false. For each frame left, the reference to the current result is taken before
// Leave, and "ERROR" is written into it afterwards.
bool Machine::Unwind() {
    ScriptEngine& e = c.engine;
    while (Calls()) {
        RValue& out = *result;
        texts = true;
        const int32_t script = Leave()->x;
        out = RValue::String(RString("ERROR"));
        // Each prefix is inserted at the front, so the frame left last ends up first in the
        // message.
        e.errors.pending_message.insert(0, "In script " + e.game->scripts.Name(script) + ":\r");
    }
    return false;
}

// Non-real values go through Move. Reals are written straight to the local at byte offset m->ob
// from base[kMLocal], and are mirrored into *result for a local destination, as PutRealElsewhere
// does.
bool Machine::MoveArgsFrom(const MIns* from, const MIns* end) {
    for (const MIns* m = from; m != end; ++m) {
        const RValue* v = AtA(*m);
        if (v->kind != kKindReal) {
            if (!Move(m)) return false;
            continue;
        }
        StoreReal(*reinterpret_cast<RValue*>(const_cast<char*>(base[kMLocal]) + m->ob), v->real);
        if (m->kd == kMLocal) StoreReal(*result, v->real);
    }
    return true;
}

bool Machine::ReturnValue(const MIns* ip) {
    texts = true;
    RValue scratch;
    const RValue* v;
    if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v)) return false;
    *result = *v;
    return true;
}

// Arguments are moved out of registers R[ip->a] onward into a value-stack frame of kMaxArguments
// slots, which leaves those registers moved-from.
bool Machine::CallScript(const MIns* ip) {
    texts = true;
    ScriptEngine& e = c.engine;
    ValueStack::Frame frame(e.value_stack, kMaxArguments);
    RValue* args = frame.data();
    for (int32_t i = 0; i < ip->b; ++i) args[i] = std::move(R[ip->a + i]);
    return CallScriptLean(c, NodeOf(ip), Dest(ip->kd, ip->d), frame);
}

// First leaves frames that have no locals. If no frame remains, it rethrows the exception being
// handled; otherwise it reports the error and unwinds the rest, returning false.
bool Machine::OutOfMemory() {
    while (Calls() && u->local_count == 0) Leave();
    if (!Calls()) throw;
    c.engine.ClearPending();
    c.engine.ReportError(*c.code, 0, kOutOfMemory);
    return Unwind();
}

}  // namespace tb::exec
