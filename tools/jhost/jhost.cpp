// jhost: checks scripts, runs them with a small set of natives, and times
// the runtime.
//   jhost check FILE...
//   jhost run FILE... [--entry NAME] [--players LIST] [--frames N] [--frame-ms MS] [--trace-globals]
//             [--trace-threads] [--files DIR]   (relative FILEs are read from DIR)
//             [--save-at F SAVE] [--load SAVE] [--time] [--evaluator NAME]
// A run starts the entry function as a script thread at frame 0 (clock 0)
// and then runs N frames; --save-at writes the whole state after frame F,
// --load restores one instead of starting the entry and runs N more frames;
// --time prints the processor time the frames took, loading left out, and
// the time loading took (reading, parsing and declaring the files).
//   jhost bench COMMON.J BLIZZARD.J [--runs N] [--save-map FILE] [--evaluator NAME]
// (--save-map writes the generated map script the bench loads, and stops).
// --evaluator picks the runtime's evaluators: tree (the tree evaluator
// alone), prepared (prepared code without flat code) or flat (both, where
// each applies: the default).
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/files/fs_regular.h"
#include "jhost.h"

using namespace jhost;

static void usage() {
  fprintf(stderr,
          "usage: jhost check FILE...\n"
          "       jhost run FILE... [--entry NAME] [--players LIST] [--frames N] [--frame-ms MS] [--trace-globals] [--trace-threads]\n"
          "                 [--files DIR] [--save-at F SAVE] [--load SAVE] [--time] [--evaluator NAME]\n"
          "       jhost bench COMMON.J BLIZZARD.J [--runs N] [--save-map FILE] [--evaluator NAME]\n"
          "       NAME: tree, prepared or flat (the default)\n");
}

// The runtime reads which evaluators run when the host is installed.
static bool choose_evaluator(const char *name) {
  static const char *const names[] = {"tree", "prepared", "flat"};
  for (const char *known : names)
    if (!strcmp(name, known)) return setenv("GVN_JASS_EVALUATOR", name, 1) == 0;
  fprintf(stderr, "jhost: bad evaluator %s (tree, prepared or flat)\n", name);
  return false;
}

// A script file whole; false, said on standard error, when the path holds
// no regular file (a FIFO, a device, a folder) or it cannot be read.
static bool read_file(const std::string &path, std::string *text) {
  const char *why = nullptr;
  if (FS_ReadRegular(path.c_str(), kScriptFileMax, text, &why)) return true;
  fprintf(stderr, "jhost: cannot read %s: %s\n", path.c_str(), why ? why : strerror(errno));
  return false;
}

static bool parse_number(const char *text, long min, long max, long *out) {
  char *end = nullptr;
  long value = strtol(text, &end, 10);
  if (!*text || *end || value < min || value > max) return false;
  *out = value;
  return true;
}

// The parser prints its message on standard error; captured here so each
// parse error can be shown with its file.
static std::string parse_message(const std::string &text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back(0);
  jass_cleansource(copy.data());
  jass_parser_t cursor = {};
  cursor.cur = copy.data();
  cursor.start = copy.data();
  cursor.punct = ",;()[]+-/*=<>!";
  char *captured = nullptr;
  size_t length = 0;
  FILE *sink = open_memstream(&captured, &length);
  FILE *saved = stderr;
  if (sink) stderr = sink;
  jass_token_t *tokens = JASS_ParseTokens(&cursor);
  stderr = saved;
  if (sink) fclose(sink);
  JASS_FreeTokens(tokens);
  std::string message = captured && cursor.error ? std::string(captured, length) : "";
  free(captured);
  size_t end = message.find('\n');
  return end == std::string::npos ? message : message.substr(0, end);
}

