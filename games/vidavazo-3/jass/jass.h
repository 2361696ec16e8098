/* The script runtime's interface: the host record, the records that cross
 * into the host, and every exported function. Plain C so any host can use it;
 * the layouts are fixed (checked below). */
#ifndef JASS_H
#define JASS_H

#include <setjmp.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(JASS_BUILDING)
#define JASS_API __attribute__((visibility("default")))
#else
#define JASS_API
#endif

#define JASS_HASH_BUCKETS 4096
/* Value-stack slots. Each pending call of an expression (or of a call the
 * host makes) holds its function and arguments here, and call statements
 * nest at most 255 deep below a thread's entry function: past either,
 * "stack overflow". Code nested deeper than the
 * machine stack allows ends with "script nested too deeply"; source nested
 * more than 374 levels (blocks, parentheses) or a chain of more than about
 * 5,980 operands is refused when parsed: "nesting too deep at line N". */
#define JASS_STACK_SIZE 256
#define JASS_LANES 28
#define JASS_LANE_MASK 0x0fffffffu
/* Passes of one loop between waits; the next is the runtime error "loop
 * iteration limit reached in NAME; thread ended like retail's op limit".
 * (The fuzz build sets this and the work limit a tenth as high: a script
 * at its limits costs that build minutes, and what it checks, the same
 * ends in every evaluator, holds at any limit.) */
#ifndef JASS_LOOP_LIMIT
#define JASS_LOOP_LIMIT 300001
#endif
/* Units of work one outermost call or one resume of a thread may do (an
 * expression node or statement is one; copying strings and searching array
 * elements cost by their size), about 1.5 to 2 million simple statements:
 * the pass limit of one loop does not bound nested loops. Past it: "script
 * ran too long in NAME; thread ended". */
#ifndef JASS_WORK_LIMIT
#define JASS_WORK_LIMIT 20000000ull
#endif
/* Longest string a concatenation may make; past it a string built in a
 * loop would make every pass slower. */
#define JASS_STRING_LIMIT 65535u
/* Array indexes run from 0 to JASS_ARRAY_SIZE - 1, far above what maps use
 * (the classic game's arrays hold 8,192 elements); any other index is a
 * runtime error, so no script can grow an array without bound. */
#define JASS_ARRAY_SIZE 262144
/* What the scripts of one state may become once loaded: the parsed form of
 * all its programs and its prepared functions together hold at most this
 * many bytes (a script of the editor's shape takes about five times its
 * size, one of nothing but short statements up to forty). A load past it
 * fails with "script too large once loaded"; a function that would not fit
 * among the prepared ones runs unprepared. The engine's bound on reading a
 * script is FS_MAX_SCRIPT_BYTES (common/files/fs_limits.h). */
#define JASS_LOADED_LIMIT (256ull << 20)
#define JASS_ERROR_SIZE 512
#define JASS_SNAPSHOT_VERSION 14
#define JASS_SNAPSHOT_LIMIT 0x100000

typedef struct jass_state_s jass_state_t;
typedef struct jass_coroutine_s jass_coroutine_t;
typedef struct jass_function_s jass_function_t;
typedef struct jass_token_s jass_token_t;

/* A native or operator: reads its arguments from the stack, returns how many
 * values it pushed. */
typedef int (*jass_cfunction_t)(jass_state_t *state, const char *name);

typedef struct jass_native_s {
  const char *name;
  jass_cfunction_t func;
} jass_native_t;

typedef struct jass_rawcode_swap_s {
  const char *name;
  int32_t mask;
  int32_t rawmask;
} jass_rawcode_swap_t;

