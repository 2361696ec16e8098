// Flat code: a prepared function whose parameters and locals are integers,
// reals and booleans, and whose body does nothing but compute such values
// from its locals, literals and scalar globals, assign them and call
// functions of the same kind, compiled once into an array of instructions
// over registers and run by one loop. So is a script thread's loop that
// does nothing else: it runs whole, its locals taken from the thread's
// call and given back when it ends, or where a native in it waited, with
// the frames the thread's interpreter would hold there. Natives bound by
// the host see their call laid out on the value stack as prepared code
// lays it; nothing else can look at the value stack,
// a call's frame or its locals while it runs: only what it leaves is seen
// (a call's result, the globals it sets with their reports, an error and
// its text), and that comes out as the tree evaluator (or the thread's
// interpreter) makes it. Work is charged in the same units; where a stretch
// of instructions can change nothing anyone sees, its units are checked
// against the limit once, at the end of the stretch, in the same function.
// Calls check that their statements have room on the value stack before
// they start, and run as the tree evaluator's where they have not; the
// others run in the loop of the entry that reached them, each in a window
// of registers after its caller's, with no machine call.
#include <alloca.h>
#include <stdio.h>
#include <string.h>

#include "jdo_scalar.h"

#define NOINLINE __attribute__((noinline))

namespace {

typedef jass_flatvalue fval;

// Tags: a value of a base type has its type as the tag.
enum : uint8_t {
  T_INT = JT_INTEGER,
  T_REAL = JT_REAL,
  T_BOOL = JT_BOOLEAN,
  T_STR = JT_STRING,  // a string's block, held (jass_flat_string)
  T_NULL = JASS_FLAT_NULL,
  T_HNULL = JASS_FLAT_HNULL,
  T_NONE = JASS_FLAT_NONE,
  // A handle's place, in a string's word: a handle global's value (a
  // constant), an element's, or a thread loop's handle local's, read where
  // nothing computed after it can change it, by a bound native's argument
  // (as a copy of it pushed there) or a comparison. Tagged as no value of a
  // base type, so that the usual arguments are told apart from it at no
  // cost.
  T_PLACE = 0x80,
  // The element an array's place (its own value) never set: its type's
  // zero, as reading it pushes it.
  T_ZERO = 0x81
};

// How a native's answer is used as it stands, besides an assignment (whose
// use is the variable's base type + 1): as a test's truth, or beside a null.
enum : uint16_t { ANSWER_TRUTH = 0x10, ANSWER_PRESENT };

inline bool has_data(uint8_t tag) { return tag < T_NULL; }
inline uint8_t base_of(uint8_t tag) { return tag & 0x0f; }

// Registers are written whole: an instruction reads the 8 bytes the one
// before wrote, and a store of 4 and then 1 byte would stall that read.
inline fval make(uint8_t tag, uint32_t bits) {
  uint64_t word = bits | (uint64_t)tag << 32;
  fval v;
  memcpy(&v, &word, sizeof(v));
  return v;
}

enum : uint8_t {
  K_ADD,  // d = a op b, in the order of OP_*
  K_SUB,
  K_MUL,
  K_DIV,
  K_LT,
  K_LE,
  K_GT,
  K_GE,
  K_EQ,
  K_NE,
  K_WORK,    // charges its work
  K_GLOAD,   // d = the global (aux: its type, as the code was compiled)
  K_LREAD,   // d = local a, or the global when a is not declared yet
  K_NOT,     // d = not a
  K_UNM,     // d = -a
  K_BOOL,    // d = the truth of a, as a boolean
  K_SETB,    // d = the boolean aux
  K_JT,      // to target when a is true
  K_JF,      // to target when a is false
  K_JMP,     // to target
  K_UNDECL,  // to target when local a is not declared yet
  K_CALL,    // d = the callee of the aux arguments whose registers start at argv[target]; its function value at pos
  K_RET,     // returns a (aux set: no value)
  K_END,     // returns no value
  K_SET,     // local d = a
  K_SETG,    // the global = a, reported (aux: its type)
  K_NOVAR,   // an assignment to a name that is no variable
  K_DECL,    // declares local d of type aux = a (b set: without a value)
  K_LOOP,    // a loop starts: its pass count a = 0
  K_PASS,    // the next pass of the loop counting in a
  K_BACK,    // the end of a pass: the next one starts as the K_PASS at target makes it
  K_TPASS,   // a script thread's loop, counting in a, starts its next pass at target
  // To target when a (comparison aux) b is true (K_CJT_*) or false
  // (K_CJF_*): one instruction a comparison, in the order of K_LT..K_NE, so
  // that each has a dispatch of its own.
  K_CJT_LT,
  K_CJT_LE,
  K_CJT_GT,
  K_CJT_GE,
  K_CJT_EQ,
  K_CJT_NE,
  K_CJF_LT,
  K_CJF_LE,
  K_CJF_GT,
  K_CJF_GE,
  K_CJF_EQ,
  K_CJF_NE,
  // The same with an integer literal (imm) for b.
  K_ADDK,
  K_SUBK,
  K_MULK,
  K_DIVK,  // never by 0 or -1
  K_CJTK_LT,
  K_CJTK_LE,
  K_CJTK_GT,
  K_CJTK_GE,
  K_CJTK_EQ,
  K_CJTK_NE,
  K_CJFK_LT,
  K_CJFK_LE,
  K_CJFK_GT,
  K_CJFK_GE,
  K_CJFK_EQ,
  K_CJFK_NE,
  // The same of two registers that hold reals, where the code tells.
  K_ADDF,
  K_SUBF,
  K_MULF,
  K_DIVF,
  K_CJTF_LT,
  K_CJTF_LE,
  K_CJTF_GT,
  K_CJTF_GE,
  K_CJFF_LT,
  K_CJFF_LE,
  K_CJFF_GT,
  K_CJFF_GE,
  K_ELOAD,  // d = the element of the global array at index a, or its type's zero
  K_EBOUND,  // an error when index a lies outside the global array's
  K_ESET,    // the global array's element at index b = a
  // The same of a local array, whose register (b; K_LESET: d) holds its
  // variable.
  K_LELOAD,
  K_LEBOUND,
  K_LESET,
  K_ADECL,  // declares local array d (as its variable, made in the call's frame)
  K_NATIVE,  // d = the native's answer to the aux arguments whose registers start at argv[target]; its function value at pos
  K_WAITED,  // a wait inside the statement of the token, which ended: an error, as for any called function
             // (aux set: first the next pass of the loop counting in a starts, as an exitwhen's wait makes it)
  // Strings. Their registers (the string locals and string temporaries)
  // each hold their block once, and give it back when overwritten and when
  // the call ends, however it ends. Operands that are locals (aux bit 0: a,
  // bit 1: b) cost what pushing a copy of them costs.
  K_SLIT,    // d = the string literal
  K_SGLOAD,  // d = the string global
  K_SSET,    // string local d = a
  K_SDECL,   // declares string local d = a (b set: without a value)
  K_SSETG,   // the string global = a
  K_SJOIN,   // d = a + b
  K_SJOINK,  // d = a + the literal
  K_SEQ,     // d = a == b
  K_SNE,
  K_SEQK,    // d = a == the literal
  K_SNEK,
  K_SRET,    // returns a
  K_SAPPEND,   // string local d = d + a, in d's own block where it has room
  K_SAPPENDK,  // string local d = d + the literal, the same way
  K_RETS,      // K_RET and K_END of a call with strings to give back or that answers one
  K_ENDS,
  K_HANDOVER,  // a script thread's loop whose native waited or pushed a frame stops, as point target says
  K_CALLW,     // K_CALL after a native of its statement: once the thread waited, d = no value, nothing run
  // A call of a small function whose body follows, in registers from a on
  // (see inline_calls): fields as K_CALL's but pos, the room it needs, and
  // callee, the caller's code as it runs the body; to jump when it runs as
  // a call instead. With b's INLINE_RETURN bit, a return of such a body:
  // d = a (aux set: no value; b's INLINE_INTEGER bit: returns an integer),
  // callee the caller's code again, then to jump. (One instruction for
  // both: each one more in the loop costs the others a register.)
  K_INLINE,
  // Elements of string arrays, as K_ELOAD and K_ESET: a load gives its
  // register a hold of its own on the element's block, a store puts one in
  // the element (aux bit 0: a is a local, copied; bit 1: a temporary, whose
  // hold moves) and gives back the one it replaces.
  K_SELOAD,
  K_SESET,
  K_SLELOAD,  // of a local array, whose register (b; K_SLESET: d) holds its variable
  K_SLESET,
  // (A load with aux set lends its register, an untracked temporary, the
  // element's block without a hold, for the join or compare that reads it
  // next; what it must own instead, string register pos holds.)
  // A script thread's if test that is a script function's call alone (under
  // one "not" at most; pos set) of the aux arguments whose registers start
  // at argv[target]: d = whether the branch of the token holds, its call run
  // in the thread's frames as the interpreter runs it, or, where the
  // K_HANDOVER that follows holds a callee, as that flat code. With a bit
  // 4 its arguments called natives, laid out where the interpreter's are
  // once the if's frame is up.
  K_FRAMED,
  // A script thread's call statement of a script function (native: it, or
  // see CALL_NESTED) of the aux arguments from argv[target], run in a call
  // frame as the interpreter runs it, or where the K_HANDOVER that follows
  // holds a callee, as that flat code; the loop stops there should it wait.
  // With b 1 that code runs in a window of the loop's registers, returning
  // into the handover's d (b 2: its arguments exact, as K_CALL's).
  K_FRAMEDCALL,
  // Where the operators and calls around natives called inside operands
  // end: the places laid below those natives (from pos on) go, as the tree
  // evaluator releases them there.
  K_UNLAY,
  // The places below the native that follows, from its group (pos) in lays.
  K_LAY,
  // A test of a script function's call alone (under one "not" at most), or
  // a call statement of one, in code run in place of a thread's call frame,
  // which the interpreter gives a frame of its own: before its arguments,
  // the "stack overflow" of one call frame too many (K_DEPTH); then the
  // callee's framed code (callee;
  // pos set: this code's own) of the aux arguments from argv[target] into d
  // (K_TEST), in a window at this call's place on the value stack, as the
  // frames take none; then the step taking the answer, charged as the
  // callee's (native), to target when the branch (negated: aux) does not
  // hold (K_ANSWER, reading a); a call statement's charges nothing and
  // goes on at target either way.
  K_DEPTH,
  K_TEST,
  K_ANSWER,
  K_INLINEW,  // K_INLINE of a K_CALLW: once the thread waited, d = no value, the body passed over
  // d = a - (a / b) * b, the three operators' work in one (pos: the units
  // after the division's, whose error comes before them); K_REMK with an
  // integer literal (imm) for b, never 0 or -1.
  K_REM,
  K_REMK,
  // K_INLINE's start of a body whose parameters are the call's arguments
  // and that starts no register (b 2), and its return of a value.
  K_ENTER,
  K_LEAVE,
  // K_ADDK whose sum is the index of the number or boolean element load
  // (K_ELOAD, K_LELOAD) that follows, into the same register: on a packed
  // array both at once, the load passed over; else the K_ADDK alone.
  K_ADDKE,
  // K_SNEK deciding its jump (a K_SEQK's turned into one): to target when
  // a's text is not the literal's (S_JUMP_TRUE) or is; pos: the literal's
  // length.
  K_SJK,
  // K_EBOUND or K_LEBOUND whose index is the one the K_ESET or K_LESET that
  // follows stores at: where a packed element of the index is overwritten,
  // both at once, the store passed over; else the bound alone.
  K_EBOUNDSET,
  // K_INLINE of a body that only shifts a remainder into the divisor's
  // range (remainder_body): where both arguments are integers, the divisor
  // neither 0 nor -1, the stack has room and the units of the path the
  // body takes leave the work within the limit, d = the body's answer and
  // to jump, the body passed over; else as K_INLINE. The units ride in the
  // body's first instruction (its remainder), which jumps nowhere and calls
  // nothing: target those of the path to a remainder of the divisor's
  // sign, copies those of the shift. K_MODW: the same of a K_INLINEW.
  K_MOD,
  K_MODW,
  // d = the place (T_PLACE, or T_ZERO where none is set) of the element at
  // index a of a handle array: the global one, or (aux set) the local one
  // whose register b holds its variable.
  K_HELOAD,
  // d = a == b (a != b) of handles' places or nulls, as the operator
  // compares copies of them; aux S_JUMP_FALSE or S_JUMP_TRUE: decides a
  // jump instead, as a string comparison does.
  K_HEQ,
  K_HNE,
  // The integer answer in d of the native just called, marked to be
  // swapped as a rawcode: swapped (aux set: always, else where it is above
  // 0xffffff), as the call swaps it on the stack.
  K_SWAP,
  // K_CALL (b set: K_CALLW) of a function with handle parameters
  // (place_params), as the tree makes it: at the call's place its function
  // value and arguments laid as a native's are, each handle parameter a
  // copy into its type held by the function value, released as it returns.
  K_HCALL,
  K_COUNT
};

struct flat_op {
  uint8_t code;
  uint8_t aux;
  uint16_t d, a, b;
  uint32_t work;    // units the tree evaluator charges for what this stands for
  uint32_t target;  // jumps: the instruction; K_CALL: its first argument's place in argv
  uint32_t pos;     // K_CALL: the function value's place, from the call's base
  union {
    int32_t jump;  // jumps: the target's distance from here, once compiled
    // K_CALL, K_NATIVE with a string local among the arguments (a bit 2):
    // their positions, a bit each (of more than 31 arguments, bit 31 alone).
    uint32_t copies;
  };
  union {
    uint64_t imm;  // a literal operand, as its register would hold it
    jass_var_t *global;
    jass_flat *callee;
    jass_proto *callee_proto;  // while compiling
    jass_function_t *native;
    const jass_token_t *token;
    const jass_pnode *literal;  // a string literal: its text and length
  };
};

// A place below a native's frame as the tree evaluator has filled it by the
// time it calls the native inside operands and arguments: an operator's
// value, a called function's value, an operand or argument computed already
// (a copy of its register) or a string literal pushed. A native's places
// (K_LAY before its K_NATIVE) are a head, whose place is the first and whose reg
// the count, then one a place, in order. They stay until the outermost
// operator or call around the native ends (K_UNLAY), so that the next
// native inside it lays only the places that changed.
struct flat_lay {
  const void *ptr;         // the operator's block, the function, the literal's node
  const jass_type_t *type;  // an operator's or a function's value: its type
  uint32_t place;          // from the call's base
  uint16_t reg;
  uint8_t kind;
  // A head: where the stack stands as the native before it inside the same
  // operator left it (its place, from the call's base), when the code
  // tells, with the leading places that hold theirs already and nothing to
  // give back among the rest; else NO_EXPECT.
  uint16_t skip, expect;
};
const uint16_t NO_EXPECT = UINT16_MAX;
const uint32_t NO_GROUP = UINT32_MAX;
enum : uint8_t { LAY_HEAD, LAY_CONSTANT, LAY_VALUE, LAY_LITERAL };

// A level of a script thread's loop at a point where the run may stop,
// as the frame the thread's interpreter would hold for it: a loop (with
// its pass count in a register) or a branch's block, and where it goes on.
struct flat_level {
  uint32_t kind;  // 1 a block, 2 a loop, as the frames
  uint16_t counter;
  jass_token_t *block;
  jass_token_t *at;
};

// The levels of one such point, innermost first.
struct flat_point {
  uint32_t first, count;
  uint32_t declared;  // code run in place of a thread's call frame: the locals its body declared by then
  // Such code's return whose value called natives: the value's register,
  // the rest of the return's step to be taken once the frames are made.
  uint16_t answer;
  uint8_t returns;
};

inline bool is_call(uint8_t code) { return code == K_CALL || code == K_CALLW; }

// K_TEST's flags (in a): the callee is the code's own; the depth is
// checked there (no K_DEPTH before it); the thread's frames counted first.
const uint16_t TEST_OWN = 4, TEST_DEPTH = 8, TEST_COUNT = 16;
// K_FRAMEDCALL's flag (in a): its function's code runs calls and tests in
// place of their frames, which count from the thread's (frames_run); that
// code is its callee then (its function the code's), and the handover holds
// none, so that the road of the others stays as it is.
const uint16_t CALL_NESTED = 8;

// A string comparison (aux) that decides a jump itself: to target when it
// is false, or true, and no register written.
const uint8_t S_JUMP_FALSE = 8, S_JUMP_TRUE = 16;

bool jumps(const flat_op *op) {
  uint8_t code = op->code;
  return code == K_JT || code == K_JF || code == K_JMP || code == K_UNDECL || code == K_BACK || code == K_TPASS ||
         code == K_ANSWER ||
         (code >= K_CJT_LT && code <= K_CJF_NE) || (code >= K_CJTK_LT && code <= K_CJFK_NE) ||
         (code >= K_CJTF_LT && code <= K_CJFF_GE) ||
         (code >= K_SEQ && code <= K_SNEK && (op->aux & (S_JUMP_FALSE | S_JUMP_TRUE))) || code == K_SJK ||
         ((code == K_HEQ || code == K_HNE) && (op->aux & (S_JUMP_FALSE | S_JUMP_TRUE)));
}

}  // namespace

struct jass_flat {
  jass_function_t *function;
  uint32_t stamp, generation;  // what the names were resolved under
  flat_op *ops;
  uint32_t nops;
  const fval *init;  // what a call's locals (none yet) and constants start as, in their registers
  const uint16_t *argv;  // the registers of the calls' arguments
  const uint8_t *argt;   // the type each surely holds (or a null of it), else UNTYPED
  uint16_t nlocal, nconst, nreg;
  uint16_t started;  // the registers a call starts (from `bound`): the locals and the constants read as registers
  uint16_t bound;  // the leading locals that are parameters in their order: bound, not started
  uint16_t widest;  // most registers of this or any flat function it reaches
  uint8_t calls;    // it or a flat function it reaches makes a call
  uint32_t maxpeak;    // most stack slots a statement of the body uses
  uint8_t int_return;  // declared to return an integer: a null handle returned is 0
  uint8_t typed_return;  // every return gives a value of the declared type (or a null of it)
  uint8_t returns_waited;  // a return may come after a native in it waited: its caller reports the wait
  uint8_t framed_tests;  // a thread's loop whose if tests call a script function the interpreter gives a frame
  uint8_t windowed_calls;  // a thread's loop whose call statements may run in windows of its registers
  jass_proto **returned;  // the functions whose call's result a return gives: typed only if they are
  uint32_t nreturned;
  uint16_t nparams;
  const uint16_t *param_slot;  // UINT16_MAX: a second parameter of a name
  const uint8_t *param_type;
  jass_var_t **globals;  // read here or by any flat function called from here
  uint32_t nglobals;
  jass_proto **callees;  // every call's, in order
  uint32_t ncallees;
  jass_var_t **own;  // the globals read here
  uint32_t nown;
  uint64_t used;  // the locals it reads or sets, a bit a slot
  uint64_t arrays;  // the locals that are arrays: their registers hold their variables
  uint64_t text_arrays;  // those of them that are arrays of strings
  // A thread's loop: its locals that are handles (only read, their
  // registers their places) and arrays of handles (their registers their
  // variables), a bit a slot.
  uint64_t handle_locals, handle_arrays;
  // The global arrays whose elements' places are read here; those read by
  // it or any flat function called from here end the globals, the last
  // nplaces of them, which the entry checks as such.
  jass_var_t **own_places;
  uint32_t nplaces, nown_places;
  const uint16_t *sregs;  // the registers that may hold a string: its string locals first, then temporaries
  uint16_t nsregs, nslocal;
  uint64_t string_locals;  // the locals that are strings, a bit a slot
  uint8_t string_params;  // a parameter is a string (HANDLE_PARAMS: or a handle)
  // The parameters that are handles, a bit each: their registers hold the
  // places of their copies, made as the call is (K_HCALL), which its
  // return releases.
  uint32_t place_params;
  // It or a flat function it reaches has string registers, or it runs call
  // statements in windows: an error unwinds it (unwind_strings).
  uint8_t strings;
  uint32_t visit;
  uint8_t quiet;  // 0 not known yet, 1 it and every flat function it reaches call no native, 2 not
  const flat_lay *lays;  // the places below natives called inside operands and arguments
  const flat_level *levels;  // a thread's loop: the points where it may stop (K_HANDOVER)
  const flat_point *points;
  // Code run in place of a thread's call frame that stops where the frame's
  // steps would: its body, whose leading declarations the points count.
  const jass_pstmt *stepped;
  // A caller's code as it runs a small function's body in place of a call
  // (K_INLINE): the function is that one, so that whatever looks at the
  // running function sees it, and this is its code.
  const jass_flat *inlined;
  // Such a body that only answers a native's call (native_wrapper): the
  // call's string locals among its arguments, a bit each, as a call's
  // instruction marks them.
  uint32_t call_copies;
  // Code run in place of a thread's call frame: the functions whose framed
  // code its tests run (K_TEST; not its own), and whether it has such tests
  // at all (its own included).
  jass_proto **tests;
  uint32_t ntests;
  uint8_t nested;
  // Its tests or calls in place of frames reach a function whose framed code
  // was still being compiled (functions testing or calling each other):
  // linked once that one is (frame_code).
  uint8_t late;
  uint8_t answers;  // a test's function: 0 not known yet, 1 its code answers in place of its frames, 2 not
};

