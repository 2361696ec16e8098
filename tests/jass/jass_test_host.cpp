#include "jass/jass_test_host.h"

#include <cstdlib>
#include <cstring>

namespace jass_test {

Recorded recorded;
uint64_t live_blocks;
int players[28];

static void *Alloc(uint32_t size) {
  live_blocks++;
  return calloc(1, size ? size : 1);
}

static void Free(void *block) {
  if (!block) return;
  live_blocks--;
  free(block);
}

static void ReportError(const char *text) { recorded.errors.push_back(text); }

static void *PlayerBySlot(uint32_t slot) {
  return slot < 28 && (recorded.live_slots & (1u << slot)) ? &players[slot] : nullptr;
}

static uint32_t Now() { return recorded.now; }

static void TraceCoroutine(jass_state_t *, jass_coroutine_t *, void *, const char *function_name, const char *word,
                           uint32_t now, uint32_t wake, uint8_t, uint8_t) {
  recorded.traces.push_back(std::string(function_name ? function_name : "-") + " " + word + " " +
                            std::to_string(now) + " " + std::to_string(wake));
}

static void AiTrace(jass_state_t *, jass_coroutine_t *, const char *function_name, const char *word) {
  recorded.ai.push_back(std::string(function_name ? function_name : "-") + " " + word);
}

static int TimerValid(void *timer, uint32_t) { return !recorded.stale.count(timer); }

static int EncodeHandle(const char *, void *object, uint32_t *id) {
  auto found = recorded.ids.find(object);
  if (found == recorded.ids.end()) return 0;
  *id = found->second;
  return 1;
}

static void *DecodeHandle(const char *, uint32_t id) {
  for (auto &entry : recorded.ids)
    if (entry.second == id) return entry.first;
  return nullptr;
}

static int32_t HandleToInteger(void *object) {
  for (int i = 0; i < 28; i++)
    if (object == &players[i]) return 1000 + i;
  return (int32_t)(reinterpret_cast<uintptr_t>(object) & 0x7fffffff);
}

static void GlobalChanged(const char *name, float old_value, float new_value) {
  char text[128];
  snprintf(text, sizeof(text), "%s %g %g", name, old_value, new_value);
  recorded.globals.push_back(text);
}

std::string Describe(const jass_value_t *v) {
  if (!v) return "none";
  const char *type = v->type ? v->type->name : "untyped";
  if (v->lanes) {
    std::string out = std::string(type) + " lanes";
    for (int i = 0; i < 28; i++) {
      if (recorded.live_slots && !(recorded.live_slots & (1u << i))) continue;
      out += " " + std::to_string(i) + ":" + Describe(&v->lanes[i]);
    }
    return out;
  }
  if (!v->data) return std::string(type) + " null";
  if (jass_checktype(v, 0)) return std::string(type) + " " + std::to_string(*(const int32_t *)v->data);
  if (jass_checktype(v, 1)) {
    char text[64];
    snprintf(text, sizeof(text), "%g", *(const float *)v->data);
    return std::string(type) + " " + text;
  }
  if (jass_checktype(v, 2)) return std::string(type) + " \"" + (const char *)v->data + "\"";
  if (jass_checktype(v, 3)) return std::string(type) + (*(const uint8_t *)v->data ? " true" : " false");
  if (jass_checktype(v, 4)) return std::string(type) + " " + jass_functionname((const jass_function_t *)v->data);
  for (int i = 0; i < 28; i++)
    if (v->data == &players[i]) return std::string(type) + " P" + std::to_string(i);
  return std::string(type) + " object";
}

static int Emit(jass_state_t *state, const char *) {
  jass_value_t *base = state->framebase;
  int n = (int)(state->stack + state->count - base) - 1;
  std::string line;
  for (int i = 1; i <= n; i++) line += (i > 1 ? ", " : "") + Describe(base + i);
  recorded.emitted.push_back(line);
  return 0;
}

static int Ints(jass_state_t *state, const char *) {
  recorded.integers.push_back(jass_checkinteger(state, 1));
  return 0;
}

static int Echo(jass_state_t *state, const char *) { return jass_pushinteger(state, jass_checkinteger(state, 1)); }

static std::vector<jass_native_t> table;
static const jass_rawcode_swap_t swaps[] = {{"SwapMask", 1, 0},
                                            {"SwapRaw", 0, 1},
                                            {"SwapResult", (int32_t)0x80000000u, 0},
                                            {nullptr, 0, 0}};

void InstallHost(const std::vector<jass_native_t> &extra, bool player_by_slot, bool handle_ids) {
  table = {{"Emit", Emit}, {"Ints", Ints}, {"SwapMask", Ints}, {"SwapRaw", Ints}, {"SwapResult", Echo}};
  table.insert(table.end(), extra.begin(), extra.end());
  // A last row without name is the end row the caller asked for.
  if (table.back().name) table.push_back({nullptr, nullptr});
  jass_host_t host = {};
  host.Alloc = Alloc;
  host.Free = Free;
  host.Natives = table.data();
  host.RawcodeSwaps = swaps;
  host.PlayerBySlot = player_by_slot ? PlayerBySlot : nullptr;
  host.ReportError = ReportError;
  host.HandleToInteger = handle_ids ? HandleToInteger : nullptr;
  host.GlobalChanged = GlobalChanged;
  host.Now = Now;
  host.TraceCoroutine = TraceCoroutine;
  host.AiTrace = AiTrace;
  host.TimerValid = TimerValid;
  host.EncodeHandle = EncodeHandle;
  host.DecodeHandle = DecodeHandle;
  jass_sethost(&host);
}

void JassTest::SetUp() {
  recorded = Recorded();
  live_blocks = 0;
  InstallHost();
  state = jass_newstate();
}

void JassTest::TearDown() {
  jass_close(state);
  EXPECT_EQ(live_blocks, 0u) << "blocks still live after jass_close";
}

bool JassTest::Load(const std::string &text, uint32_t mode) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  return jass_dobuffer_ex(state, buffer.data(), mode) != 0;
}