typedef struct jass_host_s {
  void *(*Alloc)(uint32_t size); /* zero-filled */
  void (*Free)(void *block);
  uint32_t (*Now)(void);
  void *(*ReadFile)(const char *name, uint32_t *size);
  /* Rows {name, function}, ended by a row without name. When that end row
   * holds a function, every native a script declares that no row names is
   * bound to it (it gets the native's name as every native does): a host's
   * one answer for what it does not give, with no need to know the
   * scripts' declarations beforehand. Calls by name never reach it. */
  const jass_native_t *Natives;
  const jass_rawcode_swap_t *RawcodeSwaps;
  void *(*PlayerBySlot)(uint32_t slot);
  void (*ReportError)(const char *text);
  int (*EncodeHandle)(const char *type_name, void *object, uint32_t *id);
  void *(*DecodeHandle)(const char *type_name, uint32_t id);
  int32_t (*HandleToInteger)(void *object);
  void (*TraceCoroutine)(jass_state_t *root, jass_coroutine_t *thread, void *trigger, const char *function_name,
                         const char *word, uint32_t now, uint32_t wake, uint8_t yielded, uint8_t done);
  int (*TimerValid)(void *timer, uint32_t serial);
  void (*GlobalChanged)(const char *name, float old_value, float new_value);
  void (*AiTrace)(jass_state_t *state, jass_coroutine_t *thread, const char *function_name, const char *word);
} jass_host_t;

typedef struct jass_type_s {
  struct jass_type_s *parent;
  struct jass_type_s *next;
  const char *name;
} jass_type_t;

typedef struct jass_handleinfo_s {
  int32_t refs; /* holders beyond the first */
  int32_t size; /* byte size of a block made by jass_newhandle, else 0 */
  int32_t id;
  uint8_t invalid;
  uint8_t light; /* host object: the record goes with its last holder, the object never */
  jass_type_t *type;
} jass_handleinfo_t;

typedef struct jass_var_s jass_var_t;
typedef struct jass_element_s jass_element_t;

typedef struct jass_value_s {
  jass_type_t *type;
  void *data;
  jass_handleinfo_t *info;
  uint8_t constant;
  uint8_t array;
  /* call fields: only the slot of a function being called uses them; a
   * variable declared as an array (the array flag) keeps the runtime's
   * index of its elements there instead */
  union {
    jass_var_t *locals;
    struct jass_element_index_s *elementindex;
  };
  int32_t returnmark;
  uint8_t mustreturn;
  uint8_t exit;
  uint8_t perplayer;
  jass_element_t *elements;
  struct jass_value_s *lanes; /* NULL or JASS_LANES values */
} jass_value_t;

struct jass_element_s {
  jass_element_t *next;
  int32_t index;
  uint32_t bits; /* the runtime's: where the value's number or boolean may live */
  jass_value_t value;
};

struct jass_var_s {
  jass_var_t *next;
  jass_var_t *hashnext;
  const char *name;
  jass_value_t value;
};

typedef struct jass_param_s {
  struct jass_param_s *next;
  jass_type_t *type;
  const char *name;
} jass_param_t;

struct jass_function_s {
  jass_param_t *params;
  jass_type_t *returntype;
  jass_function_t *next;
  jass_function_t *hashnext;
  const char *name;
  jass_token_t *body;
  jass_cfunction_t native;
  int32_t mask;
  int32_t rawmask;
  uint8_t isnative;
};

/* Token kinds and flags of the parse tree. */
enum {
  FUNCTION = 2,
  TYPEDEF = 3,
  VARDECL = 4,
  GLOBAL = 5,
  IDENTIFIER = 6,
  ARRAYACCESS = 7,
  CALL = 8,
  INTEGER = 9,
  REAL = 10,
  STRING = 11,
  FOURCC = 12,
  BOOLEAN = 13,
  IF = 14,
  SET = 15,
  LOOP = 16,
  ELSE = 17,
  EXITWHEN = 18,
  RETURN = 19,
  LOGIC = 20
};
#define TOKEN_NATIVE 0x1u
#define TOKEN_CONSTANT 0x2u
#define TOKEN_ARRAY 0x4u
#define TOKEN_FUNCREF 0x8u
#define TOKEN_DEBUG 0x10u

struct jass_token_s {
  uint32_t line;
  char *text;
  char *text2;
  uint32_t kind;
  uint32_t flags;
  jass_token_t *value;
  jass_token_t *body;
  jass_token_t *next;
  jass_token_t *args;
  jass_token_t *condition;
  jass_token_t *else_;
  jass_token_t *index;
};

typedef struct jass_parser_s {
  const char *cur;
  const char *start;
  const char *punct;
  uint8_t error;
  uint8_t strip_quotes;
} jass_parser_t;

typedef struct jass_keyword_s {
  const char *word;
  jass_token_t *(*parse)(jass_parser_t *cursor);
} jass_keyword_t;

typedef struct jass_parse_error_s {
  uint32_t code;
  uint32_t line;
} jass_parse_error_t;