namespace {

// ---------------------------------------------------------------------------
// Compiling

const uint16_t V_TEMP = 0x4000, V_CONST = 0x8000, V_MASK = 0x3fff;
// String temporaries are temporaries from here on: each instruction that
// makes a string has one of its own, which only string instructions write.
const uint16_t V_STRING = 0x2000;
const uint32_t FLAT_MAX_REGS = 512;
const uint32_t NO_LABEL = UINT32_MAX;

bool scalar_row(const jass_type_t *t) {
  return t == &jass_types[JT_INTEGER] || t == &jass_types[JT_REAL] || t == &jass_types[JT_BOOLEAN];
}

bool string_row(const jass_type_t *t) { return t == &jass_types[JT_STRING]; }

// A global flat code may read or set: declared an integer, real or boolean
// (the entry checks that those it reads hold plain values).
bool scalar_global(const jass_var_t *v) { return v && scalar_row(v->value.type) && !v->value.array; }
bool string_global(const jass_var_t *v) { return v && string_row(v->value.type) && !v->value.array; }
bool handle_row(const jass_type_t *t) { return t && jass_basetype(t) == JT_HANDLE; }

// One a bound native may be given as it stands: declared of a handle type.
bool handle_global(const jass_var_t *v) { return v && handle_row(v->value.type) && !v->value.array; }

// A global array of handles, one dimension, whose elements' places flat
// code reads.
bool handle_array(const jass_var_t *v) {
  return v && handle_row(v->value.type) && v->value.array == JASS_ARRAY_INDEXED;
}

// A global array flat code may read elements of: of integers, reals or
// booleans, one dimension.
bool scalar_array(const jass_var_t *v) {
  return v && scalar_row(v->value.type) && v->value.array == JASS_ARRAY_INDEXED;
}
bool text_array(const jass_var_t *v) { return v && string_row(v->value.type) && v->value.array == JASS_ARRAY_INDEXED; }

template <typename T>
bool grow(T **items, uint32_t *capacity, uint32_t count) {
  if (count < *capacity) return true;
  uint32_t next = *capacity ? *capacity * 2 : 16;
  auto *fresh = (T *)jass_alloc((uint32_t)sizeof(T) * next);
  if (!fresh) return false;
  if (count) memcpy(fresh, *items, sizeof(T) * count);
  jass_free(*items);
  *items = fresh;
  *capacity = next;
  return true;
}

template <typename T>
struct list {
  T *items = nullptr;
  uint32_t count = 0, capacity = 0;
  bool add(T item) {
    if (!grow(&items, &capacity, count)) return false;
    items[count++] = item;
    return true;
  }
  ~list() { jass_free(items); }
};

struct compiler {
  jass_state_t *S;
  const jass_proto *proto;
  list<flat_op> ops;
  list<fval> consts;
  list<uint16_t> argv;
  list<uint8_t> argt;
  list<jass_proto *> callees;
  list<jass_var_t *> own;
  uint32_t temps, maxtemps;
  uint32_t stemps;   // string temporaries
  uint32_t pending;  // units the next instruction charges
  uint32_t maxpeak;
  uint64_t used;     // the locals the code reads or sets, a bit a slot
  uint64_t arrays, scalars;  // the locals declared arrays, and those declared otherwise (or parameters)
  uint64_t text_arrays, other_arrays;  // the arrays declared of strings, and of anything but handles
  // The locals declared handles (not arrays), and the arrays declared of
  // handles; the locals declared anything else.
  uint64_t handle_slots, handle_arrays, other_slots;
  list<jass_var_t *> places;  // the global arrays whose elements' places are read
  bool thread;       // a script thread's loop: its interpreter's steps cost the units
  bool framed;       // a function run in place of a thread's call frame: its loops cost as the thread's steps
  bool untyped_return;  // a return gives what the code does not show to be of the declared type
  bool returns_waited;
  bool framed_tests;
  // A function run in place of a thread's call frame whose natives may wait
  // (thread and framed set too): its statements stop where the frame's
  // would, their levels below the call's own (kind 0), its locals declared
  // at its top, counted.
  bool stepped;
  bool stepping;  // a statement other than a declaration was compiled
  uint32_t declared;
  uint64_t declared_slots;
  // The next expression's value is read at once by a join or compare, or
  // shared by the native whose argument it is, nothing between.
  bool lend;
  // The next expression may be a handle's place (T_PLACE): it is read at
  // once, as a bound native's argument or an operand of == or !=, where
  // nothing computed after it can change what it reads.
  bool handle_arg;
  // The next expression may be a handle local's place (nothing called
  // changes a local): a native's argument, a handle parameter's, an
  // operand of == or !=.
  bool local_place;
  // A thread's if test calling a function alone, compiled as a call: the
  // interpreter gives it a frame, which runs once its arguments are done.
  const jass_pnode *tested;
  // The places the tree evaluator has filled below the expression being
  // compiled, from the statement's first on, and the groups laid so far.
  list<flat_lay> around;
  list<flat_lay> lays;
  // The places as the last native laid inside operands left them, the
  // stack's count it left (its place; NO_EXPECT where unknown) and the
  // instructions then.
  list<flat_lay> laid;
  uint32_t laid_top, laid_ops;
  // Natives inside operands see those places (code run in place of a
  // thread's call frame, which must show what the interpreter's frame
  // shows); elsewhere nothing reads below a native's frame, and laying
  // them would cost every such call.
  bool lay;
  list<jass_proto *> returned;  // the functions whose call's result a return gives
  list<jass_proto *> tests;     // the functions whose framed code its tests run (K_TEST), but its own
  bool nested;                  // it has such tests, its own included
  bool late;                    // one of those functions' code is not known yet (jass_flat's late)
  uint32_t natives;  // native calls emitted so far
  uint32_t before;   // those emitted before the statement being compiled
  // A function's innermost loop or if whose statements are being compiled
  // (kind 2 or 1, as the frames; 0 the function's own list), where a wait
  // in an exitwhen is reported.
  struct {
    uint32_t kind;
    jass_token_t *token;
    uint16_t counter;
  } within;
  // A thread's loop: the levels compiled now, outermost first (each going on
  // past the statement that holds the next), and the points where it stops.
  list<flat_level> nest;
  list<flat_level> levels;
  list<flat_point> points;
  bool ok;
  // What each local (by slot) is declared, and what each temporary holds
  // once written, where the code alone tells: T_INT, T_REAL, T_BOOL, or
  // UNTYPED. An instruction whose result is of the type of the local it is
  // assigned to writes the local itself.
  uint8_t slot_type[64];
  list<uint8_t> temp_type;
  // What each temporary most likely holds, where its type is not sure: an
  // element holds a value of its array's type unless the whole array was
  // given another's, or a save gave it something else. Only instructions
  // that test their operands' tags take it (any value gives what the
  // operator gives); nothing that copies unconverted does.
  list<uint8_t> temp_likely;
  uint32_t last_label;  // where the last label landed
};

const uint8_t UNTYPED = 0xff;
// What a temporary holding an element's place (K_HELOAD) is taken as.
const uint8_t PLACE_TYPE = 0xfe;
// A jass_flat's string_params bit for a handle parameter: every road that
// would bind parameters from values refuses such code but K_HCALL's.
const uint8_t HANDLE_PARAMS = 2;

struct block {
  uint64_t declared;     // locals surely declared here, a bit a slot
  list<uint32_t> *exits;  // jumps to the end of the innermost loop, or of the function
};

flat_op *emit(compiler *c, uint8_t code) {
  flat_op op = {};
  op.code = code;
  op.work = c->pending;
  c->pending = 0;
  if (!c->ok || !c->ops.add(op)) {
    c->ok = false;
    static flat_op sink;
    return &sink;
  }
  return &c->ops.items[c->ops.count - 1];
}

uint32_t last(const compiler *c) { return c->ops.count - 1; }

// Where a jump may land: what the code before it charges is charged first.
uint32_t label(compiler *c) {
  if (c->pending) emit(c, K_WORK);
  c->last_label = c->ops.count;
  return c->ops.count;
}

void land(compiler *c, uint32_t jump, uint32_t where) {
  if (c->ok) c->ops.items[jump].target = where;
}

uint16_t temp(compiler *c) {
  uint32_t t = c->temps++;
  if (c->temps > c->maxtemps) c->maxtemps = c->temps;
  if (t >= V_STRING) c->ok = false;
  while (c->ok && c->temp_type.count <= t)
    if (!c->temp_type.add(UNTYPED) || !c->temp_likely.add(UNTYPED)) c->ok = false;
  if (c->ok) c->temp_type.items[t] = c->temp_likely.items[t] = UNTYPED;
  return (uint16_t)(V_TEMP | (t & V_MASK));
}

uint16_t string_temp(compiler *c) {
  uint32_t t = c->stemps++;
  if (t >= V_STRING) c->ok = false;
  return (uint16_t)(V_TEMP | V_STRING | (t & (V_STRING - 1)));
}

// The type a register surely holds (a null of it counts as it), or UNTYPED.
// A string register holds a string, a null, or (from a native that answers
// what it was not declared to) anything else a register carries.
uint8_t static_type(const compiler *c, uint16_t r) {
  if ((r & (V_CONST | V_TEMP | V_STRING)) == (V_TEMP | V_STRING)) return T_STR;
  if (r & V_CONST) {
    uint8_t tag = c->consts.items[r & V_MASK].tag;
    return tag < T_NULL ? tag : UNTYPED;
  }
  if (r & V_TEMP) return (r & V_MASK) < c->temp_type.count ? c->temp_type.items[r & V_MASK] : UNTYPED;
  return r < 64 ? c->slot_type[r] : UNTYPED;
}

// The type a register surely or most likely holds.
uint8_t likely_type(const compiler *c, uint16_t r) {
  uint8_t sure = static_type(c, r);
  if (sure != UNTYPED || (r & (V_CONST | V_TEMP | V_STRING)) != V_TEMP) return sure;
  return (r & V_MASK) < c->temp_likely.count ? c->temp_likely.items[r & V_MASK] : UNTYPED;
}

bool is_string(const compiler *c, uint16_t r) { return static_type(c, r) == T_STR; }

// A null literal (or a name that is no variable), which a string variable
// takes as a null string.
bool is_null(const compiler *c, uint16_t r) { return (r & V_CONST) && c->consts.items[r & V_MASK].tag == T_HNULL; }

// What a string variable may be given: a string or a null.
bool string_value(const compiler *c, uint16_t r) { return is_string(c, r) || is_null(c, r); }

// What only numbers and booleans may be: a string there runs as prepared code.
void no_string(compiler *c, uint16_t r) {
  if (is_string(c, r)) c->ok = false;
}

// A string literal's node (prepared code keeps its text).
bool string_literal(const jass_pnode *n) { return n && n->kind == P_TREE && n->text; }

// The aux bit of an operand that is a local: reading it pushes a copy.
uint8_t copied(uint16_t r, uint8_t bit) { return (r & (V_TEMP | V_CONST)) ? 0 : bit; }

// What an operator leaves, as its instruction computes it: arithmetic gives
// an integer of two integers and a real otherwise, a comparison a boolean.
uint8_t result_type(uint8_t code, uint8_t x, uint8_t y) {
  if ((code >= K_LT && code <= K_NE) || code == K_NOT) return T_BOOL;
  if (code == K_UNM) return x == UNTYPED ? UNTYPED : x == T_INT ? (uint8_t)T_INT : (uint8_t)T_REAL;
  if (code > K_DIV || x == UNTYPED || y == UNTYPED) return UNTYPED;
  return x == T_INT && y == T_INT ? (uint8_t)T_INT : (uint8_t)T_REAL;
}

// The last instruction, when it computed register r from operands and
// nothing since (no label, no units pending) comes between: its result may
// go somewhere else instead.
flat_op *last_write(compiler *c, uint16_t r) {
  if (!c->ok || !c->ops.count || c->pending || !(r & V_TEMP) || c->last_label >= c->ops.count) return nullptr;
  flat_op *op = &c->ops.items[c->ops.count - 1];
  return op->d == r ? op : nullptr;
}
flat_op *producer(compiler *c, uint16_t r) {
  flat_op *op = last_write(c, r);
  bool computes = op && (op->code <= K_NE || op->code == K_NOT || op->code == K_UNM || op->code == K_REM ||
                         (op->code >= K_ADDF && op->code <= K_DIVF));
  return computes ? op : nullptr;
}

// An operator whose quick road gives a value of the type, assigned to a
// local of it (or given to a parameter of it) though the code does not show
// its operands' types: its other roads convert into that type, as the
// assignment (or the call) would (aux: the type + 1).
bool converts_into(flat_op *op, uint8_t type) {
  uint8_t quick = (op->code >= K_ADD && op->code <= K_DIV) || op->code == K_REM ? (uint8_t)T_INT
                  : op->code >= K_ADDF && op->code <= K_DIVF              ? (uint8_t)T_REAL
                                                                          : UNTYPED;
  if (quick != type) return false;
  op->aux = (uint8_t)(type + 1);
  return true;
}

// A native's answer just made in register r and used as it stands: its
// instruction is told how (`use`, an ANSWER_* or a base type + 1), since the
// answer may be a value no register carries (a string or a handle where a
// number or a boolean was declared) and the use reads it as the other
// evaluators do. The first use that reads it is the one told.
void answer_read(compiler *c, uint16_t r, uint16_t use) {
  flat_op *op = c->ok && c->ops.count ? &c->ops.items[c->ops.count - 1] : nullptr;
  if (op && op->code == K_SWAP && op->d == r && c->ops.count > 1) op--;  // the answer's own swap
  if (op && op->code == K_NATIVE && op->d == r && !(op->a & 1) && !op->b) op->b = use;
}

// A native's answer just made in register r, assigned to a variable (or given
// to a parameter) of a base type: a copy into that type.
void answer_into(compiler *c, uint16_t r, uint8_t type) {
  if (type <= T_BOOL && type != T_STR) answer_read(c, r, (uint16_t)(type + 1));
}

// A jump on a comparison's truth, made by the comparison itself.
void jump_on(compiler *c, uint16_t r, uint8_t plain, uint8_t compared) {
  no_string(c, r);
  answer_read(c, r, ANSWER_TRUTH);
  flat_op *text = last_write(c, r);
  if (text && ((text->code >= K_SEQ && text->code <= K_SNEK) || text->code == K_HEQ || text->code == K_HNE)) {
    text->aux |= plain == K_JT ? S_JUMP_TRUE : S_JUMP_FALSE;
    return;
  }
  flat_op *op = producer(c, r);
  if (op && op->code >= K_LT && op->code <= K_NE) {
    op->aux = op->code;
    if (op->code <= K_GE && likely_type(c, op->a) == T_REAL && likely_type(c, op->b) == T_REAL)
      op->code = (uint8_t)((compared == K_CJT_LT ? K_CJTF_LT : K_CJFF_LT) + (op->code - K_LT));
    else
      op->code = (uint8_t)(compared + (op->code - K_LT));
    return;
  }
  emit(c, plain)->a = r;
}

uint16_t constant(compiler *c, uint8_t tag, uint32_t bits) {
  for (uint32_t i = 0; i < c->consts.count; i++)
    if (c->consts.items[i].tag == tag && c->consts.items[i].bits == bits) return (uint16_t)(V_CONST | i);
  if (c->consts.count > V_MASK || !c->consts.add(make(tag, bits))) c->ok = false;
  return (uint16_t)(V_CONST | ((c->consts.count - 1) & V_MASK));
}

// A handle global's constant: its value's place (T_PLACE), once for each.
uint16_t global_constant(compiler *c, jass_var_t *v) {
  fval word = jass_flat_string(&v->value);
  word.tag = T_PLACE;
  for (uint32_t i = 0; i < c->consts.count; i++)
    if (!memcmp(&c->consts.items[i], &word, sizeof(word))) return (uint16_t)(V_CONST | i);
  if (c->consts.count > V_MASK || !c->consts.add(word)) c->ok = false;
  return (uint16_t)(V_CONST | ((c->consts.count - 1) & V_MASK));
}

// The real an integer literal stands for beside a real; anything else as
// it is.
uint16_t real_literal(compiler *c, uint16_t r) {
  if (!(r & V_CONST) || c->consts.items[r & V_MASK].tag != T_INT) return r;
  return constant(c, T_REAL, jass_float_bits((float)(int32_t)c->consts.items[r & V_MASK].bits));
}

// The variable listed unless it is already; false when memory ran out.
bool add_once(list<jass_var_t *> *l, jass_var_t *v) {
  for (uint32_t i = 0; i < l->count; i++)
    if (l->items[i] == v) return true;
  return l->add(v);
}

void reads(compiler *c, jass_var_t *v) {
  if (!add_once(&c->own, v)) c->ok = false;
}

bool declared(const block *b, uint32_t slot) { return slot < 64 && (b->declared >> slot & 1u); }

bool is_array(const compiler *c, uint32_t slot) { return slot < 64 && (c->arrays >> slot & 1u); }

// A local array flat code may use here: declared an array of integers,
// reals or booleans (of one type, and never a local of another kind), and
// surely declared by now. Its register holds its variable.
bool local_array(compiler *c, const block *b, uint32_t slot) {
  if (!is_array(c, slot) || (c->scalars >> slot & 1u) || c->slot_type[slot] == UNTYPED || !declared(b, slot))
    return false;
  c->used |= 1ull << slot;
  return true;
}

// A local array of strings (only ever declared so) surely declared by now.
bool local_text_array(compiler *c, const block *b, uint32_t slot) {
  if (slot >= 64 || !(c->text_arrays >> slot & 1u) ||
      ((c->other_arrays | c->handle_arrays | c->scalars) >> slot & 1u) || !declared(b, slot))
    return false;
  c->used |= 1ull << slot;
  return true;
}

// A local array of handles (only ever declared so), surely declared by now:
// a thread's loop's, whose register holds its variable.
bool local_handle_array(compiler *c, const block *b, uint32_t slot) {
  if (!c->thread || slot >= 64 || !(c->handle_arrays >> slot & 1u) ||
      ((c->text_arrays | c->other_arrays | c->scalars) >> slot & 1u) || !declared(b, slot))
    return false;
  c->used |= 1ull << slot;
  return true;
}

// A local declared a handle (never anything else): in a thread's loop, its
// register holds its place, and the loop only reads it.
bool handle_local(const compiler *c, uint32_t slot) {
  return slot < 64 && (c->handle_slots >> slot & 1u) && !((c->other_slots | c->arrays) >> slot & 1u);
}

void reads_places(compiler *c, jass_var_t *v) {
  if (!add_once(&c->places, v)) c->ok = false;
}

void peak(compiler *c, const jass_pnode *n) {
  if (n && n->peak > c->maxpeak) c->maxpeak = n->peak;
}

uint16_t expression(compiler *c, const jass_pnode *n, uint32_t pos, const block *b);

// The tree evaluator's place `at` holds this while what follows is compiled:
// an operator's or a function's value (a type), or a value or literal.
void fill(compiler *c, uint32_t at, uint8_t kind, uint16_t reg, const void *ptr, const jass_type_t *type = nullptr) {
  if (!c->lay) return;
  flat_lay l = {ptr, type, at, reg, kind, 0, NO_EXPECT};
  if (!c->around.add(l)) c->ok = false;
}

bool same_place(const flat_lay &x, const flat_lay &y) {
  return x.place == y.place && x.kind == y.kind && x.kind != LAY_LITERAL && x.reg == y.reg && x.ptr == y.ptr;
}
bool holds_string(const compiler *c, const flat_lay &l) {
  return l.kind == LAY_LITERAL || (l.kind == LAY_VALUE && !(static_type(c, l.reg) <= T_BOOL && static_type(c, l.reg) != T_STR));
}

// What the places hold as the last native inside operands left them, where
// nothing since (a label, a script function's call) can have changed them.
bool laid_known(const compiler *c) { return c->laid_top != NO_EXPECT && c->last_label < c->laid_ops; }

const uint32_t NOT_OUTERMOST = UINT32_MAX;

// Before the instruction of an operator or call that fills no place laid
// before it (`groups` the natives laid before its operands, else
// NOT_OUTERMOST): where natives inside it were laid, their places go.
void unlay(compiler *c, uint32_t pos, uint32_t groups) {
  if (groups == NOT_OUTERMOST || c->lays.count == groups) return;
  uint32_t pending = c->pending;  // charged by the instruction that follows, as before
  c->pending = 0;
  flat_op *op = emit(c, K_UNLAY);
  op->pos = pos;
  // Where the code tells the places hold nothing to give back, the count
  // the last native left (aux set: a) is all there is to undo.
  bool quiet = laid_known(c);
  for (uint32_t i = 0; quiet && i < c->laid.count; i++) quiet = !holds_string(c, c->laid.items[i]);
  op->aux = quiet;
  op->a = quiet ? (uint16_t)c->laid_top : 0;
  c->pending = pending;
  c->laid_top = NO_EXPECT;
}

// A call's arguments, each in a register of its own (a local's, a constant
// or a temporary kept until the call), listed in argv from the place
// returned. A script function's parameters (`params`) take them as copies.
uint32_t arguments(compiler *c, const jass_pnode *args, uint32_t count, uint32_t pos, const block *b,
                   const jass_param_t *params, bool native = false) {
  uint32_t at = c->argv.count;
  for (uint32_t i = 0; i < count; i++)
    if (!c->argv.add(0) || !c->argt.add(UNTYPED)) c->ok = false;
  uint32_t k = 0, held = c->around.count;
  for (const jass_pnode *a = args; a && c->ok && k < count; a = a->next, k++) {
    // A native's handle global is read as it is called: where the arguments
    // after it call nothing, nothing can have changed it since the tree
    // read it.
    bool rest_pure = true;
    for (const jass_pnode *later = a->next; later && rest_pure; later = later->next) rest_pure = later->pure;
    c->handle_arg = c->lend = native && rest_pure;
    // A handle parameter takes a copy of the handle the tree reads here.
    bool handle_param = params && handle_row(params->type);
    if (handle_param) c->handle_arg = rest_pure;
    c->local_place = native || handle_param;
    uint16_t r = expression(c, a, pos + 1 + k, b);
    if (!c->ok) break;
    uint8_t type = static_type(c, r);
    if (params) {
      uint8_t wanted = (uint8_t)(params->type - jass_types);
      if (scalar_row(params->type)) answer_into(c, r, wanted);
      // An operator's value given to a number parameter converts as the
      // call would, so that the call copies it as it stands; where a later
      // argument calls, a native there could see it first, unconverted.
      flat_op *last = type == UNTYPED && rest_pure ? producer(c, r) : nullptr;
      if (last && converts_into(last, wanted)) type = wanted;
      params = params->next;
    }
    c->argv.items[at + k] = r;
    c->argt.items[at + k] = type;
    fill(c, pos + 1 + k, LAY_VALUE, r, nullptr);
  }
  c->around.count = held;
  return at;
}

// Whether a register holds a handle's place or a null: a handle global's
// constant or the null literal, an element's place, a handle local.
bool place_or_null(const compiler *c, uint16_t r) {
  if (r & V_CONST) return c->consts.items[r & V_MASK].tag == T_PLACE || is_null(c, r);
  if (r & V_TEMP) return static_type(c, r) == PLACE_TYPE;
  return handle_local(c, r);
}

// What a script function's parameter takes here: a handle parameter a
// handle's place or a null, a string one a string or a null, any other no
// string.
bool takes_argument(const compiler *c, const jass_type_t *param, uint16_t r) {
  if (handle_row(param)) return place_or_null(c, r);
  return string_row(param) ? string_value(c, r) : !is_string(c, r) && static_type(c, r) != PLACE_TYPE;
}

// A call's instruction, after its arguments: its result in a new temporary
// (a string one, a set, when it answers a string). A script function's
// string parameters take strings or nulls, its others no strings.
flat_op *call_op(compiler *c, uint8_t code, const jass_pnode *n, uint32_t pos, const block *b,
                 uint32_t group = NO_GROUP) {
  uint32_t mark = c->temps, held = c->around.count, groups = held ? NOT_OUTERMOST : c->lays.count;
  fill(c, pos, LAY_CONSTANT, 0, n->function, &jass_types[JT_CODE]);
  uint32_t first = arguments(c, n->args, n->nargs, pos, b, code == K_NATIVE ? nullptr : n->function->params,
                             code == K_NATIVE);
  c->around.count = held;
  c->temps = mark;
  const jass_function_t *f = n->function;
  if (code == K_CALL) {
    uint32_t i = 0;
    for (const jass_param_t *p = f->params; p && i < n->nargs && c->ok; p = p->next, i++)
      if (!takes_argument(c, p->type, c->argv.items[first + i])) c->ok = false;
  }
  bool text = string_row(f->returntype);
  unlay(c, pos, groups);
  if (code != K_NATIVE) c->laid_top = NO_EXPECT;  // a function's call may leave the stack otherwise
  // A function called once a native in its own arguments may have waited
  // runs none of its statements either (but for a test's, in its frame).
  if (code == K_CALL && c->natives > c->before && n != c->tested) code = K_CALLW;
  if (group != NO_GROUP) {
    uint32_t pending = c->pending;  // the native's own units
    c->pending = 0;
    emit(c, K_LAY)->pos = group;
    c->pending = pending;
  }
  flat_op *op = emit(c, code);
  op->aux = (uint8_t)n->nargs;
  op->target = first;
  op->pos = pos;
  op->a = text;
  op->d = text ? string_temp(c) : temp(c);
  return op;
}

// A native bound by the host and called as it stands: its arguments need
// no swapped bytes, and an answer, if any, is a number or a boolean.
bool bound_native(const jass_function_t *f) {
  return f && f->isnative && f->native && !f->mask && !f->rawmask &&
         (!f->returntype || scalar_row(f->returntype) || string_row(f->returntype));
}

// A native bound by the host that answers an integer swapped as a rawcode,
// and has no argument swapped: called as a bound one, its answer swapped
// after (K_SWAP).
const uint32_t SWAPPED_ANSWER = 0x80000000u;
bool answer_swapped(const jass_function_t *f) {
  return f && f->isnative && f->native && !(((uint32_t)f->mask | (uint32_t)f->rawmask) & ~SWAPPED_ANSWER) &&
         f->returntype == &jass_types[JT_INTEGER];
}

// A native called from a statement. It may wait: the statement that holds
// it checks once it is done, a function's as an error, a thread's loop by
// stopping there with the frames its interpreter would hold (hand_over).
uint16_t native_call(compiler *c, const jass_pnode *n, uint32_t pos, const block *b) {
  if (n->nargs > UINT8_MAX) {
    c->ok = false;
    return 0;
  }
  // Inside operands or arguments: the places the tree evaluator has filled
  // below its frame by now are laid there for the call, the group's index
  // kept just before its arguments.
  uint32_t group = c->lays.count, held = c->around.count;
  if (held) {
    const flat_lay *places = c->around.items;
    bool lined = places[held - 1].place + 1 == pos && places[0].place + held == pos && group < V_STRING;
    flat_lay head = {nullptr, nullptr, places[0].place, (uint16_t)held, LAY_HEAD, 0, NO_EXPECT};
    if (!lined || !c->lays.add(head)) c->ok = false;
    for (uint32_t i = 0; i < held && c->ok; i++)
      if (!c->lays.add(places[i])) c->ok = false;
  }
  flat_op *op = call_op(c, K_NATIVE, n, pos, b, held ? group : NO_GROUP);
  op->native = n->function;
  // Its answer most likely is of the type it declares: the operators that
  // test their operands' tags take the quick road of that type.
  const jass_type_t *answers = n->function->returntype;
  if (c->ok && !(op->a & 1) && answers && scalar_row(answers))
    c->temp_likely.items[op->d & V_MASK] = (uint8_t)(answers - jass_types);
  if (held && c->ok) {
    // As the arguments left the places: those laid already stay, and where
    // the rest hold nothing to give back the stack is only counted.
    flat_lay *head = &c->lays.items[group];
    const flat_lay *places = head + 1;
    if (!laid_known(c)) {
      // The first inside its operator: quick where the stack ends at its
      // first place, as a statement's or operator's start leaves it.
      head->expect = (uint16_t)head->place;
    } else if (c->laid_top < NO_EXPECT) {
      uint32_t skip = 0;
      while (skip < held && skip < c->laid.count && same_place(places[skip], c->laid.items[skip])) skip++;
      bool quiet = true;
      for (uint32_t i = skip; i < c->laid.count; i++) quiet = quiet && !holds_string(c, c->laid.items[i]);
      if (quiet) {
        head->skip = (uint16_t)skip;
        head->expect = (uint16_t)c->laid_top;
      }
    }
    c->laid.count = 0;
    for (uint32_t i = 0; i < held && c->ok; i++)
      if (!c->laid.add(places[i])) c->ok = false;
    c->laid_top = pos < NO_EXPECT ? pos : NO_EXPECT;
    c->laid_ops = c->ops.count;
  } else if (!held) {
    c->laid_top = NO_EXPECT;  // its frame and answer leave the stack as no laid native's do
  }
  c->natives++;
  uint16_t d = op->d;
  const jass_function_t *f = n->function;
  if (((uint32_t)f->mask | (uint32_t)f->rawmask) & SWAPPED_ANSWER) {
    flat_op *swap = emit(c, K_SWAP);
    swap->d = d;
    swap->aux = ((uint32_t)f->mask & SWAPPED_ANSWER) != 0;
  }
  return d;
}

// `a - (a / b) * b` of a local or literal a and b, just made as its three
// operators (nothing lands between them): one remainder instead.
void remainder_of(compiler *c) {
  if (!c->ok || c->ops.count < 3 || c->last_label > c->ops.count - 3) return;
  flat_op *div = &c->ops.items[c->ops.count - 3], *mul = div + 1, *sub = div + 2;
  if (div->code != K_DIV || mul->code != K_MUL || sub->code != K_SUB || (div->a & V_TEMP) || (div->b & V_TEMP) ||
      mul->a != div->d || mul->b != div->b || sub->a != div->a || sub->b != mul->d)
    return;
  div->code = K_REM;
  div->d = sub->d;
  div->pos = mul->work + sub->work;
  div->work += div->pos;
  c->ops.count -= 2;
}

// An element read whose index the node holds (one prepared code runs as a
// tree where its index calls anything).
bool element_node(const jass_pnode *n) {
  return n->kind == P_ARRAY || (n->kind == P_TREE && !string_literal(n) && n->args && n->token->kind == ARRAYACCESS);
}

// The null literal (a name that is no variable reads as null too).
bool null_node(const jass_pnode *n) { return n->kind == P_VAR && n->slot == UINT32_MAX && !n->global; }

// A read of a handle whose place flat code takes: a handle global, a thread
// loop's handle local, an element of an array of handles.
bool handle_read(compiler *c, const jass_pnode *n, const block *b) {
  if (n->kind == P_VAR)
    return n->slot != UINT32_MAX ? handle_local(c, n->slot) && declared(b, n->slot) : handle_global(n->global);
  if (!element_node(n)) return false;
  return n->slot != UINT32_MAX ? local_handle_array(c, b, n->slot) : handle_array(n->global);
}

// `x == y` or `x != y` of handles (or a handle and null): both places (or
// nulls), compared as the operator compares the copies the tree pushes. The
// left one is read before the right one is computed, which must change
// nothing then.
uint16_t handle_compare(compiler *c, const jass_pnode *n, uint32_t pos, const block *b, uint32_t groups) {
  const jass_pnode *left = n->args, *right = n->args->next;
  if ((!handle_read(c, left, b) && !null_node(left)) || (!handle_read(c, right, b) && !null_node(right))) {
    c->ok = false;
    return 0;
  }
  uint32_t mark = c->temps;
  c->handle_arg = right->pure;
  c->local_place = true;
  uint16_t x = expression(c, left, pos + 1, b);
  fill(c, pos + 1, LAY_VALUE, x, nullptr);
  c->handle_arg = c->local_place = true;
  uint16_t y = expression(c, right, pos + 2, b);
  c->temps = mark;
  unlay(c, pos, groups);
  flat_op *op = emit(c, n->op == OP_EQ ? K_HEQ : K_HNE);
  op->a = x;
  op->b = y;
  op->d = temp(c);
  if (c->ok) c->temp_type.items[op->d & V_MASK] = T_BOOL;
  return op->d;
}

// An operator's value in a register: its operands (the tree evaluator's
// places pos + 1 and pos + 2), then the operator (see unlay for `groups`).
uint16_t operation(compiler *c, const jass_pnode *n, uint32_t pos, const block *b, uint32_t groups) {
  uint32_t mark = c->temps;
  bool text_op = n->kind == P_OP2 && (n->op == OP_ADD || n->op == OP_EQ || n->op == OP_NE);
  if (text_op && string_literal(n->args) && !string_literal(n->args->next)) {
    // A literal beside a string on its right: read where it lies too
    // (aux bit 2: the literal is the left operand of a join).
    c->pending += 1 + n->args->bits / 64;
    c->lend = true;
    fill(c, pos + 1, LAY_LITERAL, 0, n->args);
    uint16_t y = expression(c, n->args->next, pos + 2, b);
    c->temps = mark;
    if (!is_string(c, y)) {
      c->ok = false;
      return 0;
    }
    unlay(c, pos, groups);
    flat_op *op = emit(c, n->op == OP_ADD ? K_SJOINK : n->op == OP_EQ ? K_SEQK : K_SNEK);
    op->a = y;
    op->aux = (uint8_t)(copied(y, 1) | 4);
    op->literal = n->args;
    op->d = n->op == OP_ADD ? string_temp(c) : temp(c);
    if (c->ok && n->op != OP_ADD) c->temp_type.items[op->d & V_MASK] = T_BOOL;
    return op->d;
  }
  if (n->kind == P_OP2 && (n->op == OP_EQ || n->op == OP_NE) &&
      (handle_read(c, n->args, b) || handle_read(c, n->args->next, b)))
    return handle_compare(c, n, pos, b, groups);
  // The left operand is read at once where the right one can change
  // nothing.
  c->lend = text_op && n->args->next->pure;
  uint16_t x = expression(c, n->args, pos + 1, b);
  if (text_op && is_string(c, x) && string_literal(n->args->next)) {
    // A string beside a literal reads the literal's text where it lies,
    // charged as pushing it is.
    c->pending += 1 + n->args->next->bits / 64;
    c->temps = mark;
    unlay(c, pos, groups);
    flat_op *op = emit(c, n->op == OP_ADD ? K_SJOINK : n->op == OP_EQ ? K_SEQK : K_SNEK);
    op->a = x;
    op->aux = copied(x, 1);
    op->literal = n->args->next;
    op->d = n->op == OP_ADD ? string_temp(c) : temp(c);
    if (c->ok && n->op != OP_ADD) c->temp_type.items[op->d & V_MASK] = T_BOOL;
    return op->d;
  }
  c->lend = text_op;
  fill(c, pos + 1, LAY_VALUE, x, nullptr);
  uint16_t y = n->kind == P_OP2 ? expression(c, n->args->next, pos + 2, b) : 0;
  c->lend = false;
  c->temps = mark;
  if (n->kind == P_NOT) answer_read(c, x, ANSWER_TRUTH);
  if (n->kind == P_OP2 && (n->op == OP_EQ || n->op == OP_NE)) {
    // Beside a null (a constant, so nothing was computed after the
    // answer): what matters is whether it is one.
    if (is_null(c, y)) answer_read(c, x, ANSWER_PRESENT);
    if (is_null(c, x)) answer_read(c, y, ANSWER_PRESENT);
  }
  if (is_string(c, x) || (n->kind == P_OP2 && is_string(c, y))) {
    // Strings join and compare by content; nothing else of them here.
    bool join = text_op && n->op == OP_ADD && is_string(c, x) && is_string(c, y);
    bool compare = text_op && n->op != OP_ADD && string_value(c, x) && string_value(c, y);
    if (!join && !compare) {
      c->ok = false;
      return 0;
    }
    unlay(c, pos, groups);
    flat_op *op = emit(c, join ? K_SJOIN : n->op == OP_EQ ? K_SEQ : K_SNE);
    op->a = x;
    op->b = y;
    op->aux = (uint8_t)(copied(x, 1) | copied(y, 2));
    op->d = join ? string_temp(c) : temp(c);
    if (c->ok && !join) c->temp_type.items[op->d & V_MASK] = T_BOOL;
    return op->d;
  }
  if (n->kind == P_OP2 && n->op >= OP_OTHER) c->ok = false;
  if (n->kind == P_OP2 && n->op <= OP_GE) {
    // An integer literal beside a real computes as that real would (the
    // operator takes both as reals), so it is one, and the two reals
    // take the quick road. Not for equality, where 0 and -0.0 differ
    // as reals but not as an integer and a real.
    if (static_type(c, x) == T_REAL) y = real_literal(c, y);
    if (static_type(c, y) == T_REAL) x = real_literal(c, x);
  }
  uint8_t code = n->kind == P_OP2 ? (uint8_t)(K_ADD + n->op) : n->kind == P_NOT ? (uint8_t)K_NOT : (uint8_t)K_UNM;
  uint8_t type = result_type(code, static_type(c, x), n->kind == P_OP2 ? static_type(c, y) : UNTYPED);
  uint8_t likely = result_type(code, likely_type(c, x), n->kind == P_OP2 ? likely_type(c, y) : UNTYPED);
  if (code <= K_DIV && likely_type(c, x) == T_REAL && likely_type(c, y) == T_REAL)
    code = (uint8_t)(K_ADDF + (code - K_ADD));
  unlay(c, pos, groups);
  flat_op *op = emit(c, code);
  op->a = x;
  op->b = y;
  op->d = temp(c);
  if (c->ok) c->temp_type.items[op->d & V_MASK] = type;
  if (c->ok) c->temp_likely.items[op->d & V_MASK] = likely;
  if (code == K_SUB) remainder_of(c);
  return op->d;
}

// The left side of an "or" (of an "and"): where it is true (false), a jump
// to where the whole decides, listed in `jumps`. A side that is itself one
// of the same operator with both its sides, as (a or b) in a or b or c,
// has each of them jump there instead: its value would only pass their
// decision on. Such a node costs its unit as the tree evaluator reaches
// it, before its left side.
void deciding_side(compiler *c, const jass_pnode *n, bool is_or, uint32_t pos, const block *b,
                   list<uint32_t> *jumps) {
  uint32_t mark = c->temps;
  if (n->kind == P_LOGIC && (n->op != 0) == is_or && n->args && n->right) {
    c->pending++;
    deciding_side(c, n->args, is_or, pos, b, jumps);
    deciding_side(c, n->right, is_or, pos, b, jumps);
  } else {
    uint16_t x = expression(c, n, pos, b);
    jump_on(c, x, is_or ? K_JT : K_JF, is_or ? K_CJT_LT : K_CJF_LT);
    if (!jumps->add(last(c))) c->ok = false;
  }
  c->temps = mark;
}

// Whether an expression's nodes are all such as flat code computes, none a
// native's call (script functions' calls, elements and string literals may
// be among them).
bool calls_no_native(const jass_pnode *n) {
  if (n->kind == P_INT || n->kind == P_REAL || n->kind == P_BOOL || n->kind == P_VAR || string_literal(n)) return true;
  // (An element whose index calls a function is left to the tree by
  // prepared code; flat code reads it as any other.)
  if (n->kind == P_TREE) return n->args && n->token->kind == ARRAYACCESS && calls_no_native(n->args);
  bool script_call = n->kind == P_CALL && n->function && !n->function->isnative;
  if (!script_call && n->kind != P_OP2 && n->kind != P_NOT && n->kind != P_UNM && n->kind != P_LOGIC &&
      n->kind != P_ARRAY)
    return false;
  for (const jass_pnode *a = n->args; a; a = a->next)
    if (!calls_no_native(a)) return false;
  return !n->right || calls_no_native(n->right);
}

// A condition that only decides a jump (an exitwhen's): each side of an
// "or" or an "and" jumps where it decides the whole, with no value made of
// the whole; to one of `jumps` where the condition's truth is `when`, on
// past it where it is not. Each node costs its unit as it is reached, as
// the tree evaluator reaches it.
void exit_jumps(compiler *c, const jass_pnode *n, bool when, const block *b, list<uint32_t> *jumps) {
  uint32_t mark = c->temps;
  if (n->kind == P_LOGIC && n->args && n->right) {
    c->pending++;
    bool is_or = n->op != 0;
    // The left side decides alone when it is true for "or", false for "and":
    // the whole is then the left side's truth.
    if (is_or == when) {
      exit_jumps(c, n->args, when, b, jumps);
      exit_jumps(c, n->right, when, b, jumps);
    } else {
      list<uint32_t> past;
      exit_jumps(c, n->args, !when, b, &past);
      exit_jumps(c, n->right, when, b, jumps);
      uint32_t at = label(c);
      for (uint32_t i = 0; i < past.count; i++) land(c, past.items[i], at);
    }
  } else {
    uint16_t x = expression(c, n, 0, b);
    jump_on(c, x, when ? K_JT : K_JF, when ? K_CJT_LT : K_CJF_LT);
    if (!jumps->add(last(c))) c->ok = false;
  }
  c->temps = mark;
}

// An expression's value in a register (a local's own, a constant or a new
// temporary); `pos` is where the tree evaluator would push it.
uint16_t expression(compiler *c, const jass_pnode *n, uint32_t pos, const block *b) {
  bool lend = c->lend, handle_arg = c->handle_arg, local_place = c->local_place;
  c->lend = c->handle_arg = c->local_place = false;
  if (!c->ok) return 0;
  c->pending++;  // every node the tree evaluator reaches costs a unit
  switch (n->kind) {
    case P_INT:
      return constant(c, T_INT, n->bits);
    case P_REAL:
      return constant(c, T_REAL, n->bits);
    case P_BOOL:
      return constant(c, T_BOOL, n->bits);
    case P_VAR: {
      bool local = n->slot != UINT32_MAX;
      if (local && is_array(c, n->slot)) {  // an array read whole is no value flat code carries
        c->ok = false;
        return 0;
      }
      if (local) c->used |= 1ull << (n->slot & 63);
      if (local && handle_local(c, n->slot)) {  // its register holds its place
        if (!(handle_arg || local_place) || !declared(b, n->slot)) c->ok = false;
        return (uint16_t)n->slot;
      }
      if (local && declared(b, n->slot)) return (uint16_t)n->slot;
      if (local && n->slot < 64 && c->slot_type[n->slot] == T_STR) {  // a string local read before it is declared
        c->ok = false;
        return 0;
      }
      if (!local && string_global(n->global)) {
        reads(c, n->global);
        flat_op *op = emit(c, K_SGLOAD);
        op->global = n->global;
        op->d = string_temp(c);
        return op->d;
      }
      if (handle_arg && handle_global(n->global)) {
        reads(c, n->global);
        return global_constant(c, n->global);
      }
      if (n->global && !scalar_global(n->global)) {
        c->ok = false;
        return 0;
      }
      if (!local && !n->global) return constant(c, T_HNULL, 0);  // an unknown name reads as null
      if (n->global) reads(c, n->global);
      flat_op *op = emit(c, local ? K_LREAD : K_GLOAD);
      op->a = (uint16_t)(local ? n->slot : 0);
      op->global = n->global;
      if (!local) op->aux = (uint8_t)(n->global->value.type - jass_types);
      op->d = temp(c);
      return op->d;
    }
    case P_OP2:
    case P_NOT:
    case P_UNM: {
      // The tree evaluator pushes the operator's value, then each operand.
      uint32_t held = c->around.count;
      fill(c, pos, LAY_CONSTANT, 0, n->block, &jass_types[JT_CFUNCTION]);
      uint16_t r = operation(c, n, pos, b, held ? NOT_OUTERMOST : c->lays.count);
      c->around.count = held;
      return r;
    }
    case P_LOGIC: {
      uint16_t d = temp(c);
      uint32_t mark = c->temps;
      bool is_or = n->op != 0;
      // The left side decides alone when it is true for "or", false for "and".
      list<uint32_t> decided;
      if (n->args) {
        deciding_side(c, n->args, is_or, pos, b, &decided);
      } else if (!is_or) {
        emit(c, K_SETB)->d = d;  // no left side: false
        return d;
      }
      c->temps = mark;
      // A right side of the same operator, as (b or c) in a or b or c (the
      // parser groups chains so): its left side decides for the whole as
      // well, and its right side is the whole's last. Its unit is charged
      // as it is reached, after the left side.
      const jass_pnode *right = n->right;
      for (; right && right->kind == P_LOGIC && (right->op != 0) == is_or && right->args && right->right;
           right = right->right) {
        c->pending++;
        deciding_side(c, right->args, is_or, pos, b, &decided);
      }
      if (right) {
        uint16_t y = expression(c, right, pos, b);
        no_string(c, y);
        answer_read(c, y, ANSWER_TRUTH);
        flat_op *op = emit(c, K_BOOL);
        op->d = d;
        op->a = y;
      } else {
        emit(c, K_SETB)->d = d;
      }
      c->temps = mark;
      if (decided.count) {
        emit(c, K_JMP);
        uint32_t over = last(c);
        uint32_t at = label(c);
        for (uint32_t i = 0; i < decided.count; i++) land(c, decided.items[i], at);
        flat_op *op = emit(c, K_SETB);
        op->d = d;
        op->aux = is_or;
        land(c, over, label(c));
      }
      return d;
    }
    case P_TREE:
      if (string_literal(n)) {
        // A block of its own, as pushing the literal makes one.
        c->pending += n->bits / 64;
        flat_op *op = emit(c, K_SLIT);
        op->literal = n;
        op->d = string_temp(c);
        return op->d;
      }
      // An element whose index calls anything (prepared code runs it as a
      // tree) is an element here like any other.
      if (!n->args || n->token->kind != ARRAYACCESS) {
        c->ok = false;
        return 0;
      }
      [[fallthrough]];
    case P_ARRAY: {
      // An element of a global array, or of a local one surely declared
      // here (else the tree would look for a global of its name).
      bool local = n->slot != UINT32_MAX;
      // An element of handles: its place, where it is read at once.
      bool handles = n->args && (local ? local_handle_array(c, b, n->slot) : handle_array(n->global));
      // An element of strings: its register holds the element's block once more.
      bool text = !handles && n->args && (local ? local_text_array(c, b, n->slot) : text_array(n->global));
      if ((handles && !handle_arg) ||
          (!handles && !text && (!n->args || (local ? !local_array(c, b, n->slot) : !scalar_array(n->global))))) {
        c->ok = false;
        return 0;
      }
      // An index of any type: what is no integer reads as index 0, as the
      // tree reads it.
      uint32_t mark = c->temps;
      uint16_t x = expression(c, n->args, pos, b);
      no_string(c, x);
      c->temps = mark;
      flat_op *op = emit(c, handles ? K_HELOAD : text ? (local ? K_SLELOAD : K_SELOAD) : local ? K_LELOAD : K_ELOAD);
      op->a = x;
      if (local) {
        op->b = (uint16_t)n->slot;
      } else {
        (handles ? reads_places : reads)(c, n->global);
        op->global = n->global;
      }
      if (handles) {
        op->aux = local;
        op->d = temp(c);
        if (c->ok) c->temp_type.items[op->d & V_MASK] = PLACE_TYPE;
        return op->d;
      }
      if (text && lend) {
        // Read before anything could change the element: its block needs
        // no hold of its own.
        op->aux = 1;
        op->pos = string_temp(c);
        op->d = temp(c);
        if (c->ok) c->temp_type.items[op->d & V_MASK] = T_STR;
        return op->d;
      }
      if (text) {
        op->d = string_temp(c);
        return op->d;
      }
      op->d = temp(c);
      uint8_t type = local ? c->slot_type[n->slot] : (uint8_t)(n->global->value.type - jass_types);
      op->aux = type;  // the load's quick road: an element of this type
      if (c->ok) c->temp_likely.items[op->d & V_MASK] = type;
      return op->d;
    }
    case P_CALL: {
      jass_function_t *f = n->function;
      if ((bound_native(f) || answer_swapped(f)) && !n->comment) return native_call(c, n, pos, b);
      jass_proto *callee = f && !f->isnative && !n->comment ? jass_prepared_now(c->S, f) : nullptr;
      if (!callee || !c->callees.add(callee)) {
        c->ok = false;
        return 0;
      }
      // A function that may return after a wait in it: what follows the
      // call sees that wait as it would a native's.
      if (callee->flat && callee->flat->returns_waited) c->natives++;
      if (n->nargs > UINT8_MAX) {
        c->ok = false;
        return 0;
      }
      // After a native of the statement, which may have waited: a function
      // called then runs none of its statements in the other evaluators.
      flat_op *op = call_op(c, c->natives > c->before ? K_CALLW : K_CALL, n, pos, b);
      op->callee_proto = callee;
      return op->d;
    }
    default:
      c->ok = false;
      return 0;
  }
}

void statements(compiler *c, const jass_pstmt *list, block b);

// An element of a global array assigned as the tree evaluator assigns it:
// the index, bounded before the value is computed, then the value, then the
// element found or made.
void element_assignment(compiler *c, const jass_pstmt *s, const block *b) {
  const jass_pnode *value = s->expr;
  bool nothing = value && value->kind == P_CALL && (!value->function || !value->function->returntype);
  bool local = s->slot != UINT32_MAX;
  bool text = local ? local_text_array(c, b, s->slot) : text_array(s->global);
  if ((!text && (local ? !local_array(c, b, s->slot) : !scalar_array(s->global))) || !value || nothing) {
    c->ok = false;
    return;
  }
  peak(c, s->index);
  peak(c, value);
  uint16_t x = expression(c, s->index, 0, b);
  if (!local) reads(c, s->global);
  // (Each instruction is filled before the next is emitted: emitting may
  // move them.)
  flat_op *bound = emit(c, local ? K_LEBOUND : K_EBOUND);
  bound->a = x;
  if (local)
    bound->b = (uint16_t)s->slot;
  else
    bound->global = s->global;
  uint16_t r = expression(c, value, 0, b);
  if (text) {
    if (!string_value(c, r)) c->ok = false;
    flat_op *op = emit(c, local ? K_SLESET : K_SESET);
    op->a = r;
    op->b = x;
    op->aux = (uint8_t)(copied(r, 1) | ((r & (V_CONST | V_TEMP)) == V_TEMP ? 2 : 0));
    if (local)
      op->d = (uint16_t)s->slot;
    else
      op->global = s->global;
    return;
  }
  no_string(c, r);
  flat_op *op = emit(c, local ? K_LESET : K_ESET);
  op->a = r;
  op->b = x;
  // The store's quick road: an element of the array's type given one.
  op->aux = local ? c->slot_type[s->slot] : (uint8_t)(s->global->value.type - jass_types);
  if (local)
    op->d = (uint16_t)s->slot;
  else
    op->global = s->global;
}

// The last instruction, when it made the string in register r and nothing
// since comes between: it may write a string variable instead.
flat_op *string_producer(compiler *c, uint16_t r) {
  if (!c->ok || !c->ops.count || c->pending || !is_string(c, r) || !(r & V_TEMP) || c->last_label >= c->ops.count)
    return nullptr;
  flat_op *op = &c->ops.items[c->ops.count - 1];
  bool makes = op->code == K_SLIT || op->code == K_SGLOAD || op->code == K_SJOIN || op->code == K_SJOINK ||
               ((op->code == K_SELOAD || op->code == K_SLELOAD) && !op->aux) ||
               ((op->code == K_NATIVE || op->code == K_CALL) && (op->a & 1));
  return makes && op->d == r ? op : nullptr;
}

// `set s = s + y + "..." ...` of a string local s, with y a string variable
// or literal and only literals after it: joined onto s's own block where
// nothing else holds it and it has room, as prepared code grows a local.
// Nothing is evaluated between the joins, so nothing sees s meanwhile; the
// units are those of the nodes, charged in their order.
bool append_chain(compiler *c, const jass_pstmt *s, const block *b) {
  const jass_pnode *literals[8];
  uint32_t k = 0, nodes = 0;
  const jass_pnode *n = s->expr;
  while (n->kind == P_OP2 && n->op == OP_ADD && string_literal(n->args->next) && k < 8) {
    literals[k++] = n->args->next;
    n = n->args;
    nodes++;
  }
  const jass_pnode *first = nullptr;
  if (n->kind == P_OP2 && n->op == OP_ADD && n->args->kind == P_VAR && n->args->slot == s->slot) {
    first = n->args->next;
    nodes += 2;  // the join and the local read
    bool variable = first->kind == P_VAR &&
                    (first->slot != UINT32_MAX ? first->slot < 64 && c->slot_type[first->slot] == T_STR &&
                                                     declared(b, first->slot)
                                               : string_global(first->global));
    if (!variable) return false;
  } else if (n->kind == P_VAR && n->slot == s->slot && k > 0) {
    nodes++;  // the local read
  } else {
    return false;
  }
  c->pending += nodes;
  if (first) {
    uint16_t y = expression(c, first, 0, b);
    flat_op *op = emit(c, K_SAPPEND);
    op->d = (uint16_t)s->slot;
    op->a = y;
    op->aux = (uint8_t)(1 | copied(y, 2));
  }
  for (uint32_t i = k; i-- > 0;) {
    c->pending += 1 + literals[i]->bits / 64;
    flat_op *op = emit(c, K_SAPPENDK);
    op->d = (uint16_t)s->slot;
    op->literal = literals[i];
    op->aux = first || i + 1 < k ? 0 : 1;  // the local's copy is charged at its first join
  }
  return true;
}

// A string local (surely declared here) or global given a string or a null.
void string_assignment(compiler *c, const jass_pstmt *s, const block *b) {
  bool local = s->slot != UINT32_MAX;
  if ((local && !declared(b, s->slot)) || !s->expr) {
    c->ok = !local && c->ok;  // no value: nothing to do, as for any global
    return;
  }
  if (local && append_chain(c, s, b)) return;
  uint16_t r = expression(c, s->expr, 0, b);
  if (!string_value(c, r)) c->ok = false;
  if (flat_op *last = local ? string_producer(c, r) : nullptr) {
    last->d = (uint16_t)s->slot;  // made where the assignment would take it
    return;
  }
  flat_op *op = emit(c, local ? K_SSET : K_SSETG);
  op->a = r;
  op->aux = copied(r, 1);
  if (local)
    op->d = (uint16_t)s->slot;
  else
    op->global = s->global;
}

void assignment(compiler *c, const jass_pstmt *s, const block *b) {
  if (s->index) {
    element_assignment(c, s, b);
    return;
  }
  const jass_pnode *value = s->expr;
  peak(c, value);
  bool local = s->slot != UINT32_MAX;
  jass_var_t *global = s->global;
  if ((local && s->slot < 64 && c->slot_type[s->slot] == T_STR && !is_array(c, s->slot)) ||
      (!local && string_global(global))) {
    if (local) c->used |= 1ull << s->slot;
    string_assignment(c, s, b);
    return;
  }
  if ((global && !scalar_global(global)) || (local && (is_array(c, s->slot) || handle_local(c, s->slot)))) {
    c->ok = false;
    return;
  }
  if (local) c->used |= 1ull << (s->slot & 63);
  // Which variable it is is decided before the value is evaluated.
  uint32_t to_global = NO_LABEL;
  if (local && !declared(b, s->slot)) {
    emit(c, K_UNDECL)->a = (uint16_t)s->slot;
    to_global = last(c);
  }
  if (local) {
    if (value) {
      uint16_t r = expression(c, value, 0, b);
      no_string(c, r);
      flat_op *last = to_global == NO_LABEL ? producer(c, r) : nullptr;
      uint8_t type = s->slot < 64 ? c->slot_type[s->slot] : UNTYPED;
      answer_into(c, r, type);
      if (last && type != UNTYPED && (static_type(c, r) == type || converts_into(last, type))) {
        last->d = (uint16_t)s->slot;  // what the assignment would copy, as it is
      } else {
        flat_op *op = emit(c, K_SET);
        op->d = (uint16_t)s->slot;
        op->a = r;
      }
    }
    if (to_global == NO_LABEL) return;
  }
  uint32_t over = NO_LABEL;
  if (to_global != NO_LABEL) {
    emit(c, K_JMP);
    over = last(c);
    land(c, to_global, label(c));
  }
  if (!global) {
    emit(c, K_NOVAR)->token = s->token;
  } else if (value) {
    uint16_t r = expression(c, value, 0, b);
    no_string(c, r);
    answer_into(c, r, (uint8_t)(global->value.type - jass_types));
    flat_op *op = emit(c, K_SETG);
    op->a = r;
    op->global = global;
    op->aux = (uint8_t)(global->value.type - jass_types);
  }
  if (over != NO_LABEL) land(c, over, label(c));
}

// Where a thread's loop stops when the thread waited or a native pushed a
// frame: the frames of the `depth` outer levels compiled now (the innermost
// of them going on at `at`), and with `body`, a branch's block above them
// from its first statement.
void hand_over(compiler *c, uint32_t depth, jass_token_t *body, jass_token_t *at) {
  flat_point p = {c->levels.count, 0, c->declared, 0, 0};
  if (body) {
    flat_level l = {1, 0, body, body};
    if (!c->levels.add(l)) c->ok = false;
    p.count++;
  }
  for (uint32_t i = depth; i-- > 0 && c->ok; p.count++) {
    flat_level l = c->nest.items[i];
    if (!body && i == depth - 1) l.at = at;
    if (!c->levels.add(l)) c->ok = false;
  }
  emit(c, K_HANDOVER)->target = c->points.count;
  if (!c->points.add(p)) c->ok = false;
}

// A thread's level for the statements compiled until its end.
void enter(compiler *c, uint32_t kind, jass_token_t *block, uint16_t counter) {
  flat_level l = {kind, counter, block, block};
  if (!c->nest.add(l)) c->ok = false;
}

// Whether a statement list's last statement is a return.
bool last_returns(const jass_pstmt *s) {
  while (s && s->next) s = s->next;
  return s && s->kind == S_RETURN;
}

// A branch's body; in a thread's loop, once a test before it called a
// native, the run stops at its start when that waited, as the
// interpreter's step of the if ends once the branch has its block.
void branch_body(compiler *c, const jass_pstmt *s, const jass_pstmt *branch, const block *b, bool waits) {
  if (!c->thread) {
    // A function's: no statement runs once a test waited, and the if is
    // where the wait is reported.
    if (waits) emit(c, K_WAITED)->token = s->token;
    auto outer = c->within;
    c->within = {1, s->token, 0};
    statements(c, branch->body, *b);
    c->within = outer;
    // In place of a thread's call frame, a block that falls off its end
    // pays that step.
    if (c->framed && branch->body && !last_returns(branch->body)) c->pending++;
    return;
  }
  jass_token_t *body = branch->token->body;
  if (waits) hand_over(c, c->nest.count, branch->body ? body : nullptr, s->token->next);
  if (!branch->body) return;
  enter(c, 1, body, 0);
  statements(c, branch->body, *b);
  c->nest.count--;
  c->pending++;  // the step that ends the branch's block
}

// Statements whose expressions call nothing, with no loop (a frame's
// passes count apart) and nothing run as a tree.
bool calm_statements(const jass_pstmt *s) {
  for (; s; s = s->next) {
    if (s->kind == S_TREE || s->kind == S_CALL || s->kind == S_LOOP) return false;
    if ((s->expr && !s->expr->pure) || (s->index && !s->index->pure)) return false;
    for (const jass_pstmt *branch = s->kind == S_IF ? s : nullptr; branch; branch = branch->else_)
      if (!calm_statements(branch->body)) return false;
  }
  return true;
}


// Statements whose steps in a thread's call frame cost what they cost in a
// call from an expression (its loops compiled as the thread's: see
// framed_code, which gives a test or a call statement the interpreter
// gives a frame of its own one too): assignments, locals, returns, ifs,
// loops with their exitwhens, and calls of script functions; no debug statement (threads skip them), and every branch's
// block ends in a return (a block's end is a step of its own in a thread),
// unless `falls` (the code charges those ends: see branch_body).
bool ends_in_return(const jass_pstmt *s, bool looped);
bool framed_call(const jass_pstmt *s);

bool steps_cost_alike(const jass_pstmt *s, bool looped, bool falls = false) {
  for (; s; s = s->next) {
    if (s->token->flags & TOKEN_DEBUG) return false;
    if (s->kind == S_LOOP && !steps_cost_alike(s->body, true, falls)) return false;
    if (s->kind == S_EXITWHEN && !looped) return false;
    if (s->kind != S_SET && s->kind != S_VARDECL && s->kind != S_RETURN && s->kind != S_IF && s->kind != S_LOOP &&
        s->kind != S_EXITWHEN && !framed_call(s))
      return false;
    for (const jass_pstmt *branch = s->kind == S_IF ? s : nullptr; branch; branch = branch->else_) {
      if (branch->body && !(falls ? steps_cost_alike(branch->body, looped, true) : ends_in_return(branch->body, looped)))
        return false;
    }
  }
  return true;
}

// The same, ending in a return (as a function's body must: falling off its
// end is a step of its own in a thread).
bool ends_in_return(const jass_pstmt *s, bool looped) {
  const jass_pstmt *last = s;
  while (last && last->next) last = last->next;
  return last && last->kind == S_RETURN && steps_cost_alike(s, looped);
}

// A script function whose call in a thread can neither wait nor show a
// native another frame, and whose steps there cost what its call in an
// expression costs, untraced.
bool calm_function(compiler *c, jass_function_t *f) {
  jass_proto *p = f && !f->isnative && !jass_thread_traces_return(f->name) ? jass_prepared_now(c->S, f) : nullptr;
  return p && ends_in_return(p->body, false) && calm_statements(p->body);
}

// Whether flat code, and every flat function it reaches, calls no native.
bool reaches_no_native(const jass_flat *code, list<const jass_flat *> *seen) {
  for (uint32_t i = 0; i < seen->count; i++)
    if (seen->items[i] == code) return true;
  if (!seen->add(code)) return false;
  for (uint32_t k = 0; k < code->nops; k++)
    if (code->ops[k].code == K_NATIVE) return false;
  for (uint32_t k = 0; k < code->ncallees; k++) {
    const jass_flat *callee = code->callees[k]->flat;
    if (!callee || !reaches_no_native(callee, seen)) return false;
  }
  // A test's framed code holds no array either (as quiet_framed_code).
  for (uint32_t k = 0; k < code->ntests; k++) {
    const jass_flat *tested = code->tests[k]->framed;
    // One still being compiled is checked with the code that compiles it,
    // this one's among what that reaches.
    if (!tested && code->tests[k]->framed_state == FLAT_BUSY) continue;
    if (!tested || tested->arrays || !reaches_no_native(tested, seen)) return false;
  }
  return true;
}

jass_flat *framed_code(jass_state_t *S, jass_proto *proto);
jass_flat *stepped_code(jass_state_t *S, jass_proto *proto);

// The prepared function of a call that flat code may run in place of the
// frame the interpreter gives it: untraced, and prepared whole.
jass_proto *frameless_proto(compiler *c, jass_function_t *f) {
  jass_proto *p = !jass_thread_traces_return(f->name) ? jass_prepared_now(c->S, f) : nullptr;
  return p && !p->tree && !p->failed ? p : nullptr;
}

// A test's such function: it answers a boolean.
jass_proto *tested_proto(compiler *c, jass_function_t *f) {
  return f->returntype == &jass_types[JT_BOOLEAN] ? frameless_proto(c, f) : nullptr;
}

// Its framed code where nothing it reaches calls a native (so nothing can
// wait or look at the frames) and it declares no array (its place on the
// stack is taken by nothing of its own).
jass_flat *quiet_framed_code(compiler *c, jass_proto *p) {
  jass_flat *code = framed_code(c->S, p);
  list<const jass_flat *> seen;
  return code && !code->arrays && reaches_no_native(code, &seen) ? code : nullptr;
}

// A test's function whose code has the same result: quiet, and its own
// steps cost what its flat code charges.
jass_flat *quiet_code(compiler *c, jass_function_t *f) {
  jass_proto *p = tested_proto(c, f);
  return p && ends_in_return(p->body, false) ? quiet_framed_code(c, p) : nullptr;
}

// Else one whose natives it calls itself (laid out as the tree lays them)
// may run as flat code that stops where the frame's steps would, should
// one wait or push a frame. The functions it calls run as their flat code
// runs from any expression: where a native of theirs waited or pushed a
// frame, the statement that called them stops the code once it is done.
jass_flat *loud_code(compiler *c, jass_function_t *f) {
  jass_proto *p = tested_proto(c, f);
  jass_flat *code = p ? stepped_code(c->S, p) : nullptr;
  return code && !code->arrays ? code : nullptr;
}

// Whether an expression's calls are all natives that stand where the tree
// lays them out.
bool natives_alike(const jass_pnode *n) {
  if (!n || n->pure) return true;
  if (n->kind == P_LOGIC) return natives_alike(n->args) && natives_alike(n->right);
  return n->kind == P_CALL && bound_native(n->function) && jass_laid_alike(n);
}

// Whether an expression's calls are all of script functions whose flat
// code reaches no native: nothing it runs can wait or look at the stack,
// so it computes as any expression's value does, and an error inside it
// ends the thread in the frames it was computed in, as the interpreter's.
bool quiet_calls(compiler *c, const jass_pnode *n) {
  if (!n || n->pure) return true;
  if (n->kind == P_CALL) {
    jass_function_t *f = n->function;
    jass_flat *code = f && !f->isnative ? jass_flat_of(c->S, jass_prepared_now(c->S, f)) : nullptr;
    list<const jass_flat *> seen;
    if (!code || !reaches_no_native(code, &seen)) return false;
  } else if (n->kind != P_OP2 && n->kind != P_NOT && n->kind != P_UNM && n->kind != P_LOGIC) {
    return false;
  }
  for (const jass_pnode *a = n->args; a; a = a->next)
    if (!quiet_calls(c, a)) return false;
  return quiet_calls(c, n->right);
}

// The arguments of a script function's call the thread's interpreter
// gives a frame, computed here where its would lie: scalars and strings
// that call nothing (it computes them once its frame is up), but for a
// test's (`loud`), which may call natives where the tree lays them out at
// the thread's own place, the arguments before them below them and
// nothing else of the call's; a call statement's may call script
// functions that reach no native (quiet_calls), which the interpreter
// too computes before it binds the frame. (The interpreter checks the call's depth
// before it computes them: a loop with such tests runs flat only below the
// deepest, and its frames are the same at the statement's start, so that
// check holds here.)
uint32_t framed_arguments(compiler *c, const jass_pnode *call, const block *b, bool *loud) {
  const jass_function_t *f = call->function;
  bool plain = f && !f->isnative && call->nargs <= UINT8_MAX;
  bool calls = false;
  for (const jass_pnode *a = plain ? call->args : nullptr; a; a = a->next) {
    calls = calls || !a->pure;
    plain = plain && (a->pure || (*loud ? natives_alike(a) : quiet_calls(c, a)));
  }
  *loud = *loud && plain && calls;
  if (!plain) {
    c->ok = false;
    return 0;
  }
  // (The arguments from the thread's place: the interpreter pushes no
  // function value below them. Natives after the first see those before
  // them, which go once all are computed.)
  bool lay = c->lay;
  uint32_t groups = c->lays.count;
  c->lay = *loud;
  uint32_t first = arguments(c, call->args, call->nargs, calls ? UINT32_MAX : 0, b, f->params);
  unlay(c, 0, groups);
  c->lay = lay;
  uint32_t i = 0;
  for (const jass_param_t *p = f->params; p && i < call->nargs && c->ok; p = p->next, i++) {
    uint16_t r = c->argv.items[first + i];
    if (!(scalar_row(p->type) || string_row(p->type) || handle_row(p->type)) || !takes_argument(c, p->type, r))
      c->ok = false;
  }
  return first;
}

// Any other function the test calls runs in the thread's frames, as the
// interpreter runs it (so it may wait, and what it calls sees its frame);
// only the unit of the step that takes its answer is charged there, the
// call and a "not" over it cost nothing. Where it waited, the loop stops
// with the if waiting for it. Its arguments are computed here: natives in
// the first see the frames as the interpreter's only where they wait or
// push one, which K_FRAMED then mends; a string local among them costs
// what pushing a copy of it costs.
uint16_t framed_test(compiler *c, const jass_pstmt *s, const jass_pstmt *branch, const jass_pnode *call,
                     const block *b) {
  bool loud = true;
  uint32_t first = framed_arguments(c, call, b, &loud);
  if (!c->ok) return 0;
  flat_op *op = emit(c, K_FRAMED);
  op->a = loud ? 4 : 0;
  op->aux = (uint8_t)call->nargs;
  op->target = first;
  op->token = branch->token;
  op->pos = call != branch->expr;
  op->d = temp(c);
  uint16_t d = op->d;
  jass_flat *code = quiet_code(c, call->function);
  if (!code) code = loud_code(c, call->function);
  hand_over(c, c->nest.count, nullptr, s->token->next);
  if (c->ok) c->ops.items[c->ops.count - 1].callee = code;
  return d;
}

// A call statement's such function: of any answer but a string's (dropped).
jass_proto *called_proto(compiler *c, jass_function_t *f) {
  const jass_type_t *t = f->returntype;
  return !t || scalar_row(t) ? frameless_proto(c, f) : nullptr;
}

// One that may run as flat code in place of the frame the interpreter
// gives it, as a test's may (quiet_code), its blocks and its end free to
// fall through: framed code charges those steps as the frame's.
jass_flat *quiet_call_code(compiler *c, jass_function_t *f) {
  jass_proto *p = called_proto(c, f);
  return p && steps_cost_alike(p->body, false, true) ? quiet_framed_code(c, p) : nullptr;
}

// A thread's loop's call statement of a function whose own code runs tests
// or calls in place of their frames: run in place of its frame as well, as
// the loop's tests of such functions are (nested_call), not as an entry of
// its own that counts the frames anew each call.
bool calls_in_place(compiler *c, jass_function_t *f) {
  jass_flat *code = quiet_call_code(c, f);
  return code && code->nested;
}

// A thread's call statement of a script function (K_FRAMEDCALL), which the
// interpreter gives a call frame, where it may wait: as that flat code
// where it has it, else in the thread's frames, the loop stopping past
// the statement should the call wait. Its arguments as a framed test's.
void call_in_frame(compiler *c, const jass_pstmt *s, const block *b) {
  const jass_pnode *call = s->expr;
  peak(c, call);
  bool loud = false;
  uint32_t first = framed_arguments(c, call, b, &loud);
  if (!c->ok) return;
  flat_op *op = emit(c, K_FRAMEDCALL);
  op->aux = (uint8_t)call->nargs;
  op->target = first;
  op->native = call->function;
  c->framed_tests = true;  // a frame of its own, as a framed test's
  jass_flat *code = quiet_call_code(c, call->function);
  uint16_t dropped = temp(c);
  if (code && code->nested) {
    op->a = CALL_NESTED;
    op->callee = code;
    code = nullptr;
  }
  hand_over(c, c->nest.count, nullptr, s->token->next);
  // A call run in a window returns past the handover (nothing it runs can
  // wait), its answer dropped there.
  if (c->ok) c->ops.items[c->ops.count - 1].callee = code;
  if (c->ok) c->ops.items[c->ops.count - 1].d = dropped;
}

// Whether computing an argument can raise no error: numbers, reals and
// booleans under operators but a division by what may be 0.
bool cannot_fail(const jass_pnode *n) {
  switch (n->kind) {
    case P_INT:
    case P_REAL:
    case P_BOOL:
    case P_VAR:
      return true;
    case P_NOT:
    case P_UNM:
      return cannot_fail(n->args);
    case P_LOGIC:
      return cannot_fail(n->args) && cannot_fail(n->right);
    case P_OP2: {
      const jass_pnode *y = n->args->next;
      if (n->op == OP_OTHER || (n->op == OP_DIV && !((y->kind == P_INT || y->kind == P_REAL) && (y->bits << 1))))
        return false;
      return n->arith && cannot_fail(n->args) && cannot_fail(y);
    }
    default:
      return false;
  }
}

// A script function's call in code run in place of a thread's call frame
// (not a thread's loop), which the interpreter gives a frame of its own:
// this code's own frame may stand for it only where the callee's framed
// code (`code`; null: this code's own) reaches no native either (checked
// with this code's, by what runs it: its own is still being compiled), so
// nothing can wait or look at the frames. What the frames still show is
// kept: a call frame too many is "stack overflow" before the arguments are
// computed, and the frames take no place on the value stack. Emits
// K_DEPTH, the arguments and K_TEST; the register of the callee's answer.
// A callee whose framed code is still being compiled further up (`late`,
// see being_framed) is found once it is known.
uint16_t nested_frame(compiler *c, const jass_pnode *call, jass_proto *p, jass_flat *code, bool late,
                      const block *b) {
  if ((code || late) && !c->tests.add(p)) {
    c->ok = false;
    return 0;
  }
  if (late || (code && code->late)) c->late = true;
  c->nested = true;
  if (code && code->maxpeak > c->maxpeak) c->maxpeak = code->maxpeak;
  // Arguments that cannot fail let K_TEST check the depth itself, taking
  // back what they cost (the interpreter has not computed them then).
  bool quick = true;
  for (const jass_pnode *a = call->args; a; a = a->next) quick = quick && cannot_fail(a);
  for (const jass_param_t *q = call->function->params; q; q = q->next) quick = quick && scalar_row(q->type);
  if (!quick) emit(c, K_DEPTH)->aux = c->thread;  // a thread's loop counts the thread's frames first
  uint32_t pending = c->pending, from = c->ops.count;
  bool loud = false;
  uint32_t first = framed_arguments(c, call, b, &loud);
  if (!c->ok) return 0;
  uint32_t units = c->pending - pending;
  for (uint32_t k = from; k < c->ops.count; k++) units += c->ops.items[k].work;
  flat_op *op = emit(c, K_TEST);
  op->aux = (uint8_t)call->nargs;
  op->target = first;
  op->a = (!code && !late ? TEST_OWN : 0) | (quick ? TEST_DEPTH : 0) | (quick && c->thread ? TEST_COUNT : 0);
  op->pos = units;
  op->callee_proto = p;
  op->d = temp(c);
  return op->d;
}

// Whether a function's framed code is being compiled further up: one
// testing or calling this code's function, which tests or calls it back.
// Its code, not known yet, is taken as it will be (what it reaches is
// checked with that code's, which reaches this code).
bool being_framed(const jass_proto *p) { return p && p->framed_state == FLAT_BUSY; }

// A test of one (nested_frame): the step taking the answer is the
// callee's, and jumps to land where the branch does not hold (K_ANSWER).
void nested_test(compiler *c, const jass_pnode *call, bool negated, const block *b) {
  jass_function_t *f = call->function;
  jass_proto *p = tested_proto(c, f);
  bool own = !c->thread && p == c->proto;  // (a thread's loop is no function's code)
  jass_flat *code = p && !own ? quiet_code(c, f) : nullptr;
  bool late = !own && !code && being_framed(p) && ends_in_return(p->body, false);
  if (!p || (!own && !code && !late)) {
    c->ok = false;
    return;
  }
  uint16_t r = nested_frame(c, call, p, code, late, b);
  if (!c->ok) return;
  flat_op *op = emit(c, K_ANSWER);
  op->work = 1;
  op->a = r;
  op->aux = negated;
  op->native = f;
}

// A call statement of one (nested_frame), whose function may run so as a
// thread's call statement's may (quiet_call_code): its answer is dropped,
// and no step is taken for it (K_ANSWER charging nothing, going on at the
// next instruction however it goes).
void nested_call(compiler *c, const jass_pstmt *s, const block *b) {
  const jass_pnode *call = s->expr;
  jass_proto *p = called_proto(c, call->function);
  bool own = !c->thread && p == c->proto;  // (a thread's loop is no function's code)
  jass_flat *code = p && !own ? quiet_call_code(c, call->function) : nullptr;
  bool late = !own && !code && being_framed(p) && steps_cost_alike(p->body, false, true);
  if (!p || (!own && !code && !late)) {
    c->ok = false;
    return;
  }
  peak(c, call);
  uint16_t r = nested_frame(c, call, p, code, late, b);
  if (!c->ok) return;
  flat_op *op = emit(c, K_ANSWER);
  op->a = r;
  op->native = call->function;
  land(c, last(c), label(c));
}

// Whether a thread's loop may run its test of a script function so too
// (nested_test, in place of K_FRAMED): the function reaches no native, and
// the arguments compute numbers, reals or booleans only.
bool quietly_tested(compiler *c, const jass_pnode *call) {
  const jass_function_t *f = call->function;
  if (!f || f->isnative || call->nargs > UINT8_MAX) return false;
  for (const jass_pnode *a = call->args; a; a = a->next)
    if (!a->pure) return false;
  for (const jass_param_t *q = f->params; q; q = q->next)
    if (!scalar_row(q->type)) return false;
  return quiet_code(c, call->function) != nullptr;
}

// Whether a call in the expression is of a function that may return after
// a wait in it (which the code after the call must see as a native's).
bool returns_after_wait(compiler *c, const jass_pnode *n) {
  if (n->kind == P_CALL && n->function && !n->function->isnative) {
    const jass_proto *callee = jass_prepared_now(c->S, n->function);
    if (callee && callee->flat && callee->flat->returns_waited) return true;
  }
  for (const jass_pnode *a = n->args; a; a = a->next)
    if (returns_after_wait(c, a)) return true;
  return n->right && returns_after_wait(c, n->right);
}

// An "or" or an "and" whose sides can decide a jump themselves
// (exit_jumps): nothing in them calls a native or can wait.
bool decides_alone(compiler *c, const jass_pnode *n) {
  if (!n || n->kind != P_LOGIC || !calls_no_native(n) || returns_after_wait(c, n)) return false;
  jass_flat_decided_chains++;
  return true;
}

void if_statement(compiler *c, const jass_pstmt *s, const block *b) {
  list<uint32_t> ends;
  bool waits = false;  // a thread's test called a native
  bool otherwise = false;  // a branch without a test ended the chain
  for (const jass_pstmt *branch = s; branch && c->ok; branch = branch->else_) {
    if (!branch->token->condition) {
      branch_body(c, s, branch, b, waits);
      otherwise = true;
      break;
    }
    const jass_pnode *test = branch->expr;
    if ((c->thread || c->framed) && test->kind == P_NOT) test = test->args;
    // In place of a thread's call frame (c->thread clear), a script
    // function's answer gets a frame of its own as well (nested_test).
    bool nested = !c->thread && c->framed && test->kind == P_CALL && test->function && !test->function->isnative;
    // A thread waits for a script function's answer; a native's it takes
    // at once. One that calls nothing and ends in a return cannot wait, and
    // costs what a call in an expression costs: its frame's step stands for
    // the call's node. A not over it is the frame's own and costs nothing.
    // Any other runs in the thread's frames (framed_test), its answer taken
    // with the not.
    bool called = c->thread && test->kind == P_CALL && !bound_native(test->function);
    bool calm = called && calm_function(c, test->function);
    if (called && !calm && !c->stepped && quietly_tested(c, test)) nested = true;
    if (called) c->framed_tests = true;
    // (Stepped code gives it the frames the interpreter gives it, as a
    // thread's loop does: framed_test.)
    bool negated = calm && test != branch->expr;
    peak(c, branch->expr);
    uint32_t mark = c->temps, natives = c->natives;
    c->tested = calm ? test : nullptr;
    // An "or" or an "and" that can neither wait nor call a native jumps to
    // the next test from the side that decides, making no value of itself.
    bool decided = !called && decides_alone(c, branch->expr);
    list<uint32_t> next;
    if (decided) exit_jumps(c, branch->expr, false, b, &next);
    uint16_t r = nested || decided ? 0
                 : !called         ? expression(c, branch->expr, 0, b)
                 : calm            ? expression(c, test, 0, b)
                                   : framed_test(c, s, branch, test, b);
    c->tested = nullptr;
    if (nested) nested_test(c, test, test != branch->expr, b);
    c->temps = mark;
    // After a wait a function's if goes on with its next tests and runs
    // no statement; a thread's stops where its interpreter would.
    if (c->natives != natives) waits = true;
    if (decided) {
      if (c->natives != natives) c->ok = false;  // (not met: decides_alone)
    } else {
      if (negated)
        jump_on(c, r, K_JT, K_CJT_LT);
      else if (!nested)  // (K_ANSWER jumps itself)
        jump_on(c, r, K_JF, K_CJF_LT);
      if (!next.add(last(c))) c->ok = false;
    }
    branch_body(c, s, branch, b, waits);
    if (branch->else_ || waits) {
      emit(c, K_JMP);
      if (!ends.add(last(c))) c->ok = false;
    }
    uint32_t at = label(c);
    for (uint32_t i = 0; i < next.count; i++) land(c, next.items[i], at);
  }
  // No branch held: the thread goes on past the if; a function's wait is
  // reported.
  if (waits && !otherwise) {
    if (c->thread)
      hand_over(c, c->nest.count, nullptr, s->token->next);
    else
      emit(c, K_WAITED)->token = s->token;
  }
  uint32_t end = label(c);
  for (uint32_t i = 0; i < ends.count; i++) land(c, ends.items[i], end);
}

void loop_statement(compiler *c, const jass_pstmt *s, const block *b) {
  uint16_t counter = temp(c);
  emit(c, K_LOOP)->a = counter;
  uint32_t start = label(c);
  if (!c->thread && !c->framed) {
    c->pending++;  // every pass costs a unit
    emit(c, K_PASS)->a = counter;
  }
  list<uint32_t> exits;
  block body = *b;
  body.exits = &exits;
  if (c->thread) enter(c, 2, s->token->body, counter);
  auto outer = c->within;
  c->within = {2, s->token, counter};
  statements(c, s->body, body);
  c->within = outer;
  if (c->thread || c->framed) {
    if (c->thread) c->nest.count--;
    // A thread's loop costs the step that starts each pass after the first.
    c->pending++;
    flat_op *pass = emit(c, K_TPASS);
    pass->a = counter;
    pass->target = start;
  } else {
    emit(c, K_BACK)->target = start;
  }
  uint32_t end = label(c);
  for (uint32_t i = 0; i < exits.count; i++) land(c, exits.items[i], end);
}

// An element assignment whose index calls anything: prepared code runs it as
// a tree, flat code as any other.
bool element_tree(const jass_pstmt *s) { return s->kind == S_TREE && s->index && s->token->kind == SET; }

void statement_of(compiler *c, const jass_pstmt *s, block *b);

// A statement, and where it called a native, the check for a wait once it
// is done: an assignment or a call ends first, then the wait is an error
// in a function, and stops a thread's loop. (Ifs, exitwhens and returns
// check their own ways.)
void statement(compiler *c, const jass_pstmt *s, block *b) {
  uint32_t natives = c->natives;
  statement_of(c, s, b);
  if (c->natives == natives || s->kind == S_IF || s->kind == S_LOOP || s->kind == S_EXITWHEN || s->kind == S_RETURN)
    return;
  bool assigns = s->kind == S_SET || s->kind == S_CALL || element_tree(s) || (c->stepped && s->kind == S_VARDECL);
  if (c->thread) {
    if (assigns) hand_over(c, c->nest.count, nullptr, s->token->next);
    return;
  }
  if (!assigns && s->kind != S_VARDECL) {
    c->ok = false;
    return;
  }
  emit(c, K_WAITED)->token = s->token;
}

// A call statement a thread's loop takes: of a native bound by the host
// (a script function gets a frame of its own, and a traced name a trace).
bool thread_call(const jass_pstmt *s) {
  return s->kind == S_CALL && s->expr && s->expr->kind == P_CALL && bound_native(s->expr->function) &&
         !s->expr->comment && !jass_thread_traces_call(s->expr->function->name);
}

// One of a script function, which the thread's loop runs in a frame of its
// own (call_in_frame); names the AI trace traces are the interpreter's.
bool framed_call(const jass_pstmt *s) {
  return s->kind == S_CALL && s->expr && s->expr->kind == P_CALL && s->expr->function &&
         !s->expr->function->isnative && !jass_thread_traces_call(s->expr->function->name);
}

// A thread's exitwhen whose condition called a native: the interpreter's
// step leaves the innermost loop when it holds, and then the thread stops
// where it waited, outside that loop (the run's own loop left, nothing is
// left to hand over) or past the exitwhen.
void exitwhen_waits(compiler *c, const jass_pstmt *s, const block *b, uint16_t r) {
  jump_on(c, r, K_JF, K_CJF_LT);
  uint32_t stay = last(c);
  uint32_t outside = c->nest.count;
  while (outside && c->nest.items[outside - 1].kind != 2) outside--;
  if (outside > 1) hand_over(c, outside - 1, nullptr, c->nest.items[outside - 2].at);
  emit(c, K_JMP);
  if (!b->exits->add(last(c))) c->ok = false;
  land(c, stay, label(c));
  hand_over(c, c->nest.count, nullptr, s->token->next);
}

// A function's exitwhen whose condition called a native: once that waited,
// the loop or if whose statement list holds it is where the wait is
// reported, and in a loop's own list, a false condition at its end starts
// the next pass first. At the function's own level the function would
// return and its caller report it: that runs as prepared code.
void exitwhen_reports(compiler *c, const jass_pstmt *s, const block *b, uint16_t r) {
  if (!c->within.kind) {
    c->ok = false;
    return;
  }
  if (c->within.kind == 1) {
    emit(c, K_WAITED)->token = c->within.token;
    jump_on(c, r, K_JT, K_CJT_LT);
    if (!b->exits->add(last(c))) c->ok = false;
    return;
  }
  jump_on(c, r, K_JF, K_CJF_LT);
  uint32_t stay = last(c);
  emit(c, K_WAITED)->token = c->within.token;
  emit(c, K_JMP);
  if (!b->exits->add(last(c))) c->ok = false;
  land(c, stay, label(c));
  flat_op *op = emit(c, K_WAITED);
  op->token = c->within.token;
  op->aux = s->next == nullptr;
  op->a = c->within.counter;
}

void statement_body(compiler *c, const jass_pstmt *s, block *b);

// Beside a thread's own statements, a function run in place of its call
// frame has declarations, before anything else at its top, each of a local
// of its own (not one redeclared, nor a parameter's name), no array, and
// returns.
bool stepped_statement(compiler *c, const jass_pstmt *s) {
  if (s->kind == S_RETURN) return true;
  if (s->kind != S_VARDECL || c->stepping || c->nest.count != 1 || s->slot >= 64 ||
      (s->token->flags & TOKEN_ARRAY) || (c->declared_slots >> s->slot & 1u))
    return false;
  for (uint32_t i = 0; i < c->proto->nparams; i++)
    if (c->proto->param_slots[i] == s->slot) return false;
  c->declared_slots |= 1ull << s->slot;
  c->declared++;
  return true;
}

void statement_of(compiler *c, const jass_pstmt *s, block *b) {
  uint32_t outer = c->before;
  c->before = c->natives;
  statement_body(c, s, b);
  c->before = outer;
}

void statement_body(compiler *c, const jass_pstmt *s, block *b) {
  uint32_t mark = c->temps;
  c->pending++;  // every statement of a list costs a unit
  if (c->thread) {
    // Threads skip debug statements, and give calls, locals and returns
    // frames of their own.
    if (s->token->flags & TOKEN_DEBUG) return;
    if (s->kind != S_SET && s->kind != S_EXITWHEN && s->kind != S_IF && s->kind != S_LOOP && !element_tree(s) &&
        !thread_call(s) && !(framed_call(s) && !c->stepped) && !(c->stepped && stepped_statement(c, s))) {
      c->ok = false;
      return;
    }
    if (s->kind != S_VARDECL) c->stepping = true;
    // The level goes on past this statement while one inside it runs.
    c->nest.items[c->nest.count - 1].at = s->token->next;
  }
  switch (element_tree(s) ? (uint8_t)S_SET : s->kind) {
    case S_SET:
      assignment(c, s, b);
      break;
    case S_CALL:
      if (c->thread && framed_call(s) && !c->stepped && calls_in_place(c, s->expr->function)) {
        c->framed_tests = true;  // a frame of its own, as a test's
        nested_call(c, s, b);
        break;
      }
      if (c->thread && framed_call(s)) {
        call_in_frame(c, s, b);
        break;
      }
      if (c->framed && framed_call(s)) {  // (in place of a thread's call frame)
        nested_call(c, s, b);
        break;
      }
      peak(c, s->expr);
      expression(c, s->expr, 0, b);
      break;
    case S_VARDECL: {
      if (s->slot < 64 && (s->token->flags & TOKEN_ARRAY)) {
        // A local array: its variable made as the tree makes it, in the
        // call's frame, which releases it however the call ends.
        if (s->expr || !(scalar_row(s->type) || string_row(s->type)) || (c->scalars >> s->slot & 1u)) {
          c->ok = false;
          break;
        }
        flat_op *op = emit(c, K_ADECL);
        op->d = (uint16_t)s->slot;
        op->token = s->token;
        b->declared |= 1ull << s->slot;
        break;
      }
      if (s->slot < 64 && string_row(s->type) && c->slot_type[s->slot] == T_STR) {
        peak(c, s->expr);
        uint16_t r = s->expr ? expression(c, s->expr, 0, b) : 0;
        if (s->expr && !string_value(c, r)) c->ok = false;
        flat_op *op = emit(c, K_SDECL);
        op->d = (uint16_t)s->slot;
        op->a = r;
        op->b = s->expr ? 0 : 1;
        op->aux = s->expr ? copied(r, 1) : 0;
        b->declared |= 1ull << s->slot;
        break;
      }
      if (s->slot == UINT32_MAX || !scalar_row(s->type)) {
        c->ok = false;
        break;
      }
      peak(c, s->expr);
      uint16_t r = s->expr ? expression(c, s->expr, 0, b) : 0;
      if (s->expr) no_string(c, r);
      if (s->expr) answer_into(c, r, (uint8_t)(s->type - jass_types));
      // A value computed just now, of the local's type, is computed into it.
      flat_op *last = s->expr ? producer(c, r) : nullptr;
      if (last && static_type(c, r) == (uint8_t)(s->type - jass_types)) {
        last->d = (uint16_t)s->slot;
        if (s->slot < 64) b->declared |= 1ull << s->slot;
        break;
      }
      flat_op *op = emit(c, K_DECL);
      op->d = (uint16_t)s->slot;
      op->a = r;
      op->b = s->expr ? 0 : 1;
      op->aux = (uint8_t)(s->type - jass_types);
      if (s->slot < 64) b->declared |= 1ull << s->slot;
      break;
    }
    case S_RETURN: {
      peak(c, s->expr);
      uint16_t r = s->expr ? expression(c, s->expr, 0, b) : 0;
      const jass_type_t *t = c->proto->function->returntype;
      const flat_op *made = c->ok && c->ops.count ? &c->ops.items[c->ops.count - 1] : nullptr;
      if (s->expr && made && is_call(made->code) && made->d == r) {
        if (!c->returned.add(made->callee_proto)) c->ok = false;  // typed when that function is
      } else if (!s->expr || !scalar_row(t) || static_type(c, r) != (uint8_t)(t - jass_types)) {
        c->untyped_return = true;
      }
      if (c->natives != c->before && c->stepped) {
        // In place of a thread's call frame, a native in the value that
        // waited or pushed a frame stops the code where the interpreter's
        // step of the return stands once the value is made: its level left
        // with no statement to go on at, the return still to complete.
        hand_over(c, c->nest.count, nullptr, nullptr);
        if (c->ok) c->points.items[c->points.count - 1].answer = r;
        if (c->ok) c->points.items[c->points.count - 1].returns = 1;
      } else if (c->natives != c->before) {
        // A wait in the returned value: the loop or if whose statements
        // hold the return is where it is reported, or, at the function's
        // own level, its caller, once the statement that called it is done.
        if (c->within.kind)
          emit(c, K_WAITED)->token = c->within.token;
        else
          c->returns_waited = true;
      }
      if (s->expr && (string_row(t) ? !string_value(c, r) : is_string(c, r))) c->ok = false;
      flat_op *op = emit(c, s->expr && string_row(t) ? K_SRET : K_RET);
      op->a = r;
      op->aux = s->expr ? (string_row(t) ? copied(r, 1) : 0) : 1;
      break;
    }
    case S_EXITWHEN:
      if (decides_alone(c, s->expr)) {
        peak(c, s->expr);
        uint32_t natives = c->natives;
        exit_jumps(c, s->expr, true, b, b->exits);
        if (c->natives != natives) c->ok = false;  // (a function that may return after a wait)
      } else if (s->expr) {  // no condition is false
        peak(c, s->expr);
        uint32_t natives = c->natives;
        uint16_t r = expression(c, s->expr, 0, b);
        if (c->natives != natives) {
          if (c->thread)
            exitwhen_waits(c, s, b, r);
          else
            exitwhen_reports(c, s, b, r);
          break;
        }
        jump_on(c, r, K_JT, K_CJT_LT);
        // Out of the innermost loop, or out of the function outside any.
        if (!b->exits->add(last(c))) c->ok = false;
      }
      break;
    case S_IF:
      if_statement(c, s, b);
      break;
    case S_LOOP:
      loop_statement(c, s, b);
      break;
    default:
      c->ok = false;
      break;
  }
  c->temps = mark;
}

void statements(compiler *c, const jass_pstmt *list, block b) {
  for (const jass_pstmt *s = list; s && c->ok; s = s->next) statement(c, s, &b);
}

uint32_t max_of(uint32_t a, uint32_t b) { return a > b ? a : b; }

// Whether the instruction at `end` (the function's end, which returns no
// value) can be reached: by falling through to it, or by a jump.
bool end_reached(const list<flat_op> &ops, uint32_t end) {
  if (end == 0) return true;
  uint8_t before = ops.items[end - 1].code;
  if (before != K_RET && before != K_RETS && before != K_SRET && before != K_JMP && before != K_BACK &&
      before != K_TPASS)
    return true;
  for (uint32_t k = 0; k < end; k++)
    if (jumps(&ops.items[k]) && ops.items[k].target == end) return true;
  return false;
}

// An operator or comparison whose right operand is the integer k takes it
// from the instruction; false for any other, left as it is.
bool take_literal(flat_op *op, fval k) {
  if (k.tag != T_INT) return false;
  uint8_t code;
  if ((op->code == K_DIV || op->code == K_REM) && (k.bits == 0 || k.bits == 0xffffffffu)) return false;
  if (op->code >= K_ADD && op->code <= K_DIV) {
    code = (uint8_t)(K_ADDK + (op->code - K_ADD));
  } else if (op->code == K_REM) {
    code = K_REMK;
  } else if (op->code >= K_CJT_LT && op->code <= K_CJF_NE) {
    code = (uint8_t)(K_CJTK_LT + (op->code - K_CJT_LT));
  } else {
    return false;
  }
  op->code = code;
  op->b = 0;
  memcpy(&op->imm, &k, sizeof(k));
  return true;
}

// An operator or comparison whose right operand is an integer literal takes
// it from the instruction, so a call need not start its register.
void literal_operand(const compiler *c, flat_op *op) {
  if (op->b & V_CONST) take_literal(op, c->consts.items[op->b & V_MASK]);
}

// A register's number once the places of the locals, the temporaries and
// the constants are known.
uint16_t place(const compiler *c, uint16_t r) {
  if ((r & (V_CONST | V_TEMP | V_STRING)) == (V_TEMP | V_STRING))
    return (uint16_t)(c->proto->nlocal + c->consts.count + c->maxtemps + (r & (V_STRING - 1)));
  if (r & V_CONST) return (uint16_t)(c->proto->nlocal + (r & V_MASK));
  if (r & V_TEMP) return (uint16_t)(c->proto->nlocal + c->consts.count + (r & V_MASK));
  return r;
}

template <typename T>
T *keep(jass_state_t *S, const list<T> &from, bool *ok) {
  auto *to = (T *)jass_prep_alloc(S, (uint32_t)sizeof(T) * (from.count + 1));
  if (!to) *ok = false;
  else if (from.count) memcpy(to, from.items, sizeof(T) * from.count);
  return to;
}

// The types the locals are declared (a slot declared twice, of two types,
// has none).
void declare_type(compiler *c, uint32_t slot, const jass_type_t *t, bool array) {
  if (slot >= 64) return;
  (array ? c->arrays : c->scalars) |= 1ull << slot;
  if (array) (string_row(t) ? c->text_arrays : handle_row(t) ? c->handle_arrays : c->other_arrays) |= 1ull << slot;
  if (!array) (handle_row(t) ? c->handle_slots : c->other_slots) |= 1ull << slot;
  uint8_t type = scalar_row(t) || (string_row(t) && !array) ? (uint8_t)(t - jass_types) : UNTYPED;
  uint8_t *known = &c->slot_type[slot];
  *known = *known == UNTYPED - 1 || *known == type ? type : UNTYPED;
}

void statement_types(compiler *c, const jass_pstmt *list, int depth) {
  for (const jass_pstmt *s = list; s && depth < 200; s = s->next) {
    if (s->kind == S_VARDECL && s->slot != UINT32_MAX)
      declare_type(c, s->slot, s->type, (s->token->flags & TOKEN_ARRAY) != 0);
    for (const jass_pstmt *b = s->kind == S_IF ? s : nullptr; b; b = b->else_) statement_types(c, b->body, depth + 1);
    if (s->kind == S_LOOP) statement_types(c, s->body, depth + 1);
  }
}

void declared_types(compiler *c, const jass_function_t *f, const jass_pstmt *body) {
  memset(c->slot_type, UNTYPED - 1, sizeof(c->slot_type));  // not declared yet
  uint32_t i = 0;
  for (const jass_param_t *p = f->params; p && i < c->proto->nparams; p = p->next, i++)
    if (c->proto->param_slots[i] != UINT32_MAX) declare_type(c, c->proto->param_slots[i], p->type, false);
  statement_types(c, body, 0);
  for (uint8_t &t : c->slot_type)
    if (t == UNTYPED - 1) t = UNTYPED;
}

// One function's body, or (`loop`) a loop statement a script thread runs
// whole; its calls still name protos.
jass_flat *compile(jass_state_t *S, jass_proto *proto, const jass_pstmt *loop, bool framed = false,
                   bool stepped = false) {
  const jass_function_t *f = proto->function;
  if (proto->tree || proto->failed || proto->nlocal > 64) return nullptr;
  // Parameters of integers, reals and booleans; the locals are checked as
  // they are declared (arrays of those too: a function of such is not
  // light, but flat code keeps them as variables).
  if (!loop && f->returntype && !scalar_row(f->returntype) && !string_row(f->returntype)) return nullptr;
  // Handle parameters hold their copies' places: a call from flat code
  // makes those (K_HCALL), which code run in place of a thread's frame has
  // none to make.
  for (const jass_param_t *p = f->params; !loop && p; p = p->next)
    if (!scalar_row(p->type) && !string_row(p->type) && (!handle_row(p->type) || framed || stepped)) return nullptr;
  compiler c = {};
  c.S = S;
  c.proto = proto;
  c.thread = loop != nullptr || stepped;
  c.framed = framed || stepped;
  c.stepped = stepped;
  c.lay = stepped;
  c.ok = true;
  c.laid_top = NO_EXPECT;
  declared_types(&c, f, proto->body);
  list<uint32_t> exits;
  block top = {};
  top.exits = &exits;
  if (loop) {
    top.declared = ~0ull;  // the thread's call has them all, or the loop runs the thread's way
    // (The step that reached it was paid already.)
    if (loop->kind == S_LOOP)
      loop_statement(&c, loop, &top);
    else
      call_in_frame(&c, loop, &top);
  } else {
    for (uint32_t i = 0; i < proto->nparams; i++)
      if (proto->param_slots[i] < 64) top.declared |= 1ull << proto->param_slots[i];
    if (stepped) enter(&c, 0, nullptr, 0);  // the call frame's own statements
    statements(&c, proto->body, top);
  }
  uint32_t end = label(&c);
  if (framed) c.pending++;  // in place of a thread's call frame, its end is a step
  emit(&c, K_END);
  for (uint32_t i = 0; i < exits.count; i++) land(&c, exits.items[i], end);
  // Its end a step of its own in a thread, only returns end such code.
  if (stepped && end_reached(c.ops, end)) return nullptr;
  uint32_t nreg = proto->nlocal + c.maxtemps + c.consts.count + c.stemps;
  if (!c.ok || nreg > FLAT_MAX_REGS) return nullptr;
  // The string registers: a call starts them all, so that none holds a
  // block it does not own.
  list<uint16_t> sregs;
  for (uint32_t k = 0; k < proto->nlocal && k < 64; k++)
    if (c.slot_type[k] == T_STR && !sregs.add((uint16_t)k)) return nullptr;
  uint32_t nslocal = sregs.count;
  for (uint32_t k = 0; k < c.stemps; k++)
    if (!sregs.add((uint16_t)(nreg - c.stemps + k))) return nullptr;
  auto *code = (jass_flat *)jass_prep_alloc(S, sizeof(jass_flat));
  auto *slots = (uint16_t *)jass_prep_alloc(S, (uint32_t)sizeof(uint16_t) * (proto->nparams + 1));
  auto *types = (uint8_t *)jass_prep_alloc(S, proto->nparams + 1);
  auto *init = (fval *)jass_prep_alloc(S, (uint32_t)sizeof(fval) * (nreg + 1));
  bool ok = code && slots && types && init;
  if (!ok) return nullptr;
  uint32_t started = proto->nlocal;
  for (uint32_t k = 0; k < c.ops.count; k++) {
    flat_op *op = &c.ops.items[k];
    literal_operand(&c, op);
    if (op->a & V_CONST) started = max_of(started, proto->nlocal + (op->a & V_MASK) + 1);
    if (op->b & V_CONST) started = max_of(started, proto->nlocal + (op->b & V_MASK) + 1);
  }
  for (uint32_t k = 0; k < c.argv.count; k++)
    if (c.argv.items[k] & V_CONST) started = max_of(started, proto->nlocal + (c.argv.items[k] & V_MASK) + 1);
  for (uint32_t k = 0; k < c.argv.count; k++) c.argv.items[k] = place(&c, c.argv.items[k]);
  for (uint32_t k = 0; k < c.ops.count; k++) {
    flat_op *op = &c.ops.items[k];
    op->d = place(&c, op->d);
    op->a = place(&c, op->a);
    op->b = place(&c, op->b);
    if ((op->code == K_SELOAD || op->code == K_SLELOAD) && op->aux) op->pos = place(&c, (uint16_t)op->pos);
    bool call = is_call(op->code) || op->code == K_NATIVE || op->code == K_FRAMED || op->code == K_FRAMEDCALL ||
                op->code == K_TEST;
    if (!call) op->jump = (int32_t)op->target - (int32_t)k;
    // Calls that pass a string local (pushed as a copy, which costs), and
    // returns of a call with strings to give back or that answers one, say
    // so themselves.
    for (uint32_t i = 0; call && i < op->aux; i++)
      if (c.argv.items[op->target + i] < proto->nlocal && c.slot_type[c.argv.items[op->target + i]] == T_STR) {
        op->a |= 2;
        op->copies |= op->aux > 31 ? 1u << 31 : 1u << i;
      }
    if ((op->code == K_RET || op->code == K_END) && (sregs.count || string_row(f->returntype)))
      op->code = op->code == K_RET ? (uint8_t)K_RETS : (uint8_t)K_ENDS;
  }
  // An element's index that adds a literal, read at once by the load (whose
  // register it is, so its own value is never read): one dispatch for both.
  for (uint32_t k = 0; k + 1 < c.ops.count; k++) {
    flat_op *op = &c.ops.items[k], *load = op + 1;
    if (op->code == K_ADDK && !op->aux && (load->code == K_ELOAD || load->code == K_LELOAD) && load->a == op->d &&
        load->d == op->d)
      op->code = K_ADDKE;
    else if ((op->code == K_EBOUND && load->code == K_ESET && load->global == op->global) ||
             (op->code == K_LEBOUND && load->code == K_LESET && load->d == op->b))
      if (load->b == op->a) op->code = K_EBOUNDSET;
  }
  // A string compared with a literal to decide a jump: its own instruction,
  // a == turned into the != that jumps the other way.
  for (uint32_t k = 0; k < c.ops.count; k++) {
    flat_op *op = &c.ops.items[k];
    const uint8_t decides = S_JUMP_FALSE | S_JUMP_TRUE;
    if ((op->code != K_SEQK && op->code != K_SNEK) || !(op->aux & decides)) continue;
    if (op->code == K_SEQK) op->aux ^= decides;
    op->code = K_SJK;
    op->pos = op->literal->length;
  }
  for (uint32_t k = 0; k < nreg; k++) init[k] = make(T_NONE, 0);
  for (uint32_t k = 0; k < c.consts.count; k++) init[proto->nlocal + k] = c.consts.items[k];
  if (sregs.count) started = nreg;
  code->sregs = keep(S, sregs, &ok);
  code->nsregs = (uint16_t)sregs.count;
  code->nslocal = (uint16_t)nslocal;
  for (uint32_t k = 0; k < nslocal; k++) code->string_locals |= 1ull << sregs.items[k];
  code->ops = keep(S, c.ops, &ok);
  code->init = init;
  code->argv = keep(S, c.argv, &ok);
  code->argt = keep(S, c.argt, &ok);
  code->started = (uint16_t)started;
  code->callees = keep(S, c.callees, &ok);
  code->own = keep(S, c.own, &ok);
  code->own_places = keep(S, c.places, &ok);
  code->nown_places = c.places.count;
  if (!ok) return nullptr;
  code->function = proto->function;
  code->nops = c.ops.count;
  code->nlocal = (uint16_t)proto->nlocal;
  code->nconst = (uint16_t)c.consts.count;
  code->nreg = (uint16_t)nreg;
  code->maxpeak = c.maxpeak;
  code->int_return = f->returntype == &jass_types[JT_INTEGER];
  code->typed_return = !c.untyped_return && !loop && scalar_row(f->returntype) && !end_reached(c.ops, end);
  code->returns_waited = c.returns_waited;
  code->framed_tests = c.framed_tests;
  code->returned = keep(S, c.returned, &ok);
  code->nreturned = c.returned.count;
  code->tests = keep(S, c.tests, &ok);
  code->ntests = c.tests.count;
  code->nested = c.nested;
  code->late = c.late;
  if (!ok) return nullptr;
  code->nparams = (uint16_t)proto->nparams;
  uint32_t i = 0;
  for (jass_param_t *p = f->params; p && i < proto->nparams; p = p->next, i++) {
    uint32_t slot = proto->param_slots[i];
    slots[i] = slot == UINT32_MAX ? UINT16_MAX : (uint16_t)slot;
    types[i] = scalar_row(p->type) || string_row(p->type) ? (uint8_t)(p->type - jass_types) : (uint8_t)JT_INTEGER;
    if (types[i] == T_STR) code->string_params |= 1;
    if (handle_row(p->type)) {
      if (i >= 32) return nullptr;
      code->place_params |= 1u << i;
      code->string_params |= HANDLE_PARAMS;
    }
  }
  code->param_slot = slots;
  code->param_type = types;
  while (code->bound < proto->nparams && slots[code->bound] == code->bound) code->bound++;
  code->ncallees = c.callees.count;
  code->nown = c.own.count;
  code->used = c.used;
  code->arrays = c.arrays;
  code->text_arrays = c.text_arrays;
  for (uint32_t k = 0; k < 64; k++)
    if (handle_local(&c, k)) code->handle_locals |= 1ull << k;
  code->handle_arrays = c.handle_arrays & ~(c.text_arrays | c.other_arrays | c.scalars);
  for (uint32_t k = 0; k < c.lays.count; k++)
    if (c.lays.items[k].kind == LAY_VALUE) c.lays.items[k].reg = place(&c, c.lays.items[k].reg);
  code->lays = keep(S, c.lays, &ok);
  for (uint32_t k = 0; k < c.levels.count; k++) c.levels.items[k].counter = place(&c, c.levels.items[k].counter);
  code->levels = keep(S, c.levels, &ok);
  for (uint32_t k = 0; k < c.points.count; k++)
    if (c.points.items[k].returns) c.points.items[k].answer = place(&c, c.points.items[k].answer);
  code->points = keep(S, c.points, &ok);
  if (!ok) return nullptr;
  if (stepped) code->stepped = proto->body;
  return code;
}

uint32_t visit_counter;

// The type a register surely holds as an argument of `call` when the last
// instruction before it to write the register is a call of a function whose
// every return gives its declared type; UNTYPED otherwise. (Arguments are
// evaluated in order just before their call, each into a register no later
// one writes.)
bool is_inline_call(const flat_op *op);
bool is_inline_return(const flat_op *op);
uint8_t call_result_type(const jass_flat *code, const flat_op *call, uint16_t r) {
  for (const flat_op *op = call; op-- > code->ops;) {
    if (is_call(op->code) && op->d == r)
      return op->callee->typed_return ? (uint8_t)(op->callee->function->returntype - jass_types) : UNTYPED;
    // A small function's body run in place of a call: only its returns
    // write the call's register, its first instruction names the function.
    if (is_inline_return(op) && op->d == r) continue;
    if (is_inline_call(op) && op->d == r) {
      const jass_flat *callee = op->callee->inlined;
      return callee->typed_return ? (uint8_t)(callee->function->returntype - jass_types) : UNTYPED;
    }
    if (op->d == r) return UNTYPED;
  }
  return UNTYPED;
}

// Whether a call's arguments are its callee's parameters as they stand: as
// many, each of its parameter's type (or a null of it), the parameters the
// leading locals in their order. Such a call copies them and converts
// nothing.
uint16_t exact_arguments(const jass_flat *code, const flat_op *call, const jass_flat *callee) {
  if (call->aux != callee->nparams || callee->bound != callee->nparams || callee->string_params) return 0;
  for (uint32_t i = 0; i < call->aux; i++) {
    uint8_t type = code->argt[call->target + i];
    if (type == UNTYPED) type = call_result_type(code, call, code->argv[call->target + i]);
    if (type != callee->param_type[i]) return 0;
  }
  return 1;
}

// Each of the globals not listed yet, listed.
bool gather_globals(jass_var_t *const *own, uint32_t count, list<jass_var_t *> *out) {
  for (uint32_t i = 0; i < count; i++)
    if (!add_once(out, own[i])) return false;
  return true;
}

// The globals a function and every flat function it reaches read (and the
// arrays whose elements' places they read), and the most registers one of
// them has.
bool gather(jass_flat *from, list<jass_var_t *> *out, list<jass_var_t *> *places, uint32_t *widest,
            bool *strings) {
  if (from->visit == visit_counter) return true;
  from->visit = visit_counter;
  if (from->nreg > *widest) *widest = from->nreg;
  if (from->nsregs) *strings = true;
  if (!gather_globals(from->own, from->nown, out) || !gather_globals(from->own_places, from->nown_places, places))
    return false;
  for (uint32_t i = 0; i < from->ncallees; i++)
    if (!gather(from->callees[i]->flat, out, places, widest, strings)) return false;
  for (uint32_t i = 0; i < from->ntests; i++)
    if (!from->tests[i]->framed || !gather(from->tests[i]->framed, out, places, widest, strings)) return false;
  return true;
}

// A function small enough to run in place of its calls: it calls nothing,
// holds no strings or arrays, cannot wait, and does nothing else but
// compute, test, jump without looping, set globals and return. Nothing can
// tell such a body from its call but the function named in an error, which
// its body names itself.
const uint32_t INLINE_MOST = 32;
const uint16_t INLINE_RETURN = 4, INLINE_INTEGER = 8;
// A native's wrapper in place of its call: it answers a string, its call
// passes string locals. Its room is marked past any stack's end
// (WRAPPER_ROOM), so that its start takes the road a call too near the end
// takes, and the others' starts test nothing more.
const uint16_t INLINE_NATIVE = 16, INLINE_TEXT = 32, INLINE_COPIES = 64;
const uint32_t WRAPPER_ROOM = 1u << 24;

// The instruction that starts a small function's body in place of its call,
// and one that returns from it.
bool is_inline_call(const flat_op *op) {
  return (op->code == K_INLINE && !(op->b & INLINE_RETURN)) || op->code == K_INLINEW || op->code == K_ENTER ||
         op->code == K_MOD || op->code == K_MODW;
}
bool is_inline_return(const flat_op *op) {
  return (op->code == K_INLINE && (op->b & INLINE_RETURN)) || op->code == K_LEAVE;
}

// The registers an instruction of such a body reads or writes: bit 0 d,
// bit 1 a, bit 2 b; -1 for one no such body holds.
int register_fields(uint8_t code) {
  if (code <= K_NE || (code >= K_ADDF && code <= K_DIVF) || code == K_REM) return 7;
  if (code >= K_CJT_LT && code <= K_CJF_NE) return 6;
  if ((code >= K_ADDK && code <= K_DIVK) || code == K_REMK || code == K_ADDKE) return 3;
  if (code >= K_CJTK_LT && code <= K_CJFK_NE) return 2;
  if (code >= K_CJTF_LT && code <= K_CJFF_GE) return 6;
  switch (code) {
    case K_WORK:
    case K_JMP:
    case K_END:
      return 0;
    case K_GLOAD:
    case K_SETB:
      return 1;
    case K_LREAD:
    case K_NOT:
    case K_UNM:
    case K_BOOL:
    case K_SET:
    case K_DECL:  // (b is a flag)
    case K_ELOAD:
      return 3;
    case K_JT:
    case K_JF:
    case K_UNDECL:
    case K_RET:
    case K_SETG:
    case K_EBOUND:
    case K_EBOUNDSET:  // (of a global array: no such body holds a local one)
      return 2;
    case K_ESET:
      return 6;
    default:
      return -1;
  }
}


bool inlinable(const jass_flat *callee) {
  if (!callee || callee->ncallees || callee->nsregs || callee->string_params || callee->arrays ||
      callee->returns_waited || callee->nops > INLINE_MOST)
    return false;
  for (uint32_t k = 0; k < callee->nops; k++) {
    const flat_op *op = &callee->ops[k];
    // Only forward jumps: a body without loops.
    if (register_fields(op->code) < 0 || (jumps(op) && op->jump <= 0)) return false;
  }
  return true;
}

// A function whose body only returns a bound native's answer, the native's
// arguments its parameters, literals or values computed from them without
// jumps (Blizzard.j's SubStringBJ and its like): run in place of its call as
// that native's call from the callee's place on the value stack, as the
// callee's own code makes it. Its only string registers are parameters,
// which stand for the caller's arguments, and the answer, which the call's
// register takes at once. `at`: where its native's instruction lies.
bool native_wrapper(const jass_flat *callee, uint32_t *at = nullptr) {
  if (!callee || callee->ncallees || callee->arrays || callee->ntests || callee->nested || callee->nops > INLINE_MOST)
    return false;
  uint32_t k = 0;
  while (k < callee->nops && register_fields(callee->ops[k].code) >= 0 && !jumps(&callee->ops[k]) &&
         callee->ops[k].code != K_RET && callee->ops[k].code != K_END)
    k++;
  if (k + 1 >= callee->nops) return false;
  const flat_op *native = &callee->ops[k], *ret = &callee->ops[k + 1];
  if (native->code != K_NATIVE || native->aux > 31 || native->d < callee->nlocal) return false;
  bool text = native->a & 1;
  if (ret->a != native->d || ret->aux || (text ? ret->code != K_SRET : ret->code != K_RET && ret->code != K_RETS))
    return false;
  for (uint32_t i = 0; i < callee->nsregs; i++)
    if (callee->sregs[i] >= callee->nparams && callee->sregs[i] != native->d) return false;
  // (A string answer's register, which the call's takes the place of, is
  // no other's.)
  for (uint32_t i = 0; text && i < k; i++)
    if (callee->ops[i].a == native->d || callee->ops[i].b == native->d || callee->ops[i].d == native->d) return false;
  if (at) *at = k;
  return true;
}

// A body of two integer parameters that answers the remainder of the first
// by the second shifted into the second's range, as Blizzard.j's
// ModuloInteger does: `local integer m = a - (a / b) * b`, `if m < 0 then
// set m = m + b endif`, `return m`.
bool remainder_body(const jass_flat *callee) {
  if (callee->nparams != 2 || callee->bound != 2 || !callee->int_return || callee->nops < 4 ||
      callee->param_type[0] != T_INT || callee->param_type[1] != T_INT)
    return false;
  const flat_op *rem = callee->ops, *test = rem + 1, *shift = rem + 2, *ret = rem + 3;
  uint16_t m = rem->d;
  return rem->code == K_REM && m >= 2 && rem->a == 0 && rem->b == 1 && test->code == K_CJFK_LT && test->a == m &&
         test->imm == 0 && test->jump == 2 && shift->code == K_ADD && shift->d == m && shift->a == m &&
         shift->b == 1 && ret->code == K_RET && ret->a == m && !ret->aux;
}

// Whether a call's arguments may stand for its callee's parameters in place:
// they are the parameters as they stand (exact_arguments, told by their own
// types), the body sets none of them, and it reads no local that may not be
// declared yet (so its locals need no start).
bool aliased(const jass_flat *code, const flat_op *call, const jass_flat *callee) {
  if (call->aux != callee->nparams || callee->bound != callee->nparams) return false;
  for (uint32_t i = 0; i < call->aux; i++)
    if (code->argt[call->target + i] != callee->param_type[i]) return false;
  for (uint32_t k = 0; k < callee->nops; k++) {
    const flat_op *op = &callee->ops[k];
    if (op->code == K_LREAD || op->code == K_UNDECL) return false;
    // (A native's wrapper's native and returns write no parameter.)
    int fields = register_fields(op->code);
    if (fields > 0 && (fields & 1) && op->d < callee->nparams) return false;
  }
  return true;
}

// The calls of small functions (inlinable) made in place: each call's
// instruction becomes a K_INLINE followed by the callee's body, its
// registers moved to a window after the caller's own, which every such
// call shares (one runs at a time), its returns made to give the call's
// result and go on after it. The caller's jumps are moved with what they
// land on. The callee's own code stays for a call too near the value
// stack's end, which runs as any call that is. False when out of memory
// (the code is then as it was).
bool inline_calls(jass_state_t *S, jass_flat *code) {
  uint32_t extra = 0, window = 0;
  const uint16_t own = code->nreg;
  // A native's wrapper's call (see native_wrapper) needs its arguments as
  // its parameters, and the count of its string locals' copies at hand.
  auto wrapper = [&](const flat_op *op, const jass_flat *callee) {
    return native_wrapper(callee) && op->aux <= 31 && aliased(code, op, callee);
  };
  auto takes = [&](const flat_op *op) {
    if (!is_call(op->code)) return false;
    const jass_flat *callee = op->callee_proto->flat;
    if (!callee || own + callee->nreg > FLAT_MAX_REGS) return false;
    return (!(op->a & 3) && inlinable(callee)) || wrapper(op, callee);
  };
  for (uint32_t k = 0; k < code->nops; k++) {
    const flat_op *op = &code->ops[k];
    if (!takes(op)) continue;
    const jass_flat *callee = op->callee_proto->flat;
    extra += callee->nops;
    window = max_of(window, callee->nreg);
  }
  if (!extra) return true;
  uint32_t total = code->nops + extra;
  auto *ops = (flat_op *)jass_prep_alloc(S, (uint32_t)sizeof(flat_op) * total);
  auto *moved = (uint32_t *)jass_prep_alloc(S, (uint32_t)sizeof(uint32_t) * (code->nops + 1));
  if (!ops || !moved) return false;
  uint16_t off = code->nreg;
  code->nreg = (uint16_t)(off + window);
  uint32_t at = 0;
  for (uint32_t k = 0; k < code->nops; k++) {
    moved[k] = at;
    flat_op *op = &ops[at++];
    *op = code->ops[k];
    if (!takes(op)) continue;
    const jass_flat *callee = op->callee_proto->flat;
    uint32_t native = 0;
    bool wraps = !(inlinable(callee) && !(op->a & 3)) && native_wrapper(callee, &native);
    // Parameters in place (b 2, or 3 where constants start), or made in the
    // window as a call makes them (b 0, or 1 for exact arguments, told once
    // the calls are linked).
    bool alias = aliased(code, op, callee);
    const uint16_t *argv = code->argv + op->target;
    auto at_caller = [&](uint16_t r) { return alias && r < callee->nparams ? argv[r] : (uint16_t)(r + off); };
    auto *view = (jass_flat *)jass_prep_alloc(S, (uint32_t)sizeof(jass_flat));
    if (!view) return false;
    *view = *code;
    view->function = callee->function;
    view->inlined = callee;
    uint32_t base = op->pos + 1 + op->aux;  // the callee's place, from the call's base
    uint16_t result = op->d;
    if (wraps) {
      // Its native's arguments, read where the view's instructions read
      // them; the call's copies charged as the call charges them.
      const flat_op *call = &callee->ops[native];
      auto *args = (uint16_t *)jass_prep_alloc(S, (uint32_t)sizeof(uint16_t) * (call->aux ? call->aux : 1));
      if (!args) return false;
      for (uint32_t i = 0; i < call->aux; i++) args[i] = at_caller(callee->argv[call->target + i]);
      view->argv = args;
      view->call_copies = (op->a & 2) ? op->copies : 0;
      uint16_t flags = INLINE_NATIVE | ((op->a & 1) ? INLINE_TEXT : 0) | ((op->a & 2) ? INLINE_COPIES : 0);
      op->b = (uint16_t)((callee->nconst ? 3 : 2) | flags);
    } else {
      op->b = alias ? (callee->started > callee->nlocal ? 3 : 2) : 0;
    }
    op->code = op->code == K_CALLW ? (uint8_t)K_INLINEW : (uint8_t)K_INLINE;
    op->callee = view;
    op->a = off;
    bool remainder = !wraps && remainder_body(callee);
    if (op->code == K_INLINE && op->b == 2) op->code = K_ENTER;
    if (remainder) op->code = op->code == K_INLINEW ? (uint8_t)K_MODW : (uint8_t)K_MOD;
    op->pos += 1 + op->aux + callee->maxpeak;  // the room it needs, from the call's base
    if (wraps) op->pos += WRAPPER_ROOM;
    op->jump = (int32_t)callee->nops + 1;
    uint32_t first = at, after = at + callee->nops;
    for (uint32_t i = 0; i < callee->nops; i++) {
      flat_op *in = &ops[at++];
      *in = callee->ops[i];
      if (wraps && i == native) {
        // The native: its answer to the call's register (a string's hold
        // moves there), its arguments the view's, its place the callee's.
        in->d = (in->a & 1) ? result : at_caller(in->d);
        in->target = 0;
        in->pos += base;
        continue;
      }
      if (wraps && i > native) {
        // The return of its answer (what follows it is never reached).
        bool answer = i == native + 1;
        in->a = answer ? (in->code == K_SRET ? result : at_caller(in->a)) : 0;
        in->aux = !answer;
        in->code = K_RET;
      }
      int fields = register_fields(in->code);
      if (wraps && in->code == K_RET) fields = 0;
      // A parameter that stands for the caller's integer literal is one to
      // the body's operators too (as a literal written there would be).
      if ((fields & 4) && alias && in->b < callee->nparams && argv[in->b] >= code->nlocal &&
          argv[in->b] < code->nlocal + code->nconst && take_literal(in, code->init[argv[in->b]]))
        fields &= 3;
      if (fields & 1) in->d = at_caller(in->d);
      if (fields & 2) in->a = at_caller(in->a);
      if (fields & 4) in->b = at_caller(in->b);
      if (jumps(in)) in->target = first + i + (uint32_t)in->jump;
      if (in->code == K_RET || in->code == K_END) {
        if (in->code == K_END) in->aux = 1;  // no value
        in->code = in->aux ? (uint8_t)K_INLINE : (uint8_t)K_LEAVE;
        in->d = result;
        in->b = (uint16_t)(INLINE_RETURN | (callee->int_return ? INLINE_INTEGER : 0));
        in->callee = code;
        in->target = after;
        in->jump = (int32_t)(after - (first + i));
      }
    }
    if (remainder) {
      const flat_op *body = callee->ops;
      ops[first].target = body[0].work + body[1].work + body[3].work;
      ops[first].copies = body[2].work;
    }
  }
  moved[code->nops] = at;
  for (uint32_t k = 0; k < code->nops; k++) {
    flat_op *op = &ops[moved[k]];
    if (!jumps(op)) continue;
    op->target = moved[op->target];
    op->jump = (int32_t)op->target - (int32_t)moved[k];
  }
  code->ops = ops;
  code->nops = total;
  for (uint32_t k = 0; k < total; k++)
    if (is_inline_call(&ops[k])) {
      ops[k].callee->ops = ops;
      ops[k].callee->nops = total;
    }
  return true;
}

// Once every function a code calls has its own: first (`calls` clear) what
// it reads through everything it calls, which the entry checks; then its
// calls are made to name their callee's code.
bool link(jass_state_t *state, jass_flat *code, bool calls) {
  if (calls) {
    for (uint32_t k = 0; k < code->nops; k++)
      if (is_call(code->ops[k].code)) {
        flat_op *op = &code->ops[k];
        op->callee = op->callee_proto->flat;
        op->b = exact_arguments(code, op, op->callee);
        if (op->callee->place_params) {
          op->b = op->code == K_CALLW;
          op->code = K_HCALL;
        }
      } else if (is_inline_call(&code->ops[k]) && code->ops[k].b == 0) {  // a call's, its arguments made
        code->ops[k].b = exact_arguments(code, &code->ops[k], code->ops[k].callee->inlined);
      } else if (code->ops[k].code == K_FRAMEDCALL && code->ops[k].b) {  // run in a window (b 1)
        code->ops[k].b |= exact_arguments(code, &code->ops[k], code->ops[k + 1].callee) << 1;
      } else if (code->ops[k].code == K_TEST) {
        flat_op *op = &code->ops[k];
        op->callee = (op->a & TEST_OWN) ? code : op->callee_proto->framed;
        op->b = exact_arguments(code, op, op->callee);
      }
    return true;
  }
  jass_state_t *root = jass_root(state);
  list<jass_var_t *> globals, places;
  visit_counter++;
  uint32_t widest = 0;
  bool strings = false;
  bool ok = gather(code, &globals, &places, &widest, &strings);
  // A thread's call statement of a function that reaches no native may run
  // in a window of the loop's registers (b 1): what it reads is checked
  // with the loop's own, once, and its room on the stack here.
  for (uint32_t k = 0; ok && k + 1 < code->nops; k++) {
    flat_op *op = &code->ops[k];
    if (op->code != K_FRAMEDCALL) continue;
    jass_flat *callee = op[1].callee;
    op->b = callee && !(op->a & 2) && !op[1].work && callee->stamp == root->declstamp &&
            callee->generation == jass_prep_generation && callee->maxpeak < JASS_STACK_SIZE;
    if (op->b) {
      code->windowed_calls = 1;
      ok = gather(callee, &globals, &places, &widest, &strings);
    }
  }
  code->widest = (uint16_t)widest;
  code->strings = strings || code->windowed_calls;
  code->calls = code->ncallees != 0 || code->windowed_calls || code->nested;
  for (uint32_t i = 0; ok && i < places.count; i++) ok = globals.add(places.items[i]);
  if (ok) code->globals = keep(state, globals, &ok);
  code->nglobals = globals.count;
  code->nplaces = places.count;
  code->stamp = root->declstamp;
  code->generation = jass_prep_generation;
  return ok;
}

// Whether any of the functions' flat code may return after a wait.
bool returns_waited(jass_proto *const *protos, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (protos[i]->flat && protos[i]->flat->returns_waited) return true;
  return false;
}

}  // namespace

