// Prepared functions: each script function's body turned once into nodes
// whose names are resolved (locals to slots, globals to their records, calls
// to what they call, literals to their values), run by jdo_fast. Every node
// keeps its token, and anything the nodes do not cover runs through the
// tree evaluator from that token, so the two always agree.
#pragma once

#include "jdo_internal.h"

enum {
  P_TREE,   // evaluated by the tree evaluator from its token
  P_INT,    // integer, fourcc and boolean literals and reals: value ready
  P_REAL,
  P_BOOL,
  P_VAR,    // identifier: a local slot, else the global
  P_OP2,    // an operator of the table with two operands
  P_NOT,    // __not with one operand
  P_UNM,    // __unm with one operand
  P_CALL,   // a call of a declared function or a function by name
  P_LOGIC,  // and / or
  P_ARRAY,  // name[index] of one dimension whose index reads and computes only (args: the index)
};
// A P_TREE of name[index] of one dimension whose index calls anything keeps
// the index (args), slot and global as P_ARRAY does, for flat code; so does
// an S_TREE of an element assignment of such an index (index, expr, slot,
// global).

// Operators of P_OP2, in the order of the switch that computes them.
enum { OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_LT, OP_LE, OP_GT, OP_GE, OP_EQ, OP_NE, OP_OTHER };

struct jass_pnode {
  uint8_t kind;
  uint8_t op;     // P_OP2: OP_*; P_LOGIC: 1 for or
  uint8_t pure;   // no call anywhere below: only reads and arithmetic
  uint8_t comment;  // P_CALL of CommentString
  uint8_t leaves;   // P_OP2: both operands are literals or variables
  uint8_t quiet;    // P_TREE: reads no variable (a string literal, a function reference)
  uint8_t grows;    // P_OP2 __add of `set s = s + x + "..." ...`: its left is the local assigned, and
                    // only string literals are joined after it
  uint8_t lendable;  // an argument naming a local that no argument after it reads, all of them pure
  uint8_t bound;     // P_CALL of a native bound to a host function, without rawcode swaps (not CommentString)
  uint8_t arith;     // literals, variables, elements and the operators over them only, no string
                     // literal: a pure expression that may compute as scalars outright
  uint8_t views;     // P_OP2 == or != of two variables or string literals, which may compare in place
  uint16_t peak;  // pure nodes: most stack slots the tree evaluator would use
  uint16_t room;  // slots that must be left on the stack for the node to run here (else as a tree)
  uint16_t nargs;
  uint32_t slot;  // P_VAR: the local slot, or UINT32_MAX for a name only globals have
  uint32_t bits;  // literals; a string literal: the length of its text as written
  uint32_t length;   // a string literal: the length of text
  const char *text;  // a string literal: its text unescaped, as pushing it makes it
  jass_token_t *token;
  jass_var_t *global;          // P_VAR: the global of that name, NULL when none
  jass_function_t *function;   // P_CALL: the declared function
  jass_cfunction_t fn;         // P_CALL, P_OP2, P_NOT, P_UNM: the function by name
  void *block;                 // the root's block holding fn
  const jass_rawcode_swap_t *swap;
  jass_pnode *args;            // operands and arguments, linked through next
  jass_pnode *right;           // P_LOGIC: the right operand (args is the left)
  struct jass_proto *callee;   // P_CALL of a script function: its prepared body, once called
  jass_pnode *next;
};

enum { S_TREE, S_SET, S_CALL, S_IF, S_LOOP, S_EXITWHEN, S_RETURN, S_VARDECL };

struct jass_pstmt {
  uint8_t kind;
  uint32_t slot;         // S_SET, S_VARDECL
  jass_token_t *token;
  jass_pnode *expr;      // value, condition, returned expression, initialiser, call
  jass_pnode *index;     // S_SET of an element (one dimension, an index that only reads and computes)
  jass_var_t *global;    // S_SET: the global of that name
  jass_type_t *type;     // S_VARDECL: the declared type
  jass_pstmt *body;      // S_IF (a branch), S_LOOP
  jass_pstmt *else_;     // S_IF: the next branch
  jass_pstmt *next;
  struct jass_proto *proto;
  uint8_t flat_state;      // S_LOOP: FLAT_* below, for a script thread's loop run whole
  uint8_t waits;           // S_IF in a thread: 0 not known, 1 its condition cannot sleep, 2 it may
  uint32_t waits_stamp;    // the root's declarations `waits` was found under
  struct jass_flat *flat;
  uint8_t calm;            // S_SET, S_EXITWHEN: calls nothing (every node pure), so it can neither
                           // wait, push a frame, mark a return nor declare anything
};