typedef struct jass_check_script_s {
  const char *text;
  uint32_t length;
} jass_check_script_t;

typedef struct jass_check_error_s {
  uint32_t code;
  uint32_t script;
  uint32_t line;
  char text[64];
} jass_check_error_t;

/* The event context of running code. */
typedef struct jass_context_s {
  void *trigger;
  void *unit;
  void *enumunit;
  void *unit2;
  void *filterunit;
  void *unit3;
  uint32_t eventint;
  uint32_t value;
  uint32_t eventid;
  uint8_t eventdata[8];
  uint8_t eventextra[8];
  uint8_t haseventextra;
  void *player;
  void *currentplayer;
  void *timer;
  void *region;
  uint32_t timerserial;
  uint8_t timercheck;
  jass_function_t *function;
} jass_context_t;

/* Host records as the runtime reads them. */
typedef struct jass_triggerfunc_s {
  jass_function_t *function;
  struct jass_triggerfunc_s *next;
} jass_triggerfunc_t;

typedef struct jass_trigger_s {
  jass_triggerfunc_t *actions;
  jass_triggerfunc_t *conditions;
  uint8_t disabled;
} jass_trigger_t;

/* The few bytes of the host's units, timers and event records the runtime
 * reads; everything else in them is the host's own. */
typedef struct jass_unit_s {
  uint8_t host0[44];
  uint8_t ownerslot;
  uint8_t host1[59];
  void *owner; /* the owner's player object, or NULL to look it up by slot */
} jass_unit_t;

typedef struct jass_timer_s {
  uint8_t host0[16];
  uint32_t serial; /* changes whenever the timer is started or destroyed */
} jass_timer_t;

struct jass_event_s {
  uint32_t id;
  uint8_t host0[4];
  void *unit;
  uint8_t host1[8];
  void *unit2;
  uint8_t host2[8];
  void *unit3;
  uint32_t eventint;
  uint32_t value;
  uint8_t extra[8];
  uint8_t hasextra;
  uint8_t host3[7];
  void *source; /* region events (ids 5 and 6): the region is the pointer at byte 48 of it */
  uint8_t data[8];
  uint32_t playerslot; /* slot + 1, 0 for none */
  uint8_t host4[4];
};

typedef struct jass_frame_s {
  struct jass_frame_s *next;
  uint32_t kind; /* 0 call, 1 block, 2 loop, 3 if-wait */
  jass_function_t *function;
  jass_token_t *block;
  jass_token_t *position;
  jass_var_t *locals;
  uint32_t passes;
  uint8_t returnstoif;
  uint8_t negated;
  uint32_t truthmask;
} jass_frame_t;

typedef struct jass_program_s {
  struct jass_program_s *next;
  jass_token_t *tokens;
} jass_program_t;

typedef struct jass_missing_s {
  struct jass_missing_s *next;
  char *name;
} jass_missing_t;

typedef struct jass_cfunction_block_s jass_cfunction_block_t;

struct jass_state_s {
  jass_var_t *globals;
  jass_var_t *globalbuckets[JASS_HASH_BUCKETS];
  jass_type_t *types;
  jass_function_t *functions;
  jass_function_t *functionbuckets[JASS_HASH_BUCKETS];
  jass_program_t *programs;
  jass_value_t stack[JASS_STACK_SIZE];
  uint32_t count;
  jass_value_t *framebase;
  jass_context_t context;
  jass_state_t *root;
  jass_coroutine_t *queuehead;
  jass_coroutine_t *queuetail;
  jass_coroutine_t *running;
  uint8_t halt;
  jass_missing_t *missing;
  uint8_t error;
  char errortext[JASS_ERROR_SIZE];
  const char *currentnative;
  jass_function_t *currentfunction;
  jmp_buf jump;
  uint8_t protected_;
  uint32_t handlecounter;
  jass_value_t *returnbug;
  /* Blocks holding the function pointers of cfunction values, one per
   * function, freed with the root. */
  jass_cfunction_block_t *cfunctions;
  /* Work done by the outermost call in progress (see JASS_WORK_LIMIT). */
  uint64_t work;
  /* Changes with every declaration made in this state: a copy whose stamp
   * is the root's sees the root's names as they are now. */
  uint32_t declstamp;
  /* The root's prepared functions (the runtime's own). */
  struct jass_prep_s *prep;
};