jass_flat *jass_flat_of(jass_state_t *state, jass_proto *proto) {
  if (!proto || jass_eval_mode >= 1) return nullptr;
  if (proto->flat_state == FLAT_DONE) return proto->flat;
  if (proto->flat_state == FLAT_BUSY || !jass_prep_current(state, proto)) return nullptr;
  // Everything a function reaches through calls is compiled with it: it is
  // flat when its own body is and every function it calls is.
  list<jass_proto *> set;
  bool ok = set.add(proto);
  if (ok) proto->flat_state = FLAT_BUSY;
  const uint32_t most = 512;
  for (uint32_t i = 0; ok && i < set.count; i++) {
    jass_proto *p = set.items[i];
    p->flat = compile(state, p, nullptr);
    for (uint32_t k = 0; p->flat && k < p->flat->ncallees && ok; k++) {
      jass_proto *callee = p->flat->callees[k];
      if (callee->flat_state != FLAT_UNKNOWN) continue;
      ok = set.count < most && set.add(callee);
      if (ok) callee->flat_state = FLAT_BUSY;
    }
  }
  if (!ok) {
    // Too much at once: this one runs as prepared code, and the others are
    // tried again when they are called.
    for (uint32_t i = 0; i < set.count; i++) {
      set.items[i]->flat_state = FLAT_UNKNOWN;
      set.items[i]->flat = nullptr;
    }
    proto->flat_state = FLAT_DONE;
    return nullptr;
  }
  // A return that may come after a wait is reported by its caller: while
  // some function may, all are compiled again, now knowing which callees
  // do (a caller compiled before its callee assumed it did not), until
  // none changes.
  for (bool again = returns_waited(set.items, set.count); again;) {
    again = false;
    for (uint32_t i = 0; i < set.count; i++) {
      jass_proto *p = set.items[i];
      if (!p->flat) continue;
      uint8_t was = p->flat->returns_waited;
      p->flat = compile(state, p, nullptr);
      if (p->flat && p->flat->returns_waited != was) again = true;
    }
  }
  // The largest part of the set that calls nothing outside flat code.
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = 0; i < set.count; i++) {
      jass_flat *code = set.items[i]->flat;
      for (uint32_t k = 0; code && k < code->ncallees; k++) {
        if (code->callees[k]->flat) continue;
        set.items[i]->flat = nullptr;
        changed = true;
        break;
      }
    }
  }
  // A function returning a call's result gives its declared type when the
  // function called does: assumed of all, then taken back from any that
  // returns from one that does not, until none changes.
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = 0; i < set.count; i++) {
      jass_flat *code = set.items[i]->flat;
      for (uint32_t k = 0; code && code->typed_return && k < code->nreturned; k++) {
        const jass_flat *from = code->returned[k]->flat;
        if (from && from->typed_return && from->function->returntype == code->function->returntype) continue;
        code->typed_return = 0;
        changed = true;
      }
    }
  }
  // Small callees run in place (before the registers are counted).
  for (uint32_t i = 0; i < set.count; i++)
    if (set.items[i]->flat) ok = ok && inline_calls(state, set.items[i]->flat);
  for (uint32_t i = 0; i < set.count; i++) {
    jass_proto *p = set.items[i];
    p->flat_state = FLAT_DONE;
    if (p->flat) ok = ok && link(state, p->flat, false);
  }
  // Calls name their callee's code now.
  for (uint32_t i = 0; i < set.count; i++) {
    jass_proto *p = set.items[i];
    if (!ok) p->flat = nullptr;
    if (p->flat) link(state, p->flat, true);
  }
  return proto->flat;
}