struct jass_flat;

struct jass_proto {
  jass_function_t *function;
  uint32_t stamp;        // the root's declarations it was prepared under
  uint32_t nlocal;       // slots of parameters (first) and locals
  uint32_t nnames;       // all names the body reads or sets, locals first
  const char **names;
  uint32_t nparams;
  uint32_t *param_slots; // the slot of each parameter, UINT32_MAX for a second one of a name
  jass_pstmt *body;
  uint8_t tree;          // too large for slots on the machine stack: run as a tree
  uint8_t failed;        // could not be prepared: run as a tree
  uint8_t light;         // every parameter and local is an integer, real or boolean
  uint8_t flat_state;    // FLAT_* below: whether it was compiled to flat code yet
  jass_flat *flat;       // the flat code, once compiled (NULL when it cannot be)
  uint8_t pending;       // not prepared yet: a function without loops, run once so far
  uint32_t uses;         // its runs so far, while pending
  uint8_t framed_state;  // FLAT_* below: whether it was compiled to run in a thread's call frame yet
  jass_flat *framed;     // that code, once compiled (NULL when it cannot be)
  uint8_t stepped_state;  // the same for code that stops where the frame's steps would (its natives may wait)
  jass_flat *stepped;
  uint8_t entry_state;   // the same for the code a script thread whose entry it is runs whole (jass_thread_entry)
  jass_flat *entry;
};

enum { FLAT_UNKNOWN, FLAT_BUSY, FLAT_DONE };

// Which evaluators run (for tests that hold one against another): 0 all of
// them, 1 prepared code but no flat code, 2 the tree evaluator alone.
extern JASS_INTERNAL int jass_eval_mode;
// The evaluators the environment asks for: GVN_JASS_EVALUATOR "tree" (the
// tree evaluator alone), "prepared" (prepared code, no flat code) or "flat"
// (all of them, the default); unset, the mode stays as it is.
JASS_INTERNAL void jass_choose_evaluator(void);

// The prepared function of a script function, made when it is run the
// second time, or the first when it has a loop (what runs once, as most of
// a map's set-up does, is cheaper run than prepared, and holds nothing);
// NULL until then, and when the state cannot use prepared nodes (it was
// copied before declarations it does not see, or declared names of its
// own). Each call counts a run; jass_prepared_now counts none and makes it
// at once (for code that calls it from prepared or flat code).
JASS_INTERNAL jass_proto *jass_prepared(jass_state_t *state, jass_function_t *function);
JASS_INTERNAL jass_proto *jass_prepared_now(jass_state_t *state, jass_function_t *function);
// A script thread is about to run the function (its call frame was made).
JASS_INTERNAL void jass_prepared_run(jass_state_t *state, jass_function_t *function);
// The prepared statement of a token of a function body, NULL when none.
JASS_INTERNAL jass_pstmt *jass_prepared_statement(jass_state_t *state, jass_function_t *function,
                                                  jass_token_t *token);
// The slot of a local's name in a prepared function: UINT32_MAX when the
// name is no parameter or local of it; `foreign` tells whether the body
// reads the name as a global.
JASS_INTERNAL uint32_t jass_proto_slot(const jass_proto *proto, const char *name, int *foreign);
JASS_INTERNAL void jass_prep_free(jass_state_t *root);
// Bytes the root's prepared tables hold, and its programs (jdo_state): the
// two share jass_loaded_limit, JASS_LOADED_LIMIT (tests lower it).
extern JASS_INTERNAL uint64_t jass_loaded_limit;
JASS_INTERNAL uint64_t jass_prep_bytes(jass_state_t *root);
JASS_INTERNAL uint64_t jass_program_bytes(jass_state_t *root);
// A block of the state's present table (zero-filled, freed with the table);
// NULL when none can be had.
JASS_INTERNAL void *jass_prep_alloc(jass_state_t *state, uint32_t size);
// Whether a prepared function is the one the state's present table holds.
JASS_INTERNAL bool jass_prep_current(jass_state_t *state, const jass_proto *proto);
JASS_INTERNAL void jass_prep_idle(jass_state_t *root);  // nothing prepared is running: retired tables go
JASS_INTERNAL void jass_declared(jass_state_t *state);  // a declaration was made in this state