struct jass_coroutine_s {
  jass_coroutine_t *next;
  jass_state_t *state;
  jass_frame_t *frames;
  uint32_t wake;
  uint8_t yielded;
  uint8_t done;
  int32_t savedloopindex;
  uint8_t hassaved;
  jmp_buf jump;
  uint8_t protected_;
};

typedef struct jass_snapshot_io_s {
  void *user;
  int (*io)(void *user, void *buffer, uint32_t length);
  void *blocks;
} jass_snapshot_io_t;

typedef struct jass_event_s jass_event_t;

typedef struct jass_operator_s {
  const char *name;
  jass_cfunction_t func;
} jass_operator_t;

typedef struct vm_buffer_s {
  char *data;
  uint32_t writecount;
  uint32_t buffersize;
} vm_buffer_t;

typedef struct jass_token_writer_s {
  const char *name;
  uint32_t kind;
  void (*write)(vm_buffer_t *sections, jass_token_t *token);
} jass_token_writer_t;

/* Exported data. The library binds its own names (-Bsymbolic), so a host
 * program must reach these through the GOT (build it with -fPIC, not as PIE
 * code that would make a copy relocation of its own). */
extern JASS_API void *currentplayer;
extern JASS_API void *currentunit;
extern JASS_API void *currentenumunit;
extern JASS_API void *currentenumplayer;
extern JASS_API jass_type_t jass_types[7];
extern JASS_API const jass_operator_t jass_operators[18];
extern JASS_API const char *const keywords[8];
extern JASS_API const jass_keyword_t function_keywords[9];
extern JASS_API jass_parse_error_t jass_parse_error;
extern JASS_API const jass_token_writer_t token_writers[4];

/* Host, state, loading, errors. jass_sethost also reads which evaluators
 * run from the environment, for benchmarks and bug reports that name one:
 * GVN_JASS_EVALUATOR "tree" (the tree evaluator alone), "prepared" (prepared
 * code without flat code) or "flat" (both, where each applies: the default). */
JASS_API void jass_sethost(const jass_host_t *host);
JASS_API void *jass_alloc(uint32_t size);
JASS_API void jass_free(void *block);
JASS_API jass_state_t *jass_newstate(void);
JASS_API void jass_close(jass_state_t *state);
JASS_API jass_state_t *jass_getroot(jass_state_t *state);
JASS_API int jass_dobuffer(jass_state_t *state, char *text);
JASS_API int jass_dobuffer_ex(jass_state_t *state, char *text, uint32_t mode);
JASS_API int jass_dofile(jass_state_t *state, const char *name);
JASS_API int jass_dofile_ex(jass_state_t *state, const char *name, uint32_t mode);
JASS_API int jass_hasfunction(jass_state_t *state, const char *name);
JASS_API jass_function_t *jass_functionbyname(jass_state_t *state, const char *name);
JASS_API const char *jass_functionname(const jass_function_t *function);
JASS_API const char *jass_currentfunctionname(jass_state_t *state);
JASS_API uint32_t jass_formatcallchain(jass_state_t *state, char *buffer, uint32_t size);
JASS_API uint32_t jass_missingcount(jass_state_t *state);
JASS_API const char *jass_missingname(jass_state_t *state, uint32_t i);
JASS_API void jass_rterror(jass_state_t *state, const char *text);
JASS_API int jass_rterror_pending(jass_state_t *state);
JASS_API const char *jass_rterror_message(jass_state_t *state);
JASS_API void jass_rterror_clear(jass_state_t *state);

/* Source cleaning and lexer. */
JASS_API void jass_cleansource(char *text);
JASS_API const char *parse_token(jass_parser_t *cursor);
JASS_API const char *jlex_parse_token(jass_parser_t *cursor);
JASS_API const char *peek_token(jass_parser_t *cursor);
JASS_API int eat_token(jass_parser_t *cursor, const char *text);
JASS_API const char *parse_segment(void *cursor);
JASS_API const char *parse_segment2(void *cursor);
JASS_API void parser_error(jass_parser_t *cursor);
JASS_API const void *find_in_array(const void *table, uint32_t row_size, const char *text);
JASS_API uint32_t removeDoubleBackslashes(char *text);
JASS_API int is_integer(const char *text);
JASS_API int is_float(const char *text);
JASS_API int is_fourcc(const char *text);
JASS_API int is_string(const char *text);
JASS_API int is_identifier(const char *text);
JASS_API int is_comma(const char *text);
JASS_API int is_multiplicative_operator(const char *text);
JASS_API int is_additive_operator(jass_parser_t *cursor, const char *text);
JASS_API int is_compare_operator(const char *text);
JASS_API int is_logic_operator(jass_parser_t *cursor, const char *text);
JASS_API const char *jass_getoperator(const char *text);