// ---------------------------------------------------------------------------
// Running

namespace {

inline void check(jass_state_t *S, jass_state_t *root) {
  if (__builtin_expect(root->work > JASS_WORK_LIMIT, 0)) jass_work_exceeded(S);
}

inline bool truth(fval v) { return has_data(v.tag) && jass_scalar_truth(v.tag, v.bits); }

inline float number(fval v) { return has_data(v.tag) ? jass_scalar_number(v.tag, v.bits) : 0.0f; }

// A plain value of a type row of an integer, a real or a boolean.
inline fval plain_value(const jass_value_t *v) {
  uint8_t base = (uint8_t)(v->type - jass_types);
  if (!v->data) return make((uint8_t)(T_NULL | base), 0);
  return make(base, base == T_BOOL ? *(const uint8_t *)v->data : *(const uint32_t *)v->data);
}

// A value the register carries for it; false when it is none of those.
inline bool carried(const jass_value_t *v) {
  return scalar_row(v->type) && !v->lanes && !v->elements && !v->info;
}

// A plain variable takes a value of its own type (or a null).
void store(jass_state_t *S, jass_value_t *dst, fval v) {
  if (!has_data(v.tag)) {
    jass_setnull(dst);
    return;
  }
  if (!dst->data) dst->data = jass_allocdata(S, 4);
  if (!dst->data) return;
  if (v.tag == T_BOOL)
    *(uint8_t *)dst->data = (uint8_t)v.bits;
  else
    memcpy(dst->data, &v.bits, 4);
}

// The global's value, which the entry found plain.
inline fval load(const jass_var_t *g) { return plain_value(&g->value); }

// A value as a copy into a variable of a base type leaves it.
inline fval converted(uint8_t base, fval x) {
  uint32_t bits = 0;
  if (!has_data(x.tag)) return make((uint8_t)(T_NULL | base), 0);
  jass_scalar_convert(&jass_types[base], x.tag, x.bits, &bits);
  return make(base, bits);
}

NOINLINE void divide_by_zero(jass_state_t *S, jass_state_t *root) {
  check(S, root);
  jass_rterror(S, "integer division by zero");
}

// An operator where an operand is not a plain value of a base type, or an
// integer division by zero: as the operator's function computes it.
NOINLINE fval operate_slow(jass_state_t *S, jass_state_t *root, int op, fval x, fval y) {
  uint8_t rb;
  uint32_t r;
  if (has_data(x.tag) && has_data(y.tag)) {
    if (jass_scalar_operate(op, x.tag, x.bits, y.tag, y.bits, &rb, &r)) return make(rb, r);
    divide_by_zero(S, root);
    return make(T_INT, 0);
  }
  // A null reads as 0 (a null integer is still an integer).
  bool ints = (x.tag == T_INT || x.tag == (T_NULL | T_INT)) && (y.tag == T_INT || y.tag == (T_NULL | T_INT));
  uint32_t a = x.tag == T_INT ? x.bits : 0, b = y.tag == T_INT ? y.bits : 0;
  float p = number(x), q = number(y);
  switch (op) {
    case OP_ADD:
      return ints ? make(T_INT, a + b) : make(T_REAL, jass_float_bits(jass_real_add(p, q)));
    case OP_SUB:
      return ints ? make(T_INT, a - b) : make(T_REAL, jass_float_bits(p - q));
    case OP_MUL:
      return ints ? make(T_INT, a * b) : make(T_REAL, jass_float_bits(jass_real_mul(p, q)));
    case OP_DIV:
      if (!ints) return make(T_REAL, jass_float_bits(p / q));
      if (b == 0) divide_by_zero(S, root);
      return make(T_INT, b == 0xffffffffu ? 0u - a : (uint32_t)((int32_t)a / (int32_t)b));
    case OP_LT:
      return make(T_BOOL, ints ? (int32_t)a < (int32_t)b : p < q);
    case OP_LE:
      return make(T_BOOL, ints ? (int32_t)a <= (int32_t)b : p <= q);
    case OP_GT:
      return make(T_BOOL, ints ? (int32_t)a > (int32_t)b : p > q);
    case OP_GE:
      return make(T_BOOL, ints ? (int32_t)a >= (int32_t)b : p >= q);
    default: {
      // Equality with a null: two nulls are equal, a null and a value only
      // when the value is a false boolean.
      bool eq;
      if (!has_data(x.tag) && !has_data(y.tag))
        eq = true;
      else {
        fval other = has_data(x.tag) ? x : y;
        eq = other.tag == T_BOOL && (other.bits & 0xffu) == 0;
      }
      return make(T_BOOL, op == OP_EQ ? eq : !eq);
    }
  }
}

// A scalar global given a value off K_SETG's quick road (of another type,
// into a variable holding more than a plain value, or reported).
NOINLINE void global_store(jass_state_t *S, jass_var_t *global, fval x, bool reported) {
  jass_value_t *dst = &global->value;
  float old_value = reported ? jass_numbervalue(dst) : 0.0f;
  if (dst->lanes || dst->elements || dst->info) jass_setnull(dst);
  store(S, dst, converted((uint8_t)(dst->type - jass_types), x));
  if (reported) jass_report_global(global->name, old_value, dst);
}

// `a - (a / b) * b` where a and b are not two integers, or b is 0 or -1:
// as its three operators compute it, the division's error first.
NOINLINE fval remainder_slow(jass_state_t *S, jass_state_t *root, fval x, fval y) {
  fval q = operate_slow(S, root, OP_DIV, x, y);
  return operate_slow(S, root, OP_SUB, x, operate_slow(S, root, OP_MUL, q, y));
}

// An element assigned as the tree evaluator assigns it: found or made (a
// list not indexed yet searched at its cost), then given the value
// converted to its type (no value is a null).
NOINLINE void element_store(jass_state_t *S, jass_var_t *array, int32_t index, fval x) {
  if (scalar_row(array->value.type) && has_data(x.tag)) {
    // A number or boolean the array keeps packed (or packs now).
    uint8_t base = (uint8_t)(array->value.type - jass_types);
    fval v = converted(base, x);
    if (v.tag == base && jass_packedset(&array->value, index, base == T_BOOL ? (uint8_t)v.bits : v.bits)) return;
  }
  // Mostly a new element: the store's own look found none in place.
  jass_element_t *e = jass_makeelement_slow(S, &array->value, index);
  if (!e) return;
  jass_value_t *dst = &e->value;
  uint8_t type = (uint8_t)((scalar_row(dst->type) ? dst->type : array->value.type) - jass_types);
  if (dst->lanes || dst->elements || dst->info || x.tag == T_NONE) jass_setnull(dst);
  if (x.tag == T_NONE) return;
  fval v = converted(type, x);
  if (!dst->data && has_data(v.tag)) {
    e->bits = 0;
    dst->data = jass_elementbits(e);  // kept in the record, no block of its own
  }
  store(S, dst, v);
}

// A value with no handle record, lanes, elements or locals: what it holds
// is its type and data alone (one test of the four fields).
inline bool bare(const jass_value_t *v) {
  return ((uintptr_t)v->info | (uintptr_t)v->lanes | (uintptr_t)v->elements | (uintptr_t)v->locals) == 0;
}

// A string held plainly (no text is a null), which a register takes.
inline bool plain_text(const jass_value_t *v) { return v->type == &jass_types[JT_STRING] && bare(v); }

// The value a stack value stands for here.
fval from_stack(const jass_value_t *v) { return carried(v) ? plain_value(v) : make(T_HNULL, 0); }

// The element an index names as the tree evaluator finds it: a null index
// is 0, one out of range an error naming the array (the limit striking
// first), a list not indexed yet searched at its cost; NULL where none is set.
jass_element_t *element_at(jass_state_t *S, jass_state_t *root, jass_var_t *array, fval x) {
  int32_t index = x.tag == T_INT ? (int32_t)x.bits : 0;
  if (index < 0 || index >= JASS_ARRAY_SIZE) {
    check(S, root);
    jass_boundedindex(S, array->name, index);
  }
  return jass_findelement(S, &array->value, index);
}

// An element read as the tree evaluator reads it, one never set its type's
// zero.
NOINLINE fval element_slow(jass_state_t *S, jass_state_t *root, jass_var_t *array, fval x) {
  jass_element_t *e = element_at(S, root, array, x);
  if (!e) return make((uint8_t)(array->value.type - jass_types), 0);
  return from_stack(&e->value);
}

// The value a handle's place (T_PLACE) names: a global's, an element's, a
// local's; of T_ZERO, the array whose element it is.
inline const jass_value_t *place_of(fval v) { return (const jass_value_t *)(void *)jass_flat_text(&v); }

void push(jass_state_t *S, fval v) {
  if (__builtin_expect(v.tag >= T_PLACE, 0)) {
    const jass_value_t *place = place_of(v);
    if (v.tag == T_ZERO)
      jass_pushzero(S, place->type);
    else
      jass_pushvalue(S, place);
    return;
  }
  jass_value_t *slot = jass_pushslot(S);
  if (!slot) return;
  if (v.tag == T_STR) {  // the stack value holds the block too
    slot->type = &jass_types[JT_STRING];
    slot->data = jass_sharestring(jass_flat_text(&v));
    return;
  }
  if (!(v.tag & (T_NULL | T_HNULL | T_NONE)) || (v.tag & T_NULL)) {
    uint8_t base = base_of(v.tag);
    slot->type = &jass_types[base];
    if (has_data(v.tag)) {
      slot->data = jass_allocdata(S, 4);
      if (slot->data) {
        if (base == T_BOOL)
          *(uint8_t *)slot->data = (uint8_t)v.bits;
        else
          memcpy(slot->data, &v.bits, 4);
      }
    }
  } else {
    slot->type = &jass_types[JT_HANDLE];  // no value is an argument's null, as jass_pushnull makes it
  }
}

// A call too close to the stack's end for its statements: the tree
// evaluator's road, on the stack, from the function value's place.
// The stack at a call's place: what lies above it goes, and where values in
// flight would lie (flat code holds them in registers) are empty places.
void to_place(jass_state_t *S, uint32_t gen) {
  // Empty places an earlier call of a deeper place left go at once.
  uint32_t count = S->count;
  if (count <= JASS_STACK_SIZE)
    for (const jass_value_t *v = &S->stack[count]; count > gen && !(--v)->data; count--)
      if (!bare(v)) break;
  S->count = count;
  if (count > gen)
    jass_dropto(S, gen);
  else
    while (S->count < gen) memset(&S->stack[S->count++], 0, sizeof(jass_value_t));
}

// A string register takes a call's answer on the stack: a string's block
// taken from it (a host's copied into one of the runtime's own), anything
// else as other registers take it.
fval take_answer(jass_value_t *v) {
  if (v->type != &jass_types[JT_STRING] || v->lanes || v->elements) return from_stack(v);
  if (!v->data) return make(T_NULL | T_STR, 0);
  void *text = v->data;
  if (v->info) {
    text = jass_newstring(nullptr, (const char *)v->data, (uint32_t)strlen((const char *)v->data));
    return text ? jass_flat_string(text) : make(T_NULL | T_STR, 0);
  }
  v->data = nullptr;
  return jass_flat_string(text);
}

// A string array's element read as the tree evaluator reads it, where the
// quick road cannot: the element's copy pushed (or the zero of the array's
// type) and taken as a call's answer is.
NOINLINE fval text_element_slow(jass_state_t *S, jass_state_t *root, jass_var_t *array, fval x) {
  jass_element_t *e = element_at(S, root, array, x);
  uint32_t gen = S->count;
  if (e)
    jass_pushvalue(S, &e->value);
  else
    jass_pushzero(S, array->value.type);
  fval r = S->count > gen ? take_answer(&S->stack[S->count - 1]) : make(T_NULL | T_STR, 0);
  jass_dropto(S, gen);
  return r;
}

NOINLINE void stack_call(jass_state_t *S, jass_function_t *function, const fval *args, uint32_t k, uint32_t gen,
                         bool text, fval *out) {
  to_place(S, gen);
  jass_pushfunction(S, function);
  for (uint32_t i = 0; i < k; i++) push(S, args[i]);
  jass_finish_call(S, function, nullptr, nullptr, gen, function->name);
  *out = S->count <= gen ? make(T_NONE, 0) : text ? take_answer(&S->stack[gen]) : from_stack(&S->stack[gen]);
  jass_dropto(S, gen);
}

// Registers as the instructions handle them: a value's 8 bytes as one word,
// its bits below and its tag above, so that two integers are told by one
// test of the high halves (an integer's tag is 0).
typedef uint64_t __attribute__((may_alias)) reg;
static_assert(sizeof(fval) == sizeof(reg) && T_INT == 0, "a register is one word, an integer's tag 0");
const reg REAL_TAG = (reg)T_REAL << 32;

inline reg word(fval v) {
  reg w;
  memcpy(&w, &v, sizeof(w));
  return w;
}
inline fval val(reg w) {
  fval v;
  memcpy(&v, &w, sizeof(v));
  return v;
}
inline uint8_t tag_of(reg w) { return (uint8_t)(w >> 32); }
inline float as_real(reg w) {
  float f;
  uint32_t bits = (uint32_t)w;
  memcpy(&f, &bits, sizeof(f));
  return f;
}
inline reg mk(uint8_t tag, uint32_t bits) { return bits | (uint64_t)tag << 32; }

// What an operator that converts into a type (converts_into) leaves off
// its quick road: its value as the assignment or the call copies it.
NOINLINE reg into_local(uint8_t into, reg v) {
  uint8_t type = (uint8_t)(into - 1);
  return tag_of(v) == type ? v : word(converted(type, val(v)));
}

// Strings in registers (jass_flat_string).
const reg NULL_TEXT = (reg)(T_NULL | T_STR) << 32;
// jass_flat_string's word made in registers: the address's next 24 bits
// go above the tag.
inline reg text_reg(const void *text) {
  uint64_t p = (uint64_t)(uintptr_t)text;
  return (uint32_t)p | (reg)T_STR << 32 | (p << 8 & 0xffffff0000000000u);
}
inline char *reg_text(reg w) { return (char *)(uintptr_t)((uint32_t)w | (w >> 40) << 32); }
// (In line everywhere, as the release it makes: see jass_freestring.)
__attribute__((always_inline)) inline void let_go(reg w) {
  if (tag_of(w) == T_STR) jass_freestring(reg_text(w));
}
inline reg hold(reg w) {
  if (tag_of(w) == T_STR) jass_sharestring(reg_text(w));
  return w;
}
inline uint32_t text_length(reg w) { return tag_of(w) == T_STR ? jass_stringlength(reg_text(w)) : 0; }
// A handle's place (T_PLACE, or T_ZERO of an array) in a string's word.
inline reg place_reg(const jass_value_t *v, uint8_t tag) { return (text_reg(v) ^ (reg)T_STR << 32) | (reg)tag << 32; }
// What pushing a copy of a variable's string costs, of its length.
inline uint32_t length_cost(uint32_t length) { return (length + 1) / 64; }
inline uint32_t copy_cost(reg w) { return tag_of(w) == T_STR ? length_cost(jass_stringlength(reg_text(w))) : 0; }
// What pushing the string locals among a call's arguments costs, from the
// positions the call's instruction marks (at least one); of a call with
// more than 31 arguments, each looked at.
NOINLINE uint64_t wide_copies_cost(const flat_op *op, const reg *R, const uint16_t *argv, uint32_t nlocal) {
  uint64_t cost = 0;
  for (uint32_t i = 0; i < op->aux; i++)
    if (argv[i] < nlocal) cost += copy_cost(R[argv[i]]);
  return cost;
}
// (Of the positions marked in `m`, at least one.)
inline uint64_t marked_copies_cost(uint32_t m, const reg *R, const uint16_t *argv) {
  uint64_t cost = 0;
  do {
    cost += copy_cost(R[argv[(uint32_t)__builtin_ctz(m)]]);
    m &= m - 1;
  } while (m);
  return cost;
}
inline uint64_t copies_cost(const flat_op *op, const reg *R, const uint16_t *argv, uint32_t nlocal) {
  uint32_t m = op->copies;
  if (__builtin_expect(m >> 31, 0)) return wide_copies_cost(op, R, argv, nlocal);
  return marked_copies_cost(m, R, argv);
}
// A string register's new value: what it held goes.
inline void put_text(reg *to, reg w) {
  reg old = *to;
  *to = w;
  let_go(old);
}
// What a string variable takes from a value: a string's block once more; no
// value leaves it as it is, anything else makes it null (a copy of what is
// no string is no string).
inline void assign_text(reg *to, reg w) {
  uint8_t tag = tag_of(w);
  if (tag == T_NONE) return;
  put_text(to, tag == T_STR ? hold(w) : NULL_TEXT);
}
// A call's string registers give back what they hold, from the `from`th.
void release_strings(reg *R, const jass_flat *code, uint32_t from) {
  // (read once: each release writes a count the compiler cannot tell apart)
  const uint16_t *sregs = code->sregs;
  for (uint32_t i = from, n = code->nsregs; i < n; i++) let_go(R[sregs[i]]);
}

// A value a native's call leaves on the stack goes: a plain string's block
// given back, a code value (borrowed) forgotten, a plain number's block kept
// for the next, the rest released as any value. Only a release that may
// call out sees the count, so only there is it kept exact.
inline void drop_value(jass_state_t *S, jass_value_t *v) {
  const jass_type_t *t = v->type;
  void *data = v->data;
  bool plain = bare(v);
  if (__builtin_expect(plain, 1)) {
    if (!data) return;  // nothing held
    if (t == &jass_types[JT_STRING]) {
      jass_freestring(data);
      v->data = nullptr;
      return;
    }
    if (t == &jass_types[JT_CODE]) {
      v->data = nullptr;
      return;
    }
    jass_releaseplain(v);
    return;
  }
  S->count = (uint32_t)(v - S->stack) + 1;
  jass_setnull(v);
}

// A value a native's call left above its function value goes. A number's
// bits in the slot's own place are the call's own placing (nothing else of
// the runtime points there): nothing to give back.
inline void drop_slot(jass_state_t *S, jass_value_t *v) {
  if (v->data == jass_slotbits(v)) {
    v->data = nullptr;
    return;
  }
  bool plain = bare(v);
  if (__builtin_expect(plain && !v->data, 1)) return;
  drop_value(S, v);
}
// The function value itself, forgotten at once when it is still the plain
// code value.
inline void drop_function(jass_state_t *S, jass_value_t *fn) {
  if (fn->type == &jass_types[JT_CODE] && bare(fn))
    fn->data = nullptr;
  else
    drop_value(S, fn);
}

// What a native's call leaves below `top` goes, down to its function value
// (at `gen`); a native that took the stack below it leaves nothing to drop.
// A plain number in its slot's bits, or a slot holding nothing, gives
// nothing back.
inline void drop_call(jass_state_t *S, uint32_t gen, uint32_t top) {
  if (__builtin_expect(top <= gen, 0)) return;
  jass_value_t *const fn = &S->stack[gen];
  for (jass_value_t *v = &S->stack[top]; --v > fn;) drop_slot(S, v);
  drop_function(S, fn);
  S->count = gen;
}
NOINLINE void drop_left(jass_state_t *S, uint32_t gen, uint32_t top) { drop_call(S, gen, top); }

// A native's answer of a number or boolean on top, read and its block kept
// for the next in one step (then nothing is left to release there); false
// for any other, which the general reading takes.
inline bool take_number(jass_value_t *v, fval *r) {
  const jass_type_t *t = v->type;
  void *data = v->data;
  if (!bare(v) || !data ||
      jass_small_count >= JASS_SMALL_KEPT || jass_heldbits(v))
    return false;
  if (t == &jass_types[JT_INTEGER])
    *r = make(T_INT, *(const uint32_t *)data);
  else if (t == &jass_types[JT_REAL])
    *r = make(T_REAL, *(const uint32_t *)data);
  else if (t == &jass_types[JT_BOOLEAN])
    *r = make(T_BOOL, *(const uint8_t *)data);
  else
    return false;
  jass_small_blocks[jass_small_count++] = data;
  v->data = nullptr;
  return true;
}

// A native's answer that no register carries (a string or a handle with a
// value, where a number or boolean was declared), as its use reads it (see
// answer_read): a test its truth, a comparison with null that it is a
// value (a true boolean is never equal to null), and an assignment to a
// variable of a base type what copying it there makes of it, as an
// assignment does anywhere else.
NOINLINE fval used_answer(jass_state_t *S, uint32_t use, const jass_value_t *answer) {
  if (use == ANSWER_TRUTH) return make(T_BOOL, jass_truth(answer) != 0);
  if (use == ANSWER_PRESENT) return make(T_BOOL, 1);
  jass_value_t v = {};
  v.type = &jass_types[use - 1];
  jass_copy(S, &v, answer);
  fval r = plain_value(&v);
  jass_setnull(&v);
  return r;
}

// A call's function value at its place, as pushing the function makes it.
__attribute__((always_inline)) inline void lay_function(jass_value_t *fn, jass_function_t *function) {
  memset(fn, 0, sizeof(*fn));
  fn->type = &jass_types[JT_CODE];
  fn->data = function;
}

// A native's argument in its slot as pushing it makes one: a string's
// block shared, a number or boolean in the slot's own bits (no block taken
// now, none given back after), a handle global copied, a null as its
// type's, and no value as an argument's null.
inline void lay_argument(jass_state_t *S, jass_value_t *slot, reg w) {
  fval x = val(w);
  memset(slot, 0, sizeof(*slot));
  if (x.tag == T_STR) {
    slot->type = &jass_types[JT_STRING];
    slot->data = jass_sharestring(reg_text(w));  // the block's address from the word at once
  } else if (has_data(x.tag)) {
    slot->type = &jass_types[x.tag];
    uint32_t bits = x.tag == T_BOOL ? x.bits & 0xff : x.bits;
    slot->data = memcpy(jass_slotbits(slot), &bits, 4);
  } else if (x.tag >= T_PLACE) {
    // A copy of the handle as pushing it makes one: its record shared and
    // counted (the entry saw it holds a plain value), or its type's zero.
    const jass_value_t *g = place_of(x);
    slot->type = g->type;
    if (x.tag == T_ZERO) {
    } else if (g->data && g->info) {
      slot->data = g->data;
      slot->info = g->info;
      g->info->refs++;
    } else {
      jass_copy(S, slot, g);
    }
  } else {
    // A null of a type as that type's, and no value as an argument's null,
    // as jass_pushnull makes it.
    slot->type = &jass_types[x.tag & T_NULL ? base_of(x.tag) : (uint8_t)JT_HANDLE];
  }
}

// The native of the function value laid at `gen`, its `n` arguments above
// it: the frame base at the function value and the native current while it
// runs. Returns what the native says it left.
inline int run_native(jass_state_t *S, jass_state_t *root, jass_function_t *function, uint32_t gen, uint32_t n) {
  S->count = gen + 1 + n;
  jass_stack_guard(S);
  jass_value_t *savedbase = S->framebase;
  S->framebase = &S->stack[gen];
  const char *saved = root->currentnative;
  root->currentnative = function->name;
  int results = function->native(S, function->name);
  root->currentnative = saved;
  S->framebase = savedbase;
  return results;
}

// A native's answer as the register takes it. What it says it left are the
// values on top, at most all above its function value (its arguments among
// them): a single number or boolean is its answer; no value is none, and
// of several the last, as an assignment takes it; `text`: a string
// register takes it. `into` (0 for none) is how the answer is used as it
// stands (answer_read). `top` ends where what is left to drop ends.
template <bool text>
inline fval native_answer(jass_state_t *S, uint32_t gen, int results, uint32_t into, uint32_t *top) {
  fval r = make(T_NONE, 0);
  if (results > 0 && *top > gen + 1) {
    jass_value_t *answer = &S->stack[*top - 1];
    if (text && answer->type == &jass_types[JT_STRING] && answer->data && bare(answer)) {
      // The usual answer, a plain string of the runtime's: its block taken
      // as it stands, and its slot left with nothing to drop.
      r = jass_flat_string(answer->data);
      answer->data = nullptr;
      --*top;
    } else if (text)
      r = take_answer(answer);
    else if (take_number(answer, &r))
      --*top;  // its slot holds nothing now
    else if (into && answer->data && !carried(answer))
      r = used_answer(S, into, answer);
    else
      r = from_stack(answer);
  }
  return r;
}

// A bound native's call as prepared code makes it: at the call's place its
// function value, above it the arguments as stack values (a number's or a
// boolean's in its slot's bits, a null as a null), the frame base at the
// function value and the native current while it runs; its answer as
// native_answer takes it.
template <bool text>
NOINLINE reg native_call(jass_state_t *S, jass_state_t *root, jass_function_t *function, const reg *R,
                         const uint16_t *argv, uint32_t n, uint32_t gen, uint32_t into) {
  to_place(S, gen);
  if (__builtin_expect(gen + 1 + n > JASS_STACK_SIZE, 0)) {
    // Too little room: the push past the end raises the overflow.
    jass_pushfunction(S, function);
    for (uint32_t i = 0; i < n; i++) push(S, val(R[argv[i]]));
    jass_dropto(S, gen);
    return mk(T_NONE, 0);
  }
  // The slots are filled through a pointer and counted once at the end:
  // nothing below raises an error, and a count stored for each slot would
  // be read again after every store.
  jass_value_t *fn = &S->stack[gen];
  lay_function(fn, function);
  for (uint32_t i = 0; i < n; i++) lay_argument(S, fn + 1 + i, R[argv[i]]);
  int results = run_native(S, root, function, gen, n);
  uint32_t top = S->count;
  fval r = native_answer<text>(S, gen, results, into, &top);
  drop_call(S, gen, top);
  return word(r);
}

// A native's call of N arguments that left its slots as they were laid
// goes.
template <uint32_t N>
inline void drop_laid(jass_state_t *S, jass_value_t *fn, uint32_t gen) {
  for (uint32_t i = N; i > 0; i--) drop_slot(S, fn + i);
  drop_function(S, fn);
  S->count = gen;
}

// The same of a native of N arguments (at most a few), made for that count:
// the stack standing at or next to the call's place, and one answer above
// the arguments as they were laid, are the usual ends, taken without the
// general walks; anything else goes the general way.
template <bool text, uint32_t N>
NOINLINE reg few_native_call(jass_state_t *S, jass_state_t *root, jass_function_t *function, const reg *R,
                             const uint16_t *argv, uint32_t n, uint32_t gen, uint32_t into) {
  uint32_t count = S->count;
  if (__builtin_expect(gen + 1 + N > JASS_STACK_SIZE || count > JASS_STACK_SIZE, 0))
    return native_call<text>(S, root, function, R, argv, n, gen, into);
  jass_value_t *const fn = S->stack + gen;
  if (count != gen) {
    if (count == gen + 1 && !fn->data && bare(fn))
      ;  // an empty place a call of a deeper place left: it goes
    else if (count + 1 == gen)
      memset(fn - 1, 0, sizeof(*fn));  // the empty place below
    else
      to_place(S, gen);
  }
  lay_function(fn, function);
  for (uint32_t i = 0; i < N; i++) lay_argument(S, fn + 1 + i, R[argv[i]]);
  int results = run_native(S, root, function, gen, N);
  jass_value_t *const answer = fn + 1 + N;
  fval r;
  if (__builtin_expect(results > 0 && S->count == gen + 2 + N, 1)) {
    if (text && answer->type == &jass_types[JT_STRING] && answer->data && bare(answer)) {
      r = jass_flat_string(answer->data);
      answer->data = nullptr;
    } else if (text || !take_number(answer, &r)) {
      goto general;
    }
    drop_laid<N>(S, fn, gen);
    return word(r);
  }
  if (results <= 0 && S->count == gen + 1 + N) {  // no answer, the slots as laid
    drop_laid<N>(S, fn, gen);
    return mk(T_NONE, 0);
  }
general : {
  uint32_t top = S->count;
  r = native_answer<text>(S, gen, results, into, &top);
  drop_left(S, gen, top);
  return word(r);
}
}

// The roads of a native's call, for string answers and the rest and for
// the usual counts: each keeps its own registers for what it reads.
typedef reg (*native_road)(jass_state_t *, jass_state_t *, jass_function_t *, const reg *, const uint16_t *, uint32_t,
                           uint32_t, uint32_t);
const native_road native_roads[] = {
    native_call<false>,           native_call<true>,           few_native_call<false, 1>, few_native_call<true, 1>,
    few_native_call<false, 2>, few_native_call<true, 2>, few_native_call<false, 3>, few_native_call<true, 3>,
};
inline reg call_native(jass_state_t *S, jass_state_t *root, jass_function_t *function, const reg *R,
                       const uint16_t *argv, uint32_t n, uint32_t gen, bool text, uint32_t into) {
  return native_roads[(n <= 3 ? n : 0) * 2 + text](S, root, function, R, argv, n, gen, into);
}

// A stack value that holds nothing to give back: none, a number in its
// slot's bits, or a function or operator value (borrowed).
inline bool holds_nothing(jass_value_t *v) {
  const jass_type_t *t = v->type;
  return !v->data || ((v->data == jass_slotbits(v) || t == &jass_types[JT_CFUNCTION] || t == &jass_types[JT_CODE]) &&
                      bare(v));
}

// The values from `first` up, released as the tree releases them, from the
// top down.
NOINLINE void release_places(jass_state_t *S, uint32_t first) {
  for (uint32_t top = S->count < JASS_STACK_SIZE ? S->count : JASS_STACK_SIZE; top > first;) {
    jass_value_t *v = &S->stack[--top];
    if (holds_nothing(v))
      v->data = nullptr;
    else
      drop_value(S, v);
  }
  S->count = first;
}

// A place's value from its record: a string held of its own (so whatever
// releases the place gives back only its own hold), a number in its slot's
// bits, a literal in a block of its own, as pushing it makes one.
inline void lay_place(jass_value_t *slot, const flat_lay *l, const reg *R) {
  memset(slot, 0, sizeof(*slot));
  if (l->kind == LAY_CONSTANT) {
    slot->type = const_cast<jass_type_t *>(l->type);
    slot->data = const_cast<void *>(l->ptr);
    return;
  }
  if (l->kind == LAY_LITERAL) {
    const jass_pnode *literal = (const jass_pnode *)l->ptr;
    slot->type = &jass_types[JT_STRING];
    slot->data = jass_newstring(nullptr, literal->text, literal->length);
    return;
  }
  reg w = R[l->reg];
  uint8_t tag = tag_of(w);
  if (tag == T_STR) {
    slot->type = &jass_types[JT_STRING];
    slot->data = jass_sharestring(reg_text(w));
  } else if (has_data(tag)) {
    slot->type = &jass_types[tag];
    uint32_t bits = tag == T_BOOL ? (uint32_t)w & 0xff : (uint32_t)w;
    slot->data = memcpy(jass_slotbits(slot), &bits, 4);
  } else {
    // A null of a type as that type's, and no value as an argument's null,
    // as jass_pushnull makes it.
    slot->type = &jass_types[tag & T_NULL ? base_of(tag) : (uint8_t)JT_HANDLE];
  }
}

// Whether a place holds its record's value already (a native before this
// one, inside the same operator, laid it; a literal is made again).
inline bool laid_already(jass_value_t *slot, const flat_lay *l, const reg *R) {
  if (l->kind == LAY_LITERAL || !bare(slot)) return false;
  if (l->kind == LAY_CONSTANT) return slot->type == l->type && slot->data == l->ptr;
  reg w = R[l->reg];
  uint8_t tag = tag_of(w);
  if (tag == T_STR) return slot->type == &jass_types[JT_STRING] && slot->data == reg_text(w);
  if (!has_data(tag) || slot->type != &jass_types[tag] || slot->data != jass_slotbits(slot)) return false;
  uint32_t bits = tag == T_BOOL ? (uint32_t)w & 0xff : (uint32_t)w, held;
  memcpy(&held, slot->data, 4);
  return held == bits;
}

// The places where the stack stands as the code expects (head->expect):
// those laid already stay, the rest hold nothing to give back.
inline bool lay_expected(jass_state_t *S, const flat_lay *head, const reg *R, uint32_t base) {
  if (S->count != base + head->expect) return false;
  uint32_t end = base + head->place + head->reg;
  if (__builtin_expect(end > JASS_STACK_SIZE, 0)) return false;
  jass_value_t *slot = &S->stack[base + head->place + head->skip];
  for (const flat_lay *l = head + 1 + head->skip, *stop = head + 1 + head->reg; l < stop; l++, slot++)
    lay_place(slot, l, R);
  S->count = end;
  return true;
}

// The places below a native's frame as the tree evaluator has filled them
// when it calls the native inside operands and arguments, from `base` on:
// what lies above them goes, and each place that does not hold its value
// yet gets it. Nothing is charged: the units are the nodes', charged as the
// tree charges them.
NOINLINE void lay_places(jass_state_t *S, const flat_lay *head, const reg *R, uint32_t base) {
  uint32_t first = base + head->place, n = head->reg, end = first + n;
  if (__builtin_expect(end > JASS_STACK_SIZE, 0)) return;  // the call's own push raises the overflow
  if (S->count > end)
    release_places(S, end);
  else if (S->count < first)
    to_place(S, first);  // empty places up to the first
  jass_value_t *slot = &S->stack[first], *live = &S->stack[S->count];
  const flat_lay *l = head + 1, *stop = l + n;
  for (; l < stop && slot < live; l++, slot++) {  // places that hold values
    if (laid_already(slot, l, R)) continue;
    if (holds_nothing(slot))
      slot->data = nullptr;
    else
      drop_value(S, slot);
    lay_place(slot, l, R);
  }
  for (; l < stop; l++, slot++) lay_place(slot, l, R);
  S->count = end;
}

// Strings and nulls are what a string operator takes at once.
inline bool is_text(reg w) { return tag_of(w) == T_STR || tag_of(w) == (T_NULL | T_STR); }

// A plain string variable given a string, or a null (of a string or a
// handle), from a register: a hold of the block, shared, or (`move`, from a
// temporary nobody reads again) the register's own; the old one goes.
inline bool text_value(reg w) { return is_text(w) || tag_of(w) == T_HNULL; }
inline void give_text(jass_value_t *dst, reg *from, bool move) {
  reg x = *from;
  void *text = nullptr;
  if (tag_of(x) == T_STR) {
    text = reg_text(x);
    if (move)
      *from = NULL_TEXT;
    else
      jass_sharestring(text);
  }
  void *old = dst->data;
  dst->data = text;
  jass_freestring(old);
}

// A string array's element assigned where the quick road cannot: found or
// made as the tree evaluator makes it, then given the value as it takes a
// pushed one (no value is a null).
void text_element_store(jass_state_t *S, jass_var_t *array, int32_t index, reg *from, bool move) {
  jass_element_t *e = jass_makeelement(S, &array->value, index);
  if (!e) return;
  jass_value_t *dst = &e->value;
  if (plain_text(dst) && text_value(*from)) {
    give_text(dst, from, move);
    return;
  }
  if (tag_of(*from) == T_NONE) {
    jass_setnull(dst);
    return;
  }
  uint32_t gen = S->count;
  push(S, val(*from));
  if (S->count > gen) jass_take(S, dst, &S->stack[S->count - 1]);
  jass_dropto(S, gen);
}

// A string element into register `to`: its block held once more, charged as
// pushing a copy is; one never set in an array of strings a new empty
// string, as pushing its zero makes one; the rest as the tree evaluator
// reads it. The work done is the root's, the function running current.
inline void text_element_load(jass_state_t *S, jass_state_t *root, jass_var_t *var, reg x, reg *to) {
  const jass_value_t *array = &var->value;
  jass_element_t *e;
  reg t;
  if (tag_of(x) == T_INT && (uint32_t)x < (uint32_t)JASS_ARRAY_SIZE &&
      jass_peekelement(array, (int32_t)(uint32_t)x, &e) && (e ? plain_text(&e->value) : string_row(array->type))) {
    if (e) {
      t = e->value.data ? text_reg(jass_sharestring(e->value.data)) : NULL_TEXT;
      root->work += copy_cost(t);
    } else {
      void *text = jass_newstring(nullptr, "", 0);
      t = text ? text_reg(text) : NULL_TEXT;
    }
  } else {
    t = word(text_element_slow(S, root, var, val(x)));
  }
  put_text(to, t);
}

// A string element given register a (op: aux bit 0, a local's copy is
// charged; bit 1, a temporary's hold moves) at index register b, once the
// limit has struck or not: a plain string (or none) in place, the rest as
// the tree evaluator assigns it.
inline void text_element_set(jass_state_t *S, jass_state_t *root, jass_var_t *var, const flat_op *op, reg *R) {
  reg *from = &R[op->a], i = R[op->b];
  if (op->aux & 1) root->work += copy_cost(*from);
  if (root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);  // the assignment outlives an error
  int32_t index = tag_of(i) == T_INT ? (int32_t)(uint32_t)i : 0;
  jass_element_t *e;
  if (jass_peekelement(&var->value, index, &e) && e && plain_text(&e->value) && text_value(*from))
    give_text(&e->value, from, op->aux & 2);
  else
    text_element_store(S, var, index, from, op->aux & 2);
}

// The array a K_SELOAD or K_SLELOAD reads.
inline jass_var_t *loaded_array(const flat_op *op, const reg *R) {
  return op->code == K_SELOAD ? op->global : (jass_var_t *)(uintptr_t)R[op->b];
}

// The record of a string element that holds a plain string (or no text),
// found where its search costs nothing; NULL for any other, which goes the
// slower road. An indexed table is asked at once: with an integer's tag
// (0) above its bits, one compare of the register tells an integer whose
// leaf lies in the directory (every such index in range), and a string
// array never packs, but one that is no longer an array of strings may.
inline jass_element_t *plain_text_element(const jass_value_t *array, reg x) {
  jass_element_t *e;
  const jass_element_index_s *table = array->elementindex;
  if (__builtin_expect(array->array == JASS_ARRAY_INDEXED && table, 1)) {
    if (x >> JASS_LEAF_BITS >= table->capacity || table->packed == JASS_PACKED) return nullptr;
    const jass_element_dir_s *d = &table->leaves[x >> JASS_LEAF_BITS];
    uint32_t k = (uint32_t)x & (JASS_LEAF_SIZE - 1);
    if (__builtin_expect(d->made && d->made[k].index == (int32_t)(uint32_t)x, 1))
      e = &d->made[k];
    else if (!d->leaf || !(e = d->leaf->at[k]))
      return nullptr;
  } else if (tag_of(x) != T_INT || (uint32_t)x >= (uint32_t)JASS_ARRAY_SIZE ||
             !jass_peekelement(array, (int32_t)(uint32_t)x, &e) || !e) {
    return nullptr;
  }
  const jass_value_t *v = &e->value;
  uintptr_t other = ((uintptr_t)v->type ^ (uintptr_t)&jass_types[JT_STRING]) | (uintptr_t)v->info |
                    (uintptr_t)v->lanes | (uintptr_t)v->elements | (uintptr_t)v->locals;
  return other ? nullptr : e;
}

// The common load, inside the loop: an element holding a plain string with
// text, taken as text_element_load takes it, or lent (the register then
// holds no hold of its own). False, with nothing done, for any other: a
// lent one is then loaded into its owner register, which keeps it, and read
// from there.
inline bool quick_text_load(const flat_op *op, const jass_var_t *var, reg *R, uint64_t *work) {
  jass_element_t *e = plain_text_element(&var->value, R[op->a]);
  if (!e || !e->value.data) return false;
  void *text = e->value.data;
  *work += length_cost(jass_stringlength(text));
  reg t = text_reg(text);
  if (op->aux) {
    R[op->d] = t;
  } else if (R[op->d] != t) {
    jass_sharestring(text);
    put_text(&R[op->d], t);
  }
  return true;
}

// The common store, inside the loop: a string or null given to an element
// that holds a plain string, as text_element_set gives it. False, with
// nothing done, for any other, and where the limit strikes first.
inline bool quick_text_store(const flat_op *op, jass_var_t *var, reg *R, uint64_t *work) {
  reg *from = &R[op->a];
  uint64_t cost = op->aux & 1 ? copy_cost(*from) : 0;
  if (*work + cost > JASS_WORK_LIMIT || !text_value(*from)) return false;
  jass_element_t *e = plain_text_element(&var->value, R[op->b]);
  if (!e) return false;
  *work += cost;
  give_text(&e->value, from, op->aux & 2);
  return true;
}

// K_SELOAD, K_SESET, K_SLELOAD or K_SLESET (a local array's register holds
// its variable).
NOINLINE void text_element(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R) {
  if (op->code == K_SESET) return text_element_set(S, root, op->global, op, R);
  if (op->code == K_SLESET) return text_element_set(S, root, (jass_var_t *)(uintptr_t)R[op->d], op, R);
  text_element_load(S, root, loaded_array(op, R), R[op->a], &R[op->aux ? op->pos : op->d]);
  if (op->aux) R[op->d] = R[op->pos];  // lent from the owner
}

// An operator (of jass_operators, by its place there) over what string
// registers hold that is neither a string nor a null: as its function
// computes it, over stack values above the top.
NOINLINE reg operate_values(jass_state_t *S, int which, reg x, reg y) {
  uint32_t gen = S->count;
  if (!jass_pushslot(S)) return mk(T_NONE, 0);
  push(S, val(x));
  push(S, val(y));
  jass_value_t *saved = S->framebase;
  S->framebase = &S->stack[gen];
  int results = jass_operators[which].func(S, nullptr);
  S->framebase = saved;
  fval r = results > 0 && S->count > gen + 3 ? take_answer(&S->stack[S->count - 1]) : make(T_NONE, 0);
  jass_dropto(S, gen);
  return word(r);
}
const int OPERATOR_ADD = 0, OPERATOR_EQ = 5;

// The same with a string literal for y (`left`: for x, and x for y).
NOINLINE reg operate_literal(jass_state_t *S, int which, reg x, const jass_pnode *literal, bool left = false) {
  void *text = jass_newstring(nullptr, literal->text, literal->length);
  reg y = text ? text_reg(text) : NULL_TEXT;
  reg r = left ? operate_values(S, which, y, x) : operate_values(S, which, x, y);
  let_go(y);
  return r;
}

// A string local's text with `lb` more bytes: in its own block when nothing
// else holds it and it has room, else in a new one.
inline void append_text(reg *to, const char *b, uint32_t la, uint32_t lb);

// Two strings' texts joined into a block of the runtime's own (no block: a
// null, as a join that gets none leaves it).
reg joined(const char *a, uint32_t la, const char *b, uint32_t lb) {
  char *block = (char *)jass_allocstring(nullptr, la + lb + 1);
  if (!block) return NULL_TEXT;
  memcpy(block, a, la);
  memcpy(block + la, b, lb);
  block[la + lb] = 0;
  return text_reg(block);
}

inline void append_text(reg *to, const char *b, uint32_t la, uint32_t lb) {
  reg x = *to;
  if (tag_of(x) == T_STR) {
    char *block = reg_text(x);
    if (jass_stringalone(block) && la + lb + 1 <= jass_stringroom(block)) {
      memcpy(block + la, b, lb);
      block[la + lb] = 0;
      jass_setstringlength(block, la + lb);
      return;
    }
  }
  put_text(to, joined(la ? reg_text(x) : "", la, b, lb));
}

// A handle element's place where the quick road cannot find it: as the tree
// evaluator finds the element (element_at), its type's zero where none is set.
NOINLINE reg element_place(jass_state_t *S, jass_state_t *root, jass_var_t *array, reg x) {
  jass_element_t *e = element_at(S, root, array, val(x));
  return e ? place_reg(&e->value, T_PLACE) : place_reg(&array->value, T_ZERO);
}

// What a handle comparison's operand stands for: the value at its place, or
// (a null, an element never set) a value holding nothing.
constexpr jass_value_t null_handle() {
  jass_value_t v{};
  v.type = &jass_types[JT_HANDLE];
  return v;
}
constexpr jass_value_t no_handle = null_handle();
inline const jass_value_t *compared(reg w) {
  return tag_of(w) == T_PLACE ? (const jass_value_t *)(const void *)reg_text(w) : &no_handle;
}

// Whether the tree's copy of the value would compare as the value itself and
// cost nothing: no lanes, elements or locals, and no string's copy to pay.
inline bool copied_as_is(const jass_value_t *v) {
  return ((uintptr_t)v->lanes | (uintptr_t)v->elements | (uintptr_t)v->locals) == 0 &&
         v->type != &jass_types[JT_STRING];
}

// The comparison of any other values, as the operator compares the copies
// the tree pushes.
NOINLINE bool same_copies(jass_state_t *S, const jass_value_t *a, const jass_value_t *b) {
  uint32_t gen = S->count;
  jass_pushvalue(S, a);
  jass_pushvalue(S, b);
  bool eq = S->count == gen + 2 && var_eq(&S->stack[gen], &S->stack[gen + 1]);
  jass_dropto(S, gen);
  return eq;
}

// K_HELOAD where its element is found at no cost (kept out of the loop,
// which the other instructions' registers would pay for): its place into
// d; false, with nothing done, for any other.
NOINLINE bool quick_place(const flat_op *op, reg *R) {
  reg x = R[op->a];
  jass_var_t *var = op->aux ? (jass_var_t *)(uintptr_t)R[op->b] : op->global;
  jass_element_t *e;
  if (tag_of(x) != T_INT || (uint32_t)x >= (uint32_t)JASS_ARRAY_SIZE ||
      !jass_peekelement(&var->value, (int32_t)(uint32_t)x, &e))
    return false;
  R[op->d] = e ? place_reg(&e->value, T_PLACE) : place_reg(&var->value, T_ZERO);
  return true;
}

// K_HEQ's comparison where the copies would compare as the values: 1 or 0;
// -1 for any other (same_copies).
NOINLINE int same_handles(reg x, reg y) {
  const jass_value_t *a = compared(x), *b = compared(y);
  if (!copied_as_is(a) || !copied_as_is(b)) return -1;
  return var_eq(a, b) != 0;
}

// A call's place among the calls below one entry into flat code.
struct flat_frame {
  const flat_op *op;  // the call, whose d takes the result
  const jass_flat *code;
  reg *R;
  uint32_t base;
  uint32_t made;  // the called function's: see declare_array
};

const uint32_t NOT_MADE = UINT32_MAX;

// A local array declared by code running for a call whose function value
// lies at `gen`: its variable goes into that value's locals, made and
// re-declared as the tree evaluator makes them, so that the value's release
// releases it, when the call returns or an error unwinds the stack. The
// entry from prepared code finds the value its caller pushed; a call made
// in flat code has none on the stack, so one is pushed there (`made`: the
// stack's count before, which the call's return drops back to).
NOINLINE jass_var_t *declare_array(jass_state_t *S, const jass_flat *code, uint32_t gen, uint32_t *made,
                                   jass_token_t *token) {
  if (*made == NOT_MADE && S->count <= gen) {
    *made = S->count;
    while (S->count < gen) memset(&S->stack[S->count++], 0, sizeof(jass_value_t));
    jass_pushfunction(S, code->function);
  }
  jass_value_t *frame = &S->stack[gen];
  jass_value_t *saved = S->framebase;
  S->framebase = frame;
  jass_var_t *var = jass_makevar(S, token, &frame->locals);
  S->framebase = saved;
  if (!var) jass_rterror(S, "out of memory for a local array");
  return var;
}

// Calls made below one entry run in that entry's loop, their registers one
// window after another in a block taken once: at most this many registers
// and frames (a deeper chain goes on in an entry of its own).
const uint32_t WINDOW_REGS = 4096, WINDOW_FRAMES = 256;

// Registers from..to - 1 as a call starts them: a long run copied as a
// block, which costs less than a register at a time past a few.
__attribute__((always_inline)) inline void start_run(reg *N, const reg *init, uint32_t from, uint32_t to) {
  if (to > from + 4)
    __builtin_memcpy(N + from, init + from, sizeof(reg) * (to - from));
  else
    for (uint32_t i = from; i < to; i++) N[i] = init[i];
}

// A call's registers: its locals not declared yet, its constants, and its
// parameters as a call makes them (an argument of another type converted,
// a missing one, or one that is no integer, real or boolean, a null).
__attribute__((always_inline)) inline void start(reg *N, const jass_flat *callee, const reg *from,
                                                 const uint16_t *argv, uint32_t k) {
  start_run(N, (const reg *)callee->init, callee->bound, callee->started);
  for (uint32_t i = 0; i < callee->nparams; i++) {
    uint16_t slot = callee->param_slot[i];
    if (slot == UINT16_MAX) continue;
    uint8_t type = callee->param_type[i];
    reg x = i < k ? from[argv[i]] : mk((uint8_t)(T_NULL | type), 0);
    if (type == T_STR)
      N[slot] = tag_of(x) == T_STR ? hold(x) : NULL_TEXT;
    else
      N[slot] = tag_of(x) == type ? x : word(converted(type, val(x)));
  }
}

// A call's registers, where its arguments are exact (exact_arguments) copied
// as they stand.
__attribute__((always_inline)) inline void bind(reg *N, const jass_flat *callee, const reg *from,
                                                const uint16_t *argv, uint32_t k, bool exact) {
  if (exact) {
    for (uint32_t i = 0; i < k; i++) N[i] = from[argv[i]];
    const reg *init = (const reg *)callee->init;
    for (uint32_t i = k, e = callee->started; i < e; i++) N[i] = init[i];
  } else {
    start(N, callee, from, argv, k);
  }
}

// The registers of a small function's body run in place of its call
// (K_INLINE) but where the arguments are its parameters and it has no
// constants (b 2): its parameters made as a call makes them (b 0, or 1 for
// exact arguments) and its constants, or (b 3) only its constants.
// A small function's constants, in its registers from N on.
inline void start_constants(reg *N, const jass_flat *callee) {
  start_run(N, (const reg *)callee->init, callee->nlocal, callee->started);
}
NOINLINE void bind_inline(reg *R, const flat_op *op, const uint16_t *argv) {
  const jass_flat *callee = op->callee->inlined;
  reg *N = R + op->a;
  if (op->b == 3) {
    start_constants(N, callee);  // the arguments are the parameters
  } else {
    bind(N, callee, R, argv, op->aux, op->b);
  }
}

void execute(jass_state_t *S, jass_state_t *root, const jass_flat *code, const fval *args, uint32_t k, reg *preset,
             uint32_t base, fval *out);

// A call of a function with handle parameters (K_HCALL), as the tree makes
// it: at its place its function value and the arguments pushed (a handle's
// copy as a native's argument is laid), the stack counted past them, and
// each handle parameter a local of the function value's, a copy of its
// argument's into the parameter's type, which the value's release releases
// (however the call ends); its registers bound, a handle parameter's the
// place of its local.
NOINLINE void lay_call(jass_state_t *S, const jass_flat *callee, const reg *R, const uint16_t *argv, uint32_t n,
                       uint32_t gen, reg *N) {
  to_place(S, gen);
  jass_value_t *fn = &S->stack[gen];
  lay_function(fn, callee->function);
  for (uint32_t i = 0; i < n; i++) lay_argument(S, fn + 1 + i, R[argv[i]]);
  S->count = gen + 1 + n;
  start(N, callee, R, argv, n);
  const jass_param_t *p = callee->function->params;
  for (uint32_t i = 0; i < callee->nparams && i < 32 && p; i++, p = p->next) {
    uint16_t slot = callee->param_slot[i];
    if (!(callee->place_params >> i & 1u) || slot == UINT16_MAX) continue;
    jass_var_t *var = i < n ? jass_newvar() : nullptr;
    if (!var) {
      N[slot] = mk(T_HNULL, 0);
      continue;
    }
    var->name = p->name;
    var->value.type = p->type;
    var->next = fn->locals;
    fn->locals = var;
    jass_copy(S, &var->value, fn + 1 + i);
    N[slot] = place_reg(&var->value, T_PLACE);
  }
}

void framed(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R, const uint16_t *argv, uint32_t base,
            const jass_frame_t *began);
void framed_call(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R, const uint16_t *argv, uint32_t base);

// The call frames a script thread's interpreter would hold while code run
// in place of one runs tests and call statements in frames of their own
// (K_TEST): the thread's as that code began, and one each running. Nothing
// else runs meanwhile (such code reaches no native), and each such entry
// counts it anew: a thread's loop at each test, a tested or called
// function as its call frame is made.
uint32_t frame_calls;
// The function of each such frame, by its count, that a thread an error
// ends inside them may end in the innermost's call frame, as the
// interpreter's would.
jass_function_t *frame_functions[JASS_STACK_SIZE + 1];

// An entry counting them: the thread, the frames it held as it began, and
// the count around the entry, given back when it ends.
struct frames_counted {
  jass_unwinder link;
  jass_coroutine_t *thread;
  uint32_t from, outer;
};

void show_frames(jass_unwinder *link) {
  auto *counted = (frames_counted *)link;
  for (uint32_t k = counted->from + 1; k <= frame_calls && k <= JASS_STACK_SIZE; k++)
    jass_thread_show_call(counted->thread, frame_functions[k]);
  frame_calls = 0;  // (shown once: the entries around this one show none)
}

// Runs code that has such frames (execute's arguments), counting them from
// the thread's; the count around it is given back as it was.
NOINLINE void frames_run(jass_state_t *S, jass_state_t *root, const jass_flat *code, const fval *args, uint32_t k,
                         reg *preset, uint32_t base, fval *out) {
  frames_counted counted;
  counted.outer = frame_calls;
  counted.thread = root->running;
  counted.from = frame_calls = jass_thread_calls(root->running);
  counted.link.prev = jass_unwinders;
  counted.link.landing = jass_error_landing(root);
  counted.link.release = show_frames;
  jass_unwinders = &counted.link;
  execute(S, root, code, args, k, preset, base, out);
  jass_unwinders = counted.link.prev;
  frame_calls = counted.outer;
}

}  // namespace