// Flat code (jdo_flat): a light function whose body only computes integers,
// reals and booleans and calls functions like it, compiled to instructions
// over registers. A value it carries: tag JT_INTEGER, JT_REAL or JT_BOOLEAN
// with its bits, JASS_FLAT_NULL | such a type for a null of it,
// JASS_FLAT_HNULL for a null handle, JASS_FLAT_NONE for no value.
struct jass_flatvalue {
  uint32_t bits;
  uint8_t tag;
  uint8_t zero[3];  // 0 but in a string's: a register is written and read as one 8-byte word
};
enum { JASS_FLAT_NULL = 0x10, JASS_FLAT_HNULL = 0x20, JASS_FLAT_NONE = 0x40 };
// A string (tag JT_STRING) is its text's block of the runtime's own, its
// address's low 32 bits in `bits` and the next 24 in `zero` (a user-space
// address has 47). What holds one holds the block once.
static inline jass_flatvalue jass_flat_string(const void *text) {
  // Made as the one word it is read as (the fields lie low byte first), so
  // the compiler keeps it in a register rather than storing it byte by byte.
  uint64_t p = (uint64_t)(uintptr_t)text;
  uint64_t word = (uint32_t)p | (uint64_t)JT_STRING << 32 | (p >> 32) << 40;
  static_assert(offsetof(jass_flatvalue, tag) == 4 && offsetof(jass_flatvalue, zero) == 5 && sizeof(jass_flatvalue) == 8,
                "a string's word: its address's low half, the tag, then the next 24 bits");
  jass_flatvalue v;
  __builtin_memcpy(&v, &word, sizeof(v));
  return v;
}
static inline char *jass_flat_text(const jass_flatvalue *v) {
  uint64_t p = v->bits | (uint64_t)v->zero[0] << 32 | (uint64_t)v->zero[1] << 40 | (uint64_t)v->zero[2] << 48;
  return (char *)(uintptr_t)p;
}
// The flat code of a prepared function, compiled on first use with every
// function it calls; NULL when it has none.
JASS_INTERNAL jass_flat *jass_flat_of(jass_state_t *state, jass_proto *proto);
// Runs flat code for a call whose function value lies at `gen`, with its k
// arguments; false, with nothing done, when it cannot run so here (the call
// then runs as prepared code). The caller releases what it pushed. A string
// argument is lent for the call; a string result is the caller's.
JASS_INTERNAL bool jass_flat_call(jass_state_t *state, jass_flat *code, const jass_flatvalue *args, uint32_t k,
                                  uint32_t gen, jass_flatvalue *out);

// A loop statement of a script thread's innermost call run whole as flat
// code, when the locals it uses hold integers, reals and booleans and it
// calls only natives of those: after a statement whose native waited or
// pushed a frame it stops, with the frames the thread's interpreter would
// hold there made. False, with nothing done, when the interpreter must
// take it. So is a call statement of a script function that reaches no
// native, where that function runs as flat code in its frame's place.
JASS_INTERNAL bool jass_thread_loop(jass_coroutine_t *thread, jass_token_t *token);
// A fresh script thread whose entry function's code runs to its end at once
// (it reaches no native, so it can neither wait nor look at the thread),
// run as that flat code in place of its call frame's steps, the frame gone
// after; false, with nothing done, when the interpreter must step it. The
// entry's code may be handed over, as jass_quiet_entry found it.
JASS_INTERNAL bool jass_thread_entry(jass_coroutine_t *thread, struct jass_flat *code = nullptr);
// The code a thread entering the function runs it whole as, which reaches
// no native (nothing in it can wait or look at its thread); null for none.
JASS_INTERNAL struct jass_flat *jass_quiet_entry(jass_state_t *S, jass_function_t *function);
// The entries it has run so far (tests read it to see that road was taken).
extern JASS_INTERNAL uint64_t jass_thread_entries_run;
// A trigger's conditions (script functions answering a boolean, taking
// nothing) whose flat code reaches no native, so they can neither wait nor
// see the event: from the first, each run in turn as that code on the
// condition's state (empty, as a condition's call finds it), isolated as
// that call is (an error ends it alone, and it is false), until one is
// false or one must take the call's own road. The number decided (0 where
// the first must take that road), with whether all of them held.
JASS_INTERNAL uint32_t jass_flat_conditions(jass_state_t *state, jass_function_t *const *functions, uint32_t n,
                                            int *truth);