std::vector<std::string> JassTest::Call(const char *name) {
  int before = jass_top(state);
  int results = jass_callbyname(state, name, 0);
  std::vector<std::string> out;
  for (int i = 0; i < results; i++) out.push_back(Describe(&state->stack[before + 1 + i]));
  while (jass_top(state) > before) jass_popboolean(state);
  return out;
}

std::vector<std::string> Lex(const std::string &text, bool strip_quotes) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  return LexInPlace(buffer.data(), strip_quotes);
}

std::vector<std::string> LexInPlace(char *text, bool strip_quotes) {
  jass_parser_t cursor = {};
  cursor.cur = text;
  cursor.start = text;
  cursor.punct = ",;()[]+-/*=<>!";
  cursor.strip_quotes = strip_quotes;
  std::vector<std::string> tokens;
  for (int guard = 0; guard < 10000; guard++) {
    std::string token = parse_token(&cursor);
    if (token.empty()) break;
    tokens.push_back(token);
  }
  return tokens;
}

static std::string dump_expression(const jass_token_t *t);

static std::string dump_list(const jass_token_t *t, const char *separator) {
  std::string out;
  for (; t; t = t->next) out += (out.empty() ? "" : separator) + dump_expression(t);
  return out;
}

static std::string text_of(const char *text) { return text ? text : "~"; }