uint64_t jass_thread_tests_in_place;

namespace {

// What an entry into flat code keeps where an error can find it: the calls
// it runs, each with its registers, whose strings an error's jump gives
// back first (jass_unwinder).
struct flat_run {
  jass_unwinder link;
  const jass_flat *code;  // the running call's
  reg *R;                 // the entry's registers
  reg *top;               // past the running call's (but for a script thread's loop at the entry)
  uint32_t depth;         // calls below the entry's
  flat_frame *frames;
  jass_coroutine_t *thread;  // a script thread's loop: the thread
};

void unwind_strings(jass_unwinder *link) {
  flat_run *run = (flat_run *)link;
  release_strings(run->depth ? run->top - run->code->nreg : run->R, run->code, 0);
  for (uint32_t i = run->depth; i-- > 0;) release_strings(run->frames[i].R, run->frames[i].code, 0);
  // A call statement's function ran in a window without the call frame the
  // interpreter gives it: the thread that ends here shows that frame.
  const flat_op *call = run->depth ? run->frames[0].op - 1 : nullptr;
  if (call && run->frames[0].op->code == K_HANDOVER && call->code == K_FRAMEDCALL)
    jass_thread_show_call(run->thread, call->native);
}

// A call that cannot take the next window: too close to the value stack's
// end for its statements (the tree evaluator's road, from the function
// value's place), or past the windows of this entry (an entry of its own).
NOINLINE void call_out(jass_state_t *S, jass_state_t *root, const jass_flat *callee, const reg *R,
                       const uint16_t *argv, uint32_t n, uint32_t gen, bool on_stack, bool text, reg *out) {
  fval *args = (fval *)alloca(sizeof(fval) * (n ? n : 1));
  for (uint32_t i = 0; i < n; i++) args[i] = val(R[argv[i]]);
  fval r;
  if (on_stack)
    stack_call(S, callee->function, args, n, gen, text, &r);
  else
    execute(S, root, callee, args, n, nullptr, gen + 1 + n, &r);
  if (text)
    put_text(out, word(r));
  else
    *out = word(r);
}

// Runs code. A call's registers are made here, its parameters bound from
// `args`; a script thread's loop brings its own (`preset`), its locals set.
// The calls below it run in this loop, each with a window of registers.
// The work done is carried in a variable and given to the root wherever
// anything may look at it: a check against the limit, an error, a report
// to the host, a call that leaves this loop.
void execute(jass_state_t *S, jass_state_t *root, const jass_flat *code, const fval *args, uint32_t k, reg *preset,
             uint32_t base, fval *out) {
  jass_stack_guard(S);
  uint32_t nframes = 0, nwin = preset ? 0 : code->nreg;
  if (code->calls) {
    // Each call holds a value-stack slot more than its caller, so calls
    // nest no deeper than the stack has slots left.
    uint32_t deep = base < JASS_STACK_SIZE ? JASS_STACK_SIZE - base + 1 : 1;
    nframes = deep < WINDOW_FRAMES ? deep : WINDOW_FRAMES;
    uint32_t more = nframes * code->widest;
    nwin += more < WINDOW_REGS ? more : WINDOW_REGS;
    size_t bytes = sizeof(reg) * nwin + sizeof(flat_frame) * nframes;
    if (jass_guard_limit && (char *)__builtin_frame_address(0) - jass_guard_limit < (ptrdiff_t)(bytes + 4096)) {
      nframes = 0;  // little machine stack left: each call an entry of its own, guarded
      nwin = preset ? 0 : code->nreg;
    }
  }
  reg *W = (reg *)alloca(sizeof(reg) * (nwin ? nwin : 1));
  // What the instructions seldom need is kept apart from what every one
  // needs (where it is, the registers, the work), which stays in the
  // processor's registers.
  struct : flat_run {
    jass_state_t *S, *root;
    uint32_t base, nframes;
    uint32_t gen;   // where the entry's function value lies, or would
    uint32_t made;  // the entry's: NOT_MADE, or the count its function value was pushed over (declare_array)
    reg *wend;
    fval *out;
    jass_function_t *saved;
    const jass_frame_t *began;  // a thread's loop: the thread's frames when it began
    // A thread's loop at the thread's own place on the stack, with windows
    // (each as wide as anything it reaches needs): its call statements may
    // run there.
    bool windows;
  } F;
  F.S = S;
  F.root = root;
  F.out = out;
  F.frames = (flat_frame *)alloca(sizeof(flat_frame) * (nframes ? nframes : 1));
  F.nframes = nframes;
  F.code = code;
  F.base = base;
  F.gen = base - 1 - k;
  F.made = NOT_MADE;
  F.depth = 0;
  F.began = preset ? root->running->frames : nullptr;
  F.windows = preset && nframes && base <= 1;
  F.top = preset ? W : W + code->nreg;
  F.wend = W + nwin;
  reg *R = preset ? preset : W;
  if (preset) {
    for (uint32_t i = code->nlocal, e = code->started; i < e; i++) R[i] = word(code->init[i]);
  } else {
    reg given[8];
    uint16_t order[8];
    reg *A = k <= 8 ? given : (reg *)alloca(sizeof(reg) * k);
    uint16_t *argv = k <= 8 ? order : (uint16_t *)alloca(sizeof(uint16_t) * k);
    for (uint32_t i = 0; i < k; i++) {
      // Only the tag and bits of what comes in, but a string's block.
      A[i] = args[i].tag == T_STR ? word(args[i]) : mk(args[i].tag, args[i].bits);
      argv[i] = (uint16_t)i;
    }
    start(R, code, A, argv, k);
  }
  F.R = R;
  if (code->strings) {
    F.thread = root->running;
    F.link.prev = jass_unwinders;
    F.link.landing = jass_error_landing(root);
    F.link.release = unwind_strings;
    jass_unwinders = &F.link;
  }
  F.saved = root->currentfunction;
  root->currentfunction = code->function;
  const flat_op *op = code->ops;
  uint64_t work = F.root->work;
  static const void *const labels[] = {
      &&L_ADD,    &&L_SUB,    &&L_MUL,    &&L_DIV,    &&L_LT,     &&L_LE,     &&L_GT,    &&L_GE,
      &&L_EQ,     &&L_NE,     &&L_WORK,   &&L_GLOAD,  &&L_LREAD,  &&L_NOT,   &&L_UNM,
      &&L_BOOL,   &&L_SETB,   &&L_JT,     &&L_JF,     &&L_JMP,    &&L_UNDECL, &&L_CALL,  &&L_RET,
      &&L_END,    &&L_SET,    &&L_SETG,   &&L_NOVAR,  &&L_DECL,   &&L_LOOP,   &&L_PASS,  &&L_BACK,
      &&L_TPASS,  &&L_CJT_LT, &&L_CJT_LE, &&L_CJT_GT, &&L_CJT_GE, &&L_CJT_EQ, &&L_CJT_NE, &&L_CJF_LT,
      &&L_CJF_LE, &&L_CJF_GT, &&L_CJF_GE, &&L_CJF_EQ, &&L_CJF_NE, &&L_ADDK,  &&L_SUBK,   &&L_MULK,   &&L_DIVK,
      &&L_CJTK_LT, &&L_CJTK_LE, &&L_CJTK_GT, &&L_CJTK_GE, &&L_CJTK_EQ, &&L_CJTK_NE, &&L_CJFK_LT, &&L_CJFK_LE,
      &&L_CJFK_GT, &&L_CJFK_GE, &&L_CJFK_EQ, &&L_CJFK_NE, &&L_ADDF,    &&L_SUBF,    &&L_MULF,    &&L_DIVF,
      &&L_CJTF_LT, &&L_CJTF_LE, &&L_CJTF_GT, &&L_CJTF_GE, &&L_CJFF_LT, &&L_CJFF_LE, &&L_CJFF_GT, &&L_CJFF_GE,
      &&L_ELOAD,   &&L_EBOUND,  &&L_ESET,    &&L_LELOAD,  &&L_LEBOUND, &&L_LESET,   &&L_OUTSIDE, &&L_NATIVE,
      &&L_WAITED,  &&L_SLIT,    &&L_SGLOAD,  &&L_SSET,    &&L_SDECL,   &&L_SSETG,   &&L_SJOIN,   &&L_SJOINK,
      &&L_SEQ,     &&L_SNE,     &&L_SEQK,    &&L_SNEK,    &&L_SRET,    &&L_SAPPEND, &&L_SAPPENDK, &&L_RETS,
      &&L_ENDS,    &&L_HANDOVER, &&L_CALLW,   &&L_INLINE,
      &&L_SELOAD,  &&L_SESET,   &&L_SLELOAD, &&L_SLESET,  &&L_FRAMED,  &&L_FRAMEDCALL, &&L_UNLAY, &&L_LAY,
      &&L_DEPTH,   &&L_TEST,    &&L_ANSWER,  &&L_INLINEW,  &&L_REM,     &&L_REMK,    &&L_ENTER,   &&L_LEAVE,
      &&L_ADDKE,   &&L_SJK,     &&L_EBOUNDSET, &&L_MOD,     &&L_MODW,    &&L_HELOAD,  &&L_HEQ,     &&L_HNE,
      &&L_SWAP,    &&L_HCALL};
  static_assert(sizeof(labels) / sizeof(labels[0]) == K_COUNT, "a label for every instruction");
  // The table's address is kept in a register: left to itself the compiler
  // makes it again in some instructions' dispatch, one instruction more each.
  const void *const *table = labels;
  asm("" : "+r"(table));
  // The work done, and the function running, are given to the root only
  // where something may look at them.
#define SYNC() (F.root->work = work, F.root->currentfunction = F.code->function)
#define CHECK()                                        \
  do {                                                 \
    if (__builtin_expect(work > JASS_WORK_LIMIT, 0)) { \
      SYNC();                                          \
      jass_work_exceeded(F.S);                           \
    }                                                  \
  } while (0)
#define DISPATCH()          \
  do {                      \
    work += op->work;       \
    goto *table[op->code];  \
  } while (0)
#define NEXT()      \
  do {              \
    op++;           \
    DISPATCH();     \
  } while (0)
#define JUMP()               \
  do {                       \
    op += op->jump;          \
    DISPATCH();              \
  } while (0)
  // A native's or a framed test's arguments: the string locals among them
  // cost their copies, checked against the limit before the call is made.
#define CALL_ARGUMENTS(argv)                                 \
  CHECK();                                                   \
  const uint16_t *argv = F.code->argv + op->target;          \
  if (__builtin_expect(op->a & 2, 0)) {                      \
    work += copies_cost(op, R, argv, F.code->nlocal);        \
    CHECK();                                                 \
  }                                                          \
  SYNC()
  // A call whose registers were made in the next window (N) runs there,
  // from `base` on the stack; it returns to `back`, whose d takes its answer.
#define ENTER(N, CALLEE, BACK, BASE) ENTER_MADE(N, CALLEE, BACK, BASE, NOT_MADE)
  // (MADE: the count its return drops the stack back to, or NOT_MADE.)
#define ENTER_MADE(N, CALLEE, BACK, BASE, MADE)  \
  do {                                         \
    flat_frame *f = &F.frames[F.depth++];      \
    f->op = (BACK);                            \
    f->code = F.code;                          \
    f->R = R;                                  \
    f->base = F.base;                          \
    f->made = (MADE);                          \
    R = (N);                                   \
    F.top = (N) + (CALLEE)->nreg;              \
    F.base = (BASE);                           \
    F.code = (CALLEE);                         \
    op = (CALLEE)->ops;                        \
    DISPATCH();                                \
  } while (0)
  // Where the running call's function value lies, or would.
#define CALL_PLACE() (F.depth ? F.frames[F.depth - 1].base + F.frames[F.depth - 1].op->pos : F.gen)
#define INTS(x, y) ((((x) | (y)) >> 32) == 0)
#define REALS(x, y) (((x) >> 32) == T_REAL && ((y) >> 32) == T_REAL)
  // The same in one test of both tags.
#define BOTH_REAL(x, y) (((((x) ^ REAL_TAG) | ((y) ^ REAL_TAG)) >> 32) == 0)
#define BINARY(OPCODE, RESULT, REAL) BINARY_OF(OPCODE, RESULT, R[op->b], INTS(x, y), REAL)
  // With a literal integer for y, only x is tested.
#define BINARY_K(OPCODE, RESULT) BINARY_OF(OPCODE, RESULT, op->imm, (x >> 32) == 0, x)
  // Where the code shows two reals, their tags are tested at once.
#define REAL_BINARY(OPCODE, RESULT) \
  BINARY_OF(OPCODE, REAL_TAG | jass_float_bits(RESULT), R[op->b], BOTH_REAL(x, y), REAL_TAG | jass_float_bits(RESULT))
  // RESULT and REAL read x and y, and p and q, the two as reals (made in
  // each branch: made before the test, the integers' road paid a copy).
  // Off the quick road, an arithmetic operator assigned to a local (aux
  // set) converts into its type.
#define INTO(V) (__builtin_expect(op->aux, 0) ? into_local(op->aux, (V)) : (V))
#define BINARY_OF(OPCODE, RESULT, Y, FAST, REAL)                          \
  {                                                                       \
    reg x = R[op->a], y = (Y);                                            \
    if (__builtin_expect(FAST, 1)) {                                      \
      float p = as_real(x), q = as_real(y);                               \
      (void)p, (void)q;                                                   \
      R[op->d] = RESULT;                                                  \
    } else if (REALS(x, y)) {                                             \
      float p = as_real(x), q = as_real(y);                               \
      (void)p, (void)q;                                                   \
      R[op->d] = INTO(REAL);                                              \
    } else {                                                              \
      SYNC();                                                             \
      R[op->d] = INTO(word(operate_slow(F.S, F.root, OPCODE, val(x), val(y)))); \
    }                                                                     \
    NEXT();                                                               \
  }
  // A comparison of two integers decides the jump at once; anything else
  // is compared as the operator compares it.
#define COMPARE_JUMP(CMP, WHEN) \
  COMPARE_JUMP_OF(WHEN, R[op->b], INTS(x, y), (int32_t)(uint32_t)x CMP(int32_t)(uint32_t) y, as_real(x) CMP as_real(y))
#define COMPARE_JUMP_K(CMP, WHEN) \
  COMPARE_JUMP_OF(WHEN, op->imm, (x >> 32) == 0, (int32_t)(uint32_t)x CMP(int32_t)(uint32_t) y, as_real(x) CMP as_real(y))
  // Where the code shows two reals, their tags are tested at once.
#define REAL_COMPARE_JUMP(CMP, WHEN) \
  COMPARE_JUMP_OF(WHEN, R[op->b], BOTH_REAL(x, y), as_real(x) CMP as_real(y), as_real(x) CMP as_real(y))
  // Two reals compare as floats; anything else as the operator compares it.
#define COMPARE_JUMP_OF(WHEN, Y, FAST, FAST_HOLDS, REAL_HOLDS)               \
  {                                                                       \
    reg x = R[op->a], y = (Y);                                            \
    bool holds;                                                           \
    if (__builtin_expect(FAST, 1)) {                                      \
      /* decided here, so that the test is the jump */                    \
      if ((FAST_HOLDS) == WHEN) JUMP();                                   \
      NEXT();                                                             \
    } else if (REALS(x, y)) {                                             \
      holds = REAL_HOLDS;                                                 \
    } else {                                                              \
      SYNC();                                                             \
      holds = truth(operate_slow(F.S, F.root, op->aux, val(x), val(y)));  \
    }                                                                     \
    if (holds == WHEN) JUMP();                                            \
    NEXT();                                                               \
  }
  // What a call returns goes to the register its caller named, or out of
  // this loop from the entry's own code.
  // A call's strings go when it ends (a script thread's loop leaves its
  // locals' to the thread).
#define RETURN(V, STRINGS)                     \
  do {                                         \
    reg v_ = (V);                              \
    const bool strings_ = (STRINGS);           \
    if (strings_)                              \
      release_strings(R, F.code, F.depth == 0 && preset ? F.code->nslocal : 0); \
    if (F.depth == 0) {                        \
      if (F.code->strings)                     \
        jass_unwinders = F.link.prev;            \
      if (__builtin_expect(F.made != NOT_MADE, 0)) \
        jass_dropto(F.S, F.made);              \
      *F.out = val(v_);                          \
      F.root->work = work;                       \
      F.root->currentfunction = F.saved;           \
      return;                                  \
    }                                          \
    const flat_frame *f = &F.frames[--F.depth]; \
    if (__builtin_expect(f->made != NOT_MADE, 0)) \
      jass_dropto(F.S, f->made);               \
    F.top = R;                                 \
    R = f->R;                                  \
    F.code = f->code;                          \
    op = f->op;                                \
    F.base = f->base;                          \
    if (__builtin_expect(strings_, 0) && (op->a & 1)) \
      put_text(&R[op->d], v_);                 \
    else                                       \
      R[op->d] = v_;                           \
    NEXT();                                    \
  } while (0)
  DISPATCH();
L_ADD:
  BINARY(OP_ADD, (uint32_t)(x + y), mk(T_REAL, jass_float_bits(jass_real_add(p, q))))
L_SUB:
  BINARY(OP_SUB, (uint32_t)(x - y), mk(T_REAL, jass_float_bits(p - q)))
L_MUL:
  BINARY(OP_MUL, (uint32_t)((uint32_t)x * (uint32_t)y), mk(T_REAL, jass_float_bits(jass_real_mul(p, q))))
L_DIV : {
  reg x = R[op->a], y = R[op->b];
  if (INTS(x, y) && (uint32_t)y != 0) {
    uint32_t a = (uint32_t)x, b = (uint32_t)y;
    R[op->d] = b == 0xffffffffu ? (uint32_t)(0u - a) : (uint32_t)((int32_t)a / (int32_t)b);
  } else if (REALS(x, y)) {
    R[op->d] = INTO(mk(T_REAL, jass_float_bits(as_real(x) / as_real(y))));
  } else {
    SYNC();
    R[op->d] = INTO(word(operate_slow(F.S, F.root, OP_DIV, val(x), val(y))));
  }
  NEXT();
}
L_LT:
  BINARY(OP_LT, mk(T_BOOL, (int32_t)(uint32_t)x < (int32_t)(uint32_t)y), mk(T_BOOL, p < q))
L_LE:
  BINARY(OP_LE, mk(T_BOOL, (int32_t)(uint32_t)x <= (int32_t)(uint32_t)y), mk(T_BOOL, p <= q))
L_GT:
  BINARY(OP_GT, mk(T_BOOL, (int32_t)(uint32_t)x > (int32_t)(uint32_t)y), mk(T_BOOL, p > q))
L_GE:
  BINARY(OP_GE, mk(T_BOOL, (int32_t)(uint32_t)x >= (int32_t)(uint32_t)y), mk(T_BOOL, p >= q))
L_EQ:
L_NE : {
  reg x = R[op->a], y = R[op->b];
  bool is_eq = op->code == K_EQ;
  if (tag_of(x) == tag_of(y) && has_data(tag_of(x))) {
    R[op->d] = mk(T_BOOL, is_eq ? (uint32_t)x == (uint32_t)y : (uint32_t)x != (uint32_t)y);
  } else {
    SYNC();
    R[op->d] = word(operate_slow(F.S, F.root, is_eq ? OP_EQ : OP_NE, val(x), val(y)));
  }
  NEXT();
}
L_WORK:
  NEXT();
L_GLOAD : {
  // A number's bits as they lie, its type the code's; a boolean's byte, or
  // no value yet, as the load makes them.
  const void *data = op->global->value.data;
  if (__builtin_expect(data && op->aux != T_BOOL, 1))
    R[op->d] = mk(op->aux, *(const uint32_t *)data);
  else
    R[op->d] = word(load(op->global));
  NEXT();
}
L_LREAD:
  R[op->d] = tag_of(R[op->a]) != T_NONE ? R[op->a] : op->global ? word(load(op->global)) : mk(T_HNULL, 0);
  NEXT();
L_NOT:
  R[op->d] = mk(T_BOOL, !truth(val(R[op->a])));
  NEXT();
L_UNM : {
  fval x = val(R[op->a]);
  if (x.tag == T_INT || x.tag == (T_NULL | T_INT))
    R[op->d] = mk(T_INT, x.tag == T_INT ? 0u - x.bits : 0u);
  else
    R[op->d] = mk(T_REAL, jass_float_bits(-number(x)));
  NEXT();
}
L_BOOL:
  R[op->d] = mk(T_BOOL, truth(val(R[op->a])));
  NEXT();
L_SETB:
  R[op->d] = mk(T_BOOL, op->aux);
  NEXT();
L_JT:
  if (truth(val(R[op->a]))) JUMP();
  NEXT();
L_JF:
  if (!truth(val(R[op->a]))) JUMP();
  NEXT();
L_JMP:
  JUMP();
L_UNDECL:
  if (tag_of(R[op->a]) == T_NONE) JUMP();
  NEXT();
L_INLINEW:  // as K_CALLW
  if (__builtin_expect(F.root->running && F.root->running->yielded, 0)) {
    R[op->d] = mk(T_NONE, 0);
    JUMP();
  }
  goto *table[K_INLINE];  // (as any dispatch: a plain jump there costs the other instructions registers)
L_CALLW:
  if (__builtin_expect(F.root->running && F.root->running->yielded, 0)) {
    R[op->d] = mk(T_NONE, 0);
    NEXT();
  }
  goto L_CALL;
  // A call's start: its checks and its string locals' copies, then, where
  // the next window cannot take it, the call made out of this loop
  // (ON_STACK: the tree evaluator's road, from the function value's place);
  // N its window.
#define CALL_START(ON_STACK)                                                                                \
  CHECK();                                                                                                  \
  const jass_flat *callee = op->callee;                                                                     \
  uint32_t gen = F.base + op->pos, n = op->aux;                                                             \
  const uint16_t *argv = F.code->argv + op->target;                                                         \
  if (__builtin_expect(op->a & 2, 0)) {                                                                     \
    /* Arguments that are string locals are pushed as copies. */                                          \
    work += copies_cost(op, R, argv, F.code->nlocal);                                                       \
    CHECK();                                                                                                \
  }                                                                                                         \
  bool near_end = gen + 1 + n + callee->maxpeak > JASS_STACK_SIZE;                                          \
  if (__builtin_expect(near_end || F.depth == F.nframes || (uint32_t)(F.wend - F.top) < callee->nreg, 0)) { \
    SYNC();                                                                                                 \
    call_out(F.S, F.root, callee, R, argv, n, gen, (ON_STACK), op->a & 1, &R[op->d]);                       \
    work = F.root->work;                                                                                    \
    NEXT();                                                                                                 \
  }                                                                                                         \
  reg *N = F.top
L_CALL : {
  CALL_START(near_end);
  bind(N, callee, R, argv, n, op->b);
  ENTER(N, callee, op, gen + 1 + n);
}
L_HCALL : {
  if (__builtin_expect(op->b && F.root->running && F.root->running->yielded, 0)) {
    R[op->d] = mk(T_NONE, 0);  // as K_CALLW
    NEXT();
  }
  CALL_START(true);
  SYNC();  // (a copy may charge work)
  lay_call(F.S, callee, R, argv, n, gen, N);
  work = F.root->work;
  ENTER_MADE(N, callee, op, gen + 1 + n, gen);
}
#undef CALL_START
#define RETURN_VALUE(STRINGS)                                                 \
  {                                                                           \
    CHECK();                                                                  \
    reg v = R[op->a];                                                         \
    uint8_t tag = op->aux ? (uint8_t)T_NONE : tag_of(v);                      \
    if (tag == T_HNULL && F.code->int_return) tag = T_INT; /* a null handle's id */ \
    RETURN(tag == tag_of(v) ? v : mk(tag, 0), STRINGS);                       \
  }
L_RET:
  RETURN_VALUE(false)
L_RETS:
  RETURN_VALUE(true)
L_END:
  CHECK();
  RETURN(mk(T_NONE, 0), false);
L_ENDS:
  CHECK();
  RETURN(mk(T_NONE, 0), true);
  // A small function's body in place of its call: the call's checks, work
  // and parameters as K_CALL makes them (pos: the room it needs on the
  // value stack), its registers the caller's from op->a on, and while it
  // runs, the caller's code naming that function.
L_INLINE : {
  CHECK();
  if (op->b & INLINE_RETURN) {
    reg v = R[op->a];
    uint8_t tag = op->aux ? (uint8_t)T_NONE : tag_of(v);
    if (tag == T_HNULL && (op->b & INLINE_INTEGER)) tag = T_INT; /* a null handle's id */
    F.code = op->callee;
    R[op->d] = tag == tag_of(v) ? v : mk(tag, 0);
    JUMP();
  }
  const jass_flat *callee = op->callee->inlined;
  uint32_t n = op->aux;
  const uint16_t *argv = F.code->argv + op->target;
  if (__builtin_expect(F.base + op->pos > JASS_STACK_SIZE, 0)) {
    if (op->b & INLINE_NATIVE) goto L_WRAPPER;
    uint32_t gen = F.base + op->pos - 1 - n - callee->maxpeak;
    SYNC();
    call_out(F.S, F.root, callee, R, argv, n, gen, true, false, &R[op->d]);
    work = F.root->work;
    JUMP();
  }
  if (__builtin_expect(op->b != 2, 0)) bind_inline(R, op, argv);
  F.code = op->callee;
  NEXT();
}
L_ENTER:
  CHECK();
  if (__builtin_expect(F.base + op->pos > JASS_STACK_SIZE, 0)) goto *table[K_INLINE];  // run as a call
  F.code = op->callee;
  NEXT();
L_LEAVE : {
  CHECK();
  reg v = R[op->a];
  if (__builtin_expect(tag_of(v) == T_HNULL, 0) && (op->b & INLINE_INTEGER)) v = mk(T_INT, 0); /* a null handle's id */
  F.code = op->callee;
  R[op->d] = v;
  JUMP();
}
L_WRAPPER : {
  // A native's wrapper's start: the call's copies charged as K_CALL charges
  // them, then, with room on the stack, its constants started and its body
  // run, its native called from the callee's place; else the call's road.
  const jass_flat *callee = op->callee->inlined;
  const uint16_t *argv = F.code->argv + op->target;
  uint32_t room = op->pos - WRAPPER_ROOM;
  if (op->b & INLINE_COPIES) {
    work += marked_copies_cost(op->callee->call_copies, R, argv);
    CHECK();
  }
  if (F.base + room <= JASS_STACK_SIZE) {
    if (op->b & 1) start_constants(R + op->a, callee);
    F.code = op->callee;
    NEXT();
  }
  SYNC();
  call_out(F.S, F.root, callee, R, argv, op->aux, F.base + room - 1 - op->aux - callee->maxpeak, true,
           op->b & INLINE_TEXT, &R[op->d]);
  work = F.root->work;
  JUMP();
}
L_SET : {
  reg x = R[op->a];
  if (tag_of(x) != T_NONE) {
    uint8_t type = base_of(tag_of(R[op->d]));
    R[op->d] = tag_of(x) == type ? x : word(converted(type, val(x)));
  }
  NEXT();
}
L_SETG : {
  reg x = R[op->a];
  jass_value_t *dst = &op->global->value;
  uint8_t type = op->aux;
  bool reported = jass_reports_globals();
  // A value of its own type into a plain variable that holds one (such a
  // value is never none, so that this road tests no more).
  bool plain = !reported && tag_of(x) == type && dst->data &&
               !((uintptr_t)dst->lanes | (uintptr_t)dst->elements | (uintptr_t)dst->info);
  if (!plain && tag_of(x) == T_NONE) NEXT();
  CHECK();  // the assignment outlives an error: the limit strikes before it
  if (__builtin_expect(plain, 1)) {
    if (type == T_BOOL)
      *(uint8_t *)dst->data = (uint8_t)x;
    else
      memcpy(dst->data, &x, 4);
    NEXT();
  }
  SYNC();
  global_store(F.S, op->global, val(x), reported);
  work = F.root->work;
  NEXT();
}
L_NOVAR : {
  CHECK();
  const char *name = op->token->text2;
  fprintf(stderr, "Can't find variable %s\n", name ? name : "(null)");
  NEXT();
}
L_DECL : {
  reg x = R[op->a];
  R[op->d] = op->b || tag_of(x) == T_NONE ? mk((uint8_t)(T_NULL | op->aux), 0)
             : tag_of(x) == op->aux      ? x
                                         : word(converted(op->aux, val(x)));
  NEXT();
}
L_LOOP:
  R[op->a] = mk(T_INT, 0);
  NEXT();
L_PASS:
  work -= op->work;  // charged only when the pass is made
  if ((uint32_t)R[op->a] >= JASS_LOOP_LIMIT) {
    CHECK();
    SYNC();
    jass_rterrorf(F.S, "loop iteration limit reached in %s; thread ended like retail's op limit",
                  jass_errorfunctionname(F.S));
  }
  R[op->a] = mk(T_INT, (uint32_t)R[op->a] + 1);
  work += op->work;
  CHECK();
  NEXT();
L_BACK : {
  // What the jump back to the K_PASS and that instruction do, in one.
  const flat_op *pass = op + op->jump;
  if ((uint32_t)R[pass->a] >= JASS_LOOP_LIMIT) {
    CHECK();
    SYNC();
    jass_rterrorf(F.S, "loop iteration limit reached in %s; thread ended like retail's op limit",
                  jass_errorfunctionname(F.S));
  }
  R[pass->a] = mk(T_INT, (uint32_t)R[pass->a] + 1);
  work += pass->work;
  CHECK();
  op = pass + 1;
  DISPATCH();
}
L_CJT_LT:
  COMPARE_JUMP(<, true)
L_CJT_LE:
  COMPARE_JUMP(<=, true)
L_CJT_GT:
  COMPARE_JUMP(>, true)
L_CJT_GE:
  COMPARE_JUMP(>=, true)
L_CJT_EQ:
  COMPARE_JUMP(==, true)
L_CJT_NE:
  COMPARE_JUMP(!=, true)
L_CJF_LT:
  COMPARE_JUMP(<, false)
L_CJF_LE:
  COMPARE_JUMP(<=, false)
L_CJF_GT:
  COMPARE_JUMP(>, false)
L_CJF_GE:
  COMPARE_JUMP(>=, false)
L_CJF_EQ:
  COMPARE_JUMP(==, false)
L_CJF_NE:
  COMPARE_JUMP(!=, false)
L_ADDK:
  BINARY_K(OP_ADD, (uint32_t)(x + y))
L_SUBK:
  BINARY_K(OP_SUB, (uint32_t)(x - y))
L_MULK:
  BINARY_K(OP_MUL, (uint32_t)((uint32_t)x * (uint32_t)y))
L_DIVK:
  BINARY_K(OP_DIV, (uint32_t)((int32_t)(uint32_t)x / (int32_t)(uint32_t)y))
  // A remainder of two integers, but by 0 or -1, at once; anything else as
  // its three operators compute it, charged only the division's units
  // until that is done.
#define REMAINDER(Y, FAST)                                                   \
  {                                                                          \
    reg x = R[op->a], y = (Y);                                               \
    if (__builtin_expect(FAST, 1)) {                                         \
      R[op->d] = (uint32_t)((int32_t)(uint32_t)x % (int32_t)(uint32_t)y);    \
      NEXT();                                                                \
    }                                                                        \
    work -= op->pos;                                                         \
    SYNC();                                                                  \
    R[op->d] = INTO(word(remainder_slow(F.S, F.root, val(x), val(y))));      \
    work += op->pos;                                                         \
    NEXT();                                                                  \
  }
L_REM:
  REMAINDER(R[op->b], INTS(x, y) && (uint32_t)y + 1u > 1u)
L_REMK:
  REMAINDER(op->imm, (x >> 32) == 0)
L_CJTK_LT:
  COMPARE_JUMP_K(<, true)
L_CJTK_LE:
  COMPARE_JUMP_K(<=, true)
L_CJTK_GT:
  COMPARE_JUMP_K(>, true)
L_CJTK_GE:
  COMPARE_JUMP_K(>=, true)
L_CJTK_EQ:
  COMPARE_JUMP_K(==, true)
L_CJTK_NE:
  COMPARE_JUMP_K(!=, true)
L_CJFK_LT:
  COMPARE_JUMP_K(<, false)
L_CJFK_LE:
  COMPARE_JUMP_K(<=, false)
L_CJFK_GT:
  COMPARE_JUMP_K(>, false)
L_CJFK_GE:
  COMPARE_JUMP_K(>=, false)
L_CJFK_EQ:
  COMPARE_JUMP_K(==, false)
L_CJFK_NE:
  COMPARE_JUMP_K(!=, false)
L_ADDF:
  REAL_BINARY(OP_ADD, jass_real_add(p, q))
L_SUBF:
  REAL_BINARY(OP_SUB, p - q)
L_MULF:
  REAL_BINARY(OP_MUL, jass_real_mul(p, q))
L_DIVF:
  REAL_BINARY(OP_DIV, p / q)
L_CJTF_LT:
  REAL_COMPARE_JUMP(<, true)
L_CJTF_LE:
  REAL_COMPARE_JUMP(<=, true)
L_CJTF_GT:
  REAL_COMPARE_JUMP(>, true)
L_CJTF_GE:
  REAL_COMPARE_JUMP(>=, true)
L_CJFF_LT:
  REAL_COMPARE_JUMP(<, false)
L_CJFF_LE:
  REAL_COMPARE_JUMP(<=, false)
L_CJFF_GT:
  REAL_COMPARE_JUMP(>, false)
L_CJFF_GE:
  REAL_COMPARE_JUMP(>=, false)
  // An element found without a search that costs work, holding a plain
  // value, or none: read at once; the rest (a long list not indexed yet, an
  // index out of range, a null index) as the tree evaluator reads it.
#define ELEMENT_LOAD(VAR)                                                                         \
  {                                                                                               \
    reg x = R[op->a];                                                                             \
    jass_var_t *var_ = (VAR);                                                                     \
    const jass_value_t *array = &var_->value;                                                     \
    jass_element_t *e;                                                                            \
    const jass_element_index_s *packed_ = jass_packedas(array, op->aux);                          \
    if (packed_ && tag_of(x) == T_INT) {                                                          \
      /* packed: its number, or its type's zero where none is set */                             \
      uint32_t bits_ = 0;                                                                         \
      if (jass_packedload(packed_, (uint32_t)x, &bits_) || (uint32_t)x < (uint32_t)JASS_ARRAY_SIZE) { \
        R[op->d] = (reg)op->aux << 32 | bits_;                                                    \
        NEXT();                                                                                   \
      }                                                                                           \
    }                                                                                             \
    if (__builtin_expect(tag_of(x) == T_INT && (uint32_t)x < (uint32_t)JASS_ARRAY_SIZE &&         \
                             jass_peekelement(array, (int32_t)(uint32_t)x, &e),                   \
                         1)) {                                                                    \
      if (!e) {                                                                                   \
        R[op->d] = mk((uint8_t)(array->type - jass_types), 0);                                    \
        NEXT();                                                                                   \
      }                                                                                           \
      /* of the type the array was declared: a number in its record read at once */               \
      if (__builtin_expect(e->value.type == &jass_types[op->aux] && jass_inlinebits(&e->value), 1)) { \
        R[op->d] = (reg)op->aux << 32 | (op->aux == T_BOOL ? *(const uint8_t *)&e->bits : e->bits); \
        NEXT();                                                                                   \
      }                                                                                           \
      /* any other plain value, read without its other fields */                                  \
      if ((jass_inlinebits(&e->value) && scalar_row(e->value.type)) || carried(&e->value)) {      \
        R[op->d] = word(plain_value(&e->value));                                                  \
        NEXT();                                                                                   \
      }                                                                                           \
    }                                                                                             \
    SYNC();                                                                                       \
    R[op->d] = word(element_slow(F.S, F.root, var_, val(x)));                                     \
    work = F.root->work;                                                                          \
    NEXT();                                                                                       \
  }
#define ELEMENT_BOUND(VAR)                                                                        \
  {                                                                                               \
    reg x = R[op->a];                                                                             \
    if (__builtin_expect(tag_of(x) != T_INT || (uint32_t)x < (uint32_t)JASS_ARRAY_SIZE, 1)) NEXT(); \
    CHECK();                                                                                      \
    SYNC();                                                                                       \
    jass_boundedindex(F.S, (VAR)->name, (int32_t)(uint32_t)x);                                    \
    NEXT();                                                                                       \
  }
  // An element that holds a value of its array's type takes one of it in
  // place.
#define ELEMENT_SET(VAR)                                                                          \
  {                                                                                               \
    CHECK(); /* the assignment outlives an error: the limit strikes before it */                  \
    reg x = R[op->a], i = R[op->b];                                                               \
    int32_t index = tag_of(i) == T_INT ? (int32_t)(uint32_t)i : 0;                                \
    jass_var_t *var_ = (VAR);                                                                     \
    jass_value_t *array = &var_->value;                                                           \
    jass_element_t *e;                                                                            \
    jass_element_index_s *packed_ = jass_packedas(array, op->aux);                                \
    if (packed_ && tag_of(x) == op->aux) {                                                        \
      uint32_t bits_ = op->aux == T_BOOL ? (uint8_t)x : (uint32_t)x;                              \
      if (uint32_t *at_ = jass_packedbits(packed_, index)) {                                      \
        *at_ = bits_;                                                                             \
        NEXT();                                                                                   \
      }                                                                                           \
      if (jass_packedset_slow(array, index, bits_)) NEXT(); /* a new element */                  \
    }                                                                                             \
    if (__builtin_expect(jass_peekelement(array, index, &e), 1)) {                                \
      uint8_t type = op->aux; /* what the array was declared: an element of another goes slowly */ \
      if (e && e->value.data && e->value.type == &jass_types[type] && tag_of(x) == type &&        \
          (jass_inlinebits(&e->value) || carried(&e->value))) {                                   \
        if (type == T_BOOL)                                                                       \
          *(uint8_t *)e->value.data = (uint8_t)x;                                                 \
        else                                                                                      \
          memcpy(e->value.data, &x, 4);                                                           \
        NEXT();                                                                                   \
      }                                                                                           \
    }                                                                                             \
    SYNC();                                                                                       \
    element_store(F.S, var_, index, val(x));                                                      \
    work = F.root->work;                                                                          \
    NEXT();                                                                                       \
  }
  // A local array's register holds its variable.
#define LOCAL_ARRAY(r) ((jass_var_t *)(uintptr_t)R[r])
L_ELOAD:
  ELEMENT_LOAD(op->global)
L_EBOUND:
  ELEMENT_BOUND(op->global)
L_ESET:
  ELEMENT_SET(op->global)
L_LELOAD:
  ELEMENT_LOAD(LOCAL_ARRAY(op->b))
L_MOD : {
  const uint16_t *argv = F.code->argv + op->target;
  reg x = R[argv[0]], y = R[argv[1]];
  const flat_op *rem = op + 1;
  uint64_t done = work + rem->target;
  if (__builtin_expect(INTS(x, y) && (uint32_t)y + 1u > 1u && F.base + op->pos <= JASS_STACK_SIZE, 1)) {
    uint32_t m = (uint32_t)((int32_t)(uint32_t)x % (int32_t)(uint32_t)y);
    if ((int32_t)m < 0) {
      m += (uint32_t)y;
      done += rem->copies;
    }
    if (__builtin_expect(done <= JASS_WORK_LIMIT, 1)) {
      work = done;
      R[op->d] = m;
      JUMP();
    }
  }
  goto *table[K_INLINE];  // (as any dispatch)
}
L_MODW:  // as K_INLINEW
  if (__builtin_expect(F.root->running && F.root->running->yielded, 0)) goto *table[K_INLINEW];
  goto *table[K_MOD];
L_EBOUNDSET : {
  reg i = R[op->a];
  const flat_op *store = op + 1;
  jass_var_t *var_ = store->code == K_ESET ? store->global : LOCAL_ARRAY(store->d);
  jass_element_index_s *packed_ = jass_packedas(&var_->value, store->aux);
  reg x = R[store->a];
  // as the store's packed road, its limit check first, makes it
  if (__builtin_expect(packed_ && tag_of(i) == T_INT && tag_of(x) == store->aux && work + store->work <= JASS_WORK_LIMIT, 1)) {
    uint32_t bits_ = store->aux == T_BOOL ? (uint8_t)x : (uint32_t)x;
    uint32_t *at_ = jass_packedbits(packed_, (int32_t)(uint32_t)i);
    // a new element in range (one out of it is the bound's error)
    if (at_ ? (*at_ = bits_, true) : jass_packedset_slow(&var_->value, (int32_t)(uint32_t)i, bits_)) {
      work += store->work;
      op = store;
      NEXT();
    }
  }
  if (store->code == K_ESET) goto L_EBOUND;
  goto L_LEBOUND;
}
L_ADDKE : {
  reg x = R[op->a];
  const flat_op *load = op + 1;
  const jass_var_t *var_ = load->code == K_ELOAD ? load->global : LOCAL_ARRAY(load->b);
  const jass_element_index_s *packed_ = jass_packedas(&var_->value, load->aux);
  uint32_t index = (uint32_t)x + (uint32_t)op->imm, bits_ = 0;
  if (__builtin_expect(packed_ && (x >> 32) == 0, 1) &&
      (jass_packedload(packed_, index, &bits_) || index < (uint32_t)JASS_ARRAY_SIZE)) {
    // as the load's packed road reads it
    work += load->work;
    R[load->d] = (reg)load->aux << 32 | bits_;
    op = load;
    NEXT();
  }
  goto L_ADDK;
}
L_LEBOUND:
  ELEMENT_BOUND(LOCAL_ARRAY(op->b))
L_LESET:
  ELEMENT_SET(LOCAL_ARRAY(op->d))
  // Elements of strings: the common case at their own entries, the rest
  // outside.
L_SELOAD:
  if (quick_text_load(op, op->global, R, &work)) NEXT();
  goto L_OUTSIDE;
L_SLELOAD:
  if (quick_text_load(op, LOCAL_ARRAY(op->b), R, &work)) NEXT();
  goto L_OUTSIDE;
L_SESET:
  if (quick_text_store(op, op->global, R, &work)) NEXT();
  goto L_OUTSIDE;
L_SLESET:
  if (quick_text_store(op, LOCAL_ARRAY(op->d), R, &work)) NEXT();
  goto L_OUTSIDE;
  // Work that lies outside the loop, through one entry: a local array's
  // declaration and what string elements leave to the slower road.
L_OUTSIDE:
  SYNC();
  if (op->code == K_ADECL) {
    // The running call's function value lies where its call put it: the
    // entry's, or the one its frame records.
    R[op->d] = (reg)(uintptr_t)declare_array(F.S, F.code, CALL_PLACE(),
                                             F.depth ? &F.frames[F.depth - 1].made : &F.made,
                                             const_cast<jass_token_t *>(op->token));
  } else {
    text_element(F.S, F.root, op, R);
    work = F.root->work;
  }
  NEXT();
L_NATIVE : {
  CALL_ARGUMENTS(argv);
  reg r = call_native(F.S, F.root, op->native, R, argv, op->aux, F.base + op->pos, op->a & 1, op->b);
  if ((op->a & 1) && op->d < F.code->nlocal) {
    // Answered into a string local: a string's hold moves there, what is
    // no string makes it null, and no value leaves it as it is, as any
    // assignment.
    if (tag_of(r) == T_STR)
      put_text(&R[op->d], r);
    else
      assign_text(&R[op->d], r);
  } else if (op->a & 1)
    put_text(&R[op->d], r);
  else
    R[op->d] = r;
  work = F.root->work;
  NEXT();
}
L_WAITED:
  if (__builtin_expect(F.root->running && F.root->running->yielded, 0)) {
    CHECK();
    if (op->aux) {
      // The next pass starts, as K_PASS starts it, before the wait is seen.
      if ((uint32_t)R[op->a] >= JASS_LOOP_LIMIT) {
        SYNC();
        jass_rterrorf(F.S, "loop iteration limit reached in %s; thread ended like retail's op limit",
                      jass_errorfunctionname(F.S));
      }
      work++;
      CHECK();
    }
    SYNC();
    // Seen from the running call's frame, as any called function's wait.
    jass_value_t *saved = F.S->framebase;
    F.S->framebase = &F.S->stack[CALL_PLACE()];
    jass_misplaced_wait(F.S, op->token);
    F.S->framebase = saved;
  }
  NEXT();
L_LAY : {
  const flat_lay *head = F.code->lays + op->pos;
  if (!lay_expected(F.S, head, R, F.base)) {
    SYNC();
    lay_places(F.S, head, R, F.base);
  }
  NEXT();
}
L_UNLAY:
  if (op->aux && F.S->count == F.base + op->a) {
    F.S->count = F.base + op->pos;  // nothing laid there holds anything to give back
  } else if (F.S->count > F.base + op->pos) {
    SYNC();
    release_places(F.S, F.base + op->pos);
  }
  NEXT();
L_HANDOVER : {
  // Only a thread's loop has these, in its own code: it ends here, and
  // says where (jass_thread_loop makes the frames).
  const jass_coroutine_t *thread = F.root->running;
  if (__builtin_expect(thread->yielded || thread->frames != F.began, 0)) RETURN(mk(T_INT, op->target), true);
  NEXT();
}
L_FRAMED : {
  CALL_ARGUMENTS(argv);
  framed(F.S, F.root, op, R, argv, F.base, F.began);
  work = F.root->work;
  NEXT();
}
L_FRAMEDCALL : {
  const jass_flat *callee = op[1].callee;
  // A function that reaches no native cannot wait, and nothing it runs can
  // see a call frame of its own (an error shows one: unwind_strings): it
  // runs in the next window as a call made here does, returning past the
  // handover, at the loop's place on the stack (the room it needs there
  // told when linked).
  if (op->b && F.windows && !currentplayer) {
    CHECK();
    jass_thread_quiet_calls++;
    reg *N = F.top;
    bind(N, callee, R, F.code->argv + op->target, op->aux, op->b & 2);
    ENTER(N, callee, op + 1, F.base);
  }
  CALL_ARGUMENTS(argv);
  framed_call(F.S, F.root, op, R, argv, F.base);
  work = F.root->work;
  NEXT();
}
L_DEPTH:
  if (op->aux) {
    frame_calls = jass_thread_calls(F.root->running);
    jass_thread_tests_in_place++;
  }
  if (__builtin_expect(frame_calls >= JASS_STACK_SIZE, 0)) {
    CHECK();
    SYNC();
    jass_rterror(F.S, "stack overflow");
  }
  NEXT();
L_TEST : {
  if (op->a & (TEST_DEPTH | TEST_COUNT)) {
    if (op->a & TEST_COUNT) {
      frame_calls = jass_thread_calls(F.root->running);
      jass_thread_tests_in_place++;
    }
    if (__builtin_expect(frame_calls >= JASS_STACK_SIZE, 0)) {
      work -= op->pos;  // (K_DEPTH's check, before the arguments)
      CHECK();
      SYNC();
      jass_rterror(F.S, "stack overflow");
    }
  }
  CHECK();
  const uint16_t *argv = F.code->argv + op->target;
  if (__builtin_expect(op->a & 2, 0)) {
    work += copies_cost(op, R, argv, F.code->nlocal);
    CHECK();
  }
  const jass_flat *callee = op->callee;
  frame_functions[++frame_calls] = callee->function;
  if (__builtin_expect(F.depth == F.nframes || (uint32_t)(F.wend - F.top) < callee->nreg, 0)) {
    // An entry of its own, at this call's place (call_out runs one past
    // the function value and arguments the frames do not push).
    SYNC();
    call_out(F.S, F.root, callee, R, argv, op->aux, F.base - 1 - op->aux, false, false, &R[op->d]);
    work = F.root->work;
    NEXT();
  }
  reg *N = F.top;
  bind(N, callee, R, argv, op->aux, op->b);
  ENTER(N, callee, op, F.base);
}
L_ANSWER:
  frame_calls--;
  if (__builtin_expect(work > JASS_WORK_LIMIT, 0)) {
    F.root->work = work;
    F.root->currentfunction = op->native;
    jass_work_exceeded(F.S);
  }
  {
    reg v = R[op->a];
    bool holds = tag_of(v) == T_BOOL ? (uint32_t)v != 0 : truth(val(v));
    if (holds == (op->aux != 0)) JUMP();
  }
  NEXT();
L_SLIT : {
  void *text = jass_newstring(nullptr, op->literal->text, op->literal->length);
  put_text(&R[op->d], text ? text_reg(text) : NULL_TEXT);
  NEXT();
}
L_SGLOAD : {
  const jass_value_t *v = &op->global->value;
  reg x = NULL_TEXT;
  if (v->data && !v->info && !v->lanes) {
    x = text_reg(jass_sharestring(v->data));
  } else if (v->data) {  // a host's block: the text copied
    void *text = jass_newstring(nullptr, (const char *)v->data, (uint32_t)strlen((const char *)v->data));
    if (text) x = text_reg(text);
  }
  work += copy_cost(x);
  put_text(&R[op->d], x);
  NEXT();
}
L_SSET : {
  reg x = R[op->a];
  if (op->aux) work += copy_cost(x);
  assign_text(&R[op->d], x);
  NEXT();
}
L_SDECL : {
  reg x = op->b ? NULL_TEXT : R[op->a];
  if (op->aux) work += copy_cost(x);
  assign_text(&R[op->d], tag_of(x) == T_NONE ? NULL_TEXT : x);
  NEXT();
}
L_SSETG : {
  reg x = R[op->a];
  if (op->aux) work += copy_cost(x);
  if (tag_of(x) == T_NONE) NEXT();
  CHECK();  // the assignment outlives an error: the limit strikes before it
  jass_value_t *dst = &op->global->value;
  void *text = tag_of(x) == T_STR ? jass_sharestring(reg_text(x)) : nullptr;
  if (dst->lanes || dst->elements || dst->info)
    jass_setnull(dst);
  else
    jass_freestring(dst->data);
  dst->data = text;
  NEXT();  // only numbers are reported
}
  // A join's length against the string limit (its error after the limit's
  // check, as the operator raises it), then its cost.
#define JOIN_COST(LA, LB)                                  \
  do {                                                     \
    if (__builtin_expect((LA) + (LB) > JASS_STRING_LIMIT, 0)) { \
      CHECK();                                             \
      SYNC();                                              \
      jass_rterror(F.S, "string too long");                \
    }                                                      \
    work += ((LA) + (LB)) / 64;                            \
  } while (0)
  // The right operand of a join or compare: a register's, or the literal's
  // (K_SJOINK: the left one, with aux bit 2).
#define RIGHT_TEXT(LITERAL, Y, B, LB)                                        \
  const char *B = LITERAL ? op->literal->text : tag_of(Y) == T_STR ? reg_text(Y) : ""; \
  uint32_t LB = LITERAL ? op->literal->length : text_length(Y)
L_SJOIN:
L_SJOINK : {
  bool literal = op->code == K_SJOINK;
  reg x = R[op->a], y = literal ? NULL_TEXT : R[op->b];
  if (op->aux & 1) work += copy_cost(x);
  if (op->aux & 2) work += copy_cost(y);
  reg r;
  if (__builtin_expect(is_text(x) && is_text(y), 1)) {
    RIGHT_TEXT(literal, y, b, lb);
    const char *a = tag_of(x) == T_STR ? reg_text(x) : "";
    uint32_t la = text_length(x);
    JOIN_COST(la, lb);
    r = op->aux & 4 ? joined(b, lb, a, la) : joined(a, la, b, lb);
  } else {
    SYNC();
    r = literal ? operate_literal(F.S, OPERATOR_ADD, x, op->literal, op->aux & 4)
                : operate_values(F.S, OPERATOR_ADD, x, y);
    work = F.root->work;
  }
  put_text(&R[op->d], r);
  NEXT();
}
  // A comparison's result: a jump it decides itself, or a boolean.
#define TEXT_TEST(HOLDS)                                          \
  do {                                                            \
    bool holds_ = (HOLDS);                                        \
    if (op->aux & (S_JUMP_FALSE | S_JUMP_TRUE)) {                 \
      if (holds_ == ((op->aux & S_JUMP_TRUE) != 0)) JUMP();       \
      NEXT();                                                     \
    }                                                             \
    R[op->d] = mk(T_BOOL, holds_);                                \
    NEXT();                                                       \
  } while (0)
  // Two strings' texts and lengths are found once, for their copies' cost
  // and the comparison both.
L_SEQ:
L_SNE : {
  reg x = R[op->a], y = R[op->b];
  bool eq;
  if (tag_of(x) == T_STR && tag_of(y) == T_STR) {
    const char *a = reg_text(x), *b = reg_text(y);
    uint32_t la = jass_stringlength(a), lb = jass_stringlength(b);
    if (op->aux & 1) work += length_cost(la);
    if (op->aux & 2) work += length_cost(lb);
    eq = jass_sametext(a, la, b, lb);
    TEXT_TEST(op->code == K_SEQ ? eq : !eq);
  }
  if (op->aux & 1) work += copy_cost(x);
  if (op->aux & 2) work += copy_cost(y);
  bool nx = !has_data(tag_of(x)), ny = !has_data(tag_of(y));
  if ((nx || tag_of(x) == T_STR) && (ny || tag_of(y) == T_STR)) {
    eq = nx && ny;  // two nulls are equal; a null and a string are not
  } else {
    SYNC();
    eq = truth(val(operate_values(F.S, OPERATOR_EQ, x, y)));
    work = F.root->work;
  }
  TEXT_TEST(op->code == K_SEQ ? eq : !eq);
}
L_SEQK:
L_SNEK : {
  // Beside a literal, whose text the instruction holds: a null is never it.
  reg x = R[op->a];
  bool eq;
  if (__builtin_expect(tag_of(x) == T_STR, 1)) {
    const char *a = reg_text(x);
    uint32_t la = jass_stringlength(a);
    if (op->aux & 1) work += length_cost(la);
    eq = jass_sametext(a, la, op->literal->text, op->literal->length);
    TEXT_TEST(op->code == K_SEQK ? eq : !eq);
  }
  if (op->aux & 1) work += copy_cost(x);
  if (!has_data(tag_of(x))) {
    eq = false;
  } else {
    SYNC();
    eq = truth(val(operate_literal(F.S, OPERATOR_EQ, x, op->literal, op->aux & 4)));
    work = F.root->work;
  }
  TEXT_TEST(op->code == K_SEQK ? eq : !eq);
}
#undef TEXT_TEST
L_SJK : {
  reg x = R[op->a];
  if (__builtin_expect(tag_of(x) != T_STR, 0)) goto L_SNEK;
  const char *a = reg_text(x);
  uint32_t la = jass_stringlength(a);
  if (op->aux & 1) work += length_cost(la);
  if (jass_sametext(a, la, op->literal->text, op->pos) != ((op->aux & S_JUMP_TRUE) != 0)) JUMP();
  NEXT();
}
L_HELOAD:
  if (__builtin_expect(!quick_place(op, R), 0)) {
    SYNC();
    R[op->d] = element_place(F.S, F.root, op->aux ? LOCAL_ARRAY(op->b) : op->global, R[op->a]);
    work = F.root->work;
  }
  NEXT();
L_HEQ:
L_HNE : {
  int eq = same_handles(R[op->a], R[op->b]);
  if (__builtin_expect(eq < 0, 0)) {
    SYNC();
    eq = same_copies(F.S, compared(R[op->a]), compared(R[op->b]));
    work = F.root->work;
  }
  bool holds = op->code == K_HEQ ? eq != 0 : eq == 0;
  if (op->aux & (S_JUMP_FALSE | S_JUMP_TRUE)) {
    if (holds == ((op->aux & S_JUMP_TRUE) != 0)) JUMP();
    NEXT();
  }
  R[op->d] = mk(T_BOOL, holds);
  NEXT();
}
L_SWAP : {
  reg x = R[op->d];
  if (tag_of(x) == T_INT && (op->aux || (uint32_t)x > 0xffffffu)) R[op->d] = __builtin_bswap32((uint32_t)x);
  NEXT();
}
L_SAPPEND:
L_SAPPENDK : {
  reg x = R[op->d];
  if (op->aux & 1) work += copy_cost(x);
  bool literal = op->code == K_SAPPENDK;
  reg y = literal ? NULL_TEXT : R[op->a];
  if (op->aux & 2) work += copy_cost(y);
  RIGHT_TEXT(literal, y, b, lb);
  uint32_t la = text_length(x);
  JOIN_COST(la, lb);
  append_text(&R[op->d], b, la, lb);
  NEXT();
}
L_SRET : {
  reg v = R[op->a];
  if (op->aux) work += copy_cost(v);
  CHECK();
  RETURN(hold(v), true);
}
L_TPASS:
  CHECK();
  R[op->a] = mk(T_INT, (uint32_t)R[op->a] + 1);
  if ((uint32_t)R[op->a] > JASS_LOOP_LIMIT - 1) {
    SYNC();
    jass_rterrorf(F.S, "loop iteration limit reached in %s; thread ended like retail's op limit",
                  jass_errorfunctionname(F.S));
  }
  JUMP();
#undef RETURN
#undef RETURN_VALUE
#undef JOIN_COST
#undef RIGHT_TEXT
#undef CALL_PLACE
#undef ENTER
#undef ENTER_MADE
#undef CALL_ARGUMENTS
#undef ELEMENT_LOAD
#undef ELEMENT_BOUND
#undef ELEMENT_SET
#undef LOCAL_ARRAY
#undef COMPARE_JUMP
#undef COMPARE_JUMP_K
#undef COMPARE_JUMP_OF
#undef BINARY
#undef BINARY_K
#undef BINARY_OF
#undef INTS
#undef REALS
#undef BOTH_REAL
#undef REAL_BINARY
#undef REAL_COMPARE_JUMP
#undef JUMP
#undef NEXT
#undef DISPATCH
#undef CHECK
#undef SYNC
}

// An array whose elements flat code reads: of numbers, booleans or strings
// still (one given a whole array of handles holds what no register does),
// no player's lanes on the whole of it, and none ever given to an element
// (flat code carries no lanes).
inline bool readable_array(const jass_value_t *v) {
  return (scalar_row(v->type) || string_row(v->type)) && v->array == JASS_ARRAY_INDEXED && !v->lanes && !v->info &&
         !v->data && !jass_element_lanes;
}

// A handle global flat code hands natives: one value, no lanes or elements.
// (Apart, so that the entries' checks of the usual globals stay as small.)
NOINLINE bool plain_handle(const jass_value_t *v) {
  return v->type && jass_basetype(v->type) == JT_HANDLE && !v->lanes && !v->elements && !v->locals;
}

// An array of handles whose elements' places flat code reads: as an array
// it may read, of handles still.
bool place_array(const jass_value_t *v) {
  return handle_row(v->type) && v->array == JASS_ARRAY_INDEXED && !v->lanes && !v->info && !v->data &&
         !jass_element_lanes;
}
// Whether the code's ith global is an array of handles it reads so.
NOINLINE bool read_as_places(const jass_flat *code, uint32_t i) {
  return i >= code->nglobals - code->nplaces && place_array(&code->globals[i]->value);
}

// Whether code may run now: its names resolved as they are, no player's
// lane current, room on the stack from `base`, and the globals it reads
// plain values.
__attribute__((always_inline)) inline bool runnable(jass_state_t *S, jass_state_t *root, const jass_flat *code,
                                                   uint32_t base) {
  if (currentplayer || code->stamp != root->declstamp || code->stamp != S->declstamp ||
      code->generation != jass_prep_generation)
    return false;
  if (!root->protected_ && !root->running) return false;
  if (root->running && root->running->yielded) return false;
  if (base + code->maxpeak > JASS_STACK_SIZE) return false;
  for (uint32_t i = 0; i < code->nglobals; i++) {
    const jass_value_t *v = &code->globals[i]->value;
    if (v->array ? !readable_array(v) && !read_as_places(code, i) : !carried(v) && !plain_text(v) && !plain_handle(v))
      return false;
  }
  return true;
}

// A test's call of a function that reaches no native, run at the thread's
// own place on the stack, where the interpreter runs the statements of the
// frame it gives the call, under a call frame as that one, which the step
// taking the answer ends; false, with nothing done, when it cannot run so.
bool framed_quietly(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R, const uint16_t *argv,
                    uint32_t base) {
  const jass_flat *code = op[1].callee;
  uint32_t n = op->aux;
  if (!runnable(S, root, code, base)) return false;
  fval *args = (fval *)alloca(sizeof(fval) * (n ? n : 1));
  for (uint32_t i = 0; i < n; i++) args[i] = val(R[argv[i]]);
  if (!jass_thread_enter_call(root->running, code->function)) return false;
  fval r;
  if (code->nested)
    frames_run(S, root, code, args, n, nullptr, base, &r);
  else
    execute(S, root, code, args, n, nullptr, base, &r);
  jass_thread_leave_call(root->running);
  R[op->d] = mk(T_BOOL, truth(r) != (op->pos != 0));
  return true;
}

// The variable a call frame's local of a register holds, as the
// interpreter makes it: its block of a string moved there (the register
// left without), a number's in a block of its own.
jass_var_t *frame_var(jass_state_t *S, const char *name, jass_type_t *type, reg *w) {
  jass_var_t *var = jass_newvar();
  if (!var) return nullptr;
  var->name = name;
  var->value.type = type;
  if (tag_of(*w) == T_STR) {
    var->value.data = reg_text(*w);
    *w = NULL_TEXT;
  } else if (has_data(tag_of(*w))) {
    store(S, &var->value, val(*w));
  }
  return var;
}

// Where such code stopped: the call frame's locals as the interpreter's
// would be by then (its parameters in their order, then the locals its
// body declared so far, each put in front), its position past the
// statement that waited, and the frames of the levels inside it above.
void stop_in_frame(jass_coroutine_t *thread, const jass_flat *code, jass_frame_t *call, reg *N,
                   const flat_point *p) {
  jass_state_t *S = thread->state;
  jass_var_t **tail = &call->locals;
  uint32_t i = 0;
  for (const jass_param_t *q = code->function->params; q && i < code->nparams; q = q->next, i++) {
    jass_var_t *var = frame_var(S, q->name, q->type, &N[code->param_slot[i]]);
    if (!var) break;
    *tail = var;
    tail = &var->next;
  }
  const jass_pstmt *d = code->stepped;
  for (uint32_t k = 0; k < p->declared && d; k++, d = d->next) {
    jass_var_t *var = frame_var(S, d->token->text2, d->type, &N[d->slot]);
    if (!var) break;
    var->value.constant = (d->token->flags & TOKEN_CONSTANT) ? 1 : 0;
    var->next = call->locals;
    call->locals = var;
  }
  for (uint32_t k = 0; k < p->count; k++) {
    const flat_level *l = &code->levels[p->first + k];
    if (l->kind == 0) {
      call->position = l->at;
      continue;
    }
    uint32_t passes = l->kind == 2 ? (uint32_t)N[l->counter] : 0;
    jass_thread_insert_frame(thread, call, l->kind, l->block, l->at, passes);
  }
}

// A tested call run owing the frames the interpreter gives it (the if's
// waiting for it, and its call frame): nothing but the depth and what the
// thread shows looks at them before it stops or an error ends the thread
// inside it, where they are made (jass_thread_place_test).
struct owed_test {
  jass_unwinder link;
  jass_coroutine_t *thread;
  jass_frame_t *below;  // the thread's innermost frame as the test began
  const flat_op *op;
  jass_function_t *function;
  uint32_t before;
};

jass_frame_t *place_owed(owed_test *test) {
  jass_thread_repay_test(test->before);
  return jass_thread_place_test(test->thread, test->below, const_cast<jass_token_t *>(test->op->token),
                                test->function, test->op->pos != 0);
}

void place_owed_on_error(jass_unwinder *link) { place_owed((owed_test *)link); }

// A test's call of a function that calls natives, run at the thread's own
// place on the stack owing the frames the interpreter gives it, which the
// step taking the answer ends; where a native waited or pushed a frame,
// those frames are made as the interpreter's would be there, and the test
// has no answer. False, with nothing done, when it cannot run so.
bool framed_loudly(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R, const uint16_t *argv,
                   uint32_t base) {
  const jass_flat *code = op[1].callee;
  if (!runnable(S, root, code, base)) return false;
  jass_coroutine_t *thread = root->running;
  jass_state_t *T = thread->state;
  owed_test test;
  test.before = jass_thread_owe_test(thread);
  test.thread = thread;
  test.below = thread->frames;
  test.op = op;
  test.function = code->function;
  test.link.prev = jass_unwinders;
  test.link.landing = jass_error_landing(root);
  test.link.release = place_owed_on_error;
  jass_unwinders = &test.link;
  // What the call frame would show: its function, and its locals (none
  // while its code holds them) seen from the stack's first slot.
  jass_function_t *shown = root->currentfunction;
  jass_var_t *locals = T->count ? T->stack[0].locals : nullptr;
  root->currentfunction = code->function;
  if (T->count) T->stack[0].locals = nullptr;
  reg *N = (reg *)alloca(sizeof(reg) * code->nreg);
  start(N, code, R, argv, op->aux);
  fval r;
  execute(S, root, code, nullptr, 0, N, base, &r);
  jass_unwinders = test.link.prev;
  // (It ended its temporaries' holds; its string locals keep theirs.)
  bool stopped = thread->yielded || thread->frames != test.below;
  jass_frame_t *call = stopped ? place_owed(&test) : nullptr;
  if (!stopped) jass_thread_repay_test(test.before);
  if (stopped && !call) jass_rterror(T, "out of memory");
  const flat_point *p = stopped && r.tag == T_INT ? &code->points[r.bits] : nullptr;
  if (p) stop_in_frame(thread, code, call, N, p);
  if (p && p->returns) {
    // A return's value waited: it lies where the interpreter's step left it.
    to_place(S, base);
    push(S, val(N[p->answer]));
    jass_thread_complete_return(thread);
  }
  for (uint32_t i = 0; i < code->nslocal; i++) let_go(N[code->sregs[i]]);
  if (stopped) {
    jass_thread_view(thread);
    R[op->d] = mk(T_BOOL, 0);
    return true;
  }
  jass_thread_answered_test(thread);
  root->currentfunction = shown;
  if (T->count) T->stack[0].locals = locals;
  R[op->d] = mk(T_BOOL, truth(r) != (op->pos != 0));
  return true;
}

// A thread's test calling a function alone (K_FRAMED): as flat code where
// it may, else in the thread's interpreter, its arguments where the
// interpreter's would lie.
NOINLINE void framed(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R, const uint16_t *argv,
                     uint32_t base, const jass_frame_t *began) {
  // (A string local's copy was paid as the interpreter pays it.)
  const jass_flat *code = op[1].callee;
  jass_coroutine_t *thread = root->running;
  if ((op->a & 4) && (thread->yielded || thread->frames != began)) {
    // A native among the arguments waited or pushed a frame: the if waits
    // for the call, whose frame is bound and not yet run, as the
    // interpreter leaves them at the end of its step.
    to_place(S, base);
    for (uint32_t i = 0; i < op->aux; i++) push(S, val(R[argv[i]]));
    jass_thread_bind_test(thread, const_cast<jass_frame_t *>(began), const_cast<jass_token_t *>(op->token), base);
    R[op->d] = mk(T_BOOL, 0);
    return;
  }
  if (code && !(op->a & 2) &&
      (code->stepped ? framed_loudly(S, root, op, R, argv, base) : framed_quietly(S, root, op, R, argv, base)))
    return;
  to_place(S, base);
  for (uint32_t i = 0; i < op->aux; i++) push(S, val(R[argv[i]]));
  int truth = 0;
  int answered = jass_thread_framed_test(root->running, const_cast<jass_token_t *>(op->token), base, &truth);
  R[op->d] = mk(T_BOOL, answered && truth);
}

}  // namespace