// The conditions it has run so far (tests read it to see that road was taken).
extern JASS_INTERNAL uint64_t jass_flat_conditions_run;
// The tests (an if's or an exitwhen's "or" or "and") flat code has made
// decide by jumps from their sides so far (tests read it to see that road
// was taken).
extern JASS_INTERNAL uint64_t jass_flat_decided_chains;
// The loops jass_thread_loop has run so far (tests read it to see which
// evaluator took a thread's loop).
extern JASS_INTERNAL uint64_t jass_thread_loops_run;
// Of those, the call statements of script functions it ran as flat code.
extern JASS_INTERNAL uint64_t jass_thread_quiet_calls;

// Running prepared code (jdo_fast).
// Elements read by prepared code whose index calls a function (tests read
// it to see that road was taken).
extern JASS_INTERNAL uint64_t jass_prepared_called_elements;
// Values on the stack (strings, handles, code) compared by == or != in
// place of the operator's call.
extern JASS_INTERNAL uint64_t jass_prepared_compares;
// A script function's body over the parameters a call just made: prepared
// code for `proto` (the function's, or NULL), else the tree.
JASS_INTERNAL void jass_run_body(jass_state_t *state, jass_function_t *function, const jass_proto *proto,
                                 jass_value_t *frame);
// A call the tree evaluator makes of a script function, its function value
// at `gen` and its n arguments above, run as its flat code where prepared
// code's own call would take that: the count of results it left at `gen`,
// or -1, with nothing done, when its body must run over its parameters.
JASS_INTERNAL int jass_flat_enter(jass_state_t *state, jass_proto *proto, uint32_t gen, uint32_t n);
// A statement of a script thread's frame (of a return, only its value):
// 0 when the thread's own interpreter must run it, else 1 (for an
// exitwhen: 1 false, 2 true).
JASS_INTERNAL int jass_thread_statement(jass_coroutine_t *thread, jass_token_t *token);
// Whether prepared code lays out the calls of an expression as the tree
// does: every call at its top or under and/or, its arguments calling nothing.
JASS_INTERNAL bool jass_laid_alike(const jass_pnode *n);
// The declarations and returns jass_thread_statement has run so far (tests
// read it to see that a thread's call frame ran them as prepared code).
extern JASS_INTERNAL uint64_t jass_thread_statements_run;
// Steps of a thread's frames, as its interpreter takes them, for as long as
// each is an assignment, a call of a native or a function by name, an
// exitwhen or the start of a loop's next pass: 0 when none ran, 2 when the
// thread yielded, 3 when steps ran up to one the interpreter must take
// (its next), else 1.
JASS_INTERNAL int jass_thread_steps(jass_coroutine_t *thread);
// A loop statement of a script thread's innermost call run in prepared code
// as the thread's interpreter would step it (the same work, the same pass
// limit), without its frames; where a statement must have them (it waits,
// calls a script function, or the run cannot take it) the frames it would
// hold are made and the interpreter goes on from them. False, with nothing
// done, when the interpreter must take the loop from its start.
JASS_INTERNAL bool jass_thread_run_loop(jass_coroutine_t *thread, jass_token_t *token);
// The truth mask of an if branch's condition for a script thread, taken as
// one value (anything else is null); 0 when the interpreter must take it.
JASS_INTERNAL int jass_thread_mask(jass_coroutine_t *thread, jass_token_t *branch, uint32_t *mask);
// The interpreter's own pieces (jdo_thread).
JASS_INTERNAL void jass_thread_view(jass_coroutine_t *thread);
// A frame placed just above `base` among the thread's frames (below any
// pushed on top of it since); NULL, reported, when none was made.
JASS_INTERNAL jass_frame_t *jass_thread_insert_frame(jass_coroutine_t *thread, jass_frame_t *base, uint32_t kind,
                                                     jass_token_t *block, jass_token_t *position, uint32_t passes);