/* Parser. */
JASS_API jass_token_t *JASS_ParseTokens(jass_parser_t *cursor);
JASS_API void JASS_FreeTokens(jass_token_t *list);
JASS_API char *read_identifier(jass_parser_t *cursor);
JASS_API jass_token_t *alloc_ident_token(jass_parser_t *cursor, uint32_t kind);
JASS_API jass_token_t *parse_operator_token(jass_parser_t *cursor);
JASS_API void parser_throw(void);
JASS_API int jass_find_integer_call_constant(const char *text, uint32_t length, const char *name, const char *function,
                                             int32_t *out);

/* Static checker. */
JASS_API uint32_t jass_check(const jass_check_script_t *scripts, uint32_t count, jass_check_error_t *errors,
                             uint32_t capacity);
JASS_API const char *jass_checkname(uint32_t code);

/* Value stack and native arguments. */
JASS_API int jass_top(jass_state_t *state);
JASS_API void jass_pop(jass_state_t *state, int n);
JASS_API int jass_gettype(jass_state_t *state, int index);
JASS_API int jass_checktype(const jass_value_t *value, int index);
JASS_API void jass_setreturn(jass_state_t *state);
JASS_API int jass_mustreturn(jass_state_t *state);
JASS_API int jass_pushnull(jass_state_t *state);
JASS_API int jass_pushinteger(jass_state_t *state, int32_t value);
JASS_API int jass_pushnumber(jass_state_t *state, float value);
JASS_API int jass_pushboolean(jass_state_t *state, int value);
JASS_API int jass_pushstring(jass_state_t *state, const char *text);
JASS_API int jass_pushstringlen(jass_state_t *state, const char *text, uint32_t length);
JASS_API int jass_pushcfunction(jass_state_t *state, jass_cfunction_t fn);
JASS_API int jass_pushfunction(jass_state_t *state, jass_function_t *function);
JASS_API int jass_pushvalue(jass_state_t *state, const jass_value_t *value);
JASS_API int32_t jass_checkinteger(jass_state_t *state, int index);
JASS_API float jass_checknumber(jass_state_t *state, int index);
JASS_API int jass_checkboolean(jass_state_t *state, int index);
JASS_API const char *jass_checkstring(jass_state_t *state, int index);
JASS_API jass_function_t *jass_checkcode(jass_state_t *state, int index);
JASS_API int jass_toboolean(jass_state_t *state, int index);
JASS_API int jass_popboolean(jass_state_t *state);

/* Handles. */
JASS_API int jass_pushhandle(jass_state_t *state, void *data, const char *type_name);
JASS_API int jass_pushnullhandle(jass_state_t *state, const char *type_name);
JASS_API void *jass_newhandle(jass_state_t *state, uint32_t size, const char *type_name);
JASS_API int jass_pushlighthandle(jass_state_t *state, void *object, const char *type_name);
JASS_API void *jass_checkhandle(jass_state_t *state, int index, const char *type_name);
/* The host calls this when it destroys the object of a handle argument: a
 * block the runtime owns reads as NULL from then on, and the return bug's
 * table forgets the handle (of any kind). */
JASS_API void jass_invalidateownedhandle(jass_state_t *state, int index, const char *type_name);
JASS_API int is_handle_convertible(const jass_type_t *type, const jass_type_t *target);