int jass_thread_test_in_place(jass_coroutine_t *thread, jass_function_t *function, uint32_t base) {
  jass_state_t *S = thread->state, *root = jass_root(S);
  if (jass_eval_mode >= 1 || currentplayer || thread->yielded || root->running != thread) return -1;
  jass_proto *p = jass_prepared(S, function);
  jass_flat *code = p && !p->tree && !p->failed ? framed_code(S, p) : nullptr;
  if (!code) return -1;
  if (!code->answers) {
    compiler c = {};
    c.S = S;
    code->answers = quiet_code(&c, function) == code ? 1 : 2;
  }
  uint32_t n = S->count - base;
  if (code->answers != 1 || code->string_params || !runnable(S, root, code, base)) return -1;
  fval *args = (fval *)alloca(sizeof(fval) * (n ? n : 1));
  for (uint32_t i = 0; i < n; i++) {
    if (!carried(&S->stack[base + i])) return -1;
    args[i] = plain_value(&S->stack[base + i]);
  }
  jass_dropto(S, base);  // taken, as a call frame takes them
  if (!jass_thread_enter_call(thread, function)) return 0;
  jass_thread_tests_in_place++;
  if (code->nested) frame_calls = jass_thread_calls(thread);
  fval r;
  execute(S, root, code, args, n, nullptr, base, &r);
  jass_thread_leave_call(thread);
  return truth(r);
}