static std::string dump_expression(const jass_token_t *t) {
  if (!t) return "~";
  switch (t->kind) {
    case CALL:
      return "(" + text_of(t->text) + (t->args ? " " + dump_list(t->args, " ") : "") + ")";
    case LOGIC:
      return "{" + text_of(t->text) + " " + dump_list(t->args, " ") + "}";
    case IDENTIFIER:
      return (t->flags & TOKEN_FUNCREF ? "function " : "") + text_of(t->text);
    case ARRAYACCESS: {
      std::string out = text_of(t->text);
      for (const jass_token_t *d = t; d; d = d->body) out += "[" + dump_list(d->index, ",") + "]";
      return out;
    }
    case STRING:
      return "\"" + text_of(t->text) + "\"";
    case FOURCC:
      return "'" + text_of(t->text) + "'";
    case INTEGER:
    case REAL:
    case BOOLEAN:
      return text_of(t->text);
    default:
      return "<" + std::to_string(t->kind) + ">";
  }
}

static std::string dump_statements(const jass_token_t *list);

static std::string dump_statement(const jass_token_t *t) {
  std::string flags = t->flags & TOKEN_DEBUG ? "debug " : "";
  switch (t->kind) {
    case SET:
      return flags + "set " + text_of(t->text2) + (t->index ? "[" + dump_list(t->index, ",") + "]" : "") + "=" +
             dump_list(t->value, ",");
    case VARDECL:
      return flags + "local " + text_of(t->text) + (t->flags & TOKEN_ARRAY ? " array " : " ") + text_of(t->text2) +
             (t->value ? "=" + dump_list(t->value, ",") : "");
    case IF: {
      std::string out = flags + "if " + dump_expression(t->condition) + " {" + dump_statements(t->body) + "}";
      for (const jass_token_t *e = t->else_; e; e = e->else_)
        out += (e->condition ? " elseif " + dump_expression(e->condition) : " else") + " {" +
               dump_statements(e->body) + "}";
      return out;
    }
    case LOOP:
      return flags + "loop {" + dump_statements(t->body) + "}";
    case EXITWHEN:
      return flags + "exitwhen " + dump_expression(t->condition);
    case RETURN:
      return flags + "return" + (t->body ? " " + dump_expression(t->body) : "");
    default:
      return flags + "call " + dump_expression(t);
  }
}

static std::string dump_statements(const jass_token_t *list) {
  std::string out;
  for (const jass_token_t *t = list; t; t = t->next) out += (out.empty() ? "" : "; ") + dump_statement(t);
  return out;
}

std::string DumpTree(const jass_token_t *list) {
  std::string out;
  for (const jass_token_t *t = list; t; t = t->next) {
    if (!out.empty()) out += "\n";
    switch (t->kind) {
      case TYPEDEF:
        out += "type " + text_of(t->text) + " extends " + text_of(t->text2);
        break;
      case GLOBAL:
        out += std::string(t->flags & TOKEN_CONSTANT ? "constant " : "") + "global " + text_of(t->text) +
               (t->flags & TOKEN_ARRAY ? " array " : " ") + text_of(t->text2) +
               (t->value ? "=" + dump_list(t->value, ",") : "");
        break;
      case FUNCTION: {
        out += std::string(t->flags & TOKEN_CONSTANT ? "constant " : "") +
               (t->flags & TOKEN_NATIVE ? "native " : "function ") + text_of(t->text) + "(";
        for (const jass_token_t *p = t->args; p; p = p->next)
          out += (p == t->args ? "" : ",") + text_of(p->text) + " " + text_of(p->text2);
        out += ")" + (t->text2 ? " " + std::string(t->text2) : "");
        if (!(t->flags & TOKEN_NATIVE)) out += " {" + dump_statements(t->body) + "}";
        break;
      }
      default:
        out += "<" + std::to_string(t->kind) + ">";
    }
  }
  return out;
}

jass_token_t *Parse(const std::string &text, bool *error) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  jass_cleansource(buffer.data());
  jass_parser_t cursor = {};
  cursor.cur = buffer.data();
  cursor.start = buffer.data();
  cursor.punct = ",;()[]+-/*=<>!";
  jass_token_t *tokens = JASS_ParseTokens(&cursor);
  if (error) *error = cursor.error;
  return tokens;
}

}  // namespace jass_test