static int check_mode(const std::vector<std::string> &files) {
  if (files.empty()) {
    usage();
    return 2;
  }
  InstallHost(false);
  std::vector<std::string> texts(files.size()), messages(files.size());
  std::vector<jass_check_script_t> scripts(files.size());
  for (size_t i = 0; i < files.size(); i++) {
    if (!read_file(files[i], &texts[i])) return 2;
    // An empty file checks clean, which is seldom what was meant.
    if (texts[i].empty()) {
      fprintf(stderr, "jhost: %s is empty: there is no script to check\n", files[i].c_str());
      return 2;
    }
    scripts[i].text = texts[i].data();
    scripts[i].length = (uint32_t)std::min<size_t>(texts[i].size(), 0xfffffffe);
  }
  std::vector<jass_check_error_t> rows(256);
  FILE *quiet = fopen("/dev/null", "w");
  FILE *saved = stderr;
  if (quiet) stderr = quiet;  // the parse messages were taken above
  uint32_t found = jass_check(scripts.data(), (uint32_t)scripts.size(), rows.data(), (uint32_t)rows.size());
  if (found > rows.size()) {
    rows.resize(found);
    found = jass_check(scripts.data(), (uint32_t)scripts.size(), rows.data(), (uint32_t)rows.size());
  }
  stderr = saved;
  if (quiet) fclose(quiet);
  // A parse message is wanted only for a script with rows: a clean check
  // parses each text once.
  std::vector<bool> parsed(files.size(), false);
  for (uint32_t i = 0; i < found && i < rows.size(); i++) {
    const jass_check_error_t &row = rows[i];
    const char *name = jass_checkname(row.code);
    size_t script = row.script < files.size() ? row.script : 0;
    if (!parsed[script]) {
      messages[script] = parse_message(texts[script]);
      parsed[script] = true;
    }
    const std::string &file = files[script];
    if (!messages[script].empty())
      printf("%s:%u: %s\n", file.c_str(), row.line, messages[script].c_str());
    else if (row.text[0])
      printf("%s:%u: %s '%s'\n", file.c_str(), row.line, name ? name : "?", row.text);
    else
      printf("%s:%u: %s\n", file.c_str(), row.line, name ? name : "?");
  }
  return found ? 1 : 0;
}