JASS_INTERNAL void jass_thread_exit_loop(jass_coroutine_t *thread);
JASS_INTERNAL int jass_thread_after_tree(jass_coroutine_t *thread);
// An if from `branch` on as the interpreter takes it: the first branch whose
// condition holds gets a block frame, a condition calling a script function
// waits for its answer, a per-player one runs as a tree.
JASS_INTERNAL void jass_thread_schedule_if(jass_coroutine_t *thread, jass_token_t *branch);
// Whether the branch's condition calls a script function at its top (one
// that may sleep, so only the interpreter can wait for it).
JASS_INTERNAL int jass_thread_if_waits(jass_state_t *state, jass_token_t *branch);
// An if branch whose condition is a script function's call (under one "not"
// at most), taken as the interpreter takes it, by code that put the call's
// arguments on the stack from `base` itself: the branch waits in a frame of
// its own while the call runs in the thread's frames. 1, with the branch's
// truth, once the call returned and that frame's step was taken; else 0,
// with the frames left as they stand (the thread waits, or the answer
// differs between players).
JASS_INTERNAL int jass_thread_framed_test(jass_coroutine_t *thread, jass_token_t *branch, uint32_t base, int *truth);
// A call statement of a script function, its arguments put on the stack
// from `base` the same way, run in the thread's frames: 1 once it returned,
// else 0 with the frames left as they stand (the thread waits there).
JASS_INTERNAL int jass_thread_framed_call(jass_coroutine_t *thread, jass_function_t *function, uint32_t base);
// The same for a function whose code runs to its answer at once, in place
// of the thread's steps: the call frame it runs under (false, reported,
// when none was made), and its end with the step that takes the answer.
JASS_INTERNAL int jass_thread_enter_call(jass_coroutine_t *thread, jass_function_t *function);
JASS_INTERNAL void jass_thread_leave_call(jass_coroutine_t *thread);
// The same for code that may stop where the frame's steps would, which
// runs owing those frames: the call frame's depth checked, the thread then
// counted one call deeper (jass_thread_calls) until the count before is
// given back (another thread resumed meanwhile counts none of them). Where the code stopped, or an error ends the thread inside
// it, the frames are made as the interpreter's would stand: the if's frame
// waiting for the call (negated as the test is) and the call frame above
// it, both put just above `below` (under frames pushed since), the call
// frame returned (NULL when none could be made, raising nothing). Its end
// once it answered: the step taking the answer.
JASS_INTERNAL uint32_t jass_thread_owe_test(jass_coroutine_t *thread);
JASS_INTERNAL void jass_thread_repay_test(uint32_t before);
JASS_INTERNAL jass_frame_t *jass_thread_place_test(jass_coroutine_t *thread, jass_frame_t *below, jass_token_t *branch,
                                                   jass_function_t *function, uint8_t negated);
JASS_INTERNAL void jass_thread_answered_test(jass_coroutine_t *thread);
// Where such code stopped in a return whose value was made (on the stack's
// top): the rest of the interpreter's step of that return.
JASS_INTERNAL void jass_thread_complete_return(jass_coroutine_t *thread);
// Where a native among a tested call's arguments waited or pushed a
// frame: the if's frame waiting for the call put above `below` (under
// frames pushed since) and the call's frame bound on top to the arguments
// lying from `base`, as the interpreter leaves them.
JASS_INTERNAL void jass_thread_bind_test(jass_coroutine_t *thread, jass_frame_t *below, jass_token_t *branch,
                                         uint32_t base);
// The tested calls run so (tests read it to see that road was taken).
extern JASS_INTERNAL uint64_t jass_thread_tests_stepped;
// A test the interpreter takes of a function whose code reaches no native
// (so nothing can wait or look at the frames), its arguments lying on the
// stack from `base`: that code run under the call's frame, then the step
// taking the answer, as a thread's loop runs such a test. The answer (not
// yet negated), the arguments taken; -1, with nothing done, where it
// cannot run so.
JASS_INTERNAL int jass_thread_test_in_place(jass_coroutine_t *thread, jass_function_t *function, uint32_t base);
// The tests of script functions a thread's loop or its interpreter ran in
// place of the frames the interpreter gives them (tests read it, as the
// above).
extern JASS_INTERNAL uint64_t jass_thread_tests_in_place;
// Its end where no answer is taken (a call statement's).
JASS_INTERNAL void jass_thread_end_call(jass_coroutine_t *thread);
// The call frame of a call statement's function that ran without one, as
// the thread ends inside it on an error (made where it can be, raising none).
JASS_INTERNAL void jass_thread_show_call(jass_coroutine_t *thread, jass_function_t *function);
// The call frames a thread holds.
JASS_INTERNAL uint32_t jass_thread_calls(jass_coroutine_t *thread);
// Whether a thread's return from the function of that name is traced.
JASS_INTERNAL int jass_thread_traces_return(const char *name);
// Whether a thread's call statement of that name is.
JASS_INTERNAL int jass_thread_traces_call(const char *name);
// A block frame over `body` (none for an empty one); false when none was made.
JASS_INTERNAL int jass_thread_push_block(jass_coroutine_t *thread, jass_token_t *body);