namespace {

// A call statement's function that reaches no native, run as a test's
// (framed_quietly), its answer dropped and no step taken for it; where its
// code runs calls and tests in place of frames (`nested`), counting them.
template <bool nested>
NOINLINE bool called_quietly(jass_state_t *S, jass_state_t *root, const jass_flat *code, reg *R, const uint16_t *argv,
                    uint32_t n, uint32_t base) {
  if (!runnable(S, root, code, base)) return false;
  fval *args = (fval *)alloca(sizeof(fval) * (n ? n : 1));
  for (uint32_t i = 0; i < n; i++) args[i] = val(R[argv[i]]);
  if (!jass_thread_enter_call(root->running, code->function)) return false;
  jass_thread_quiet_calls++;
  fval r;
  if (nested)
    frames_run(S, root, code, args, n, nullptr, base, &r);
  else
    execute(S, root, code, args, n, nullptr, base, &r);
  jass_thread_end_call(root->running);
  return true;
}

// The same where the handover holds no callee: as its code counting frames
// (CALL_NESTED) where it may, else in the thread's interpreter.
NOINLINE void framed_call_out(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R, const uint16_t *argv,
                              uint32_t base) {
  jass_function_t *function = op->a & CALL_NESTED ? op->callee->function : op->native;
  if ((op->a & (2 | CALL_NESTED)) == CALL_NESTED && called_quietly<true>(S, root, op->callee, R, argv, op->aux, base))
    return;
  to_place(S, base);
  for (uint32_t i = 0; i < op->aux; i++) push(S, val(R[argv[i]]));
  jass_thread_framed_call(root->running, function, base);
}

// A thread's call statement of a script function (K_FRAMEDCALL): as flat
// code where it may, else in the thread's interpreter, its arguments where
// the interpreter's would lie.
NOINLINE void framed_call(jass_state_t *S, jass_state_t *root, const flat_op *op, reg *R, const uint16_t *argv,
                          uint32_t base) {
  // (A string local's copy was paid as the interpreter pays it.)
  if (op[1].callee && !(op->a & 2) && called_quietly<false>(S, root, op[1].callee, R, argv, op->aux, base)) return;
  framed_call_out(S, root, op, R, argv, base);
}

}  // namespace