static double cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static bool parse_players(const char *text, uint32_t *mask) {
  *mask = 0;
  std::string list = text;
  if (list == "none") return true;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long slot;
    if (!parse_number(item.c_str(), 0, 27, &slot)) return false;
    *mask |= 1u << slot;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

static void drop_results(jass_state_t *state, int keep) {
  while (jass_top(state) >= keep) jass_popboolean(state);
}

static int run_mode(int argc, char **argv) {
  std::vector<std::string> files;
  std::string entry = "main", save_path, load_path;
  long frames = 1, frame_ms = 100, save_at = -1;
  bool timed = false;
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--entry" && has_value) {
      entry = argv[++i];
    } else if (arg == "--players" && has_value) {
      if (!parse_players(argv[++i], &host.live_slots)) {
        fprintf(stderr, "jhost: bad player list %s (slots 0 to 27, comma-separated, or none)\n", argv[i]);
        return 2;
      }
    } else if (arg == "--frames" && has_value) {
      if (!parse_number(argv[++i], 0, 1000000, &frames)) {
        fprintf(stderr, "jhost: bad frame count %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--frame-ms" && has_value) {
      if (!parse_number(argv[++i], 0, 3600000, &frame_ms)) {
        fprintf(stderr, "jhost: bad frame length %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--save-at" && i + 2 < argc) {
      if (!parse_number(argv[++i], 0, 1000000, &save_at)) {
        fprintf(stderr, "jhost: bad frame number %s\n", argv[i]);
        return 2;
      }
      save_path = argv[++i];
    } else if (arg == "--load" && has_value) {
      load_path = argv[++i];
    } else if (arg == "--trace-globals") {
      trace_globals = true;
    } else if (arg == "--files" && has_value) {
      files_folder = argv[++i];
    } else if (arg == "--trace-threads") {
      trace_threads = true;
    } else if (arg == "--time") {
      timed = true;
    } else if (arg == "--evaluator" && has_value) {
      if (!choose_evaluator(argv[++i])) return 2;
    } else if (arg.rfind("--", 0) == 0) {
      usage();
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || save_at > frames) {
    usage();
    return 2;
  }
  BuildNatives();
  InstallHost(true);
  bool failed = false;
  jass_state_t *state = jass_newstate();
  host.state = state;
  double load_started = cpu_ms();
  // Read here and loaded in place, as the game module loads its scripts: no
  // copy of the file for the runtime to copy again. One buffer as large as
  // the largest file serves each in turn, so the pages the first touched
  // are not asked of the kernel again.
  FS_Block text;
  uint64_t largest = 0;
  for (const std::string &file : files) {
    struct stat info;
    if (stat(ScriptPath(file.c_str()).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        (uint64_t)info.st_size > largest)
      largest = (uint64_t)info.st_size;
  }
  if (largest <= kScriptFileMax && (text.data = (char *)malloc((size_t)largest + 2))) text.room = (size_t)largest + 2;
  for (const std::string &file : files) {
    if (!ReadScript(file.c_str(), &text) || !jass_dobuffer(state, text.data)) {
      if (jass_rterror_pending(state))
        fprintf(stderr, "jhost: %s: %s\n", file.c_str(), jass_rterror_message(state));
      else
        fprintf(stderr, "jhost: cannot read %s\n", file.c_str());
      failed = true;
      break;
    }
  }
  FS_FreeBlock(&text);  // the scripts run without it
  double started = cpu_ms();
  if (timed && !failed) fprintf(stderr, "jhost: loaded in %.3f ms\n", started - load_started);
  if (!failed && !load_path.empty()) {
    failed = !LoadState(load_path);
  } else if (!failed) {
    if (!jass_hasfunction(state, entry.c_str())) {
      fprintf(stderr, "jhost: no function %s\n", entry.c_str());
      failed = true;
    } else {
      // Frame 0: the entry function runs as a thread until it first waits.
      jass_startcoroutinebyname(state, entry.c_str());
      jass_runevents(state);
      drop_results(state, 0);
    }
  }
  if (!failed) {
    for (long f = 0; f <= frames; f++) {
      if (f > 0) {
        host.now += (uint32_t)frame_ms;
        FireDueTimers();
        jass_runevents(state);
        drop_results(state, 0);
      }
      if (f == save_at) {
        fflush(stdout);
        if (SaveState(save_path))
          fprintf(stderr, "jhost: saved after frame %ld to %s\n", f, save_path.c_str());
        else
          failed = true;
      }
    }
  }
  if (timed) fprintf(stderr, "jhost: ran in %.3f ms\n", cpu_ms() - started);
  if (host.runtime_errors) failed = true;
  fflush(stdout);
  jass_close(state);
  host.state = nullptr;
  FreeObjects();
  fprintf(stderr, "jhost: live blocks after close: %llu\n", (unsigned long long)host.live_blocks);
  if (host.live_blocks) failed = true;
  return failed ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Bench

static double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static const char *const bench_scripts[][2] = {
    {"integer loop",
     "globals\n integer result = 0\nendglobals\n"
     "function main takes nothing returns nothing\n"
     " local integer i = 0\n local integer j\n local integer acc = 7\n"
     " loop\n  exitwhen i >= 20\n  set j = 0\n"
     "  loop\n   exitwhen j >= 10000\n"
     "   set acc = acc * 31 + j - (acc / 7) + i\n"
     "   set j = j + 1\n  endloop\n"
     "  set i = i + 1\n endloop\n set result = acc\nendfunction\n"},
    {"recursive calls",
     "function fib takes integer n returns integer\n"
     " if n < 2 then\n  return n\n endif\n return fib(n - 1) + fib(n - 2)\nendfunction\n"
     "function main takes nothing returns nothing\n local integer r = fib(20)\nendfunction\n"},
    {"string concatenation",
     "globals\n string array parts\nendglobals\n"
     "function main takes nothing returns nothing\n local integer i = 0\n local string s = \"\"\n"
     " loop\n  exitwhen i >= 2000\n  set s = s + \"x\"\n  set parts[i] = s + \"-\" + \"y\"\n"
     "  set i = i + 1\n endloop\nendfunction\n"},
};

// A map script of the shape the map editor writes (globals, regions, and
// triggers with their conditions, actions and set-up), about `bytes` long,
// using only names common.j and Blizzard.j declare.
static std::string bench_map(size_t bytes) {
  std::string globals = "globals\n    integer udg_Counter = 0\n    real array udg_Reals\n    string udg_Text = \"\"\n"
                        "    boolean udg_Flag = false\n    group udg_Group = null\n";
  std::string regions = "function CreateRegions takes nothing returns nothing\n";
  std::string triggers, init = "function InitCustomTriggers takes nothing returns nothing\n";
  char n[16];
  for (int i = 0; globals.size() + regions.size() + triggers.size() + init.size() < bytes; i++) {
    snprintf(n, sizeof(n), "%03d", i);
    std::string t = "Trig_T" + std::string(n), g = "gg_trg_T" + std::string(n), r = "gg_rct_R" + std::string(n);
    globals += "    rect " + r + " = null\n    trigger " + g + " = null\n    integer array udg_Count" + n + "\n";
    regions += "    set " + r + " = Rect( -1024.0, -512.0, " + std::to_string(256 + i) + ".0, 768.0 )\n";
    triggers +=
        "//===========================================================================\n"
        "// Trigger: T" + std::string(n) + "\n"
        "//===========================================================================\n"
        "function " + t + "_Func001C takes nothing returns boolean\n"
        "    if ( not ( udg_Counter > " + std::to_string(i % 17) + " ) ) then\n        return false\n    endif\n"
        "    return true\nendfunction\n\n"
        "function " + t + "_Func002A takes nothing returns nothing\n"
        "    call SetUnitLifePercentBJ( GetEnumUnit(), 50.00 )\n"
        "    set udg_Count" + n + "[GetConvertedPlayerId(GetOwningPlayer(GetEnumUnit()))] = ( udg_Count" + n +
        "[GetConvertedPlayerId(GetOwningPlayer(GetEnumUnit()))] + 1 )\nendfunction\n\n"
        "function " + t + "_Conditions takes nothing returns boolean\n"
        "    if ( not ( GetUnitTypeId(GetTriggerUnit()) == 'hfoo' ) ) then\n        return false\n    endif\n"
        "    return true\nendfunction\n\n"
        "function " + t + "_Actions takes nothing returns nothing\n"
        "    local location loc = GetRectCenter(" + r + ")\n"
        "    local integer k = 0\n"
        "    set udg_Counter = ( udg_Counter + 1 )\n"
        "    if ( " + t + "_Func001C() ) then\n"
        "        call DisplayTextToForce( GetPlayersAll(), \"TRIGSTR_" + n + "\" )\n"
        "    else\n        call DoNothing(  )\n    endif\n"
        "    call ForGroupBJ( GetUnitsInRectAll(" + r + "), function " + t + "_Func002A )\n"
        "    set bj_forLoopAIndex = 1\n    set bj_forLoopAIndexEnd = 10\n"
        "    loop\n        exitwhen bj_forLoopAIndex > bj_forLoopAIndexEnd\n"
        "        set udg_Reals[GetForLoopIndexA()] = ( I2R(GetForLoopIndexA()) * 2.00 )\n"
        "        set bj_forLoopAIndex = bj_forLoopAIndex + 1\n    endloop\n"
        "    loop\n        exitwhen k >= 3\n"
        "        call CreateNUnitsAtLoc( 1, 'hfoo', Player(k), PolarProjectionBJ(loc, 256.00, I2R(k) * 120.00), bj_UNIT_FACING )\n"
        "        set k = k + 1\n    endloop\n"
        "    call RemoveLocation(loc)\n"
        "    set udg_Text = ( udg_Text + I2S(udg_Counter) )\n"
        "    call TriggerSleepAction( 0.50 )\n"
        "endfunction\n\n"
        "function InitTrig_T" + std::string(n) + " takes nothing returns nothing\n"
        "    set " + g + " = CreateTrigger(  )\n"
        "    call TriggerRegisterAnyUnitEventBJ( " + g + ", EVENT_PLAYER_UNIT_DEATH )\n"
        "    call TriggerAddCondition( " + g + ", Condition( function " + t + "_Conditions ) )\n"
        "    call TriggerAddAction( " + g + ", function " + t + "_Actions )\nendfunction\n\n";
    init += "    call InitTrig_T" + std::string(n) + "(  )\n";
  }
  return globals + "endglobals\n\n" + regions + "endfunction\n\n" + triggers + init + "endfunction\n\n" +
         "function main takes nothing returns nothing\n    call InitBlizzard(  )\n    call CreateRegions(  )\n"
         "    call InitCustomTriggers(  )\nendfunction\n\n"
         "function config takes nothing returns nothing\n    call SetMapName( \"TRIGSTR_001\" )\n"
         "    call SetPlayers( 1 )\n    call SetTeams( 1 )\nendfunction\n";
}

static void print_median(const char *what, std::vector<double> &times) {
  std::sort(times.begin(), times.end());
  printf("bench %s: median %.3f ms, min %.3f ms (%zu runs)\n", what, times[times.size() / 2], times[0], times.size());
}

static int bench_mode(int argc, char **argv) {
  std::vector<std::string> files;
  std::string save_map;
  long runs = 20;
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      if (!parse_number(argv[++i], 1, 100000, &runs)) return 2;
    } else if (arg == "--save-map" && i + 1 < argc) {
      save_map = argv[++i];
    } else if (arg == "--evaluator" && i + 1 < argc) {
      if (!choose_evaluator(argv[++i])) return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) {
    usage();
    return 2;
  }
  BuildNatives();
  InstallHost(true);
  std::string texts[3];
  for (int i = 0; i < 2; i++)
    if (!read_file(files[i], &texts[i])) return 2;
  texts[2] = bench_map(500 * 1024);
  if (!save_map.empty()) {
    FILE *out = fopen(save_map.c_str(), "wb");
    bool ok = out && fwrite(texts[2].data(), 1, texts[2].size(), out) == texts[2].size();
    if (out && fclose(out) != 0) ok = false;
    if (!ok) fprintf(stderr, "jhost: cannot write %s\n", save_map.c_str());
    return ok ? 0 : 1;
  }
  jass_check_script_t scripts[3];
  for (int i = 0; i < 3; i++) scripts[i] = {texts[i].data(), (uint32_t)texts[i].size()};
  std::vector<double> times;
  for (uint32_t count = 2; count <= 3; count++) {
    times.clear();
    for (long r = 0; r < runs; r++) {
      double start = now_ms();
      uint32_t rows = jass_check(scripts, count, nullptr, 0);
      times.push_back(now_ms() - start);
      if (rows) {
        fprintf(stderr, "jhost: bench: the scripts do not check clean (%u rows)\n", rows);
        return 1;
      }
    }
    char what[128];
    if (count == 2)
      snprintf(what, sizeof(what), "clean+parse+check common.j+Blizzard.j");
    else
      snprintf(what, sizeof(what), "clean+parse+check common.j+Blizzard.j+map of %zu bytes", texts[2].size());
    print_median(what, times);
  }
  // Loading into a state: cleaning, parsing and declaring everything.
  times.clear();
  for (long r = 0; r < runs; r++) {
    std::string copies[3] = {texts[0], texts[1], texts[2]};
    jass_state_t *state = jass_newstate();
    double start = now_ms();
    bool ok = true;
    for (auto &copy : copies) ok = ok && jass_dobuffer(state, copy.data());
    times.push_back(now_ms() - start);
    jass_close(state);
    FreeObjects();  // what the scripts' initialisers made
    if (!ok) {
      fprintf(stderr, "jhost: bench: the scripts do not load\n");
      return 1;
    }
  }
  print_median("load common.j+Blizzard.j+map into a state", times);
  int status = 0;
  for (const auto &script : bench_scripts) {
    times.clear();
    for (long r = 0; r < runs; r++) {
      jass_state_t *state = jass_newstate();
      std::string text = script[1];
      double start = now_ms();
      bool ok = jass_dobuffer(state, text.data()) && jass_callbyname(state, "main", 0) >= 0 &&
                !jass_rterror_pending(state);
      times.push_back(now_ms() - start);
      drop_results(state, 0);
      jass_close(state);
      if (!ok) status = 1;
    }
    print_median(script[0], times);
  }
  return status;
}

int main(int argc, char **argv) {
  // Output numbers in the C locale whatever the environment says. The
  // environment's locale is never loaded: this thread, the only one, reads
  // none of it, and loading it costs a start of its time.
  uselocale(newlocale(LC_ALL_MASK, "C", (locale_t)0));
  if (argc < 2) {
    usage();
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "check") return check_mode(std::vector<std::string>(argv + 2, argv + argc));
  if (mode == "run") return run_mode(argc - 2, argv + 2);
  if (mode == "bench") return bench_mode(argc - 2, argv + 2);
  usage();
  return 2;
}