/* Operators. */
JASS_API int __add(jass_state_t *state, const char *name);
JASS_API int __sub(jass_state_t *state, const char *name);
JASS_API int __mul(jass_state_t *state, const char *name);
JASS_API int __div(jass_state_t *state, const char *name);
JASS_API int __unm(jass_state_t *state, const char *name);
JASS_API int __eq(jass_state_t *state, const char *name);
JASS_API int __ne(jass_state_t *state, const char *name);
JASS_API int __lt(jass_state_t *state, const char *name);
JASS_API int __le(jass_state_t *state, const char *name);
JASS_API int __gt(jass_state_t *state, const char *name);
JASS_API int __ge(jass_state_t *state, const char *name);
JASS_API int __not(jass_state_t *state, const char *name);
JASS_API int __lsh(jass_state_t *state, const char *name);
JASS_API int __rsh(jass_state_t *state, const char *name);
JASS_API int __bor(jass_state_t *state, const char *name);
JASS_API int __band(jass_state_t *state, const char *name);
JASS_API int __xor(jass_state_t *state, const char *name);

/* Per-player evaluation. */
JASS_API int jass_pushlocalplayer(jass_state_t *state);
JASS_API int jass_eachplayer(jass_state_t *state, int (*fn)(jass_state_t *state));