bool jass_flat_call(jass_state_t *S, jass_flat *code, const jass_flatvalue *args, uint32_t k, uint32_t gen,
                    jass_flatvalue *out) {
  jass_state_t *root = jass_root(S);
  if (!code || !runnable(S, root, code, gen + 1 + k)) return false;
  // A number or boolean for a parameter that is a string: as a copy
  // converts it, in prepared code.
  // (A caller lends a string only for a parameter that is one.)
  for (uint32_t i = 0; code->string_params && i < k && i < code->nparams; i++)
    if ((code->param_type[i] == T_STR && has_data(args[i].tag) && args[i].tag != T_STR) ||
        (code->string_params & HANDLE_PARAMS))
      return false;
  uint32_t count = S->count;
  execute(S, root, code, args, k, nullptr, gen + 1 + k, out);
  if (S->count > count) jass_dropto(S, count);
  return true;
}

namespace {

// Framed code being compiled, one inside another's (a test or a call in
// place of frames compiles its callee's), and the codes among them that
// wait for one of those to be linked (late).
// (No list: nothing to destroy at exit, its room given back once linked.)
uint32_t framing_depth;
struct {
  jass_flat ***items;  // where each is kept: a proto's framed or stepped code
  uint32_t count, capacity;
} late_framed;

// Drops the late codes that test or call one whose code could not be made.
void drop_unmade() {
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = 0; i < late_framed.count; i++) {
      jass_flat *code = *late_framed.items[i];
      for (uint32_t k = 0; code && k < code->ntests; k++)
        if (!code->tests[k]->framed) {
          *late_framed.items[i] = code = nullptr;
          changed = true;
        }
    }
  }
}

// Once no framed code is being compiled: the late codes, their callees all
// known now, take the most room on the stack any of them reaches (tests
// run at the caller's place), and are linked.
void link_late(jass_state_t *S) {
  drop_unmade();
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = 0; i < late_framed.count; i++) {
      jass_flat *code = *late_framed.items[i];
      for (uint32_t k = 0; code && k < code->ntests; k++)
        if (code->tests[k]->framed->maxpeak > code->maxpeak) {
          code->maxpeak = code->tests[k]->framed->maxpeak;
          changed = true;
        }
    }
  }
  for (uint32_t i = 0; i < late_framed.count; i++) {
    jass_flat **kept = late_framed.items[i];
    if (*kept && !link(S, *kept, false)) *kept = nullptr;
  }
  drop_unmade();
  for (uint32_t i = 0; i < late_framed.count; i++)
    if (*late_framed.items[i]) link(S, *late_framed.items[i], true);
  jass_free(late_framed.items);
  late_framed.items = nullptr;
  late_framed.count = late_framed.capacity = 0;
}

// A function compiled to run in place of a thread's call frame, its loops
// costing what the thread's steps of them cost (the first pass is paid by
// the step that reached the loop), with every function it calls; NULL
// when it cannot be. Compiled once a kind (`stepped`: code that stops where
// the frame's steps would), kept in the proto.
jass_flat *frame_code(jass_state_t *S, jass_proto *proto, uint8_t *state, jass_flat **kept, bool stepped) {
  if (*state != FLAT_UNKNOWN) return *kept;  // (being compiled: none yet)
  *state = FLAT_BUSY;
  framing_depth++;
  jass_flat *code = compile(S, proto, nullptr, true, stepped);
  for (uint32_t k = 0; code && k < code->ncallees; k++)
    if (!jass_flat_of(S, code->callees[k])) code = nullptr;
  // Compiled before its callees: again, should one return after a wait.
  if (code && returns_waited(code->callees, code->ncallees)) code = compile(S, proto, nullptr, true, stepped);
  framing_depth--;
  *state = FLAT_DONE;
  if (code && code->late) {
    // Kept at once, so that the others of its cycle find it; linked with
    // them once the outermost is done.
    if (inline_calls(S, code) && grow(&late_framed.items, &late_framed.capacity, late_framed.count)) {
      late_framed.items[late_framed.count++] = kept;
      *kept = code;
    }
  } else if (code && inline_calls(S, code) && link(S, code, false)) {
    link(S, code, true);
    *kept = code;
  }
  if (!framing_depth && late_framed.count) link_late(S);
  return *kept;
}

// A thread's call statement's code (loop_code): the quiet code of its
// function, where it has it and no argument pays a string local's copy.
jass_flat *called_callee(const jass_flat *code) {
  for (uint32_t k = 0; k + 1 < code->nops; k++) {
    const flat_op *op = &code->ops[k];
    if (op->code == K_FRAMEDCALL) return op->a & 2 ? nullptr : op->a & CALL_NESTED ? op->callee : op[1].callee;
  }
  return nullptr;
}

jass_flat *framed_code(jass_state_t *S, jass_proto *proto) {
  return frame_code(S, proto, &proto->framed_state, &proto->framed, false);
}

// The same for code that stops where the thread's steps of its frame
// would, should a native it calls wait or push a frame.
jass_flat *stepped_code(jass_state_t *S, jass_proto *proto) {
  return frame_code(S, proto, &proto->stepped_state, &proto->stepped, true);
}

// A thread's loop compiled with every function it calls; NULL when it
// cannot be. So is a thread's call statement of a script function, kept
// only where that function's quiet code runs it (quiet_call_code), whose
// string locals' copies no argument pays: it then cannot wait, nor does
// the thread's own frame run anything more of it.
jass_flat *loop_code(jass_state_t *S, jass_pstmt *s) {
  if (s->flat_state == FLAT_DONE) return s->flat;
  s->flat_state = FLAT_DONE;
  jass_flat *code = compile(S, s->proto, s);
  for (uint32_t k = 0; code && k < code->ncallees; k++)
    if (!jass_flat_of(S, code->callees[k])) code = nullptr;
  // Compiled before its callees: again, should one return after a wait.
  if (code && returns_waited(code->callees, code->ncallees)) code = compile(S, s->proto, s);
  if (code && s->kind == S_CALL && !called_callee(code)) code = nullptr;
  if (code && inline_calls(S, code) && link(S, code, false)) {
    link(S, code, true);
    s->flat = code;
  }
  return s->flat;
}

// The variable of each local the loop uses, from the call's list (the first
// of a name is the one found); false when one is missing or holds what
// flat code does not carry. A local array's register holds its variable,
// whose elements the loop reads and sets where they are.
// A string local's register takes its block while the loop runs (nothing
// else can look at the thread's locals meanwhile, and an error ends the
// thread), so that joins may grow it in place; the local takes it back when
// the loop ends, or at once when none can run it.
bool bind_locals(const jass_proto *proto, const jass_flat *code, jass_var_t *list, jass_var_t **vars, reg *R) {
  uint64_t found = 0, used = code->used, arrays = code->arrays, texts = 0;
  bool ok = true;
  for (jass_var_t *v = list; v && ok; v = v->next) {
    int foreign;
    uint32_t slot = jass_proto_slot(proto, v->name, &foreign);
    if (foreign) ok = false;
    if (!ok || slot >= 64 || !(used >> slot & 1u) || (found >> slot & 1u)) continue;
    found |= 1ull << slot;
    vars[slot] = v;
    if (arrays >> slot & 1u) {
      ok = (code->handle_arrays >> slot & 1u) ? place_array(&v->value)
           : ((code->text_arrays >> slot & 1u) ? string_row(v->value.type) : scalar_row(v->value.type)) &&
               readable_array(&v->value);
      R[slot] = (reg)(uintptr_t)v;
    } else if (code->handle_locals >> slot & 1u) {
      // Only read by the loop: its place, the local holding it still.
      ok = plain_handle(&v->value);
      R[slot] = place_reg(&v->value, T_PLACE);
    } else if (code->string_locals >> slot & 1u) {
      ok = plain_text(&v->value);
      if (!ok) continue;
      R[slot] = v->value.data ? text_reg(v->value.data) : NULL_TEXT;
      v->value.data = nullptr;
      texts |= 1ull << slot;
    } else {
      ok = carried(&v->value);
      if (ok) R[slot] = word(plain_value(&v->value));
    }
  }
  if (ok && found == used) return true;
  for (uint32_t slot = 0; slot < 64; slot++)
    if (texts >> slot & 1u) vars[slot]->value.data = tag_of(R[slot]) == T_STR ? reg_text(R[slot]) : nullptr;
  return false;
}

}  // namespace

uint64_t jass_thread_loops_run;
uint64_t jass_thread_quiet_calls;

bool jass_thread_loop(jass_coroutine_t *thread, jass_token_t *token) {
  if (jass_eval_mode >= 1 || currentplayer) return false;
  jass_state_t *S = thread->state;
  jass_frame_t *call = jass_innermost_call(thread);
  if (!call || !call->function) return false;
  jass_pstmt *s = jass_prepared_statement(S, call->function, token);
  if (!s || (s->kind != S_LOOP && !framed_call(s)) || s->token != token) return false;
  jass_flat *code = loop_code(S, s);
  jass_state_t *root = jass_root(S);
  // (The running thread's frames tell where the run must stop.)
  if (!code || root->running != thread || !runnable(S, root, code, S->count)) return false;
  // A call statement's function runs there as its quiet code or not at all
  // (the interpreter's frames then take it).
  if (s->kind == S_CALL && !runnable(S, root, called_callee(code), S->count)) return false;
  // The interpreter gives such a test a call frame of its own, refused once
  // the thread holds all the calls it has room for.
  if (code->framed_tests && jass_thread_calls(thread) >= JASS_STACK_SIZE) return false;
  const jass_proto *proto = s->proto;
  jass_var_t **vars = (jass_var_t **)alloca(sizeof(jass_var_t *) * (proto->nlocal ? proto->nlocal : 1));
  reg *R = (reg *)alloca(sizeof(reg) * code->nreg);
  // A local the loop does not use holds no value: an error's unwinding
  // gives back what every string local's register holds.
  for (uint32_t i = 0; i < code->nlocal; i++) R[i] = mk(T_NONE, 0);
  if (!bind_locals(proto, code, call->locals, vars, R)) return false;
  jass_stack_guard(S);
  uint32_t count = S->count;
  jass_frame_t *base = thread->frames;
  fval stop;
  jass_thread_loops_run++;
  if (code->nested)
    frames_run(S, root, code, nullptr, 0, R, count, &stop);
  else
    execute(S, root, code, nullptr, 0, R, count, &stop);
  if (S->count > count) jass_dropto(S, count);
  // The locals take what the loop left in them (a string local its block).
  for (uint32_t slot = 0; slot < proto->nlocal && slot < 64; slot++) {
    if (!(code->used >> slot & 1u) || ((code->arrays | code->handle_locals) >> slot & 1u)) continue;
    jass_value_t *v = &vars[slot]->value;
    if (code->string_locals >> slot & 1u) {
      void *old = v->data;
      v->data = tag_of(R[slot]) == T_STR ? reg_text(R[slot]) : nullptr;
      jass_freestring(old);
      continue;
    }
    store(S, v, val(R[slot]));
  }
  // Stopped where a native waited or pushed a frame: the frames the
  // interpreter would hold there, above the one that reached the loop
  // (below any pushed meanwhile), so it goes on, and saves, from them.
  if (stop.tag == T_INT) {
    const flat_point *p = &code->points[stop.bits];
    for (uint32_t i = 0; i < p->count; i++) {
      const flat_level *l = &code->levels[p->first + i];
      uint32_t passes = l->kind == 2 ? (uint32_t)R[l->counter] : 0;
      jass_thread_insert_frame(thread, base, l->kind, l->block, l->at, passes);
    }
  }
  return true;
}


namespace {

// The prepared code of a function's whole body; null where it has none.
jass_proto *body_proto(jass_state_t *S, jass_function_t *function) {
  jass_pstmt *s = jass_prepared_statement(S, function, function->body);
  return s && s->proto->function == function ? s->proto : nullptr;
}

// The code a thread whose entry is the function runs in place of its call
// frame's steps: its framed code where that reaches no native (so nothing
// can wait or look at the thread), found once a proto.
jass_flat *entry_code(jass_state_t *S, jass_proto *proto) {
  if (proto->entry_state == FLAT_DONE) return proto->entry;
  proto->entry_state = FLAT_DONE;
  jass_function_t *f = proto->function;
  compiler c = {};
  c.S = S;
  if (!f->params) proto->entry = quiet_call_code(&c, f);
  return proto->entry;
}

}  // namespace

uint64_t jass_thread_entries_run;

jass_flat *jass_quiet_entry(jass_state_t *S, jass_function_t *function) {
  if (jass_eval_mode >= 1 || !function || function->isnative || function->params || !function->body) return nullptr;
  jass_proto *proto = body_proto(S, function);
  return proto ? entry_code(S, proto) : nullptr;
}

bool jass_thread_entry(jass_coroutine_t *thread, jass_flat *code) {
  jass_frame_t *frame = thread->frames;
  if (jass_eval_mode >= 1 || !frame || frame->next || frame->kind != 0 || frame->locals || !frame->function ||
      !frame->position || frame->position != frame->function->body)
    return false;
  jass_state_t *S = thread->state;
  if (!code) {
    jass_proto *proto = body_proto(S, frame->function);  // (its position is the body's start)
    code = proto ? entry_code(S, proto) : nullptr;
  }
  jass_state_t *root = jass_root(S);
  if (!code || root->running != thread || !runnable(S, root, code, S->count)) return false;
  jass_thread_entries_run++;
  S->framebase = &S->stack[0];
  jass_thread_view(thread);
  fval r;
  // Calls run in place of frames are counted, so an error inside one ends
  // the thread in the innermost's frame, as the interpreter's would.
  if (code->nested)
    frames_run(S, root, code, nullptr, 0, nullptr, S->count, &r);
  else
    execute(S, root, code, nullptr, 0, nullptr, S->count, &r);
  jass_popframe(thread);
  S->framebase = &S->stack[0];
  return true;
}

namespace {

// A condition's flat code where it reaches no native; null where the
// call's own road must take it.
__attribute__((noinline)) jass_flat *condition_code(jass_state_t *state, jass_function_t *function) {
  if (jass_eval_mode >= 1 || !function || function->isnative || function->params || !function->body ||
      function->returntype != &jass_types[JT_BOOLEAN])
    return nullptr;
  jass_proto *proto = body_proto(state, function);
  jass_flat *code = proto ? jass_flat_of(state, proto) : nullptr;
  if (!code || !code->typed_return) return nullptr;
  if (!code->quiet) {
    list<const jass_flat *> seen;
    code->quiet = reaches_no_native(code, &seen) ? 1 : 2;
  }
  return code->quiet == 1 ? code : nullptr;
}

struct conditions_run {
  jass_function_t *const *functions;
  jass_flat *first;  // the first one's code, found already
  uint32_t n;
  uint32_t gen;
  uint32_t done;  // those that ran and held, or the one that did not
  bool held;
  uint64_t work;  // of those before the one running
};

// Each runs as its own call would, its work counted from nothing: the
// limit ends a condition where its own work reaches it.
void run_conditions(jass_state_t *S, void *arg) {
  auto *c = (conditions_run *)arg;
  jass_state_t *root = jass_root(S);
  for (; c->done < c->n; c->done++) {
    jass_function_t *function = c->functions[c->done];
    jass_flat *code = c->done ? condition_code(S, function) : c->first;
    if (!code || !jass_pushfunction(S, function)) return;
    if (c->done) {
      c->work += root->work;
      root->work = 0;
    }
    jass_flatvalue out;
    bool ran = jass_flat_call(S, code, nullptr, 0, c->gen, &out);
    jass_dropto(S, c->gen);
    if (!ran) return;  // nothing was done: the call's own road takes it
    jass_flat_conditions_run++;
    if (out.tag != JT_BOOLEAN || !out.bits) {
      c->held = false;
      c->done++;
      return;
    }
  }
}

}  // namespace

uint64_t jass_flat_conditions_run;
uint64_t jass_flat_decided_chains;

uint32_t jass_flat_conditions(jass_state_t *state, jass_function_t *const *functions, uint32_t n, int *truth) {
  jass_flat *first = n ? condition_code(state, functions[0]) : nullptr;
  if (!first) return 0;
  jass_state_t *root = jass_root(state);
  bool charged = root->running || root->protected_;
  conditions_run c = {functions, first, n, state->count, 0, true, 0};
  // One isolated run for all: an error ends the condition it is in, which
  // then counts as false, and so does the whole evaluation.
  int finished = jass_isolated_run(state, run_conditions, &c, c.gen);
  jass_dropto(state, c.gen);
  if (charged) root->work += c.work;  // as each run's own would have counted toward the caller
  if (!finished) {
    jass_flat_conditions_run++;
    *truth = 0;
    return c.done + 1;
  }
  *truth = c.held;
  return c.done;
}