/* Calls and evaluator entry points. */
JASS_API int jass_call(jass_state_t *state, int n);
JASS_API int jass_callbyname(jass_state_t *state, const char *name, int as_thread);
JASS_API int32_t jass_rawcode_swap(int32_t value);
JASS_API void eval_TOKENS(jass_state_t *state, jass_token_t *token);
JASS_API void eval_TYPEDEF(jass_state_t *state, jass_token_t *token);
JASS_API void eval_FUNCTION(jass_state_t *state, jass_token_t *token);
JASS_API void eval_GLOBAL(jass_state_t *state, jass_token_t *token);
JASS_API void eval_CALL(jass_state_t *state, jass_token_t *token);
JASS_API void eval_IF(jass_state_t *state, jass_token_t *token);
JASS_API void eval_SET(jass_state_t *state, jass_token_t *token);
JASS_API void eval_LOOP(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalInteger(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalReal(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalString(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalBoolean(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalFourCC(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalIdentifier(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalArrayAccess(jass_state_t *state, jass_token_t *token);
JASS_API int VM_EvalCall(jass_state_t *state, jass_token_t *token);

/* Script threads. */
JASS_API jass_coroutine_t *jass_startcoroutine(jass_state_t *state, const jass_context_t *context);
JASS_API jass_coroutine_t *jass_startcoroutinebyname(jass_state_t *state, const char *name);
JASS_API jass_coroutine_t *jass_startcoroutinebynameforplayer(jass_state_t *state, const char *name, void *player);
JASS_API int jass_callcoroutinebyname(jass_state_t *state, const char *name);
JASS_API void jass_sleep(jass_state_t *state, uint32_t ms);
JASS_API int jass_resume(jass_state_t *state, jass_coroutine_t *thread);
JASS_API void jass_runevents(jass_state_t *state);
JASS_API int jass_isrunning(jass_state_t *state);
JASS_API int jass_coroutinedone(const jass_coroutine_t *thread);
JASS_API void jass_haltevents(jass_state_t *state);

/* Triggers, contexts and boolean expressions. */
JASS_API jass_context_t *jass_getcontext(jass_state_t *state);
JASS_API void jass_settimercontext(void *timer);
JASS_API int jass_context_references_entity(jass_state_t *state, void *unit);
JASS_API int jass_triggerdisabled(const jass_trigger_t *trigger);
JASS_API int jass_calltrigger(jass_state_t *state, jass_trigger_t *trigger, void *unit, void *unit2);
JASS_API int jass_calltriggerwithvalue(jass_state_t *state, jass_trigger_t *trigger, void *unit, void *unit2,
                                       uint32_t value);
JASS_API int jass_calltriggerwithtimer(jass_state_t *state, jass_trigger_t *trigger, void *timer);
JASS_API int jass_calltriggerevent(jass_state_t *state, jass_trigger_t *trigger, const jass_event_t *event);
JASS_API void jass_executetrigger(jass_state_t *state, jass_trigger_t *trigger, void *unit);
JASS_API int jass_evaluatetrigger(jass_state_t *state, jass_trigger_t *trigger, void *unit);
JASS_API jass_function_t *jass_makeboolexpr(int op, jass_function_t *left, jass_function_t *right);
JASS_API int jass_evaluateboolexpr(jass_state_t *state, jass_function_t *function, void *unit);
JASS_API int jass_evaluateplayerexpr(jass_state_t *state, jass_function_t *function, void *player);
JASS_API int jass_evaluateplayerinteger(jass_state_t *state, jass_function_t *function, void *player, int32_t *out);

/* Snapshots and program identity. */
JASS_API int jass_writesnapshot(jass_state_t *state, jass_snapshot_io_t *io);
JASS_API int jass_readsnapshot(jass_state_t *state, jass_snapshot_io_t *io);
JASS_API uint32_t jass_programidentity(jass_state_t *state);

/* Assembly-text emitter. The listing goes into four sections of 1 MiB each:
 * a program whose listing outgrows one (200,000 globals with call
 * initialisers, say) gives NULL, with "VM_Compile: a section of the
 * listing is full; the listing stops" on standard error. */
JASS_API const char *VM_Compile(jass_token_t *tokens);
JASS_API void VM_Write(vm_buffer_t *section, const char *format, ...) __attribute__((format(printf, 2, 3)));
JASS_API void VM_InitValue(vm_buffer_t *sections, jass_token_t *expression, const char *name);
JASS_API void write_TOKENS(vm_buffer_t *sections, jass_token_t *list);
JASS_API void write_SINGLETOKEN(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_TYPEDEF(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_FUNCTION(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_GLOBAL(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_RegularToken(vm_buffer_t *sections, jass_token_t *expression);
JASS_API void write_Call(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_Integer(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_Real(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_Boolean(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_String(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_FourCC(vm_buffer_t *sections, jass_token_t *token);
JASS_API void write_Identifier(vm_buffer_t *sections, jass_token_t *token);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifdef __cplusplus
#define JASS_STATIC_ASSERT static_assert
#else
#define JASS_STATIC_ASSERT _Static_assert
#endif
JASS_STATIC_ASSERT(sizeof(jass_host_t) == 15 * sizeof(void *), "host record: 15 slots");
JASS_STATIC_ASSERT(sizeof(jass_context_t) == 128, "event context is 128 bytes");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, trigger) == 0, "context trigger");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, unit) == 8, "context unit");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, enumunit) == 16, "context enumunit");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, unit2) == 24, "context unit2");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, filterunit) == 32, "context filterunit");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, unit3) == 40, "context unit3");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, eventint) == 48, "context eventint");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, value) == 52, "context value");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, eventid) == 56, "context eventid");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, eventdata) == 60, "context eventdata");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, eventextra) == 68, "context eventextra");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, haseventextra) == 76, "context haseventextra");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, player) == 80, "context player");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, currentplayer) == 88, "context currentplayer");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, timer) == 96, "context timer");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, region) == 104, "context region");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, timerserial) == 112, "context timerserial");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, timercheck) == 116, "context timercheck");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_context_t, function) == 120, "context function");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_trigger_t, actions) == 0, "trigger actions");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_trigger_t, conditions) == 8, "trigger conditions");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_trigger_t, disabled) == 16, "trigger disabled flag");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_triggerfunc_t, function) == 0, "trigger function node");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_triggerfunc_t, next) == 8, "trigger function link");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_unit_t, ownerslot) == 44, "unit owner slot");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_unit_t, owner) == 104, "unit owner player");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_timer_t, serial) == 16, "timer serial");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, id) == 0, "event id");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, unit) == 8, "event unit");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, unit2) == 24, "event unit2");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, unit3) == 40, "event unit3");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, eventint) == 48, "event integer");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, value) == 52, "event value");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, extra) == 56, "event extra data");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, hasextra) == 64, "event extra flag");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, source) == 72, "event source");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, data) == 80, "event data");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_event_t, playerslot) == 88, "event player slot");
JASS_STATIC_ASSERT(sizeof(jass_value_t) == 64, "value record");
JASS_STATIC_ASSERT(sizeof(jass_element_t) == 80, "element record");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_element_t, value) == 16, "element value");
JASS_STATIC_ASSERT(sizeof(jass_handleinfo_t) == 24, "handle record");
JASS_STATIC_ASSERT(sizeof(jass_parse_error_t) == 8, "parse error record");
JASS_STATIC_ASSERT(sizeof(jass_check_error_t) == 76, "checker row");
JASS_STATIC_ASSERT(__builtin_offsetof(jass_token_t, text) == 8, "token text");
JASS_STATIC_ASSERT(sizeof(jass_token_t) == 88, "token record");
#endif

#endif
